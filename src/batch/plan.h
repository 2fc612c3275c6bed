// Planning a run: every input known before the first document starts, so the
// progress has its total and --out-dir names are given in input order; then
// those an earlier run recorded ok are left out.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/expected.h"
#include "batch/inputs.h"
#include "batch/options.h"

namespace bc::batch {

// The inputs of the command line's paths, then of the --files-from list, in
// order. Fails with the line for standard error when the list cannot be read
// ("Failed to read the list of files: ...").
Expected<std::vector<Input>, std::string> gather_inputs(const BatchCli& cli);

struct Plan {
  std::vector<Input> inputs;  // every input, in order
  std::vector<size_t> todo;   // indexes into inputs of this run's work, in order
  size_t resumed = 0;         // inputs left out as recorded ok before
};

// The plan over inputs: todo holds each input whose resume_key is not among
// ok_keys.
Plan make_plan(std::vector<Input> inputs, const std::unordered_set<std::string>& ok_keys);

}  // namespace bc::batch

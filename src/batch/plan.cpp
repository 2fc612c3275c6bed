/*
 * Turns a parsed command line into the run's work: gather_inputs lists every input, and make_plan
 * then keeps the indexes of those no earlier run recorded ok.
 */
#include "batch/plan.h"

#include <string_view>

#include "batch/record.h"
#include "system/file_reader.h"

namespace bc::batch {

Expected<std::vector<Input>, std::string> gather_inputs(const BatchCli& cli) {
  std::vector<Input> inputs;
  for (const std::string& path : cli.paths) collect(path, cli.selection, inputs);
  if (cli.files_from) {
    auto list = read_whole_file(*cli.files_from);
    // Inputs already gathered from the command line's paths are dropped along with this failure.
    if (!list) return unexpected("Failed to read the list of files: " + list.error());
    for (std::string_view path : split_list(*list)) collect(path, cli.selection, inputs);
  }
  return inputs;
}

Plan make_plan(std::vector<Input> inputs, const std::unordered_set<std::string>& ok_keys) {
  Plan plan;
  plan.inputs = std::move(inputs);
  plan.todo.reserve(plan.inputs.size());
  for (size_t i = 0; i < plan.inputs.size(); ++i) {
    // An empty set, as when not resuming, skips computing each resume_key.
    if (!ok_keys.empty() && ok_keys.contains(resume_key(plan.inputs[i].path))) {
      ++plan.resumed;
    } else {
      plan.todo.push_back(i);
    }
  }
  return plan;
}

}  // namespace bc::batch

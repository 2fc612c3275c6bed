// The error plumbing of the extraction's steps: a step's Result taken or
// passed up, and memory running out inside a step made its error.
#pragma once

#include <new>
#include <utility>

#include "base/error.h"

// Declares var as the value of expr, a Result, or returns its error from
// the enclosing function.
#define BC_TRY(var, expr)                                                \
  auto var##_result = (expr);                                            \
  if (!var##_result) return unexpected(std::move(var##_result).error()); \
  auto var = std::move(var##_result).value()

namespace bc {

// Runs step and keeps its outcome in result; memory running out in it becomes
// its error. True when the step succeeded.
template <class T, class Step>
bool run_step(Result<T>& result, Step&& step) {
  try {
    result = step();
  } catch (const std::bad_alloc&) {
    result = unexpected(ExtractError::out_of_memory());
  }
  return result.ok();
}

}  // namespace bc

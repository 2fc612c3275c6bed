// Names of value-parameterised test cases. Every case struct of a TEST_P
// table carries a `name`; CaseName makes it the last part of the test's
// name, so ctest and --gtest_filter show `Table/CliAccepts.Parses/pretty_short`
// rather than a dump of the case's bytes.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace bc::test {

// name as GoogleTest accepts it: every run of bytes outside [A-Za-z0-9_]
// becomes one '_', and an empty name becomes "unnamed". Two cases whose
// names come out the same make GoogleTest refuse the suite, naming both.
std::string case_name(std::string_view name);

// The name generator for INSTANTIATE_TEST_SUITE_P: the case's `name` field.
struct CaseName {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return case_name(info.param.name);
  }
};

}  // namespace bc::test

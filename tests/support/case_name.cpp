/*
 * Turns a test case's name into one GoogleTest accepts, so that "a--b" becomes "a_b", "--" becomes
 * "_" and only an empty name becomes "unnamed".
 */
#include "support/case_name.h"

namespace bc::test {

std::string case_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  bool replaced = false;
  for (char c : name) {
    const bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (ok) {
      out += c;
    } else if (!replaced) {
      out += '_';
    }
    replaced = !ok;
  }
  return out.empty() ? "unnamed" : out;
}

}  // namespace bc::test

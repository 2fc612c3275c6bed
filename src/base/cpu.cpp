/*
 * Turns the processor's extension flags into a Features set and lets a comma-separated list take
 * bits back out. kNames is the one table tying each name to its bit: parse_disabled matches names
 * against it, and describe walks it, so its order is the order in which names are printed.
 */
#include "base/cpu.h"

#include <array>

#include "base/ascii.h"

namespace bc::cpu {

namespace {

struct Named {
  std::string_view name;
  uint32_t bit;
};
constexpr std::array<Named, 4> kNames = {{
    {"sse2", kSse2},
    {"ssse3", kSsse3},
    {"avx2", kAvx2},
    {"pclmul", kPclmul},
}};

std::string_view trim_spaces(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

Features detect() {
#if defined(__x86_64__) && defined(__GNUC__)
  // The compiler's own detection may not have run yet when this is first
  // called from a static constructor.
  __builtin_cpu_init();
  uint32_t bits = 0;
  if (__builtin_cpu_supports("sse2")) bits |= kSse2;
  if (__builtin_cpu_supports("ssse3")) bits |= kSsse3;
  if (__builtin_cpu_supports("avx2")) bits |= kAvx2;
  if (__builtin_cpu_supports("pclmul")) bits |= kPclmul;
  return Features{bits};
#else
  return Features{};
#endif
}

// Splits on commas and trims spaces and tabs from each piece. "all" clears every bit, and a name
// outside kNames matches nothing. For " AVX2 ,sse2" the pieces "AVX2" and "sse2" give kAvx2 |
// kSse2; an empty list gives 0.
uint32_t parse_disabled(std::string_view list) {
  uint32_t off = 0;
  while (true) {
    const size_t comma = list.find(',');
    const std::string_view name = trim_spaces(list.substr(0, comma));
    if (equals_ascii_folded(name, "all")) off |= kAllFeatures;
    for (const Named& n : kNames) {
      if (equals_ascii_folded(name, n.name)) off |= n.bit;
    }
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return off;
}

Features select(Features detected, const char* disable_list) {
  return disable_list ? detected.without(parse_disabled(disable_list)) : detected;
}

std::string describe(Features f) {
  std::string out;
  for (const Named& n : kNames) {
    if (!f.has(n.bit)) continue;
    if (!out.empty()) out += ',';
    out += n.name;
  }
  return out.empty() ? "none" : out;
}

}  // namespace bc::cpu

// The CPU features that vector paths are chosen by at run time: detected in
// one place, once, and open to being turned off by name from the
// environment so that the plain code can be run and tested on any machine.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace bc::cpu {

// The instruction-set extensions some path is written for. Every path that
// uses one has a plain twin that gives the same result without it.
enum Feature : uint32_t {
  kSse2 = 1u << 0,
  kSsse3 = 1u << 1,
  kAvx2 = 1u << 2,
  kPclmul = 1u << 3,
};
inline constexpr uint32_t kAllFeatures = kSse2 | kSsse3 | kAvx2 | kPclmul;

// A set of features; the empty set selects the plain code everywhere.
struct Features {
  uint32_t bits = 0;

  // True when every feature of `wanted` is in the set.
  constexpr bool has(uint32_t wanted) const { return (bits & wanted) == wanted; }
  constexpr Features without(uint32_t off) const { return Features{bits & ~off}; }
  friend constexpr bool operator==(Features, Features) = default;
};

// The environment variable that turns features off: a comma-separated list
// of names ("sse2", "ssse3", "avx2", "pclmul"), or "all".
inline constexpr const char* kDisableVariable = "BRINDLECUT_CPU_DISABLE";

// What this processor and operating system offer. Empty on processors other
// than x86-64, for which no vector path is written.
Features detect();

// The features named in a disable list. Names are matched without regard to
// case and may have spaces around them; an unknown name turns nothing off,
// as a list written for another version of the program may hold one.
uint32_t parse_disabled(std::string_view list);

// detected less what the list names; a null list names nothing.
Features select(Features detected, const char* disable_list);

// The names of the features in f, comma-separated, or "none".
std::string describe(Features f);

// The features the vector paths use: detect() less those named in the
// environment variable. Read on first use and fixed from then on.
inline Features features() {
  static const Features chosen = select(detect(), std::getenv(kDisableVariable));
  return chosen;
}

}  // namespace bc::cpu

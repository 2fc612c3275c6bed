// The CPU features that vector paths are chosen by at run time.
#pragma once

namespace bc::cpu {

#if defined(__x86_64__) && defined(__GNUC__)
// Read during static initialisation, which may run before the compiler's
// own CPU detection: hence the explicit init.
inline const bool kAvx2 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();
inline const bool kPclmul = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("pclmul") != 0;
}();
inline const bool kSsse3 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3") != 0;
}();
#endif

}  // namespace bc::cpu

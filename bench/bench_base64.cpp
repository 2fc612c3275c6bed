// Base64 encoding of 100 MB, beside memcpy of the same 100 MB input.
//
// Two settings, each comparing like with like:
//  - Warm: the destination is allocated and touched once before timing, so
//    the figures show the encoder's own work (ratio BM_Base64Warm /
//    BM_MemcpyWarm).
//  - Fresh: every iteration writes into newly allocated memory, as a real run
//    does; first-touch page faults then dominate both sides (ratio
//    BM_Base64Fresh / BM_MemcpyFresh). Base64 writes 4/3 as many bytes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "output/base64.h"

namespace {

constexpr size_t kInputSize = 100'000'000;

const std::string& input() {
  static const std::string data = [] {
    std::string s(kInputSize, '\0');
    std::mt19937_64 rng(42);
    for (size_t i = 0; i + 8 <= s.size(); i += 8) {
      const uint64_t v = rng();
      std::memcpy(s.data() + i, &v, 8);
    }
    return s;
  }();
  return data;
}

void BM_Base64Warm(benchmark::State& state) {
  const std::string& in = input();
  std::string out(bc::base64_encoded_size(in.size()), '\0');
  for (auto _ : state) {
    bc::base64_encode(in, out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

void BM_MemcpyWarm(benchmark::State& state) {
  const std::string& in = input();
  std::string out(in.size(), '\0');
  for (auto _ : state) {
    std::memcpy(out.data(), in.data(), in.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

void BM_Base64Fresh(benchmark::State& state) {
  const std::string& in = input();
  for (auto _ : state) {
    auto* out = static_cast<char*>(std::malloc(bc::base64_encoded_size(in.size())));
    bc::base64_encode(in, out);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
    std::free(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

void BM_MemcpyFresh(benchmark::State& state) {
  const std::string& in = input();
  for (auto _ : state) {
    auto* out = static_cast<char*>(std::malloc(in.size()));
    std::memcpy(out, in.data(), in.size());
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
    std::free(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

BENCHMARK(BM_Base64Warm)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MemcpyWarm)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Base64Fresh)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MemcpyFresh)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

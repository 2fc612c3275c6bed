// Reading a deflated 50 MB WordprocessingML-like part through the ZIP reader
// (Archive::open_entry and Archive::read, CRC-32 check included), beside the
// bare libdeflate_deflate_decompress call on the same compressed bytes.
//
//  - Warm: output buffers are reused, as the reader's caller reuses its
//    buffer, so the figures show the reader's own work. Target: ratio
//    BM_ReadWarm{Memory,File} / BM_BareLibdeflateWarm under 1.10. The file
//    variant also reads the compressed bytes with pread each time.
//  - Fresh: every iteration writes into newly allocated memory, as a run that
//    reads the part once does; first-touch page faults dominate both sides
//    (ratio BM_ReadFresh / BM_BareLibdeflateFresh).
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "zip/zip_archive.h"

namespace {

// 50,000,000 bytes is below 2^32, so the 4-byte size fields of the archive records can hold it.
constexpr size_t kPartSize = 50'000'000;

// Paragraphs of several short runs with run properties and revision ids, as
// word processors write them.
std::string make_document_xml() {
  // 28 words, picked by next() % kWords.
  static const char* const words[] = {
      "the",   "agreement", "shall",    "be",     "construed", "in",     "accordance",
      "with",  "laws",      "of",       "party",  "hereby",    "notice", "section",
      "Preis", "März",      "données",  "and",    "or",        "any",    "provided",
      "that",  "such",      "supplier", "within", "thirty",    "days",   "invoice"};
  constexpr size_t kWords = sizeof words / sizeof words[0];
  std::string s;
  s.reserve(kPartSize + 4096);
  s += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document "
       "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>";
  // A fixed starting state for a shift-and-xor generator, so every run compresses the same text.
  uint64_t x = 0x9e3779b97f4a7c15ull;
  const auto next = [&x] {
    // Three shift-and-xor steps update x in place; each call advances the shared state.
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
  };
  char hex[16];
  while (s.size() < kPartSize) {
    // The top 32 bits, printed as eight zero-padded upper-case hex digits; hex holds those eight
    // plus the terminating NUL.
    std::snprintf(hex, sizeof hex, "%08llX", static_cast<unsigned long long>(next() >> 32));
    s += "<w:p w:rsidR=\"";
    s += hex;
    s += "\" w:rsidRDefault=\"00A1B2C3\"><w:pPr><w:pStyle w:val=\"BodyText\"/></w:pPr>";
    // One to six runs per paragraph; about one run in three gets bold run properties.
    const int runs = 1 + static_cast<int>(next() % 6);
    for (int r = 0; r < runs; ++r) {
      s += "<w:r>";
      if (next() % 3 == 0) s += "<w:rPr><w:b/><w:sz w:val=\"22\"/></w:rPr>";
      s += "<w:t xml:space=\"preserve\">";
      // One to five words per run.
      const int n = 1 + static_cast<int>(next() % 5);
      for (int w = 0; w < n; ++w) {
        s += words[next() % kWords];
        s += ' ';
      }
      // About one run in four also ends with a number below 100000.
      if (next() % 4 == 0) s += std::to_string(next() % 100000);
      s += "</w:t></w:r>";
    }
    s += "</w:p>";
  }
  s += "</w:body></w:document>";
  return s;
}

// Appends the low bytes of v with the least significant byte first, the little-endian order of ZIP
// fields; put(z, 20, 2) appends 0x14, then 0x00.
void put(std::string& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

// Built once and shared by every benchmark in the file.
struct Fixture {
  std::string xml;
  std::string packed;  // raw deflate of xml
  std::string zip;     // one-entry archive holding packed
  std::string path;    // zip written to a file
};

const Fixture& fixture() {
  static const Fixture f = [] {
    Fixture r;
    r.xml = make_document_xml();
    // Compression level 6.
    libdeflate_compressor* c = libdeflate_alloc_compressor(6);
    // Sizes the buffer to libdeflate's worst-case bound, then shrinks it to the length the
    // compressor returns.
    r.packed.resize(libdeflate_deflate_compress_bound(c, r.xml.size()));
    r.packed.resize(libdeflate_deflate_compress(c, r.xml.data(), r.xml.size(), r.packed.data(),
                                                r.packed.size()));
    libdeflate_free_compressor(c);
    // CRC-32 of the uncompressed text, starting from 0. It is stored in both headers, and the
    // reader checks its output against it.
    const uint32_t crc = libdeflate_crc32(0, r.xml.data(), r.xml.size());
    const std::string name = "word/document.xml";
    std::string& z = r.zip;
    // Local header fields in order: version needed 20, no flags, method 8 (deflate), zero time and
    // date, the CRC, the compressed and uncompressed sizes, the name length and no extra field.
    // The name and the deflate data follow.
    put(z, 0x04034b50, 4);
    put(z, 20, 2);
    put(z, 0, 2);
    put(z, 8, 2);
    put(z, 0, 4);
    put(z, crc, 4);
    put(z, r.packed.size(), 4);
    put(z, r.xml.size(), 4);
    put(z, name.size(), 2);
    put(z, 0, 2);
    z += name;
    z += r.packed;
    // The central directory starts here; the end record stores this offset.
    const size_t cd = z.size();
    // The central directory entry repeats the header fields, with version made by 20.
    put(z, 0x02014b50, 4);
    put(z, 20, 2);
    put(z, 20, 2);
    put(z, 0, 2);
    put(z, 8, 2);
    put(z, 0, 4);
    put(z, crc, 4);
    put(z, r.packed.size(), 4);
    put(z, r.xml.size(), 4);
    put(z, name.size(), 2);
    // Six zero bytes cover the extra length, comment length and starting disk. Then come zero
    // internal and external attributes, and local header offset 0, because the local header opens
    // the archive.
    put(z, 0, 6);
    put(z, 0, 2);
    put(z, 0, 4);
    put(z, 0, 4);
    z += name;
    const size_t cd_size = z.size() - cd;
    // End record: disk numbers 0, one entry on this disk and one in all, the directory size and
    // offset, and no comment.
    put(z, 0x06054b50, 4);
    put(z, 0, 4);
    put(z, 1, 2);
    put(z, 1, 2);
    put(z, cd_size, 4);
    put(z, cd, 4);
    put(z, 0, 2);

    // mkstemp rewrites the trailing XXXXXX in place, so the template must be a writable array.
    char path[] = "/tmp/bench_zip_XXXXXX";
    const int fd = mkstemp(path);
    // Aborts unless the file opens and the whole archive goes out in a single write call.
    if (fd < 0 || write(fd, z.data(), z.size()) != static_cast<ssize_t>(z.size())) std::abort();
    close(fd);
    r.path = path;
    std::atexit([] { unlink(fixture().path.c_str()); });
    return r;
  }();
  return f;
}

// Throughput counts uncompressed bytes. The compression counter is the xml size over the packed
// size, so 50 MB deflated to 5 MB shows 10.
void report(benchmark::State& state) {
  const Fixture& f = fixture();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.xml.size()));
  state.counters["compression"] =
      static_cast<double>(f.xml.size()) / static_cast<double>(f.packed.size());
}

// Decompresses into out, which must hold at least the xml size; a failure, or any length other
// than the xml size, marks the run as failed.
void bare(benchmark::State& state, std::string& out, libdeflate_decompressor* d) {
  const Fixture& f = fixture();
  size_t n = 0;
  if (libdeflate_deflate_decompress(d, f.packed.data(), f.packed.size(), out.data(), out.size(),
                                    &n) != LIBDEFLATE_SUCCESS ||
      n != f.xml.size())
    state.SkipWithError("libdeflate failed");
  benchmark::DoNotOptimize(out.data());
  benchmark::ClobberMemory();
}

void BM_BareLibdeflateWarm(benchmark::State& state) {
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  // Allocated and zeroed once, so the timed calls write into pages that were already touched.
  std::string out(fixture().xml.size(), '\0');
  for (auto _ : state) bare(state, out, d);
  libdeflate_free_decompressor(d);
  report(state);
}

// Opens the archive over the file on disk or over the in-memory bytes; any failure aborts, because
// no benchmark can run without the archive.
std::unique_ptr<bc::zip::Archive> open(bool from_file) {
  const Fixture& f = fixture();
  std::unique_ptr<bc::zip::ByteSource> src;
  if (from_file) {
    auto file = bc::zip::open_file_source(f.path);
    if (!file) std::abort();
    src = std::move(file).value();
  } else {
    src = bc::zip::memory_source(f.zip);
  }
  auto a = bc::zip::Archive::open(std::move(src));
  if (!a) std::abort();
  return std::move(a).value();
}

void read(benchmark::State& state, bc::zip::Archive& a, bc::ByteBuffer& out) {
  // Looks the entry up by name on every call, so the lookup is part of the timed work.
  auto e = a.open_entry("word/document.xml");
  // Fails the run if the entry is missing, the read fails, or the output length differs from the
  // original text.
  if (!e || !a.read(*e, out) || out.size() != fixture().xml.size())
    state.SkipWithError("read failed");
  benchmark::DoNotOptimize(out.data());
  benchmark::ClobberMemory();
}

void BM_ReadWarm(benchmark::State& state, bool from_file) {
  auto a = open(from_file);
  bc::ByteBuffer out;
  read(state, *a, out);  // the caller's buffer, touched once
  for (auto _ : state) read(state, *a, out);
  report(state);
}

void BM_BareLibdeflateFresh(benchmark::State& state) {
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  for (auto _ : state) {
    const size_t size = fixture().xml.size();
    // new char[] leaves the bytes uninitialised, so the decompressor is the first to touch each
    // page.
    std::unique_ptr<char[]> buf(new char[size]);
    size_t n = 0;
    libdeflate_deflate_decompress(d, fixture().packed.data(), fixture().packed.size(), buf.get(),
                                  size, &n);
    benchmark::DoNotOptimize(buf.get());
    benchmark::ClobberMemory();
  }
  libdeflate_free_decompressor(d);
  report(state);
}

void BM_ReadFresh(benchmark::State& state) {
  auto a = open(false);
  for (auto _ : state) {
    // A new buffer each iteration, so the read writes into fresh memory.
    bc::ByteBuffer out;
    read(state, *a, out);
  }
  report(state);
}

// The share of the check alone: libdeflate's CRC-32 over the content.
void BM_Crc32(benchmark::State& state) {
  const Fixture& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(libdeflate_crc32(0, f.xml.data(), f.xml.size()));
  report(state);
}

BENCHMARK(BM_BareLibdeflateWarm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crc32)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadWarm, Memory, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadWarm, File, true)->Unit(benchmark::kMillisecond);
// Both fresh variants run a fixed four iterations.
BENCHMARK(BM_BareLibdeflateFresh)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_ReadFresh)->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace

BENCHMARK_MAIN();

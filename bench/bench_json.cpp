// JSON encoding of two large documents, each beside memcpy of the same
// number of output bytes:
//  - Base64: ten images of 7.5 MB, 100 MB of Base64 text in all.
//  - Text: about 50 MB of short paragraph texts, each needing escapes.
//
// BM_Json* build the whole text with encode_json, into newly allocated memory
// as a real run does; BM_Memcpy*Fresh copy the same number of bytes into newly
// allocated memory, so both pay the same first-touch page faults. Read the
// ratio BM_Json<doc> / BM_Memcpy<doc>Fresh.
//
// BM_Stream* hand the text to a sink that drops it (the 1 MiB chunk buffer is
// reused, so no fresh memory is touched); BM_Memcpy*Warm copy the same bytes
// into memory touched beforehand. Read BM_Stream<doc> / BM_Memcpy<doc>Warm.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "output/json.h"

namespace {

bc::ExtractedDocument base64_document() {
  bc::ExtractedDocument d;
  d.source = "images.docx";
  for (int i = 0; i < 20; ++i) {
    bc::TextContent c;
    c.text = "A paragraph that refers to an image.";
    c.images = {"image" + std::to_string(i % 10) + ".png"};
    d.sections.push_back(bc::Section::paragraph(std::move(c)));
  }
  for (int i = 0; i < 10; ++i) {
    bc::ImageRecord image;
    image.id = "image" + std::to_string(i) + ".png";
    image.mime_type = "image/png";
    if (!image.bytes.size_for_overwrite(7'500'000)) std::abort();
    for (size_t j = 0; j < image.bytes.size(); ++j)
      image.bytes.data()[j] = static_cast<char>(j * 7 + static_cast<size_t>(i));
    d.images.push_back(std::move(image));
  }
  return d;
}

bc::ExtractedDocument text_document() {
  bc::ExtractedDocument d;
  d.source = "text.docx";
  size_t total = 0;
  for (int i = 0; total < 50'000'000; ++i) {
    bc::TextContent c;
    c.text = "Line " + std::to_string(i) + "\twith a \"quoted\" word\nand a back\\slash";
    total += c.text.size();
    d.sections.push_back(bc::Section::paragraph(std::move(c)));
  }
  return d;
}

const bc::ExtractedDocument& doc(int which) {
  static const bc::ExtractedDocument b = base64_document();
  static const bc::ExtractedDocument t = text_document();
  return which == 0 ? b : t;
}

const std::string& encoded(int which) {
  static const std::string b = bc::encode_json(doc(0), bc::JsonLayout::Compact);
  static const std::string t = bc::encode_json(doc(1), bc::JsonLayout::Compact);
  return which == 0 ? b : t;
}

void BM_Json(benchmark::State& state, int which) {
  const bc::ExtractedDocument& d = doc(which);
  for (auto _ : state) {
    std::string text = bc::encode_json(d, bc::JsonLayout::Compact);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * encoded(which).size()));
}

void BM_MemcpyFresh(benchmark::State& state, int which) {
  const std::string& src = encoded(which);
  for (auto _ : state) {
    auto* out = static_cast<char*>(std::malloc(src.size()));
    std::memcpy(out, src.data(), src.size());
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
    std::free(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * src.size()));
}

class DropSink final : public bc::TextSink {
 public:
  bool write(std::string_view text) override {
    benchmark::DoNotOptimize(text.data());
    bytes += text.size();
    return true;
  }
  size_t bytes = 0;
};

void BM_Stream(benchmark::State& state, int which) {
  const bc::ExtractedDocument& d = doc(which);
  for (auto _ : state) {
    DropSink sink;
    bc::encode_json_to(d, bc::JsonLayout::Compact, sink);
    benchmark::DoNotOptimize(sink.bytes);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * encoded(which).size()));
}

void BM_MemcpyWarm(benchmark::State& state, int which) {
  const std::string& src = encoded(which);
  std::string out(src.size(), '\0');
  for (auto _ : state) {
    std::memcpy(out.data(), src.data(), src.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * src.size()));
}

BENCHMARK_CAPTURE(BM_Json, Base64, 0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_MemcpyFresh, Base64, 0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Json, Text, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_MemcpyFresh, Text, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Stream, Base64, 0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_MemcpyWarm, Base64, 0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Stream, Text, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_MemcpyWarm, Text, 1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

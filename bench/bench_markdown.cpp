// Markdown encoding against JSON encoding of the same documents, both
// streamed to a sink that drops the text (the reused chunk buffer, as the
// programs write), in one run:
//  - Text: about 50 MB of short paragraph texts, each needing escapes in
//    both encodings (the text document of bench_json).
//  - Prose: about 50 MB of headings, paragraphs with links, list items and
//    tables, the shape of a long report.
// After the table it prints the ratio BM_Markdown<doc> / BM_Json<doc> of
// the least CPU time of each (the target: at most 1.1). Run it with
// repetitions, interleaved, so that load falls on both alike:
//   bench_markdown --benchmark_repetitions=7 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include "output/json.h"
#include "output/markdown.h"

namespace {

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

bc::ExtractedDocument prose_document() {
  bc::ExtractedDocument d;
  d.source = "prose.docx";
  size_t total = 0;
  for (int i = 0; total < 50'000'000; ++i) {
    const std::string n = std::to_string(i);
    auto add = [&](bc::Section s) {
      total += s.content() ? s.content()->text.size() : 40;
      d.sections.push_back(std::move(s));
    };
    add(bc::Section::heading(2, {"Section " + n + ": results of the survey", {}, {}, {}}));
    bc::TextContent linked{
        "The measurements of site " + n +
            " were taken twice a day during the whole season, and the figures below are the "
            "averages of both readings. See [the method](https://example.org/method#sampling) "
            "for how the samples were kept, and the appendix for the raw data.",
        {},
        {},
        {}};
    // The link as the parser records it.
    const size_t start = linked.text.find("[the method]");
    const size_t text_end = linked.text.find("](", start);
    const size_t end = linked.text.find(')', text_end) + 1;
    linked.links.push_back(bc::LinkSpan{
        static_cast<uint32_t>(start), static_cast<uint32_t>(text_end), static_cast<uint32_t>(end)});
    add(bc::Section::paragraph(std::move(linked)));
    add(bc::Section::list_item(0,
                               {"Water level rose by 12 cm (against 9 cm last year)", {}, {}, {}}));
    add(bc::Section::list_item(1, {"the north gauge read highest", {}, {}, {}}));
    add(bc::Section::list_item(0, {"Temperature stayed within the expected range", {}, {}, {}}));
    add(bc::Section::table({{{"Site", {}}, {"Level (cm)", {}}, {"Change", {}}},
                            {{"North " + n, {}}, {"112", {}}, {"+12", {}}},
                            {{"South " + n, {}}, {"97", {}}, {"+4", {}}}}));
  }
  return d;
}

const bc::ExtractedDocument& doc(int which) {
  static const bc::ExtractedDocument t = text_document();
  static const bc::ExtractedDocument p = prose_document();
  return which == 0 ? t : p;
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

void BM_Json(benchmark::State& state, int which) {
  const bc::ExtractedDocument& d = doc(which);
  size_t bytes = 0;
  for (auto _ : state) {
    DropSink sink;
    bc::encode_json_to(d, bc::JsonLayout::Compact, sink);
    bytes = sink.bytes;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_Markdown(benchmark::State& state, int which) {
  const bc::ExtractedDocument& d = doc(which);
  size_t bytes = 0;
  for (auto _ : state) {
    DropSink sink;
    bc::encode_markdown_to(d, {}, sink);
    bytes = sink.bytes;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// Prints the usual table, then the Markdown/JSON ratio of each document.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.iterations == 0) continue;
      // The least CPU time of the repetitions: the run least disturbed by
      // whatever else the machine does.
      const auto [it, added] = seconds_.emplace(r.run_name.str(), r.GetAdjustedCPUTime());
      if (!added) it->second = std::min(it->second, r.GetAdjustedCPUTime());
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const char* doc : {"Text", "Prose"}) {
      const auto md = seconds_.find(std::string("BM_Markdown/") + doc + "/real_time");
      const auto js = seconds_.find(std::string("BM_Json/") + doc + "/real_time");
      if (md == seconds_.end() || js == seconds_.end()) continue;
      std::printf("%s: Markdown / JSON time = %.2f (target <= 1.1)\n", doc,
                  md->second / js->second);
    }
  }

 private:
  std::map<std::string, double> seconds_;
};

BENCHMARK_CAPTURE(BM_Json, Text, 0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Markdown, Text, 0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Json, Prose, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Markdown, Prose, 1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

// parse_body throughput on an ordinary body, as a ratio to the XML reader
// alone pulling the events of the same input (BM_TypicalReaderOnly), and its
// scaling on hostile shapes: deep nesting of each tracked element and many
// images in one paragraph, where a tenfold input should take about ten times
// as long. Compare figures within one run.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "parser/body_parser.h"
#include "xml/xml_reader.h"

namespace {

// Builds n copies of s back to back; the reserve sizes the string once, so the appends do not
// reallocate, and an n of zero gives an empty string.
std::string repeat(std::string_view s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out.append(s);
  return out;
}

// Wraps a body fragment in the document and body elements, declaring the w and r prefixes that the
// fragments use.
std::string in_body(const std::string& body) {
  return "<w:document xmlns:w=\"w\" xmlns:r=\"r\"><w:body>" + body + "</w:body></w:document>";
}

// Maps ids rId0 up to rId(images - 1) to media paths, plus one hyperlink id, rIdLink. For example,
// relationships(2) yields rId0 and rId1, which covers the r:embed="rId1" in the typical block.
bc::RelationshipMap relationships(size_t images) {
  bc::RelationshipMap rels;
  for (size_t i = 0; i < images; ++i) {
    rels.image_targets.insert("rId" + std::to_string(i),
                              "word/media/image" + std::to_string(i) + ".png");
  }
  rels.hyperlink_targets.insert("rIdLink", "https://example.com/page");
  return rels;
}

// Parses the whole input once per iteration. Bytes processed is the input length, so throughput
// figures for different sizes compare directly.
void run(benchmark::State& state, const std::string& xml, const bc::RelationshipMap& rels) {
  for (auto _ : state) {
    bc::BodyParseResult r = bc::parse_body(xml, rels);
    // Keeps the result alive so the parse is not dropped as unused.
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * xml.size()));
}

// A mix of what ordinary documents hold.
std::string typical_body(size_t blocks) {
  // One block holds a heading, a paragraph mixing bold text, a hyperlink, a tracked insertion and
  // deletion, an entity and a drawing, then a list item at level 1, and a one-row table of two
  // cells.
  const std::string block =
      "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr><w:r><w:t>Chapter title</w:t></w:r></w:p>"
      "<w:p><w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">Some body text with </w:t></w:r>"
      "<w:hyperlink r:id=\"rIdLink\"><w:r><w:t>a link</w:t></w:r></w:hyperlink>"
      "<w:ins w:author=\"A\" w:date=\"2024-01-01T00:00:00Z\"><w:r><w:t> "
      "inserted</w:t></w:r></w:ins>"
      "<w:del w:author=\"B\"><w:r><w:delText> removed</w:delText></w:r></w:del>"
      "<w:r><w:t xml:space=\"preserve\"> and &amp; an entity.</w:t></w:r>"
      "<w:r><w:drawing><a:blip r:embed=\"rId1\"/></w:drawing></w:r></w:p>"
      "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"1\"/><w:numId w:val=\"3\"/></w:numPr></w:pPr>"
      "<w:r><w:t>A list item</w:t></w:r></w:p>"
      "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>a</w:t></w:r></w:p></w:tc>"
      "<w:tc><w:p><w:r><w:t>b</w:t></w:r></w:p></w:tc></w:tr></w:tbl>";
  return in_body(repeat(block, blocks));
}

void BM_Typical(benchmark::State& state) {
  // The argument is the block count; 1000 and 10000 blocks give inputs tenfold apart.
  run(state, typical_body(static_cast<size_t>(state.range(0))), relationships(2));
}
BENCHMARK(BM_Typical)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The baseline: the events of the same input, pulled and dropped.
void BM_TypicalReaderOnly(benchmark::State& state) {
  // Built once before the loop, so only tokenising is timed.
  const std::string xml = typical_body(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    // A new reader each iteration starts again at the first byte.
    bc::xml::Reader reader(xml);
    bc::xml::Event ev;
    bc::xml::Error err;
    size_t events = 0;
    while (reader.next(ev, err) && ev.kind != bc::xml::EventKind::Eof) ++events;
    benchmark::DoNotOptimize(events);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * xml.size()));
}
BENCHMARK(BM_TypicalReaderOnly)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Puts n opening tags, then inner, then n closing tags: nest("<a>", "x", "</a>", 2) gives
// "<a><a>x</a></a>".
std::string nest(std::string_view open, std::string_view inner, std::string_view close, size_t n) {
  return repeat(open, n) + std::string(inner) + repeat(close, n);
}

const char* const kRun = "<w:r><w:t>x</w:t></w:r>";

void BM_DeepParagraphs(benchmark::State& state) {
  // Paragraphs nested n deep with one run at the bottom; no relationships are referenced, so the
  // map is empty.
  run(state, in_body(nest("<w:p>", kRun, "</w:p>", static_cast<size_t>(state.range(0)))), {});
}
void BM_DeepRuns(benchmark::State& state) {
  run(state,
      in_body("<w:p>" +
              nest("<w:r>", "<w:t>x</w:t>", "</w:r>", static_cast<size_t>(state.range(0))) +
              "</w:p>"),
      {});
}
// The outer table, row and cell hold n further tables of one row and one cell each, so the
// innermost paragraph sits n + 1 tables deep.
void BM_DeepTables(benchmark::State& state) {
  run(state,
      in_body("<w:tbl><w:tr><w:tc>" +
              nest("<w:tbl><w:tr><w:tc>", "<w:p><w:r><w:t>x</w:t></w:r></w:p>",
                   "</w:tc></w:tr></w:tbl>", static_cast<size_t>(state.range(0))) +
              "</w:tc></w:tr></w:tbl>"),
      {});
}
// Cells nest directly inside cells within a single row.
void BM_DeepCells(benchmark::State& state) {
  run(state,
      in_body("<w:tbl><w:tr>" +
              nest("<w:tc>", "<w:p><w:r><w:t>x</w:t></w:r></w:p>", "</w:tc>",
                   static_cast<size_t>(state.range(0))) +
              "</w:tr></w:tbl>"),
      {});
}
void BM_DeepInsertions(benchmark::State& state) {
  run(state,
      in_body("<w:p>" + nest("<w:ins>", kRun, "</w:ins>", static_cast<size_t>(state.range(0))) +
              "</w:p>"),
      {});
}
void BM_DeepDeletions(benchmark::State& state) {
  run(state,
      in_body("<w:p>" + nest("<w:del>", kRun, "</w:del>", static_cast<size_t>(state.range(0))) +
              "</w:p>"),
      {});
}
// The hyperlink carries w:anchor rather than r:id, so there is no id for the empty map to resolve.
void BM_DeepHyperlinks(benchmark::State& state) {
  run(state,
      in_body("<w:p>" +
              nest("<w:hyperlink w:anchor=\"a\">", kRun, "</w:hyperlink>",
                   static_cast<size_t>(state.range(0))) +
              "</w:p>"),
      {});
}
// Text box content nested n deep inside one paragraph, with a single paragraph at the bottom.
void BM_DeepTextBoxes(benchmark::State& state) {
  run(state,
      in_body("<w:p>" +
              nest("<w:txbxContent>", "<w:p><w:r><w:t>x</w:t></w:r></w:p>", "</w:txbxContent>",
                   static_cast<size_t>(state.range(0))) +
              "</w:p>"),
      {});
}
// w:sdt is an element that none of the other cases nest.
void BM_DeepUnknown(benchmark::State& state) {
  run(state,
      in_body("<w:p>" + nest("<w:sdt>", kRun, "</w:sdt>", static_cast<size_t>(state.range(0))) +
              "</w:p>"),
      {});
}
// Each shape runs at 10000 and 100000 levels, so the second time should be about ten times the
// first.
BENCHMARK(BM_DeepParagraphs)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeepRuns)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeepTables)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeepCells)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeepInsertions)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeepDeletions)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeepHyperlinks)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeepTextBoxes)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeepUnknown)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Many distinct images in one paragraph, each referenced twice, followed by
// as many small paragraphs of nine images: de-duplication and the resets
// after a huge list must both stay linear.
void BM_ManyImages(benchmark::State& state) {
  // n distinct images, with ids rId0 to rId(n - 1).
  const size_t n = static_cast<size_t>(state.range(0));
  std::string pictures;
  for (size_t i = 0; i < n; ++i) {
    pictures += "<w:r><a:blip r:embed=\"rId" + std::to_string(i) + "\"/></w:r>";
  }
  // Each small paragraph references rId0 to rId8, ids already seen in the big paragraph.
  std::string small = "<w:p>";
  for (size_t i = 0; i < 9; ++i)
    small += "<w:r><a:blip r:embed=\"rId" + std::to_string(i) + "\"/></w:r>";
  small += "</w:p>";
  // For n = 10000 this gives one paragraph of 20000 image runs, then 10000 / 9 = 1111 small
  // paragraphs; relationships(n) maps every id used.
  run(state, in_body("<w:p>" + pictures + pictures + "</w:p>" + repeat(small, n / 9)),
      relationships(n));
}
BENCHMARK(BM_ManyImages)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

// Supplies main, which runs every benchmark registered above.
BENCHMARK_MAIN();

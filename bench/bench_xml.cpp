// Tokenising a large WordprocessingML part: every event read and every
// attribute of every tag scanned, against a memchr pass counting '<' over
// the same buffer. Compare the two times of one run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "xml/xml_reader.h"

namespace {

// 50 MiB, or 52,428,800 bytes. The builder stops once it reaches this size, so the text overshoots
// by at most one paragraph or table.
constexpr size_t kTargetBytes = 50u << 20;

// A small deterministic generator so every run tokenises the same bytes.
struct Lcg {
  // A fixed starting state, so the generated text is identical from run to run.
  uint64_t state = 0x9E3779B97F4A7C15u;
  uint32_t next() {
    // One linear congruential step; unsigned arithmetic wraps modulo 2^64.
    state = state * 6364136223846793005u + 1442695040888963407u;
    // Takes the top 31 bits of the state, so the result is below 2^31.
    return static_cast<uint32_t>(state >> 33);
  }
  // Yields 0 to n - 1; n must be nonzero.
  uint32_t below(uint32_t n) { return next() % n; }
};

// 21 words, picked by below(21) in add_run.
const char* const kWords[] = {"the", "report", "quarter",  "revenue", "growth",  "of",
                              "and", "market", "customer", "team",    "results", "in",
                              "for", "with",   "project",  "plan",    "review",  "data",
                              "we",  "expect", "next"};

// Eight random upper-case hex digits; below(16) indexes only the 16 digit characters and never the
// terminating NUL.
std::string hex8(Lcg& rng) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s(8, '0');
  for (char& c : s) c = digits[rng.below(16)];
  return s;
}

void add_run(std::string& out, Lcg& rng) {
  out += "<w:r";
  // About one run in three gets a revision attribute, so runs vary in how many attributes they
  // have.
  if (rng.below(3) == 0) out += " w:rsidRPr=\"" + hex8(rng) + "\"";
  // The font tag carries four attributes for the scanner to walk.
  out +=
      "><w:rPr><w:rFonts w:ascii=\"Calibri\" w:hAnsi=\"Calibri\" w:eastAsia=\"Calibri\" "
      "w:cs=\"Times New Roman\"/>";
  if (rng.below(4) == 0) out += "<w:b/><w:bCs/>";
  if (rng.below(5) == 0) out += "<w:i/>";
  out +=
      "<w:sz w:val=\"22\"/><w:szCs w:val=\"22\"/><w:lang w:val=\"en-US\"/></w:rPr><w:t "
      "xml:space=\"preserve\">";
  // One to eight words, each followed by a space.
  const uint32_t words = 1 + rng.below(8);
  for (uint32_t i = 0; i < words; ++i) {
    out += kWords[rng.below(sizeof kWords / sizeof kWords[0])];
    out += ' ';
  }
  // About one run in ten holds an entity reference.
  if (rng.below(10) == 0) out += "R&amp;D ";
  out += "</w:t></w:r>";
}

void add_paragraph(std::string& out, Lcg& rng) {
  // Five attributes per paragraph, four of them random hex ids.
  out += "<w:p w:rsidR=\"" + hex8(rng) + "\" w:rsidRDefault=\"" + hex8(rng) + "\" w:rsidP=\"" +
         hex8(rng) + "\" w14:paraId=\"" + hex8(rng) + "\" w14:textId=\"77777777\">";
  out += "<w:pPr><w:pStyle w:val=\"";
  out += rng.below(8) == 0 ? "Heading1" : "Normal";
  out +=
      "\"/><w:spacing w:before=\"0\" w:after=\"160\" w:line=\"259\" w:lineRule=\"auto\"/>"
      "<w:jc w:val=\"both\"/></w:pPr>";
  // One to six runs per paragraph.
  const uint32_t runs = 1 + rng.below(6);
  for (uint32_t i = 0; i < runs; ++i) {
    if (rng.below(12) == 0) out += "<w:proofErr w:type=\"spellStart\"/>";
    // About one run in twenty is wrapped in a hyperlink whose id ranges from rId0 to rId39.
    if (rng.below(20) == 0) {
      out += "<w:hyperlink r:id=\"rId" + std::to_string(rng.below(40)) + "\" w:history=\"1\">";
      add_run(out, rng);
      out += "</w:hyperlink>";
    } else {
      add_run(out, rng);
    }
    // About one run in 25 is followed by an empty bookmark start and end pair.
    if (rng.below(25) == 0) {
      out += "<w:bookmarkStart w:id=\"" + std::to_string(rng.below(1000)) +
             "\" w:name=\"_Toc\"/>"
             "<w:bookmarkEnd w:id=\"0\"/>";
    }
  }
  // The newline gives the reader text between paragraphs.
  out += "</w:p>\n";
}

const std::string& document() {
  // Built on the first call and kept, so generation falls outside the timed loops.
  static const std::string doc = [] {
    std::string out;
    // Leaves room above the target for the last paragraph or table.
    out.reserve(kTargetBytes + (64u << 10));
    out +=
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
        "xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\"><w:body>";
    Lcg rng;
    while (out.size() < kTargetBytes) {
      // About one block in 40 is a 3 by 3 table, nine paragraphs in all.
      if (rng.below(40) == 0) {
        out += "<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/></w:tblPr>";
        for (int row = 0; row < 3; ++row) {
          out += "<w:tr>";
          for (int cell = 0; cell < 3; ++cell) {
            out += "<w:tc><w:tcPr><w:tcW w:w=\"3005\" w:type=\"dxa\"/></w:tcPr>";
            add_paragraph(out, rng);
            out += "</w:tc>";
          }
          out += "</w:tr>";
        }
        out += "</w:tbl>";
      } else {
        add_paragraph(out, rng);
      }
    }
    // Closing the root keeps the text well formed, so the reader reaches its end event.
    out += "</w:body></w:document>";
    return out;
  }();
  return doc;
}

// The baseline pass over the same bytes: each tag opens with '<', and memchr finds those
// characters without reading the tags.
void BM_MemchrCountLt(benchmark::State& state) {
  const std::string& doc = document();
  for (auto _ : state) {
    size_t count = 0;
    const char* p = doc.data();
    const char* end = p + doc.size();
    // The remaining length shrinks after each hit; the loop ends when memchr finds no further '<'
    // and returns null.
    while (const void* hit = std::memchr(p, '<', static_cast<size_t>(end - p))) {
      ++count;
      p = static_cast<const char*>(hit) + 1;
    }
    benchmark::DoNotOptimize(count);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

void BM_ReaderEventsAndAttributes(benchmark::State& state) {
  const std::string& doc = document();
  for (auto _ : state) {
    bc::xml::Reader reader(doc);
    bc::xml::Event ev;
    bc::xml::Error err;
    size_t events = 0;
    size_t attributes = 0;
    while (reader.next(ev, err) && ev.kind != bc::xml::EventKind::Eof) {
      ++events;
      if (ev.kind == bc::xml::EventKind::StartTag || ev.kind == bc::xml::EventKind::EmptyTag) {
        // Scans the text of each start and empty tag for its attributes.
        bc::xml::AttributeScanner scan(ev.text);
        bc::xml::Attribute attr;
        while (scan.next(attr)) ++attributes;
      }
    }
    // A reader error marks the benchmark as failed instead of reporting a time for a partial pass.
    if (!err.message.empty()) state.SkipWithError(err.message.c_str());
    benchmark::DoNotOptimize(events);
    benchmark::DoNotOptimize(attributes);
    // Every iteration reads the same bytes, so the counts of the last iteration stand for all of
    // them.
    state.counters["events"] = static_cast<double>(events);
    state.counters["attributes"] = static_cast<double>(attributes);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

// The difference from BM_ReaderEventsAndAttributes is the cost of attribute scanning.
void BM_ReaderEventsOnly(benchmark::State& state) {
  const std::string& doc = document();
  for (auto _ : state) {
    bc::xml::Reader reader(doc);
    bc::xml::Event ev;
    bc::xml::Error err;
    size_t events = 0;
    while (reader.next(ev, err) && ev.kind != bc::xml::EventKind::Eof) ++events;
    benchmark::DoNotOptimize(events);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

BENCHMARK(BM_MemchrCountLt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReaderEventsAndAttributes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReaderEventsOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

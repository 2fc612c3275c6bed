/*
 * Checks the JSON encoder's output byte for byte in both layouts, including key order, optional
 * keys, word-view keys, integer extremes and string escaping. It also checks json_plain_prefix,
 * json_size and json_size_bound. Streamed output through encode_json_to into a PieceSink must
 * equal the whole-buffer text for every chunk size and CPU feature variant. Sections encoded ahead
 * by SectionsJsonWriter and set as encoded_sections must give the same bytes as the sections
 * themselves. Helpers build documents that fill every record and optional key.
 */
#include "output/json.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "output/base64.h"
#include "support/case_name.h"
#include "support/cpu_variants.h"
#include "support/piece_sink.h"

namespace bc {
namespace {

// A document with only source set; as the expected texts show, source, sections and images are
// still written, the last two as empty arrays.
ExtractedDocument minimal(std::string source = "a.docx") {
  ExtractedDocument d;
  d.source = std::move(source);
  return d;
}

TextContent text(std::string s) {
  TextContent c;
  c.text = std::move(s);
  return c;
}

// Removes whitespace that is not inside a JSON string.
std::string strip_layout(const std::string& json) {
  std::string out;
  bool in_string = false;
  for (size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (in_string) {
      out += c;
      if (c == '\\') {
        out += json[++i];
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
      out += c;
    } else if (c != ' ' && c != '\n') {
      out += c;
    }
  }
  return out;
}

// A document that uses every record and every optional key.
ImageRecord image(std::string id, std::string mime, std::string_view bytes) {
  ImageRecord r;
  r.id = std::move(id);
  r.mime_type = std::move(mime);
  // size_for_overwrite must report success before any byte is copied into the buffer.
  EXPECT_TRUE(r.bytes.size_for_overwrite(bytes.size()));
  // memcpy is skipped for empty input, so it never receives a pointer from an empty buffer.
  if (!bytes.empty()) std::memcpy(r.bytes.data(), bytes.data(), bytes.size());
  return r;
}

// Every byte value, over and over.
std::string byte_pattern(size_t n) {
  std::string s(n, '\0');
  // i * 7 covers every byte value within each 256 bytes, and i / 256 shifts each later run by one.
  // For example, i = 256 gives 1793 mod 256 = 1, so the second run starts at 1 instead of 0.
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 + i / 256);
  return s;
}

// Fills every record kind, covering the edge cases each must keep. It has a repeated endnote
// reference {2, 2}, a cell with empty text and no images, and an empty row. The second comment and
// the second revision have every optional field absent.
ExtractedDocument full_document() {
  ExtractedDocument d = minimal("r.docx");
  d.metadata = DocumentMetadata{"T", "A", "L", "2024-01-01T00:00:00Z", "2024-01-02T00:00:00Z"};
  TextContent h = text("Head");
  h.images = {"a.png"};
  h.footnote_refs = {1};
  h.endnote_refs = {2, 2};
  d.sections.push_back(Section::heading(2, h));
  d.sections.push_back(Section::paragraph(text("P")));
  d.sections.push_back(Section::list_item(0, text("L")));
  d.sections.push_back(Section::table({{TableCell{"c", {"b.png"}}, TableCell{"", {}}}, {}}));
  d.headers.push_back({"default", {Section::paragraph(text("H"))}});
  d.footers.push_back({"first", {}});
  d.footnotes.push_back({1, {Section::paragraph(text("F"))}});
  d.endnotes.push_back({2, {}});
  d.comments.push_back({0, "Ann", "2024", TextAnchor{0, 1, 2}, {Section::paragraph(text("C"))}});
  d.comments.push_back({7, std::nullopt, std::nullopt, std::nullopt, {}});
  d.revisions.push_back({RevisionKind::Insert, "Bo", "D", TextAnchor{1, 0, 1}, "x"});
  d.revisions.push_back({RevisionKind::Delete, std::nullopt, std::nullopt, std::nullopt, "y"});
  d.images.push_back(image("a.png", "image/png", "\x89PNG\r\n\x1a\n"));
  return d;
}

// source without its sections, which an encoded text stands in for.
ExtractedDocument encode_copy(const ExtractedDocument& source) {
  ExtractedDocument d;
  d.source = source.source;
  d.metadata = source.metadata;
  d.headers = source.headers;
  d.footers = source.footers;
  d.footnotes = source.footnotes;
  d.endnotes = source.endnotes;
  d.comments = source.comments;
  d.revisions = source.revisions;
  for (const ImageRecord& i : source.images)
    d.images.push_back(image(i.id, i.mime_type, std::string(i.bytes.view())));
  return d;
}

TEST(JsonEncoder, IndentedLayoutOfSmallDocument) {
  ExtractedDocument d = minimal();
  d.metadata = DocumentMetadata{};
  d.metadata->title = "T";
  d.sections.push_back(Section::paragraph(text("Hi")));
  // Indented layout puts two spaces per nesting level and a space after each colon. An empty array
  // stays "[]" on its key's line, and metadata shows only the one key that is set.
  EXPECT_EQ(encode_json(d, JsonLayout::Indented),
            "{\n"
            "  \"source\": \"a.docx\",\n"
            "  \"metadata\": {\n"
            "    \"title\": \"T\"\n"
            "  },\n"
            "  \"sections\": [\n"
            "    {\n"
            "      \"type\": \"paragraph\",\n"
            "      \"text\": \"Hi\"\n"
            "    }\n"
            "  ],\n"
            "  \"images\": []\n"
            "}");
  EXPECT_EQ(
      encode_json(d, JsonLayout::Compact),
      R"({"source":"a.docx","metadata":{"title":"T"},"sections":[{"type":"paragraph","text":"Hi"}],"images":[]})");
}

TEST(JsonEncoder, EveryRecordInKeyOrder) {
  // Keys follow a fixed order: source, metadata, sections, then headers, footers, footnotes,
  // endnotes, comments and revisions, with images last. Each record keeps its own key order. The 8
  // image bytes give 12 Base64 characters, one of them padding.
  const std::string expected =
      R"({"source":"r.docx",)"
      R"("metadata":{"title":"T","author":"A","last_modified_by":"L",)"
      R"("created":"2024-01-01T00:00:00Z","modified":"2024-01-02T00:00:00Z"},)"
      R"("sections":[)"
      R"({"type":"heading","level":2,"text":"Head","images":["a.png"],"footnote_refs":[1],"endnote_refs":[2,2]},)"
      R"({"type":"paragraph","text":"P"},)"
      R"({"type":"list_item","level":0,"text":"L"},)"
      R"({"type":"table","rows":[[{"text":"c","images":["b.png"]},{"text":""}],[]]}],)"
      R"("headers":[{"type":"default","sections":[{"type":"paragraph","text":"H"}]}],)"
      R"("footers":[{"type":"first","sections":[]}],)"
      R"("footnotes":[{"id":1,"sections":[{"type":"paragraph","text":"F"}]}],)"
      R"("endnotes":[{"id":2,"sections":[]}],)"
      R"("comments":[{"id":0,"author":"Ann","date":"2024",)"
      R"("anchor":{"section_index":0,"char_start":1,"char_end":2},)"
      R"("sections":[{"type":"paragraph","text":"C"}]},{"id":7,"sections":[]}],)"
      R"("revisions":[{"kind":"insert","author":"Bo","date":"D",)"
      R"("anchor":{"section_index":1,"char_start":0,"char_end":1},"text":"x"},)"
      R"({"kind":"delete","text":"y"}],)"
      R"("images":[{"id":"a.png","mime_type":"image/png","base64":"iVBORw0KGgo="}]})";
  const ExtractedDocument d = full_document();
  EXPECT_EQ(encode_json(d, JsonLayout::Compact), expected);
  // Removing layout from the indented text must leave exactly the compact text, so the two layouts
  // differ only in whitespace.
  EXPECT_EQ(strip_layout(encode_json(d, JsonLayout::Indented)), expected);
}

TEST(JsonEncoder, IndentedTableNestsRowsAndCells) {
  ExtractedDocument d = minimal();
  // The second row is empty and, like any empty array here, is written "[]" on one line.
  d.sections.push_back(Section::table({{TableCell{"c", {"b.png"}}}, {}}));
  EXPECT_EQ(encode_json(d, JsonLayout::Indented),
            "{\n"
            "  \"source\": \"a.docx\",\n"
            "  \"sections\": [\n"
            "    {\n"
            "      \"type\": \"table\",\n"
            "      \"rows\": [\n"
            "        [\n"
            "          {\n"
            "            \"text\": \"c\",\n"
            "            \"images\": [\n"
            "              \"b.png\"\n"
            "            ]\n"
            "          }\n"
            "        ],\n"
            "        []\n"
            "      ]\n"
            "    }\n"
            "  ],\n"
            "  \"images\": []\n"
            "}");
}

// The word view's keys: pictures' alt texts, note places, a cell's note
// references and its nested tables (as table objects, any depth), each
// after the keys of the markup view and left out when empty.
TEST(JsonEncoder, WordViewKeys) {
  ExtractedDocument d = minimal();
  TextContent c;
  c.text = "ab";
  c.images = {"p.png"};
  c.word.make().image_alts = {"a \"cat\""};
  c.footnote_refs = {1};
  c.endnote_refs = {2};
  // NotePlaces{{1}, {2}} holds footnote then endnote places; they come out as footnote_offsets [1]
  // and endnote_offsets [2], after the ref lists.
  c.word.make().note_places = NotePlaces{{1}, {2}};
  d.sections.push_back(Section::paragraph(c));
  TableCell inner{"in", {}};
  inner.word.make().footnote_refs = {4};
  // The second make() call keeps the footnote_refs set before it, as the expected
  // "footnote_refs":[4] alongside "footnote_offsets":[0] shows; make() on a view already made
  // returns that view.
  inner.word.make().note_places.footnotes = {0};
  TableSection nested;
  nested.rows = {{inner}};
  TableSection nested_twice;
  TableCell holder{"", {}};
  holder.word.make().tables = {nested};
  nested_twice.rows = {{holder}};
  TableCell outer{"x", {"q.png"}};
  CellWordView& word = outer.word.make();
  word.image_alts = {""};
  word.endnote_refs = {3};
  word.note_places.endnotes = {1};
  // Nesting twice shows tables inside a cell's tables are written as full table objects, each with
  // "type":"table", at any depth.
  word.tables = {nested_twice};
  outer.col_span = 2;
  d.sections.push_back(Section::table({{outer}}));
  const std::string expected =
      R"({"source":"a.docx","sections":[{"type":"paragraph","text":"ab","images":["p.png"],)"
      R"("image_alts":["a \"cat\""],"footnote_refs":[1],"endnote_refs":[2],)"
      R"("footnote_offsets":[1],"endnote_offsets":[2]},)"
      R"({"type":"table","rows":[[{"text":"x","images":["q.png"],"image_alts":[""],)"
      R"("endnote_refs":[3],"endnote_offsets":[1],"col_span":2,)"
      R"("tables":[{"type":"table","rows":[[{"text":"",)"
      R"("tables":[{"type":"table","rows":[[{"text":"in","footnote_refs":[4],)"
      R"("footnote_offsets":[0]}]]}]}]]}]}]]}],"images":[]})";
  // In a cell, col_span comes after the word view's note keys and before its nested tables.
  EXPECT_EQ(encode_json(d, JsonLayout::Compact), expected);
  EXPECT_EQ(strip_layout(encode_json(d, JsonLayout::Indented)), expected);
  // json_size must count exactly the bytes encode_json produces, here with escaped quotes and
  // nested tables in the indented layout.
  EXPECT_EQ(json_size(d, JsonLayout::Indented), encode_json(d, JsonLayout::Indented).size());
}

// The recorded hyperlinks are for the Markdown writer: the JSON carries a
// link in its text, and is the same with or without them.
TEST(JsonEncoder, LinkSpansLeaveTheBytesAsTheyAre) {
  ExtractedDocument d = minimal();
  TextContent c;
  c.text = "See [a](u) and [typed](x)";
  d.sections.push_back(Section::paragraph(c));
  d.sections.push_back(Section::table({{TableCell{"[b](v)", {}}}}));
  const std::string plain = encode_json(d, JsonLayout::Compact);
  // Offsets 4, 6 and 10 are the '[', the ']' and just past the ')' of "[a](u)" in the paragraph
  // text.
  std::get<ParagraphSection>(d.sections[0].value).content.links = {LinkSpan{4, 6, 10}};
  // TableLink gives row 0 and column 0, then a span over "[b](v)" at offsets 0, 2 and 6 of that
  // cell's text.
  std::get<TableSection>(d.sections[1].value).links = {TableLink{0, 0, LinkSpan{0, 2, 6}}};
  EXPECT_EQ(encode_json(d, JsonLayout::Compact), plain);
  EXPECT_EQ(plain, R"j({"source":"a.docx","sections":[{"type":"paragraph","text":"See [a](u) and )j"
                   R"j([typed](x)"},{"type":"table","rows":[[{"text":"[b](v)"}]]}],"images":[]})j");
}

TEST(JsonEncoder, EmptyListsAndAbsentValuesLeaveNoKey) {
  ExtractedDocument d = minimal();
  // With no optional parts, only source, sections and images appear.
  EXPECT_EQ(encode_json(d, JsonLayout::Compact),
            R"({"source":"a.docx","sections":[],"images":[]})");
  EXPECT_EQ(encode_json(d, JsonLayout::Indented),
            "{\n  \"source\": \"a.docx\",\n  \"sections\": [],\n  \"images\": []\n}");

  // Present but empty strings are still written.
  d.metadata = DocumentMetadata{};
  d.metadata->modified = "";
  // An empty author is written as "", while absent date and anchor leave no key; the comment's
  // empty sections list is still written.
  d.comments.push_back({3, "", std::nullopt, std::nullopt, {}});
  d.revisions.push_back({RevisionKind::Insert, std::nullopt, "", std::nullopt, ""});
  EXPECT_EQ(encode_json(d, JsonLayout::Compact),
            R"({"source":"a.docx","metadata":{"modified":""},"sections":[],)"
            R"("comments":[{"id":3,"author":"","sections":[]}],)"
            R"("revisions":[{"kind":"insert","date":"","text":""}],"images":[]})");
}

TEST(JsonEncoder, IntegerExtremes) {
  ExtractedDocument d = minimal();
  TextContent c = text("");
  // 4294967295 is the largest 32-bit unsigned value and 18446744073709551615 the largest 64-bit
  // one. Both must come out as full decimal digits.
  c.footnote_refs = {0, 4294967295u};
  d.sections.push_back(Section::heading(255, c));
  d.comments.push_back(
      {4294967295u, std::nullopt, std::nullopt, TextAnchor{0, 18446744073709551615u, 10}, {}});
  EXPECT_EQ(encode_json(d, JsonLayout::Compact),
            R"({"source":"a.docx","sections":[{"type":"heading","level":255,"text":"",)"
            R"("footnote_refs":[0,4294967295]}],"comments":[{"id":4294967295,)"
            R"("anchor":{"section_index":0,"char_start":18446744073709551615,"char_end":10},)"
            R"("sections":[]}],"images":[]})");
}

// name labels each case through PrintTo and test::CaseName; in and out are the raw text and its
// expected escaped form, without quotes.
struct EscapeCase {
  const char* name;
  std::string in;
  std::string out;
};

void PrintTo(const EscapeCase& c, std::ostream* os) {
  *os << c.name;
}

class JsonStringEscape : public testing::TestWithParam<EscapeCase> {};

TEST_P(JsonStringEscape, AppendsQuotedEscapedText) {
  // out starts as "x" so the check proves the quoted text is appended, not written over what is
  // there.
  std::string out = "x";
  append_json_string(out, GetParam().in);
  EXPECT_EQ(out, "x\"" + GetParam().out + "\"");
}

INSTANTIATE_TEST_SUITE_P(
    Table, JsonStringEscape,
    testing::Values(
        EscapeCase{"empty", "", ""}, EscapeCase{"plain", "plain text", "plain text"},
        EscapeCase{"tab_newline_quote", "a\tb\nc\"d", R"(a\tb\nc\"d)"},
        EscapeCase{"backslash", "\\", R"(\\)"},
        EscapeCase{"backspace_formfeed_return", "\b\f\r", R"(\b\f\r)"},
        EscapeCase{"nul_and_0x01", std::string("\0\x01", 2), R"(\u0000\u0001)"},
        EscapeCase{"escape_char", "\x1b", R"(\u001b)"},
        EscapeCase{"unit_separator", "\x1f", R"(\u001f)"},
        EscapeCase{"delete_kept", "\x7f", "\x7f"},
        EscapeCase{"utf8_and_slash_kept", "caf\xc3\xa9/x", "caf\xc3\xa9/x"},
        // Escapes inside and at the edges of 8-byte blocks.
        EscapeCase{"escapes_at_block_edges", "0123456\"89abcdef\n", R"(0123456\"89abcdef\n)"},
        EscapeCase{"invalid_utf8_kept", "\xff\xfe\x80\xa0 !#[]", "\xff\xfe\x80\xa0 !#[]"},
        EscapeCase{"escape_after_two_blocks", "01234567890123456789\x1e",
                   R"(01234567890123456789\u001e)"}),
    test::CaseName());

// Every byte value, on every escaping path.
TEST(JsonStringEscape, EveryByteValue) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  std::string expected = "\"";
  const char* short_forms[32] = {};
  short_forms['\b'] = "\\b";
  short_forms['\t'] = "\\t";
  short_forms['\n'] = "\\n";
  short_forms['\f'] = "\\f";
  short_forms['\r'] = "\\r";
  for (int b = 0; b < 256; ++b) {
    if (b < 32) {
      if (short_forms[b]) {
        expected += short_forms[b];
      } else {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04x", b);
        expected += buf;
      }
    } else if (b == '"' || b == '\\') {
      expected += '\\';
      expected += static_cast<char>(b);
    } else {
      expected += static_cast<char>(b);
    }
  }
  expected += '"';
  for (const cpu::Features f : test::cpu_variants()) {
    std::string out;
    append_json_string(out, all, f);
    EXPECT_EQ(out, expected) << cpu::describe(f);
  }
}

// Each byte that needs an escape, at each offset of a text long enough for
// every block width the encoder uses, with plain text or another escape on
// either side, on every escaping path.
TEST(JsonStringEscape, EscapesAtEveryOffset) {
  // Seventy bytes is longer than every block width the encoder uses. Each escape byte is tried at
  // each offset, followed by either plain 'a' or a tab that needs its own escape.
  const std::vector<cpu::Features> variants = test::cpu_variants();
  const std::pair<char, std::string> escapes[] = {{'"', R"(\")"},
                                                  {'\\', R"(\\)"},
                                                  {'\n', R"(\n)"},
                                                  {'\x01', R"(\u0001)"},
                                                  {'\x1f', R"(\u001f)"}};
  for (const auto& [byte, escaped] : escapes) {
    for (size_t at = 0; at < 70; ++at) {
      for (const char other : {'a', '\t'}) {
        std::string in(70, 'a');
        std::string want(at, 'a');
        in[at] = byte;
        want += escaped;
        // At the last offset (69) no byte follows, so want ends with the escape.
        if (at + 1 < in.size()) {
          in[at + 1] = other;
          want += other == 'a' ? "a" : R"(\t)";
          // The rest of the 70 bytes after the escape and its neighbour is in.size() - at - 2
          // plain bytes; at 0 that is 68.
          want += std::string(in.size() - at - 2, 'a');
        }
        for (const cpu::Features f : variants) {
          std::string out;
          append_json_string(out, in, f);
          ASSERT_EQ(out, "\"" + want + "\"")
              << "byte " << int(byte) << " at " << at << " with " << cpu::describe(f);
          // json_plain_prefix returns how many leading bytes need no escape: here exactly at. On
          // the text cut at that offset, which has no escape, it returns the whole length.
          ASSERT_EQ(json_plain_prefix(in, f), at)
              << "byte " << int(byte) << " with " << cpu::describe(f);
          ASSERT_EQ(json_plain_prefix(std::string_view(in).substr(0, at), f), at);
        }
      }
    }
  }
}

using test::PieceSink;

// Whole-buffer and streamed text, on every escaping and Base64 path, are the
// plain whole-buffer text, and json_size counts its bytes.
TEST(JsonStreaming, SameBytesAsWholeBufferForEveryChunkSizeAndPath) {
  ExtractedDocument d = full_document();
  // 5000 and 4001 bytes give Base64 with and without padding (4001 is not a multiple of 3), long
  // enough to span many chunks.
  d.images.push_back(image("big.png", "image/png", byte_pattern(5000)));
  d.images.push_back(image("odd.png", "image/png", byte_pattern(4001)));
  // Three hundred line feeds each grow from one byte to two when escaped.
  d.sections.push_back(Section::paragraph(text(std::string(300, '\n'))));
  // Long text with escapes scattered through it, for the run-by-run path.
  d.sections.push_back(Section::paragraph(text(byte_pattern(3000))));
  for (JsonLayout layout : {JsonLayout::Compact, JsonLayout::Indented}) {
    // The default-constructed feature set gives the reference bytes every other variant and path
    // must match.
    const std::string whole = encode_json(d, layout, cpu::Features{});
    for (const cpu::Features f : test::cpu_variants()) {
      EXPECT_EQ(encode_json(d, layout, f), whole) << cpu::describe(f);
      EXPECT_EQ(json_size(d, layout, f), whole.size()) << cpu::describe(f);
      // Chunk sizes from 1 byte to kChunkSize test splits inside every token, escape and Base64
      // group.
      for (size_t chunk : {size_t{1}, size_t{64}, size_t{100}, size_t{4999}, kChunkSize}) {
        PieceSink sink;
        ASSERT_TRUE(encode_json_to(d, layout, sink, chunk, f));
        EXPECT_EQ(sink.joined(), whole) << "chunk " << chunk << " with " << cpu::describe(f);
        // Every piece handed to the sink must hold at least one byte.
        for (const auto& p : sink.pieces) EXPECT_FALSE(p.empty());
      }
    }
  }
}

// Sections written ahead (in any batches, over any storage) stand in for
// the sections: every encoder gives the bytes of the document that holds
// them, in both layouts, with no sections or one.
TEST(JsonSectionsWriter, EncodedSectionsGiveTheSameBytes) {
  // Three shapes: the full document plus a long escaped paragraph, a document with one section,
  // and one with none.
  std::vector<ExtractedDocument> docs;
  docs.push_back(full_document());
  docs.back().sections.push_back(Section::paragraph(text(byte_pattern(3000))));
  docs.push_back(minimal());
  docs.back().sections.push_back(Section::paragraph(text("only")));
  docs.push_back(minimal());
  for (const ExtractedDocument& source : docs) {
    for (JsonLayout layout : {JsonLayout::Compact, JsonLayout::Indented}) {
      const std::string whole = encode_json(source, layout);
      for (const size_t batch : {size_t{1}, size_t{2}, size_t{100}}) {
        ByteBuffer storage;
        ASSERT_TRUE(storage.size_for_overwrite(7));  // old content is written over
        SectionsJsonWriter writer(layout, std::move(storage));
        const std::span<const Section> all(source.sections);
        // Sections go in batches of the given size; for 5 sections and batch 2 the spans start at
        // 0, 2 and 4, with sizes 2, 2 and 1.
        for (size_t at = 0; at < all.size(); at += batch) {
          ASSERT_TRUE(writer.append(all.subspan(at, std::min(batch, all.size() - at))));
        }
        ExtractedDocument ahead = encode_copy(source);
        // take() hands over the encoded sections with their count, which must equal the number of
        // sections passed to append.
        ahead.encoded_sections = writer.take();
        EXPECT_EQ(ahead.encoded_sections->count, source.sections.size());
        EXPECT_EQ(encode_json(ahead, layout), whole) << "batch " << batch;
        EXPECT_EQ(json_size(ahead, layout), whole.size());
        // json_size_bound may overcount but must never fall below the exact size for encoded
        // sections.
        EXPECT_GE(json_size_bound(ahead, layout), whole.size());
        PieceSink sink;
        ASSERT_TRUE(encode_json_to(ahead, layout, sink, 64));
        EXPECT_EQ(sink.joined(), whole);
      }
    }
  }
}

// The bound never falls below the exact count, in either layout, for every
// record kind and any bytes; a string of bytes that all take the longest
// escape adds to the bound just what it adds to the exact count.
TEST(JsonSize, BoundIsNeverBelowTheExactCount) {
  const std::string controls(1000, '\x01');
  for (JsonLayout layout : {JsonLayout::Compact, JsonLayout::Indented}) {
    ExtractedDocument d = full_document();
    const uint64_t slack = json_size_bound(d, layout) - json_size(d, layout);
    EXPECT_GE(json_size_bound(d, layout), json_size(d, layout));
    d.revisions.back().text = controls;
    // Swapping "y" for 1000 controls lowers the slack by exactly 5. This matches a bound that
    // counts each string byte as six: for "y" that is 6 against an exact 1, while 1000 controls
    // are 6000 on both counts.
    EXPECT_EQ(json_size_bound(d, layout) - json_size(d, layout), slack - 5);
    d.sections.push_back(Section::paragraph(text(byte_pattern(3000))));
    d.headers.back().sections.push_back(Section::paragraph(text("\"\\\n\x7f\xc3\xa9")));
    EXPECT_GE(json_size_bound(d, layout), json_size(d, layout));
  }
}

// A picture's Base64 is encoded piece by piece into the chunk buffer: the
// text is never held whole, and it is the RFC 4648 text of the bytes.
TEST(JsonStreaming, ImagesGoOutInChunkSizedPieces) {
  ExtractedDocument d = minimal();
  const std::string bytes = byte_pattern(10000);
  d.images.push_back(image("big.png", "image/png", bytes));
  PieceSink sink;
  ASSERT_TRUE(encode_json_to(d, JsonLayout::Compact, sink, 1024));
  // 10000 bytes make 13336 Base64 characters (3334 groups of four), so 1024-byte chunks need more
  // than 10 pieces.
  EXPECT_GT(sink.pieces.size(), 10u);
  for (const auto& p : sink.pieces) EXPECT_LE(p.size(), 1024u);
  // The Base64 text is the last value in the image record, so it must be followed by a closing
  // quote and brace.
  EXPECT_NE(sink.joined().find("\"base64\":\"" + base64_encode(bytes) + "\"}"), std::string::npos);
}

TEST(JsonStreaming, StopsAtTheFirstRefusal) {
  ExtractedDocument d = full_document();
  d.images.push_back(image("big.png", "image/png", byte_pattern(5000)));
  // PieceSink with refuse_at 1 keeps the first piece and refuses it. encode_json_to must then
  // return false without offering a second piece.
  PieceSink sink(/*refuse_at=*/1);
  EXPECT_FALSE(encode_json_to(d, JsonLayout::Compact, sink, 64));
  EXPECT_EQ(sink.pieces.size(), 1u);
  EXPECT_EQ(sink.refused, 1);
}

}  // namespace

// The keys of the word view: written only when set (a list item's label
// and ordered, a heading's label) or when greater than 1 (spans), so a
// plain document reads as without them.
TEST(JsonEncoder, StylesKeysOnlyWhenPresent) {
  ExtractedDocument d = minimal();
  Section item = Section::list_item(1, text("L"));
  std::get<ListItemSection>(item.value).label = "a)";
  std::get<ListItemSection>(item.value).ordered = false;
  d.sections.push_back(item);
  d.sections.push_back(Section::list_item(0, text("M")));
  Section numbered = Section::heading(2, text("Intro"));
  std::get<HeadingSection>(numbered.value).label = "3.1";
  d.sections.push_back(numbered);
  d.sections.push_back(Section::heading(1, text("Plain")));
  TableCell wide{"w", {}};
  wide.col_span = 2;
  TableCell tall{"t", {}};
  tall.row_span = 3;
  d.sections.push_back(Section::table({{wide, tall, TableCell{"p", {}}}}));
  // The unlabelled item "M", the plain heading and the cell "p" with spans of 1 show no label,
  // ordered or span keys. ordered false is still written, since it is set.
  EXPECT_EQ(encode_json(d, JsonLayout::Compact),
            R"j({"source":"a.docx","sections":[)j"
            R"j({"type":"list_item","level":1,"label":"a)","ordered":false,"text":"L"},)j"
            R"j({"type":"list_item","level":0,"text":"M"},)j"
            R"j({"type":"heading","level":2,"label":"3.1","text":"Intro"},)j"
            R"j({"type":"heading","level":1,"text":"Plain"},)j"
            R"j({"type":"table","rows":[[{"text":"w","col_span":2},{"text":"t","row_span":3},)j"
            R"j({"text":"p"}]]}],"images":[]})j");
}

}  // namespace bc

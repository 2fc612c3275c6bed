// An extraction with a second thread gives what one thread gives, to the
// byte or to the error, also when the main document is inflated on that
// thread while this one parses it and the text arrives cut anywhere: inside
// a tag, a name, an entity or a UTF-8 sequence.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "extract/extract.h"
#include "output/json.h"
#include "package/warnings.h"
#include "support/test_files.h"
#include "support/zip_writer.h"
#include "zip/byte_source.h"

namespace bc {
namespace {

using test::EntrySpec;
using test::Method;
using test::ZipWriter;

struct Mode {
  const char* name;
  unsigned threads;
  uint64_t stream_main_from;  // 0: every main document is streamed
  size_t stream_block;
  // With tiny tails and looks at every event, the body is split wherever
  // the second thread finds room for a tail.
  bool split_anywhere = false;
};

const ExtractOptions kDefaults;
const Mode kModes[] = {
    {"one thread", 1, kDefaults.stream_main_from, kDefaults.stream_block},
    {"defaults", kDefaults.threads, kDefaults.stream_main_from, kDefaults.stream_block},
    {"streamed a byte at a time", 2, 0, 1},
    {"streamed 7 bytes at a time", 2, 0, 7},
    {"streamed 4 KiB at a time", 2, 0, 4096},
    {"split, streamed 7 bytes at a time", 2, 0, 7, true},
    {"split, streamed 4 KiB at a time", 2, 0, 4096, true},
};

ExtractOptions in_mode(ExtractOptions options, const Mode& mode) {
  options.threads = mode.threads;
  options.stream_main_from = mode.stream_main_from;
  options.stream_block = mode.stream_block;
  if (mode.split_anywhere) {
    options.split_min_tail = 1;
    options.split_look_every = 1;
  }
  return options;
}

// The JSON, or the error with its part and offset.
template <class Extract>
std::string outcome(Extract&& extract, const ExtractOptions& base, const Mode& mode) {
  const ExtractOptions options = in_mode(base, mode);
  CollectedWarnings warnings;
  auto r = extract(options, warnings);
  if (!r) {
    const ExtractError& e = r.error();
    return "error: " + e.display() + " in " + e.part + " @" +
           (e.offset ? std::to_string(*e.offset) : "-");
  }
  std::string out = encode_json(*r, JsonLayout::Compact);
  for (const std::string& w : warnings.lines) out += "\nwarning: " + w;
  return out;
}

// Every mode's outcome, which must all be the one-thread outcome; that one.
template <class Extract>
std::string same_in_every_mode(Extract&& extract, const ExtractOptions& options) {
  const std::string reference = outcome(extract, options, kModes[0]);
  for (const Mode& mode : kModes) {
    EXPECT_EQ(outcome(extract, options, mode), reference) << mode.name;
  }
  return reference;
}

std::string same_for_archive(const std::string& archive, const ExtractOptions& options = {}) {
  return same_in_every_mode(
      [&](const ExtractOptions& o, WarningSink& w) {
        return extract_document_from_memory(archive, "in.docx", o, w);
      },
      options);
}

const std::string kW = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";

std::string rel(const std::string& id, const std::string& type, const std::string& target) {
  return "<Relationship Id=\"" + id +
         "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/" + type +
         "\" Target=\"" + target + "\"/>";
}

// A body that uses what the parser carries from one paragraph to the next:
// list counters, comment ranges, revisions, sections, notes, links, with
// entities and characters of two to four bytes, repeated so that blocks
// fall everywhere.
std::string rich_body(int repeats) {
  const std::string once =
      "<w:p><w:pPr><w:pStyle w:val=\"K1\"/></w:pPr><w:r><w:t>Caf\xC3\xA9 &amp; "
      "\xE2\x82\xAC \xF0\x9F\x98\x80 &#x1F600;</w:t></w:r></w:p>"
      "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr></w:pPr>"
      "<w:commentRangeStart w:id=\"1\"/><w:r><w:t xml:space=\"preserve\">item </w:t></w:r>"
      "<w:ins w:id=\"5\" w:author=\"A\"><w:r><w:t>new</w:t></w:r></w:ins>"
      "<w:del w:id=\"6\" w:author=\"B\"><w:r><w:delText>old</w:delText></w:r></w:del>"
      "<w:commentRangeEnd w:id=\"1\"/><w:r><w:footnoteReference w:id=\"2\"/></w:r></w:p>"
      "<!-- a comment --><w:tbl><w:tr><w:tc><w:p><w:r><w:t>cell</w:t></w:r></w:p></w:tc>"
      "<w:tc><w:tcPr><w:gridSpan w:val=\"2\"/></w:tcPr><w:p><w:hyperlink r:id=\"rId9\">"
      "<w:r><w:t>link</w:t></w:r></w:hyperlink></w:p></w:tc></w:tr></w:tbl>"
      "<w:p><w:pPr><w:sectPr><w:headerReference w:type=\"default\" r:id=\"rId1\"/>"
      "</w:sectPr></w:pPr><w:r><w:t>end of section</w:t></w:r></w:p>";
  std::string body;
  for (int i = 0; i < repeats; ++i) body += once;
  return body;
}

ZipWriter rich_package(const EntrySpec& main) {
  const std::string para = "<w:p><w:r><w:t>x</w:t></w:r></w:p>";
  return ZipWriter()
      .add(main)
      .add("word/_rels/document.xml.rels",
           test::rels_xml(rel("rId1", "header", "header1.xml") +
                          "<Relationship Id=\"rId9\" "
                          "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                          "relationships/hyperlink\" Target=\"https://example.com/\" "
                          "TargetMode=\"External\"/>"))
      .add("word/header1.xml", "<w:hdr " + kW + ">" + para + "</w:hdr>")
      .add("word/footnotes.xml",
           "<w:footnotes " + kW + "><w:footnote w:id=\"2\">" + para + "</w:footnote></w:footnotes>")
      .add("word/comments.xml", "<w:comments " + kW + "><w:comment w:id=\"1\" w:author=\"C\">" +
                                    para + "</w:comment></w:comments>")
      .add("word/styles.xml", "<w:styles " + kW +
                                  "><w:style w:type=\"paragraph\" w:styleId=\"K1\"><w:name "
                                  "w:val=\"heading 1\"/></w:style></w:styles>")
      .add("word/numbering.xml",
           "<w:numbering " + kW +
               "><w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/>"
               "<w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"%1.\"/></w:lvl></w:abstractNum>"
               "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num></w:numbering>");
}

EntrySpec main_entry(std::string xml) {
  return {.name = "word/document.xml", .data = std::move(xml)};
}

TEST(Threads, BuiltDocumentsComeOutTheSame) {
  for (const int repeats : {1, 40}) {
    for (const bool styles : {false, true}) {
      SCOPED_TRACE(testing::Message() << repeats << " repeats, styles " << styles);
      ExtractOptions options;
      options.view = styles ? View::Word : View::Markup;
      const std::string archive =
          rich_package(main_entry(test::document_xml(rich_body(repeats)))).finish();
      const std::string json = same_for_archive(archive, options);
      EXPECT_NE(json.find("end of section"), std::string::npos) << json.substr(0, 300);
    }
  }
  // From a file too large to be read whole: the second thread reads the
  // compressed data itself.
  const test::TempDir dir;
  std::string padding(size_t{3} << 19, '\0');
  std::mt19937 rng(3);
  for (char& c : padding) c = static_cast<char>(rng());
  const std::string path =
      dir.write("large.docx",
                rich_package(main_entry(test::document_xml(rich_body(40))))
                    .add({.name = "word/media/pad.bin", .data = padding, .method = Method::Stored})
                    .finish());
  ASSERT_GT(std::filesystem::file_size(path), zip::kWholeFileBytes);
  same_in_every_mode(
      [&](const ExtractOptions& o, WarningSink& w) { return extract_document(path, o, w); }, {});
  // With a byte order mark, and with the declaration cut anywhere.
  same_for_archive(ZipWriter()
                       .add("word/document.xml", "\xEF\xBB\xBF" + test::document_xml(rich_body(1)))
                       .finish());
}

// The text of extract_text, whose sections a second thread may have
// written beside the notes' reading, in both layouts and in every mode.
TEST(Threads, TextComesOutTheSame) {
  const std::string archive = rich_package(main_entry(test::document_xml(rich_body(40)))).finish();
  for (const JsonLayout layout : {JsonLayout::Compact, JsonLayout::Indented}) {
    ExtractOptions options;
    options.layout = layout;
    std::string reference;
    for (const Mode& mode : kModes) {
      CollectedWarnings warnings;
      auto text = extract_text_from_memory(archive, "in.docx", in_mode(options, mode), warnings);
      ASSERT_TRUE(text.ok()) << mode.name;
      if (reference.empty()) reference = *text;
      EXPECT_EQ(*text, reference) << mode.name;
    }
    // The records' encoding, through the one-thread path.
    CollectedWarnings warnings;
    ExtractOptions one = options;
    one.threads = 1;
    auto doc = extract_document_from_memory(archive, "in.docx", one, warnings);
    ASSERT_TRUE(doc.ok());
    EXPECT_EQ(encode_json(*doc, layout), reference);
  }
}

// Every way the main document's reading fails, failing as one thread fails,
// and the sizes at which the second thread starts to inflate it.
TEST(Threads, MainDocumentErrorsAreTheSame) {
  const std::string xml = test::document_xml(rich_body(30));
  const std::string data = test::compress(xml, Method::Deflate);
  std::string damaged = data;
  damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x55);
  std::string reserved = data;
  reserved[0] = static_cast<char>(reserved[0] | 0x06);  // block type 3
  const std::string bad_utf8 =
      test::document_xml(rich_body(10) + "<w:p><w:r><w:t>\xE9</w:t></w:r></w:p>" + rich_body(10));
  const std::string ill_formed = test::document_xml(rich_body(10) + "<a></b>" + rich_body(10));
  struct Case {
    const char* name;
    EntrySpec main;
    const char* error;  // a part of the error; nullptr: no error
  };
  const auto with = [&](auto change) {
    EntrySpec e = main_entry(xml);
    change(e);
    return e;
  };
  const Case cases[] = {
      {"damaged data", with([&](EntrySpec& e) { e.raw_data = damaged; }), "error"},
      {"reserved block type", with([&](EntrySpec& e) { e.raw_data = reserved; }),
       "Corrupt deflate stream"},
      {"cut short", with([&](EntrySpec& e) { e.raw_data = data.substr(0, data.size() / 2); }),
       "Corrupt deflate stream"},
      {"checksum", with([&](EntrySpec& e) { e.crc = 12345; }), "Invalid checksum"},
      {"not UTF-8", main_entry(bad_utf8), "valid UTF-8"},
      {"ill-formed", main_entry(ill_formed), nullptr},
      {"longer than recorded", with([&](EntrySpec& e) { e.declared_size = xml.size() - 1; }),
       "longer than the recorded size"},
      {"recorded a little larger", with([&](EntrySpec& e) { e.declared_size = xml.size() + 3; }),
       nullptr},
      {"recorded far larger", with([&](EntrySpec& e) { e.declared_size = uint64_t{1} << 40; }),
       nullptr},
      {"empty", main_entry(""), nullptr},
      {"stored", with([&](EntrySpec& e) { e.method = Method::Stored; }), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string got = same_for_archive(rich_package(c.main).finish());
    if (c.error) {
      EXPECT_TRUE(got.starts_with("error: ")) << got.substr(0, 200);
      EXPECT_NE(got.find(c.error), std::string::npos) << got.substr(0, 200);
    }
  }
  // Relationships read while the main document is inflated fail first.
  const std::string broken_rels =
      ZipWriter()
          .add(main_entry(xml))
          .add("word/_rels/document.xml.rels", "<Relationships><x></y></Relationships>")
          .finish();
  EXPECT_NE(same_for_archive(broken_rels).find("word/_rels/document.xml.rels"), std::string::npos);
  // A limit hit by the main document, and by the parts after it.
  for (const uint64_t bound : {uint64_t{1000}, xml.size() + 100}) {
    ExtractOptions options;
    options.limits.part_bytes = bound;
    options.limits.total_bytes = xml.size() + 200;
    same_for_archive(rich_package(main_entry(xml)).finish(), options);
  }
}

// The threshold counts the recorded size: at it and above, the main
// document is streamed; below it, not. Either way the output is the same.
TEST(Threads, StreamingThresholdIsTheRecordedSize) {
  const std::string xml = test::document_xml(rich_body(5));
  const std::string archive = rich_package(main_entry(xml)).finish();
  const std::string reference = outcome(
      [&](const ExtractOptions& o, WarningSink& w) {
        return extract_document_from_memory(archive, "in.docx", o, w);
      },
      {}, kModes[0]);
  for (const uint64_t from : {xml.size() - 1, uint64_t{xml.size()}, xml.size() + 1}) {
    const Mode mode{"at the threshold", 2, from, 3};
    EXPECT_EQ(outcome(
                  [&](const ExtractOptions& o, WarningSink& w) {
                    return extract_document_from_memory(archive, "in.docx", o, w);
                  },
                  {}, mode),
              reference)
        << from;
  }
}

// What the second thread's tail of the body charges to the JSON bound counts
// only once the tail is joined: a document whose JSON is within a few per
// cent of the bound passes with the split forced in every run, as it does on
// one thread, whether the head stops for the tail or reads on.
TEST(Threads, DroppedTailChargesNothing) {
  // Paragraphs of one long link each: the link targets the parser charges
  // are nearly all of the JSON, so a tail counted twice exceeds the bound.
  std::string links;
  for (int i = 0; i < 400; ++i) {
    links += "<w:p><w:hyperlink w:anchor=\"" + std::string(1000, 'a') + std::to_string(i) +
             "\"><w:r><w:t>x</w:t></w:r></w:hyperlink></w:p>";
  }
  // A comment range open around them all: the head never stops for a tail.
  const std::string bodies[] = {links, "<w:p><w:commentRangeStart w:id=\"1\"/></w:p>" + links +
                                           "<w:p><w:commentRangeEnd w:id=\"1\"/></w:p>"};
  for (const std::string& body : bodies) {
    // Relationships that take the first thread a while to read, so that the
    // second has room for a long tail.
    std::string rels;
    for (int i = 0; i < 20000; ++i) {
      rels += "<Relationship Id=\"rIdPad" + std::to_string(i) +
              "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
              "hyperlink\" Target=\"https://example.com/\" TargetMode=\"External\"/>";
    }
    const std::string archive = ZipWriter()
                                    .add(main_entry(test::document_xml(body)))
                                    .add("word/_rels/document.xml.rels", test::rels_xml(rels))
                                    .finish();
    const auto extract = [&](const ExtractOptions& o, WarningSink& w) {
      return extract_document_from_memory(archive, "in.docx", o, w);
    };
    ExtractOptions one;
    one.threads = 1;
    CollectedWarnings warnings;
    const Result<std::string> json = extract_text_from_memory(archive, "in.docx", one, warnings);
    ASSERT_TRUE(json.ok());
    const Mode forced{"split, streamed 4 KiB at a time", 2, 0, 4096, true};
    for (const uint64_t bound : {json->size(), json->size() * 103 / 100}) {
      SCOPED_TRACE(testing::Message() << "bound " << bound);
      ExtractOptions options;
      options.limits.json_bytes = bound;
      const std::string reference = outcome(extract, options, kModes[0]);
      ASSERT_FALSE(reference.starts_with("error")) << reference.substr(0, 200);
      for (int run = 0; run < 20; ++run) {
        const std::string got = outcome(extract, options, forced);
        EXPECT_TRUE(got == reference) << "run " << run << ": " << got.substr(0, 200);
      }
    }
    // One byte less, and every mode fails alike.
    ExtractOptions options;
    options.limits.json_bytes = json->size() - 1;
    EXPECT_TRUE(same_for_archive(archive, options).starts_with("error: Limit exceeded"));
  }
}

// Real documents, read from their files (not held in memory whole), with
// and without styles. Skipped without the corpus.
TEST(Threads, CorpusComesOutTheSame) {
  const std::filesystem::path corpus = BRINDLECUT_CORPUS_DIR;
  std::error_code ec;
  if (!std::filesystem::is_directory(corpus, ec)) GTEST_SKIP() << corpus << " not found";
  std::vector<std::string> documents;
  for (const auto& e : std::filesystem::recursive_directory_iterator(corpus, ec)) {
    std::string ext = e.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (e.is_regular_file() && ext == ".docx") documents.push_back(e.path().string());
  }
  std::sort(documents.begin(), documents.end());
  if (documents.empty()) GTEST_SKIP() << "no .docx files under " << corpus;
  for (const std::string& path : documents) {
    for (const bool styles : {false, true}) {
      SCOPED_TRACE(path + (styles ? " with styles" : ""));
      ExtractOptions options;
      options.view = styles ? View::Word : View::Markup;
      same_in_every_mode(
          [&](const ExtractOptions& o, WarningSink& w) { return extract_document(path, o, w); },
          options);
    }
  }
}

}  // namespace
}  // namespace bc

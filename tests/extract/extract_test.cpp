/*
 * Tests the DOCX extraction pipeline end to end. Each test builds a ZIP archive in memory with
 * ZipWriter and runs extraction on it, then compares the error's display text, the parsed
 * sections, or the JSON with exact expectations. Between them, the tests pin down several
 * behaviours: the order in which failing steps are reported, whether the side thread is used or
 * not, the exact JSON size limit, how relationships resolve per part and in which order pictures
 * are collected, and how the main document is found through _rels/.rels. The parts namespace
 * supplies the XML builders and the outline function that several of these tests share.
 */
#include "extract/extract.h"

#include <gtest/gtest.h>

#include "output/json.h"
#include "package/docx_package.h"
#include "package/warnings.h"
#include "support/test_files.h"
#include "support/zip_writer.h"

namespace bc {
namespace {

using test::EntrySpec;
using test::Method;
using test::ZipWriter;

// A minimal valid main document with one paragraph, "Hello". Many cases use it so that only the
// part under test can fail.
const std::string kHello = test::document_xml("<w:p><w:r><w:t>Hello</w:t></w:r></w:p>");

// Runs extraction on an in-memory archive that is always named "in.docx". Warnings go to the
// caller's collector when one is given; otherwise they go to a local collector that is discarded,
// so tests that do not check warnings need not create one.
Result<ExtractedDocument> extract(const std::string& archive, ExtractOptions options = {},
                                  CollectedWarnings* warnings = nullptr) {
  CollectedWarnings local;
  return extract_document_from_memory(archive, "in.docx", options, warnings ? *warnings : local);
}

// An archive of the given parts, then of the entries, each written as its EntrySpec says.
std::string archive_of(const std::vector<std::pair<std::string, std::string>>& parts,
                       const std::vector<EntrySpec>& entries = {}) {
  // Plain parts are written first and damaged entries after them, each in the order given. Tests
  // that reverse the part order can therefore show that output order does not follow archive
  // order.
  ZipWriter writer;
  for (const auto& [name, xml] : parts) writer.add(name, xml);
  for (const EntrySpec& e : entries) writer.add(e);
  return writer.finish();
}

// Turns a success into the text "(no error)", so an unexpected success appears as a string
// mismatch instead of a call to error() on a successful Result.
std::string error_of(const std::string& archive, ExtractOptions options = {}) {
  auto r = extract(archive, options);
  return r ? std::string("(no error)") : r.error().display();
}

// source_name returns the last path component after dropping empty and "." components, so
// "dir//report.docx//" and "dir/./report.docx" both give "report.docx". A path whose last
// meaningful component is "..", or which has no such component ("/", ".", "./", ""), comes back
// whole.
TEST(SourceName, FinalNormalComponentOrWholePath) {
  const std::pair<const char*, const char*> cases[] = {
      {"/tmp/in/report.docx", "report.docx"},
      {"dir/report.docx", "report.docx"},
      {"report.docx", "report.docx"},
      {"report.docx/.", "report.docx"},
      {"dir//report.docx//", "report.docx"},
      {"./report.docx", "report.docx"},
      {"dir/./report.docx", "report.docx"},
      {"dir/..", "dir/.."},
      {"..", ".."},
      {"/", "/"},
      {".", "."},
      {"./", "./"},
      {"", ""},
  };
  // Streaming the input path into the failure message identifies which case failed.
  for (const auto& [path, expected] : cases) EXPECT_EQ(source_name(path), expected) << path;
}

// Each case fails before any body text is produced. The cases cover bytes that are not a ZIP
// archive, a missing or wrongly cased main document, a damaged main entry, and ill-formed
// relationships or core properties, which fail the whole run.
TEST(Pipeline, FailuresBeforeTheMainDocumentIsParsed) {
  // Bit 0 of the ZIP general-purpose flags marks an entry as encrypted. The expected error shows
  // that such an entry counts as missing rather than unreadable.
  EntrySpec encrypted{.name = "word/document.xml", .data = kHello, .flags = 1};
  // A stored CRC that does not match the data, which produces a checksum error once the entry has
  // been read.
  EntrySpec bad_crc{.name = "word/document.xml", .data = kHello, .crc = 1234};
  // The byte 0xE9 followed by "<" is not a valid UTF-8 sequence, so decoding the text fails.
  EntrySpec not_utf8{.name = "word/document.xml",
                     .data = test::document_xml("<w:p><w:r><w:t>caf\xe9</w:t></w:r></w:p>")};
  // This entry has both invalid UTF-8 and a wrong CRC, and it expects the UTF-8 error. Decoding
  // fails before the checksum, which is only checked once the stream ends.
  EntrySpec not_utf8_bad_crc = not_utf8;
  not_utf8_bad_crc.crc = 99;
  // "Word/Document.xml" fails like a missing part, so the main document name is matched
  // case-sensitively.
  const std::pair<std::string, std::string> cases[] = {
      {"", "ZIP error: invalid Zip archive: Could not find EOCD"},
      {"just some text that is not an archive\n",
       "ZIP error: invalid Zip archive: Could not find EOCD"},
      {ZipWriter().add("word/other.xml", kHello).finish(),
       "Not a valid DOCX file (missing word/document.xml)"},
      {ZipWriter().add("Word/Document.xml", kHello).finish(),
       "Not a valid DOCX file (missing word/document.xml)"},
      {ZipWriter().add(encrypted).finish(), "Not a valid DOCX file (missing word/document.xml)"},
      {ZipWriter().add(bad_crc).finish(), "IO error: Invalid checksum"},
      {ZipWriter().add(not_utf8).finish(), "IO error: stream did not contain valid UTF-8"},
      {ZipWriter().add(not_utf8_bad_crc).finish(), "IO error: stream did not contain valid UTF-8"},
      {ZipWriter()
           .add("word/document.xml", kHello)
           .add("word/_rels/document.xml.rels", "<Relationships><a></b></Relationships>")
           .finish(),
       "XML error: ill-formed document: expected `</a>`, but `</b>` was found"},
      {ZipWriter()
           .add("word/document.xml", kHello)
           .add("docProps/core.xml", "<cp:coreProperties><dc:title>T</dc:x></cp:coreProperties>")
           .finish(),
       "XML error: ill-formed document: expected `</dc:title>`, but `</dc:x>` was found"},
  };
  // An empty or non-archive input fails with the same "Could not find EOCD" ZIP error.
  for (const auto& [archive, expected] : cases) EXPECT_EQ(error_of(archive), expected);
}

// A main document of a megabyte and more is checked while it is parsed; the
// outcome must be the same as checking first.
TEST(Pipeline, LargeMainDocumentChecksStillFail) {
  // The body grows until it reaches at least 3 << 19 = 1,572,864 bytes, which is past the megabyte
  // at which checks run during the parse instead of before it.
  std::string body;
  while (body.size() < (size_t{3} << 19)) body += "<w:p><w:r><w:t>Hello again</w:t></w:r></w:p>";
  const std::string good = test::document_xml(body);
  // The invalid byte is placed after all the good paragraphs, so the failure only shows up late in
  // the streamed parse.
  const std::string bad = test::document_xml(body + "<w:p><w:r><w:t>caf\xe9</w:t></w:r></w:p>");
  // The same three failures as in the small-document test: a bad CRC alone, bad UTF-8 alone, and
  // both together, where UTF-8 still wins.
  const std::pair<EntrySpec, std::string> cases[] = {
      {{.name = "word/document.xml", .data = good, .crc = 1234}, "IO error: Invalid checksum"},
      {{.name = "word/document.xml", .data = bad}, "IO error: stream did not contain valid UTF-8"},
      {{.name = "word/document.xml", .data = bad, .crc = 99},
       "IO error: stream did not contain valid UTF-8"},
  };
  for (const auto& [entry, expected] : cases) {
    EXPECT_EQ(error_of(ZipWriter().add(entry).finish()), expected);
  }
  // The same large body with a correct CRC must parse cleanly.
  auto r = extract(ZipWriter().add("word/document.xml", good).finish());
  ASSERT_TRUE(r) << r.error().display();
  // Each paragraph string is 44 bytes (15 bytes of opening tags, 11 of text, 18 of closing tags)
  // and becomes one section, so the section count equals body.size() / 44.
  EXPECT_EQ(r->sections.size(), body.size() / 44);
}

// Notes and comments may be read beside the body parse (a main document of
// a megabyte and more) or before it; either way the first failing step in
// order decides, and comments get the anchors the body found.
TEST(Pipeline, StepOrderHoldsForSmallAndLargeDocuments) {
  // Padding paragraphs are appended after the commented paragraph, so the comment's anchor must
  // not change when the body grows past the large-document size.
  const std::string para = "<w:p><w:r><w:t>Hello again</w:t></w:r></w:p>";
  std::string padding;
  while (padding.size() < (size_t{3} << 19)) padding += para;
  // Comment 0 spans "Hello", and the section properties reference header rId1, so every run reads
  // a header, the notes, and the comments.
  const std::string commented =
      "<w:p><w:commentRangeStart w:id=\"0\"/><w:r><w:t>Hello</w:t></w:r>"
      "<w:commentRangeEnd w:id=\"0\"/></w:p>"
      "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rId1\"/></w:sectPr>";
  const std::string rels = test::rels_xml(
      "<Relationship Id=\"rId1\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/header\" "
      "Target=\"header1.xml\"/>");
  const std::string header = "<w:hdr>" + para + "</w:hdr>";
  const std::string notes_bad = "<w:footnotes><a></b></w:footnotes>";
  const std::string endnotes_bad = "<w:endnotes><c></d></w:endnotes>";
  const std::string comments_bad = "<w:comments><e></f></w:comments>";
  const std::string comments_good =
      "<w:comments><w:comment w:id=\"0\">" + para + "</w:comment></w:comments>";
  // Builds the test package. When header_ok is false, the header gets CRC 5, which does not match
  // its data. An empty notes or endnotes string leaves that part out entirely, while
  // word/comments.xml is always written.
  const auto package = [&](const std::string& body, bool header_ok, const std::string& notes,
                           const std::string& endnotes, const std::string& comments) {
    ZipWriter w;
    w.add("word/document.xml", test::document_xml(body))
        .add("word/_rels/document.xml.rels", rels)
        .add(EntrySpec{.name = "word/header1.xml",
                       .data = header,
                       .crc = header_ok ? std::nullopt : std::optional<uint32_t>(5)});
    if (!notes.empty()) w.add("word/footnotes.xml", notes);
    if (!endnotes.empty()) w.add("word/endnotes.xml", endnotes);
    w.add("word/comments.xml", comments);
    return w.finish();
  };
  // Holds the anchor from the small document so that the large run can be compared against it.
  std::optional<TextAnchor> small_anchor;
  // The loop runs first with the small body and then with the padded body over 1.5 MB, and the
  // same expectations must hold for both.
  for (const std::string& body : {commented, commented + padding}) {
    SCOPED_TRACE(body.size());
    // Every later part is also bad here, yet the header checksum is reported. The header is read
    // before footnotes, endnotes and comments.
    EXPECT_EQ(error_of(package(body, false, notes_bad, endnotes_bad, comments_bad)),
              "IO error: Invalid checksum");
    // With the header fixed, footnotes fail before the bad endnotes and comments.
    EXPECT_EQ(error_of(package(body, true, notes_bad, endnotes_bad, comments_bad)),
              "XML error: ill-formed document: expected `</a>`, but `</b>` was found");
    // With no footnotes part, the endnotes error comes next.
    EXPECT_EQ(error_of(package(body, true, "", endnotes_bad, comments_bad)),
              "XML error: ill-formed document: expected `</c>`, but `</d>` was found");
    // Only the comments are left bad.
    EXPECT_EQ(error_of(package(body, true, "", "", comments_bad)),
              "XML error: ill-formed document: expected `</e>`, but `</f>` was found");
    auto r = extract(package(body, true, "", "", comments_good));
    ASSERT_TRUE(r) << r.error().display();
    ASSERT_EQ(r->comments.size(), 1u);
    ASSERT_TRUE(r->comments[0].anchor);
    // The first iteration records the anchor, and the second must match it exactly.
    if (!small_anchor) small_anchor = r->comments[0].anchor;
    EXPECT_EQ(r->comments[0].anchor, small_anchor);
    EXPECT_EQ(r->headers.size(), 1u);
  }
}

// The second thread changes nothing but the time taken: with it for every
// document and with it for none, the same document gives the same JSON, or
// the same error.
TEST(Pipeline, SideThreadOrNotTheSameOutcome) {
  // A single paragraph that is reused as the content of the header, footnote, endnote and comment.
  const std::string para = "<w:p><w:r><w:t>Text</w:t></w:r></w:p>";
  // The body references comment 1, footnote 2, endnote 3 and header rId1, so every part type
  // contributes output that can differ between the two modes.
  const std::string body =
      "<w:p><w:commentRangeStart w:id=\"1\"/><w:r><w:t>Hello</w:t></w:r>"
      "<w:r><w:footnoteReference w:id=\"2\"/></w:r><w:r><w:endnoteReference w:id=\"3\"/></w:r>"
      "<w:commentRangeEnd w:id=\"1\"/></w:p>"
      "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rId1\"/></w:sectPr>";
  const std::string rels = test::rels_xml(
      "<Relationship Id=\"rId1\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/header\" "
      "Target=\"header1.xml\"/>");
  const std::string footnotes =
      "<w:footnotes><w:footnote w:id=\"2\">" + para + "</w:footnote></w:footnotes>";
  const std::string endnotes =
      "<w:endnotes><w:endnote w:id=\"3\">" + para + "</w:endnote></w:endnotes>";
  const std::string comments =
      "<w:comments><w:comment w:id=\"1\">" + para + "</w:comment></w:comments>";
  // One archive variant. A CRC left as nullopt means the writer's correct checksum is used.
  struct Case {
    const char* name;
    std::optional<uint32_t> main_crc, header_crc;
    std::string main, footnotes, endnotes, comments;
    const char* error;  // nullptr: the run succeeds
  };
  const std::string bad_text = test::document_xml(body + "<w:p><w:r><w:t>\xe9</w:t></w:r></w:p>");
  const std::string main = test::document_xml(body);
  // Every failing case also damages a part that is read later, so the expected error shows which
  // step comes first. For example, "main checksum" also has a bad header CRC and bad footnotes.
  const Case cases[] = {
      {"whole", {}, {}, main, footnotes, endnotes, comments, nullptr},
      {"main checksum", 7, 5, main, "<a></b>", endnotes, comments, "IO error: Invalid checksum"},
      {"main not UTF-8",
       {},
       {},
       bad_text,
       footnotes,
       endnotes,
       comments,
       "IO error: stream did not contain valid UTF-8"},
      {"header before notes",
       {},
       5,
       main,
       "<a></b>",
       endnotes,
       comments,
       "IO error: Invalid checksum"},
      {"footnotes",
       {},
       {},
       main,
       "<a></b>",
       "<c></d>",
       comments,
       "XML error: ill-formed document: expected `</a>`, but `</b>` was found"},
      {"endnotes",
       {},
       {},
       main,
       footnotes,
       "<c></d>",
       "<e></f>",
       "XML error: ill-formed document: expected `</c>`, but `</d>` was found"},
      {"comments",
       {},
       {},
       main,
       footnotes,
       endnotes,
       "<e></f>",
       "XML error: ill-formed document: expected `</e>`, but `</f>` was found"},
  };
  // The names streamed by SCOPED_TRACE label any failure with its case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string archive =
        ZipWriter()
            .add({.name = "word/document.xml", .data = c.main, .crc = c.main_crc})
            .add("word/_rels/document.xml.rels", rels)
            .add({.name = "word/header1.xml",
                  .data = "<w:hdr>" + para + "</w:hdr>",
                  .crc = c.header_crc})
            .add("word/footnotes.xml", c.footnotes)
            .add("word/endnotes.xml", c.endnotes)
            .add("word/comments.xml", c.comments)
            .finish();
    // Index 1 holds the run with the side thread for every document, and index 0 holds the run
    // with it for none.
    std::string outcomes[2];
    for (int always = 0; always < 2; ++always) {
      ExtractOptions options;
      // side_thread_from is a threshold, set either to 0 or to the largest uint64_t value. This
      // gives the two extremes of always and never using the side thread.
      options.side_thread_from = always ? 0 : UINT64_MAX;
      auto r = extract(archive, options);
      // Errors get an "error: " prefix, so a success in one mode and a failure in the other can
      // never compare equal.
      outcomes[always] = r ? encode_json(*r, JsonLayout::Compact) : "error: " + r.error().display();
    }
    EXPECT_EQ(outcomes[0], outcomes[1]);
    if (c.error) {
      EXPECT_EQ(outcomes[0], std::string("error: ") + c.error);
    } else {
      // In the successful case the JSON must contain the comment's anchor and the endnotes, which
      // shows that those parts were really read.
      EXPECT_NE(outcomes[0].find("\"anchor\""), std::string::npos) << outcomes[0];
      EXPECT_NE(outcomes[0].find("\"endnotes\""), std::string::npos) << outcomes[0];
    }
  }
}

// Errors say which part they are about and where in it (not printed): for a
// read, the offset of the part's data in the file; for malformed XML, the
// offset in the part's text.
TEST(Pipeline, ErrorsNameTheirPart) {
  // "<w:footnotes>" is 13 bytes and "<a>" is 3, so the mismatched "</b>" starts at offset 16,
  // which is the expected value.
  const std::string bad_xml = "<w:footnotes><a></b></w:footnotes>";
  const std::string comments = "<w:comments/>";
  // The relationships case expects offset 18: "<Relationships>" is 15 bytes and "<x>" is 3, which
  // puts the start of "</y>" at 18. The stored comments entry has a bad CRC, so its offset is a
  // file offset. The lone 0xE9 main document carries no offset.
  const std::pair<std::string, std::string> cases[] = {
      {ZipWriter()
           .add("word/document.xml", kHello)
           .add("word/_rels/document.xml.rels", "<Relationships><x></y></Relationships>")
           .finish(),
       "word/_rels/document.xml.rels @18"},
      {ZipWriter().add("word/document.xml", kHello).add("word/footnotes.xml", bad_xml).finish(),
       "word/footnotes.xml @16"},
      {ZipWriter()
           .add("word/document.xml", kHello)
           .add({.name = "word/comments.xml", .data = comments, .method = Method::Stored, .crc = 1})
           .finish(),
       "word/comments.xml @data"},
      {ZipWriter().add({.name = "word/document.xml", .data = "\xe9"}).finish(),
       "word/document.xml @-"},
  };
  for (const auto& [archive, expected] : cases) {
    auto r = extract(archive);
    ASSERT_FALSE(r) << expected;
    const std::optional<uint64_t> at = r.error().offset;
    // A missing offset is shown as "-". An offset equal to the position of the comments text in
    // the archive is shown as "data"; since that entry is Stored, its bytes appear verbatim. Any
    // other offset is printed as a number.
    const std::string shown = !at                             ? "-"
                              : *at == archive.find(comments) ? "data"
                                                              : std::to_string(*at);
    EXPECT_EQ(r.error().part + " @" + shown, expected) << r.error().display();
  }
}

// The JSON bound counts the text in the layout it is written in, to the byte,
// whether the caller takes the document or its text: at, just under and just
// over the text's size, and at the size the text would have without its
// escapes. The document's check settles most sizes with a bound that takes
// every byte as escaped, so the cases put the limit between that bound and
// the exact size, where only the exact count decides.
TEST(Pipeline, JsonBoundHoldsExactlyForDocumentAndText) {
  // 300 double quotes, each written as a two-byte escape in JSON, so the exact size and the
  // all-escaped bound differ widely.
  const std::string escapes(300, '"');
  const std::string picture_rels = test::rels_xml(
      "<Relationship Id=\"rId1\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
      "Target=\"media/a.png\"/>");
  const std::pair<const char*, std::string> cases[] = {
      {"plain", ZipWriter().add("word/document.xml", kHello).finish()},
      // Each quote and backslash doubles; the tabs and breaks too.
      {"escapes",
       ZipWriter()
           .add("word/document.xml",
                test::document_xml("<w:p><w:r><w:t>" + escapes +
                                   "\\\\</w:t><w:tab/><w:br/><w:t>end</w:t></w:r></w:p>"))
           .finish()},
      // The Base64 text dwarfs the rest and counts exactly either way.
      {"picture",
       ZipWriter()
           .add("word/document.xml",
                test::document_xml("<w:p><w:r><w:t>a \"b\"</w:t></w:r><w:r><w:drawing><a:blip "
                                   "r:embed=\"rId1\"/></w:drawing></w:r></w:p>"))
           .add("word/_rels/document.xml.rels", picture_rels)
           .add("word/media/a.png", std::string(3000, 'p'))
           .finish()},
  };
  for (const auto& [name, archive] : cases) {
    auto whole = extract(archive);
    ASSERT_TRUE(whole) << name;
    for (const JsonLayout layout : {JsonLayout::Compact, JsonLayout::Indented}) {
      const std::string text = encode_json(*whole, layout);
      size_t escaped = 0;
      // Counts escape sequences. Skipping two bytes after each backslash makes an escaped
      // backslash count once instead of twice.
      for (size_t at = 0; (at = text.find('\\', at)) != std::string::npos; at += 2) ++escaped;
      // The upper bound the library computes without writing anything. It must never be smaller
      // than the real text.
      const uint64_t over_all = json_size_bound(*whole, layout);
      ASSERT_GE(over_all, text.size()) << name;
      // The bounds tried are just under, at, and just over the exact size, the size with every
      // counted escape shortened to one byte, and the computed bound. Only bounds at or above
      // text.size() may pass.
      for (const uint64_t bound :
           {text.size() - 1, text.size(), text.size() + 1, text.size() - escaped, over_all}) {
        ExtractOptions options;
        options.layout = layout;
        options.limits.json_bytes = bound;
        const bool fits = bound >= text.size();
        const std::string message =
            "Limit exceeded: the JSON would be larger than the JSON limit of " +
            std::to_string(bound) + " bytes";
        CollectedWarnings warnings;
        auto doc = extract(archive, options);
        // The text entry point must produce exactly the text that encode_json gives, or the same
        // limit error as the document entry point.
        auto json = extract_text_from_memory(archive, "in.docx", options, warnings);
        EXPECT_EQ(doc ? "ok" : doc.error().display(), fits ? "ok" : message)
            << name << " " << bound;
        EXPECT_EQ(json ? *json : json.error().display(), fits ? text : message)
            << name << " " << bound;
      }
    }
  }
}

// A path that does not exist fails while opening, and the message carries the operating system's
// error number.
TEST(Pipeline, MissingFileIsAnOsError) {
  auto r = extract_document("/nonexistent/dir/x.docx", ExtractOptions{});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "IO error: No such file or directory (os error 2)");
}

// With only the main document present, every optional collection stays empty, and there is no
// metadata because docProps/core.xml is absent.
TEST(Pipeline, MainDocumentOnly) {
  CollectedWarnings warnings;
  auto r = extract(ZipWriter().add("word/document.xml", kHello).finish(), {}, &warnings);
  ASSERT_TRUE(r) << r.error().display();
  const ExtractedDocument& doc = r.value();
  EXPECT_EQ(doc.source, "in.docx");
  EXPECT_FALSE(doc.metadata);
  ASSERT_EQ(doc.sections.size(), 1u);
  EXPECT_EQ(doc.sections[0], Section::paragraph({.text = "Hello"}));
  EXPECT_TRUE(doc.headers.empty() && doc.footers.empty() && doc.footnotes.empty() &&
              doc.endnotes.empty() && doc.comments.empty() && doc.revisions.empty() &&
              doc.images.empty());
  // A document with only a body must produce no warnings.
  EXPECT_TRUE(warnings.lines.empty());
}

// The second paragraph is closed by "</w:x>", which does not match. The body keeps the paragraph
// completed before the error and drops the unfinished one instead of failing.
TEST(Pipeline, MalformedMainDocumentKeepsWhatWasParsed) {
  auto r = extract(
      ZipWriter()
          .add("word/document.xml", test::document_xml("<w:p><w:r><w:t>One</w:t></w:r></w:p>"
                                                       "<w:p><w:r><w:t>Two</w:t></w:r></w:x>"))
          .finish());
  ASSERT_TRUE(r) << r.error().display();
  ASSERT_EQ(r->sections.size(), 1u);
  EXPECT_EQ(r->sections[0].content()->text, "One");
}

// The image part has a bad CRC. With images included, reading it fails the whole run.
TEST(Pipeline, NoImagesLeavesImagePartsUnread) {
  const std::string body =
      "<w:p><w:r><w:drawing><a:blip r:embed=\"rId1\"/></w:drawing></w:r></w:p>";
  const std::string rels = test::rels_xml(
      "<Relationship Id=\"rId1\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
      "Target=\"media/a.png\"/>");
  const std::string archive =
      ZipWriter()
          .add("word/document.xml", test::document_xml(body))
          .add("word/_rels/document.xml.rels", rels)
          .add(EntrySpec{.name = "word/media/a.png", .data = "not really a png", .crc = 7})
          .finish();
  EXPECT_EQ(error_of(archive), "IO error: Invalid checksum");

  CollectedWarnings warnings;
  // With include_images false, the damaged part is never read, so there is no error and no
  // warning.
  auto r = extract(archive, {.max_image_bytes = 10485760, .include_images = false}, &warnings);
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_TRUE(r->images.empty());
  EXPECT_TRUE(warnings.lines.empty());
  ASSERT_EQ(r->sections.size(), 1u);
  // The paragraph still records the picture's file name, which is taken from the relationship
  // target, even though the image bytes were not read.
  EXPECT_EQ(r->sections[0].content()->images, std::vector<std::string>{"a.png"});
}

TEST(Pipeline, EveryCompressionMethodReadsTheMainDocument) {
  // Every compression method ZipWriter offers must decode the main document to the same single
  // "Hello" paragraph.
  for (Method m : {Method::Stored, Method::Deflate, Method::Bzip2, Method::Zstd, Method::Xz,
                   Method::Lzma, Method::Deflate64}) {
    auto r = extract(ZipWriter().add("word/document.xml", kHello, m).finish());
    // The method's enum value is printed so that a failure names the method.
    ASSERT_TRUE(r) << static_cast<int>(m) << ": " << r.error().display();
    ASSERT_EQ(r->sections.size(), 1u);
    EXPECT_EQ(r->sections[0].content()->text, "Hello");
  }
}

// Each part's links and pictures resolve against its own relationships, and
// the pictures of every part read follow the main document's, each once.
namespace parts {

// Builds one Relationship element whose Type is the given short name under the officeDocument
// relationships namespace.
std::string rel(const std::string& id, const std::string& type, const std::string& target) {
  return "<Relationship Id=\"" + id +
         "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/" + type +
         "\" Target=\"" + target + "\"/>";
}
std::string para(const std::string& inner) {
  return "<w:p>" + inner + "</w:p>";
}
std::string run(const std::string& text) {
  return "<w:r><w:t>" + text + "</w:t></w:r>";
}
std::string link(const std::string& id, const std::string& text) {
  return "<w:hyperlink r:id=\"" + id + "\">" + run(text) + "</w:hyperlink>";
}
// A run holding a drawing whose blip embeds the relationship id given.
std::string picture(const std::string& id) {
  return "<w:r><w:drawing><a:blip r:embed=\"" + id + "\"/></w:drawing></w:r>";
}
// Declares the w, r and a namespaces on the root element so that the part's XML is
// namespace-complete.
std::string wrap(const std::string& root, const std::string& inner) {
  return "<w:" + root +
         " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\""
         " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
         " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">" +
         inner + "</w:" + root + ">";
}
// The note ids are fixed at 1 and the comment id at 0. These parts are written without references
// from the body, and the outlines still list them.
std::string footnotes(const std::string& inner) {
  return wrap("footnotes", "<w:footnote w:id=\"1\">" + inner + "</w:footnote>");
}
std::string endnotes(const std::string& inner) {
  return wrap("endnotes", "<w:endnote w:id=\"1\">" + inner + "</w:endnote>");
}
std::string comments(const std::string& inner) {
  return wrap("comments", "<w:comment w:id=\"0\">" + inner + "</w:comment>");
}
// Header rId1 and footer rId2 of the main document.
const std::string kHeaderAndFooter =
    "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rId1\"/>"
    "<w:footerReference w:type=\"default\" r:id=\"rId2\"/></w:sectPr>";
// Relationships for the main document that map rId1 to header1.xml and rId2 to footer1.xml,
// matching kHeaderAndFooter.
const std::string kHeaderAndFooterRels =
    rel("rId1", "header", "header1.xml") + rel("rId2", "footer", "footer1.xml");

// The text and picture names of every section, list by list, then the
// top-level pictures as name=bytes.
std::vector<std::string> outline(const ExtractedDocument& doc) {
  // Produces one line per section, formatted as "where: text [image]...", with hyperlinks
  // appearing in the text as [text](url). The lists come in a fixed order: body, headers, footers,
  // footnotes, endnotes, comments. A final line gives each top-level image as id=bytes, so both
  // order and content are compared.
  std::vector<std::string> out;
  const auto add = [&](const std::string& where, const std::vector<Section>& sections) {
    for (const Section& s : sections) {
      std::string line = where + ": " + s.content()->text;
      for (const std::string& image : s.content()->images) line += " [" + image + "]";
      out.push_back(line);
    }
  };
  add("body", doc.sections);
  for (const HeaderFooterRecord& r : doc.headers) add("header", r.sections);
  for (const HeaderFooterRecord& r : doc.footers) add("footer", r.sections);
  for (const NoteRecord& r : doc.footnotes) add("footnote", r.sections);
  for (const NoteRecord& r : doc.endnotes) add("endnote", r.sections);
  for (const CommentRecord& r : doc.comments) add("comment", r.sections);
  std::string images = "images:";
  for (const ImageRecord& r : doc.images) images += " " + r.id + "=" + std::string(r.bytes.view());
  out.push_back(images);
  return out;
}

}  // namespace parts

TEST(Pipeline, EachPartResolvesAgainstItsOwnRelationships) {
  using namespace parts;
  // Relationship part paths for the main document and for header1.xml.
  const std::string kRels = "word/_rels/document.xml.rels";
  const std::string kHeaderRels = "word/_rels/header1.xml.rels";
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> parts;
    std::vector<std::string> outline;
    // Entries written with faults: a bad CRC, invalid UTF-8, or the encryption flag.
    std::vector<EntrySpec> damaged{};  // secondary relationships parts that cannot be read
  };
  // Cases one to three check that an id resolves against the part's own relationships file. The
  // fourth reaches one target from two parts and expects it once. The fifth writes parts in
  // reverse order, yet images follow main, header, footer, notes, comments, and header1's
  // unreferenced unused.png still comes after h.png. The sixth makes every secondary relationships
  // part unreadable.
  const Case cases[] = {
      {"a footnote link whose id a body link uses too",
       {{"word/document.xml", test::document_xml(para(link("rId1", "body link")))},
        {kRels, test::rels_xml(rel("rId1", "hyperlink", "https://body.example/"))},
        {"word/footnotes.xml", footnotes(para(link("rId1", "note link")))},
        {"word/_rels/footnotes.xml.rels",
         test::rels_xml(rel("rId1", "hyperlink", "https://note.example/"))}},
       {"body: [body link](https://body.example/)", "footnote: [note link](https://note.example/)",
        "images:"}},
      {"a header logo under an id the main document gives its header",
       {{"word/document.xml",
         test::document_xml(para(run("text") + picture("rId3")) + kHeaderAndFooter)},
        {kRels, test::rels_xml(kHeaderAndFooterRels + rel("rId3", "image", "media/photo.png"))},
        {"word/header1.xml", wrap("hdr", para(run("Logo") + picture("rId1")))},
        {kHeaderRels, test::rels_xml(rel("rId1", "image", "media/logo.png"))},
        {"word/media/photo.png", "P"},
        {"word/media/logo.png", "L"}},
       {"body: text [photo.png]", "header: Logo [logo.png]", "images: photo.png=P logo.png=L"}},
      {"a comment's picture",
       {{"word/document.xml", test::document_xml(para(run("text")))},
        {"word/comments.xml", comments(para(run("see") + picture("rId1")))},
        {"word/_rels/comments.xml.rels", test::rels_xml(rel("rId1", "image", "media/c.png"))},
        {"word/media/c.png", "C"}},
       {"body: text", "comment: see [c.png]", "images: c.png=C"}},
      {"one picture in the body and a header",
       {{"word/document.xml",
         test::document_xml(para(run("text") + picture("rId3")) + kHeaderAndFooter)},
        {kRels, test::rels_xml(kHeaderAndFooterRels + rel("rId3", "image", "media/logo.png"))},
        {"word/header1.xml", wrap("hdr", para(run("Logo") + picture("rId7")))},
        {kHeaderRels, test::rels_xml(rel("rId7", "image", "media/logo.png"))},
        {"word/media/logo.png", "L"}},
       {"body: text [logo.png]", "header: Logo [logo.png]", "images: logo.png=L"}},
      {"pictures in reading order: main, header, footer, notes, comments",
       {{"word/comments.xml", comments(para(run("c") + picture("rId1")))},
        {"word/_rels/comments.xml.rels", test::rels_xml(rel("rId1", "image", "media/c.png"))},
        {"word/endnotes.xml", endnotes(para(run("e") + picture("rId1")))},
        {"word/_rels/endnotes.xml.rels", test::rels_xml(rel("rId1", "image", "media/e.png"))},
        {"word/footnotes.xml", footnotes(para(run("n") + picture("rId1")))},
        {"word/_rels/footnotes.xml.rels", test::rels_xml(rel("rId1", "image", "media/n.png"))},
        {"word/footer1.xml", wrap("ftr", para(run("f") + picture("rId1")))},
        {"word/_rels/footer1.xml.rels", test::rels_xml(rel("rId1", "image", "media/f.png"))},
        {"word/header1.xml", wrap("hdr", para(run("h") + picture("rId1")))},
        {kHeaderRels, test::rels_xml(rel("rId1", "image", "media/h.png") +
                                     rel("rId2", "image", "media/unused.png"))},
        {"word/document.xml",
         test::document_xml(para(run("m") + picture("rId3")) + kHeaderAndFooter)},
        {kRels, test::rels_xml(kHeaderAndFooterRels + rel("rId3", "image", "media/m.png"))},
        {"word/media/c.png", "C"},
        {"word/media/e.png", "E"},
        {"word/media/n.png", "N"},
        {"word/media/f.png", "F"},
        {"word/media/h.png", "H"},
        {"word/media/unused.png", "U"},
        {"word/media/m.png", "M"}},
       {"body: m [m.png]", "header: h [h.png]", "footer: f [f.png]", "footnote: n [n.png]",
        "endnote: e [e.png]", "comment: c [c.png]",
        "images: m.png=M h.png=H unused.png=U f.png=F n.png=N e.png=E c.png=C"}},
      {"secondary relationships parts that cannot be read count as empty",
       {{"word/document.xml", test::document_xml(para(run("text")) + kHeaderAndFooter)},
        {kRels, test::rels_xml(kHeaderAndFooterRels)},
        {"word/header1.xml", wrap("hdr", para(link("rId1", "site") + picture("rId2")))},
        {"word/footer1.xml", wrap("ftr", para(link("rId1", "site") + picture("rId2")))},
        {"word/_rels/footer1.xml.rels", "<Relationships><a></b></Relationships>"},
        {"word/footnotes.xml", footnotes(para(link("rId1", "site") + picture("rId2")))},
        {"word/comments.xml", comments(para(link("rId1", "site") + picture("rId2")))},
        {"word/media/logo.png", "L"}},
       {"body: text", "header: site", "footer: site", "footnote: site", "comment: site", "images:"},
       {{.name = kHeaderRels,
         .data = test::rels_xml(rel("rId1", "hyperlink", "https://x.example/") +
                                rel("rId2", "image", "media/logo.png")),
         .crc = 1},
        {.name = "word/_rels/footnotes.xml.rels",
         .data = test::rels_xml(rel("rId2", "image", "media/logo.png")) + "\xff"},
        {.name = "word/_rels/comments.xml.rels",
         .data = test::rels_xml(rel("rId2", "image", "media/logo.png")),
         .flags = 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CollectedWarnings warnings;
    // Every case must succeed without warnings. Only the outline distinguishes them.
    auto r = extract(archive_of(c.parts, c.damaged), {}, &warnings);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(parts::outline(*r), c.outline);
    EXPECT_TRUE(warnings.lines.empty());
  }
}

// A package without word/document.xml names its main document in
// _rels/.rels; that part's own relationships then name everything else, with
// targets taken from the naming part's folder ("/" from the root).
TEST(Pipeline, MainDocumentNamedByThePackage) {
  using namespace parts;
  // Builds _rels/.rels naming the main document, and optionally the core properties part when core
  // is non-empty.
  const auto package_rels = [](const std::string& main, const std::string& core = "") {
    std::string rels =
        "<Relationships><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
        "officeDocument/2006/relationships/officeDocument\" Target=\"" +
        main + "\"/>";
    if (!core.empty()) {
      rels +=
          "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/package/2006/"
          "relationships/metadata/core-properties\" Target=\"" +
          core + "\"/>";
    }
    return rels + "</Relationships>";
  };
  // Core properties with title "T". The test compares it to show which core part was read.
  const std::string core =
      "<cp:coreProperties xmlns:cp=\"c\" xmlns:dc=\"d\"><dc:title>T</dc:title>"
      "</cp:coreProperties>";
  const std::string other = test::document_xml(para(run("other")));
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> parts;
    std::vector<std::string> outline;  // empty: the run fails
    std::optional<std::string> title{};
    std::vector<EntrySpec> damaged{};
  };
  // The first case mixes targets that start at the root ("/word/header1.xml") with targets
  // relative to the naming part's folder ("footer1.xml" becomes word/footer1.xml, "../media/n.png"
  // from word/notes becomes word/media/n.png). The fixed-name footnotes and the ill-formed
  // docProps/core.xml are never read, or the run would fail.
  const Case cases[] = {
      {"word/document2.xml with absolute targets; Word's fixed names are not read",
       {{"_rels/.rels", package_rels("/word/document2.xml", "/meta/core.xml")},
        {"word/document2.xml",
         test::document_xml(para(run("main") + picture("rId3")) + kHeaderAndFooter)},
        {"word/_rels/document2.xml.rels",
         test::rels_xml(rel("rId1", "header", "/word/header1.xml") +
                        rel("rId2", "footer", "footer1.xml") + rel("rId3", "image", "media/m.png") +
                        rel("rId4", "footnotes", "/word/notes/foot.xml") +
                        rel("rId5", "comments", "talk.xml"))},
        {"word/header1.xml", wrap("hdr", para(run("h") + picture("rId1")))},
        {"word/_rels/header1.xml.rels", test::rels_xml(rel("rId1", "image", "/img/h.png"))},
        {"word/footer1.xml", wrap("ftr", para(run("f")))},
        {"word/notes/foot.xml", footnotes(para(run("n") + picture("rId1")))},
        {"word/notes/_rels/foot.xml.rels", test::rels_xml(rel("rId1", "image", "../media/n.png"))},
        {"word/talk.xml", comments(para(run("c")))},
        {"word/footnotes.xml", footnotes(para(run("fixed name")))},
        {"docProps/core.xml", "<not read"},
        {"meta/core.xml", core},
        {"word/media/m.png", "M"},
        {"img/h.png", "H"},
        {"word/media/n.png", "N"}},
       {"body: main [m.png]", "header: h [h.png]", "footer: f", "footnote: n [n.png]", "comment: c",
        "images: m.png=M h.png=H n.png=N"},
       "T"},
      {"a main document in a folder of its own, named relative to the root",
       {{"_rels/.rels", package_rels("doc/./main.xml")},
        {"doc/main.xml", test::document_xml(para(run("main") + picture("rId1")))},
        {"doc/_rels/main.xml.rels", test::rels_xml(rel("rId1", "image", "../media/a.png"))},
        {"media/a.png", "A"}},
       {"body: main [a.png]", "images: a.png=A"}},
      {"word/document.xml wins over the package's relationship",
       {{"_rels/.rels", package_rels("word/document2.xml")},
        {"word/document.xml", kHello},
        {"word/document2.xml", other}},
       {"body: Hello", "images:"}},
      {"the named part is missing", {{"_rels/.rels", package_rels("word/document2.xml")}}, {}},
      {"the package names word/document.xml, which is missing",
       {{"_rels/.rels", package_rels("/word/document.xml")}, {"word/document2.xml", other}},
       {}},
      {"no package relationships", {{"word/document2.xml", other}}, {}},
      {"malformed package relationships",
       {{"_rels/.rels", package_rels("word/document2.xml") + "</x>"},
        {"word/document2.xml", other}},
       {}},
      {"an unreadable word/document.xml is not looked past",
       {{"_rels/.rels", package_rels("word/document2.xml")}, {"word/document2.xml", other}},
       {},
       std::nullopt,
       {{.name = "word/document.xml", .data = kHello, .flags = 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CollectedWarnings warnings;
    auto r = extract(archive_of(c.parts, c.damaged), {}, &warnings);
    // An empty expected outline means the run must fail. Every failure in this test gives the same
    // missing-document message.
    if (c.outline.empty()) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().display(), "Not a valid DOCX file (missing word/document.xml)");
      continue;
    }
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(parts::outline(*r), c.outline);
    // A run without metadata compares as no title, so the nullopt default in Case means no core
    // part was found.
    EXPECT_EQ(r->metadata ? r->metadata->title : std::nullopt, c.title);
    // gtest evaluates the streamed message only on failure, so front() is called only when lines
    // is non-empty.
    EXPECT_TRUE(warnings.lines.empty()) << warnings.lines.front();
  }
}

// An end tag whose name is followed by more than white space closes no
// element of that name: the body keeps what came before it, other parts fail.
TEST(Pipeline, EndTagWithMoreThanSpaceAfterItsName) {
  // "</w:t junk>" does not close w:t. As with other ill-formed bodies, the first paragraph is kept
  // and the second is lost.
  const std::string body = "<w:p><w:r><w:t>One</w:t></w:r></w:p><w:p><w:r><w:t>Two</w:t junk>";
  auto r = extract(ZipWriter().add("word/document.xml", test::document_xml(body)).finish());
  ASSERT_TRUE(r) << r.error().display();
  ASSERT_EQ(r->sections.size(), 1u);
  EXPECT_EQ(r->sections[0].content()->text, "One");
  // The same kind of end tag in core properties fails the whole run, and the message quotes the
  // tag in full, including " x".
  EXPECT_EQ(
      error_of(ZipWriter()
                   .add("word/document.xml", kHello)
                   .add("docProps/core.xml",
                        "<cp:coreProperties><dc:title>T</dc:title x></cp:coreProperties>")
                   .finish()),
      "XML error: ill-formed document: expected `</dc:title>`, but `</dc:title x>` was found");
}

}  // namespace
}  // namespace bc

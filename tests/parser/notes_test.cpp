/*
 * Tests parse_notes_text and parse_notes, which read footnote or endnote elements, chosen by local
 * name, into NoteRecord values holding an id and sections, in document order and without sorting.
 * Unlike the comments parser, this one drops notes with a separator type, an id of zero or no
 * sections. A note id is read as a signed 64-bit number and kept as its low 32 bits. The helpers
 * build a w:footnotes part from one-paragraph notes, and parse_ok reports an error result while
 * returning an empty vector. The package fixture shows the part is found by exact name, an
 * unopenable part gives no notes, and a read failure gives an IO error.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "package/docx_package.h"
#include "parser/secondary_parts.h"
#include "support/zip_writer.h"

namespace bc {
namespace {

using test::entry;

const RelationshipMap kNoRelationships;

std::string footnotes_xml(const std::string& inner) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<w:footnotes xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">" +
         inner + "</w:footnotes>";
}

std::string para(const std::string& text) {
  return "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>";
}

// A footnote element with the given attribute text and one paragraph.
std::string footnote(const std::string& attrs, const std::string& text) {
  return "<w:footnote " + attrs + ">" + para(text) + "</w:footnote>";
}

// element names the local name of the note elements to collect; the relationship map is empty
// throughout.
std::vector<NoteRecord> parse_ok(const std::string& xml, std::string_view element = "footnote") {
  auto r = parse_notes_text(xml, element, kNoRelationships);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().display());
  return r.ok() ? r.value() : std::vector<NoteRecord>{};
}

std::vector<uint32_t> ids_of(const std::vector<NoteRecord>& notes) {
  std::vector<uint32_t> ids;
  for (const NoteRecord& n : notes) ids.push_back(n.id);
  return ids;
}

std::string first_text(const NoteRecord& note) {
  if (note.sections.empty() || note.sections[0].content() == nullptr) return "<none>";
  return note.sections[0].content()->text;
}

TEST(Notes, EachNoteBecomesARecordWithItsOwnSections) {
  auto notes = parse_ok(footnotes_xml(footnote(R"(w:id="1")", "one") + "<w:footnote w:id=\"2\">" +
                                      para("two a") + para("two b") + "</w:footnote>"));
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].id, 1u);
  ASSERT_EQ(notes[0].sections.size(), 1u);
  EXPECT_EQ(first_text(notes[0]), "one");
  EXPECT_EQ(notes[1].id, 2u);
  ASSERT_EQ(notes[1].sections.size(), 2u);
  EXPECT_EQ(notes[1].sections[1].content()->text, "two b");
}

struct TypeCase {
  const char* type_attr;
  bool kept;
};

// Type values are compared with exact case. "separator" and "continuationSeparator" drop the note
// under any prefix or none; "Separator", "continuationNotice", "normal" and no type at all keep
// it.
TEST(Notes, SeparatorTypesAreDroppedExactCaseOnly) {
  const TypeCase cases[] = {
      {R"(w:type="separator")", false}, {R"(w:type="continuationSeparator")", false},
      {R"(type="separator")", false},  // any prefix, or none
      {R"(w:type="Separator")", true},  {R"(w:type="continuationNotice")", true},
      {R"(w:type="normal")", true},     {"", true},
  };
  for (const TypeCase& c : cases) {
    SCOPED_TRACE(c.type_attr);
    // The type attribute goes before a fixed valid id of 4, so only the type decides whether the
    // note is kept.
    auto notes = parse_ok(footnotes_xml(footnote(std::string(c.type_attr) + R"( w:id="4")", "x")));
    EXPECT_EQ(notes.size(), c.kept ? 1u : 0u);
  }
}

struct IdCase {
  const char* id_attrs;
  std::optional<uint32_t> id;
};

// Worked truncation: 4294967297 is 2^32 + 1, so its low 32 bits give 1, and 9223372036854775807
// (INT64_MAX) keeps all ones in its low 32 bits, giving 4294967295. Values past INT64_MAX, zero,
// negatives, padding and non-digits drop the note. Among several id attributes, the last valid one
// wins.
TEST(Notes, IdRule) {
  const IdCase cases[] = {
      {R"(w:id="1")", 1},
      {R"(w:id="+7")", 7},
      {R"(w:id="4294967295")", 4294967295u},
      {R"(w:id="4294967297")", 1},  // low 32 bits
      {R"(w:id="9223372036854775807")", 4294967295u},
      {R"(w:id="0")", std::nullopt},
      {R"(w:id="-1")", std::nullopt},
      {R"(w:id="word")", std::nullopt},
      {R"(w:id=" 5")", std::nullopt},
      {R"(w:id="5 ")", std::nullopt},
      {R"(w:id="")", std::nullopt},
      {R"(w:id="9223372036854775808")", std::nullopt},  // overflow
      {R"(w:type="normal")", std::nullopt},             // no id at all
      {R"(w:id="3" id="x")", 3},  // a later invalid id does not undo a valid one
      {R"(w:id="x" id="6")", 6},
      {R"(w:id="3" x:id="8")", 8},
  };
  for (const IdCase& c : cases) {
    SCOPED_TRACE(c.id_attrs);
    auto notes = parse_ok(footnotes_xml(footnote(c.id_attrs, "text")));
    if (c.id) {
      ASSERT_EQ(notes.size(), 1u);
      EXPECT_EQ(notes[0].id, *c.id);
    } else {
      EXPECT_TRUE(notes.empty());
    }
  }
}

// Empty paragraphs and whitespace-only text give no sections, so notes 1 and 2 are dropped and
// only note 3 survives. The comments parser, by contrast, keeps such records.
TEST(Notes, NoteWithoutSectionsIsDropped) {
  auto notes =
      parse_ok(footnotes_xml(R"(<w:footnote w:id="1"><w:p/><w:p></w:p></w:footnote>)" +
                             footnote(R"(w:id="2")", "   ") + footnote(R"(w:id="3")", "kept")));
  EXPECT_EQ(ids_of(notes), (std::vector<uint32_t>{3}));
}

// No sort and no merging: a repeated id yields one record per element, in the order they appear.
TEST(Notes, RepeatedIdsGiveRecordsInDocumentOrder) {
  auto notes =
      parse_ok(footnotes_xml(footnote(R"(w:id="2")", "first") + footnote(R"(w:id="1")", "middle") +
                             footnote(R"(w:id="2")", "second")));
  ASSERT_EQ(ids_of(notes), (std::vector<uint32_t>{2, 1, 2}));
  EXPECT_EQ(first_text(notes[0]), "first");
  EXPECT_EQ(first_text(notes[2]), "second");
}

// The same text is parsed twice. Prefixes are ignored on both the note and its content elements,
// and an element of the other name is skipped, so asking for footnotes passes over the endnote and
// the reverse.
TEST(Notes, ElementsMatchByLocalName) {
  const std::string xml = footnotes_xml(
      R"(<x:footnote xmlns:x="urn:x" x:id="1"><x:p><x:r><x:t>prefixed</x:t></x:r></x:p></x:footnote>)"
      R"(<footnote id="2"><p><r><t>bare</t></r></p></footnote>)"
      R"(<w:endnote w:id="3">)" +
      para("an endnote") + "</w:endnote>");
  auto footnotes = parse_ok(xml, "footnote");
  ASSERT_EQ(ids_of(footnotes), (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(first_text(footnotes[0]), "prefixed");
  EXPECT_EQ(first_text(footnotes[1]), "bare");
  EXPECT_EQ(ids_of(parse_ok(xml, "endnote")), (std::vector<uint32_t>{3}));
}

TEST(Notes, SelfClosingNoteIsIgnoredAndLeavesDepthAlone) {
  // The self-closing note yields no record, and it leaves the depth unchanged, so the following
  // note 2 is still recognised.
  auto notes = parse_ok(footnotes_xml(R"(<w:footnote w:id="1"/>)" + footnote(R"(w:id="2")", "b")));
  EXPECT_EQ(ids_of(notes), (std::vector<uint32_t>{2}));
}

TEST(Notes, NestedNoteElementDoesNotEndTheOuterNote) {
  // The inner element is part of the outer note, which is parsed whole, so
  // its first paragraph is kept.
  auto notes = parse_ok(footnotes_xml(
      R"(<w:footnote w:id="1">)" + para("outer") + R"(<w:footnote w:id="2">)" + para("inner") +
      "</w:footnote></w:footnote>" + footnote(R"(w:id="3")", "next")));
  ASSERT_EQ(ids_of(notes), (std::vector<uint32_t>{1, 3}));
  EXPECT_EQ(first_text(notes[0]), "outer");
  EXPECT_EQ(first_text(notes[1]), "next");
}

TEST(Notes, ByteOrderMarkBeforeThePart) {
  // A UTF-8 byte order mark before the XML declaration is accepted, and both notes parse.
  auto notes = parse_ok("\xEF\xBB\xBF" +
                        footnotes_xml(footnote(R"(w:id="1")", "a") + footnote(R"(w:id="2")", "b")));
  ASSERT_EQ(ids_of(notes), (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(first_text(notes[1]), "b");
}

TEST(Notes, SkippedOrUnfinishedNotesTakeTheirContentWithThem) {
  struct Case {
    const char* label;
    std::string xml;
    std::vector<uint32_t> ids;
  };
  // Each case drops the note that is skipped or left open, together with anything nested inside
  // it; only the listed ids remain.
  const Case cases[] = {
      // A note nested in a separator is part of the separator.
      {"in_separator",
       footnotes_xml(R"(<w:footnote w:type="separator" w:id="1">)" + footnote(R"(w:id="2")", "in") +
                     "</w:footnote>" + footnote(R"(w:id="3")", "after")),
       {3}},
      {"in_invalid_id",
       footnotes_xml(R"(<w:footnote w:id="0">)" + footnote(R"(w:id="2")", "in") + "</w:footnote>" +
                     footnote(R"(w:id="3")", "after")),
       {3}},
      // Input that ends inside a note (not an error): the notes before it
      // still count, the open one does not.
      {"left_open",
       "<w:footnotes>" + footnote(R"(w:id="1")", "done") + R"(<w:footnote w:id="2">)" +
           para("open"),
       {1}},
  };
  for (const Case& c : cases) {
    auto r = parse_notes_text(c.xml, "footnote", kNoRelationships);
    ASSERT_TRUE(r.ok()) << c.label;
    EXPECT_EQ(ids_of(r.value()), c.ids) << c.label;
  }
}

TEST(Notes, MalformedPartFailsWithTheReaderMessage) {
  // Every note before the fault is fine; the whole part still fails.
  auto r = parse_notes_text(footnotes_xml(footnote(R"(w:id="1")", "ok") +
                                          R"(<w:footnote w:id="2"><w:p></w:x></w:footnote>)"),
                            "footnote", kNoRelationships);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, ErrorKind::Xml);
  EXPECT_EQ(r.error().display(),
            "XML error: ill-formed document: expected `</w:p>`, but `</w:x>` was found");
}

// Package level: the part is found by its exact name; opening failures mean
// no notes, reading failures end the run.
class NotesPackage : public ::testing::Test {
 protected:
  // Reads "word/footnotes.xml" with "footnote" as the element name, keeping the archive alive in
  // archive_ as the comments fixture does.
  Result<std::vector<NoteRecord>> run(const std::string& archive) {
    archive_ = archive;
    auto package = DocxPackage::open_memory(archive_);
    EXPECT_TRUE(package.ok());
    if (!package.ok()) return unexpected(package.error());
    PartImageTargets images;
    return parse_notes(package.value(), "word/footnotes.xml", "footnote", images);
  }
  std::string archive_;
};

TEST_F(NotesPackage, ReadsThePart) {
  // The separator note with id -1 is dropped for its type, and would be for its id too, so only
  // note 1 remains.
  auto r = run(test::make_docx(
      {{"word/document.xml", test::document_xml("")},
       {"word/footnotes.xml", footnotes_xml(footnote(R"(w:type="separator" w:id="-1")", "") +
                                            footnote(R"(w:id="1")", "note"))}}));
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(ids_of(r.value()), (std::vector<uint32_t>{1}));
  EXPECT_EQ(first_text(r.value()[0]), "note");
}

TEST_F(NotesPackage, AbsentOrUnopenablePartGivesNoNotes) {
  test::EntrySpec encrypted =
      entry("word/footnotes.xml", footnotes_xml(footnote(R"(w:id="1")", "x")));
  encrypted.flags = 1;
  // Three packages: one without the part, one whose part name differs only in case and so isn't
  // found, and one with the part encrypted so it can't be opened. Each must give an ok, empty
  // result.
  const std::string archives[] = {
      test::make_docx({{"word/document.xml", test::document_xml("")}}),
      test::make_docx({{"word/document.xml", test::document_xml("")},
                       {"word/Footnotes.xml", footnotes_xml(footnote(R"(w:id="1")", "x"))}}),
      test::ZipWriter().add("word/document.xml", test::document_xml("")).add(encrypted).finish(),
  };
  for (const std::string& archive : archives) {
    auto r = run(archive);
    ASSERT_TRUE(r.ok()) << r.error().display();
    EXPECT_TRUE(r.value().empty());
  }
}

TEST_F(NotesPackage, ReadFailureIsIo) {
  test::EntrySpec bad_crc =
      entry("word/footnotes.xml", footnotes_xml(footnote(R"(w:id="1")", "x")));
  // Any value that disagrees with the stored data makes the read fail its checksum, ending the run
  // with an IO error.
  bad_crc.crc = 0x12345678;
  auto r =
      run(test::ZipWriter().add("word/document.xml", test::document_xml("")).add(bad_crc).finish());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().display(), "IO error: Invalid checksum");
}

}  // namespace
}  // namespace bc

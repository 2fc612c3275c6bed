/*
 * Checks how open_main_part picks the main document and how part_names then names the related
 * parts. Each case builds an archive from name/content pairs with ZipWriter, opens it from memory,
 * and compares a one-line rendering of PartNames with the expected string. Without _rels/.rels,
 * Word's fixed layout is used. With it, the officeDocument target is used, and the main part's own
 * relationships give the other names, with targets resolved. An empty expectation means no main
 * part is found.
 */
#include "package/part_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "package/docx_package.h"
#include "support/zip_writer.h"

namespace bc {
namespace {

// Relationship type prefixes for the transitional and strict vocabularies; cases append a kind
// such as officeDocument, footnotes or endnotes.
constexpr const char* kTransitional =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
constexpr const char* kStrict = "http://purl.oclc.org/ooxml/officeDocument/relationships/";

// The Id is "r" plus the target's length, so targets of different lengths get distinct ids, e.g.
// "w/main.xml" gives r10. TargetMode is written only when mode is non-empty.
std::string rel(const std::string& type, const std::string& target, const std::string& mode = "") {
  return "<Relationship Id=\"r" + std::to_string(target.size()) + "\" Type=\"" + type +
         "\" Target=\"" + target + "\"" + (mode.empty() ? "" : " TargetMode=\"" + mode + "\"") +
         "/>";
}

// The names as one line: main, its relationships, footnotes, endnotes,
// comments, core properties, and "resolved" when targets are.
std::string show(const PartNames& n) {
  // Absent parts show as empty brackets, so a missing name stays visible in the line.
  return n.main + " " + n.main_relationships + " [" + n.footnotes + "] [" + n.endnotes + "] [" +
         n.comments + "] [" + n.core_properties + "]" + (n.resolve_targets ? " resolved" : "");
}

TEST(OpenMainPart, NamesFromThePackageOnlyWithoutWordsOwn) {
  const std::string body = "<w:document/>";
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> parts;
    std::string names;  // empty: no main document
  };
  // In the second case the strict officeDocument comes first and is taken over the transitional
  // one. The leading slash of /w/main.xml is dropped. n/f.xml resolves against w/, giving
  // w/n/f.xml, and /e.xml resolves against the root. The external comments target gives no name.
  // The third case shows no fallback: word/footnotes.xml exists but is not named, so its slot
  // stays empty.
  const Case cases[] = {
      {"Word's layout",
       {{"word/document.xml", body}},
       "word/document.xml word/_rels/document.xml.rels [word/footnotes.xml] [word/endnotes.xml] "
       "[word/comments.xml] [docProps/core.xml]"},
      {"named by the package, strict type names, the first of each kind",
       {{"_rels/.rels",
         test::rels_xml(rel(std::string(kStrict) + "officeDocument", "/w/main.xml") +
                        rel(std::string(kTransitional) + "officeDocument", "w/other.xml") +
                        rel("http://purl.oclc.org/ooxml/package/relationships/metadata/"
                            "core-properties",
                            "p/core.xml"))},
        {"w/main.xml", body},
        {"w/_rels/main.xml.rels",
         test::rels_xml(
             rel(std::string(kStrict) + "footnotes", "n/f.xml") +
             rel(std::string(kTransitional) + "endnotes", "/e.xml") +
             rel(std::string(kTransitional) + "comments", "http://x.example/c", "External"))}},
       "w/main.xml w/_rels/main.xml.rels [w/n/f.xml] [e.xml] [] [p/core.xml] resolved"},
      {"named by the package, nothing else named",
       {{"_rels/.rels",
         test::rels_xml(rel(std::string(kTransitional) + "officeDocument", "word/document2.xml"))},
        {"word/document2.xml", body},
        {"word/footnotes.xml", body}},
       "word/document2.xml word/_rels/document2.xml.rels [] [] [] [] resolved"},
      {"an external main document is none",
       {{"_rels/.rels", test::rels_xml(rel(std::string(kTransitional) + "officeDocument",
                                           "word/document2.xml", "External"))},
        {"word/document2.xml", body}},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ZipWriter writer;
    for (const auto& [name, xml] : c.parts) writer.add(name, xml);
    const std::string archive = writer.finish();
    auto package = DocxPackage::open_memory(archive);
    ASSERT_TRUE(package.ok());
    // The main part returned must carry the same entry name that part_names reports as main.
    const auto main = package->open_main_part();
    // An External officeDocument target gives no main part, even though word/document2.xml is in
    // the archive, so only the absence is checked.
    if (c.names.empty()) {
      EXPECT_FALSE(main);
      continue;
    }
    ASSERT_TRUE(main);
    EXPECT_EQ(main->entry.entry->name, package->part_names().main);
    EXPECT_EQ(show(package->part_names()), c.names);
  }
}

}  // namespace
}  // namespace bc

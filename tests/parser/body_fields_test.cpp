// Fields in the word view (the reading with styles): links made by HYPERLINK
// fields and w:hyperlink's anchors, form fields and content controls showing
// their state, and the bounds on what fields keep. Each case is a
// paragraph's content, read in the body and in a table cell.
#include "parser/body_fields.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "base/budget.h"
#include "body_render.h"
#include "output/markdown.h"
#include "parser/body_names.h"
#include "parser/document_styles.h"

namespace bc::test {
namespace {

const DocumentStyles& word_view() {
  static const DocumentStyles styles;
  return styles;
}

// A text with each recorded link written "{label|url}", so that a link's
// brackets typed as text ("[a](b)" without a span) show as they are.
std::string with_spans(const std::string& text, const std::vector<LinkSpan>& links) {
  std::string out;
  size_t at = 0;
  for (const LinkSpan& span : links) {
    out.append(text, at, span.start - at);
    out += '{';
    out += span.label(text);
    out += '|';
    out += span.url(text);
    out += '}';
    at = span.end;
  }
  return out + text.substr(at);
}

// "P:text" for each paragraph, "T:[[cell,...]]" for a table: with spans.
std::string render_with_spans(const std::vector<Section>& sections) {
  std::string out;
  for (const Section& s : sections) {
    render_section(s);  // checks that every span stands on its brackets
    if (!out.empty()) out += '|';
    if (s.type() == SectionType::Table) {
      const TableSection& t = std::get<TableSection>(s.value);
      out += "T:[";
      for (size_t r = 0; r < t.rows.size(); ++r) {
        out += "[";
        for (size_t c = 0; c < t.rows[r].size(); ++c) {
          std::vector<LinkSpan> spans;
          for (const TableLink& l : t.links) {
            if (l.row == r && l.cell == c) spans.push_back(l.span);
          }
          if (c) out += ',';
          out += with_spans(t.rows[r][c].text, spans);
        }
        out += "]";
      }
      out += "]";
    } else {
      out += "P:" + with_spans(s.content()->text, s.content()->links);
    }
  }
  return out;
}

RelationshipMap links_relationships() {
  RelationshipMap rels = sample_relationships();
  rels.hyperlink_targets.insert("rId6", "https://example.org/?a=1&amp;b=2");
  return rels;
}

std::string word_sections(const std::string& body, Budget* budget = nullptr) {
  const RelationshipMap rels = links_relationships();
  Result<BodyParseResult> r = parse_body(document_xml(body), rels, budget, &word_view());
  return r ? render_with_spans(r->sections) : "<error>";
}
std::string markup_sections(const std::string& body) {
  return render_with_spans(parse_body(document_xml(body), links_relationships()).sections);
}

// Field pieces.
std::string mark(const std::string& type, const std::string& inside = "") {
  if (inside.empty()) return "<w:r><w:fldChar w:fldCharType=\"" + type + "\"/></w:r>";
  return "<w:r><w:fldChar w:fldCharType=\"" + type + "\">" + inside + "</w:fldChar></w:r>";
}
std::string code(const std::string& text) {
  return "<w:r><w:instrText xml:space=\"preserve\">" + text + "</w:instrText></w:r>";
}
// A complex field: begin (with form data), code, separate and result when
// the result is not empty, end.
std::string field(const std::string& instr, const std::string& result,
                  const std::string& form = "") {
  std::string s = mark("begin", form.empty() ? "" : "<w:ffData>" + form + "</w:ffData>");
  s += code(instr);
  if (!result.empty()) s += mark("separate") + result;
  return s + mark("end");
}
std::string simple(const std::string& instr, const std::string& result) {
  return "<w:fldSimple w:instr=\"" + instr + "\">" + result + "</w:fldSimple>";
}
std::string check_box(const std::string& inside) {
  return "<w:checkBox><w:sizeAuto/>" + inside + "</w:checkBox>";
}
std::string drop_down(const std::string& inside) {
  return "<w:ddList>" + inside +
         "<w:listEntry w:val=\"red\"/><w:listEntry w:val=\"green &amp; blue\"/>"
         "<w:listEntry w:val=\"grey\"/></w:ddList>";
}
std::string content_control(const std::string& checked, const std::string& stored) {
  return "<w:sdt><w:sdtPr><w:id w:val=\"7\"/><w14:checkbox>" + checked +
         "<w14:checkedState w14:val=\"2612\" w14:font=\"MS Gothic\"/>"
         "<w14:uncheckedState w14:val=\"2610\" w14:font=\"MS Gothic\"/></w14:checkbox></w:sdtPr>"
         "<w:sdtContent>" +
         run(stored) + "</w:sdtContent></w:sdt>";
}

struct FieldCase {
  const char* name;
  std::string inline_xml;  // a paragraph's content
  std::string shown;       // its text in the word view, links as {label|url}
};
void PrintTo(const FieldCase& c, std::ostream* os) {
  *os << c.name;
}

class WordViewFields : public ::testing::TestWithParam<FieldCase> {};

TEST_P(WordViewFields, InBodyAndCell) {
  const FieldCase& c = GetParam();
  const std::string p = "<w:p>" + c.inline_xml + "</w:p>";
  EXPECT_EQ(word_sections(p), c.shown.empty() ? "" : "P:" + c.shown) << p;
  EXPECT_EQ(word_sections("<w:tbl><w:tr><w:tc>" + p + "</w:tc></w:tr></w:tbl>"),
            "T:[[" + c.shown + "]]")
      << p;
}

const std::string kSite = "\"https://example.org/\"";

INSTANTIATE_TEST_SUITE_P(
    Links, WordViewFields,
    ::testing::Values(
        FieldCase{"simple_field",
                  run("See ") +
                      simple(" HYPERLINK &quot;https://example.org/&quot; ", run("the site")) +
                      run("."),
                  "See {the site|https://example.org/}."},
        FieldCase{"complex_field", run("See ") + field(" HYPERLINK " + kSite + " ", run("it")),
                  "See {it|https://example.org/}"},
        FieldCase{"result_of_runs",
                  field("HYPERLINK " + kSite, run("two ") + run("runs") + "<w:r><w:tab/></w:r>"),
                  "{two runs\t|https://example.org/}"},
        FieldCase{"code_split_over_runs",
                  mark("begin") + code(" HYPER") + code("LINK \"https://exa") +
                      code("mple.org/\" \\o \"tip\"") + mark("separate") + run("split") +
                      mark("end"),
                  "{split|https://example.org/}"},
        FieldCase{"place_only", field(" HYPERLINK \\l \"_Toc12\" ", run("Intro")),
                  "{Intro|#_Toc12}"},
        FieldCase{"address_and_place", field("HYPERLINK \"doc.html\" \\l \"part 2\"", run("p2")),
                  "{p2|doc.html#part 2}"},
        FieldCase{"switches_before_address",
                  field("HYPERLINK \\o \"a tip\" \\t \"_blank\" \\n \\h \\m " + kSite, run("x")),
                  "{x|https://example.org/}"},
        FieldCase{"unquoted_address_any_case",
                  field("hyperlink https://example.org/a \\h", run("a")),
                  "{a|https://example.org/a}"},
        FieldCase{"escapes_in_quotes", field(R"(HYPERLINK "C:\\docs\\a \"b\".doc")", run("f")),
                  R"({f|C:\docs\a "b".doc})"},
        FieldCase{"entities_decoded",
                  simple("HYPERLINK &quot;https://example.org/?a=1&amp;b=2&quot;", run("q")),
                  "{q|https://example.org/?a=1&b=2}"},
        FieldCase{"nested_field_in_result",
                  field("HYPERLINK \\l \"_Toc1\"",
                        run("Intro ") + field(" PAGEREF _Toc1 \\h ", run("7"))),
                  "{Intro 7|#_Toc1}"},
        FieldCase{"nested_field_in_code",
                  mark("begin") + code("HYPERLINK \"") +
                      field(" REF addr ", run("https://n.org/")) + code("\"") + mark("separate") +
                      run("n") + mark("end"),
                  "{n|https://n.org/}"},
        FieldCase{"link_field_in_link_field",
                  field("HYPERLINK " + kSite, run("a ") + field("HYPERLINK \"b.html\"", run("b"))),
                  "{a b|https://example.org/}"},
        FieldCase{"link_field_in_hyperlink",
                  "<w:hyperlink r:id=\"rId5\">" + field("HYPERLINK \"b.html\"", run("b")) +
                      "</w:hyperlink>",
                  "{b|notes.html}"},
        FieldCase{"no_address_is_text", field("HYPERLINK \\o \"tip\"", run("plain")), "plain"},
        FieldCase{"no_result_no_link", run("a") + field("HYPERLINK " + kSite, ""), "a"},
        FieldCase{"other_fields_show_result",
                  field(" PAGE ", run("3")) + simple("DATE", run("today")), "3today"},
        FieldCase{"hyperlink_anchor_is_fragment",
                  "<w:hyperlink r:id=\"rId5\" w:anchor=\"sec\" w:history=\"1\">" + run("n") +
                      "</w:hyperlink>",
                  "{n|notes.html#sec}"},
        FieldCase{"hyperlink_anchor_before_id",
                  "<w:hyperlink w:anchor=\"sec\" r:id=\"rId5\">" + run("n") + "</w:hyperlink>",
                  "{n|notes.html#sec}"},
        FieldCase{"hyperlink_anchor_only",
                  "<w:hyperlink w:anchor=\"a&amp;b\">" + run("n") + "</w:hyperlink>", "{n|#a&b}"},
        FieldCase{"hyperlink_address_decoded",
                  "<w:hyperlink r:id=\"rId6\">" + run("q") + "</w:hyperlink>",
                  "{q|https://example.org/?a=1&b=2}"}),
    CaseName());

INSTANTIATE_TEST_SUITE_P(
    Forms, WordViewFields,
    ::testing::Values(
        FieldCase{"check_box_checked",
                  run("Agree ") + field(" FORMCHECKBOX ", "", check_box("<w:checked/>")),
                  "Agree \xE2\x98\x92"},
        FieldCase{"check_box_unchecked_over_default",
                  field("FORMCHECKBOX", "",
                        check_box("<w:default w:val=\"1\"/><w:checked w:val=\"0\"/>")),
                  "\xE2\x98\x90"},
        FieldCase{"check_box_default_on", field("FORMCHECKBOX", "", check_box("<w:default/>")),
                  "\xE2\x98\x92"},
        FieldCase{"check_box_default_off",
                  field("FORMCHECKBOX", "", check_box("<w:default w:val=\"false\"/>")),
                  "\xE2\x98\x90"},
        FieldCase{"check_box_without_data", field("FORMCHECKBOX", ""), "\xE2\x98\x90"},
        FieldCase{"check_box_replaces_stored_glyph",
                  field("FORMCHECKBOX", run("x"), check_box("<w:checked w:val=\"1\"/>")) + run("!"),
                  "\xE2\x98\x92!"},
        FieldCase{"drop_down_result",
                  field("FORMDROPDOWN", run("stale"),
                        drop_down("<w:result w:val=\"1\"/><w:default w:val=\"2\"/>")),
                  "green & blue"},
        FieldCase{"drop_down_default",
                  field("FORMDROPDOWN", "", drop_down("<w:default w:val=\"2\"/>")), "grey"},
        FieldCase{"drop_down_first", field("FORMDROPDOWN", "", drop_down("")), "red"},
        FieldCase{"drop_down_result_past_entries",
                  field("FORMDROPDOWN", "", drop_down("<w:result w:val=\"9\"/>")), "red"},
        FieldCase{"drop_down_default_past_entries",
                  field("FORMDROPDOWN", "", drop_down("<w:default w:val=\"4294967295\"/>")), "red"},
        FieldCase{"drop_down_without_entries",
                  run("a") + field("FORMDROPDOWN", run("b"),
                                   "<w:ddList><w:result w:val=\"0\"/></w:ddList>"),
                  "a"},
        FieldCase{"text_field_shows_result",
                  field(" FORMTEXT ", run("Jane"),
                        "<w:textInput><w:default w:val=\"Name\"/><w:maxLength w:val=\"9\"/>"
                        "</w:textInput>"),
                  "Jane"},
        FieldCase{"content_control_checked", content_control("<w14:checked w14:val=\"1\"/>", "x"),
                  "\xE2\x98\x92"},
        FieldCase{
            "content_control_unchecked",
            run("a ") + content_control("<w14:checked w14:val=\"0\"/>", "\xE2\x98\x92") + run(" b"),
            "a \xE2\x98\x90 b"},
        FieldCase{"content_control_without_state", content_control("", "?"), "\xE2\x98\x90"},
        FieldCase{"content_control_not_a_box",
                  "<w:sdt><w:sdtPr><w:alias w:val=\"x\"/></w:sdtPr><w:sdtContent>" + run("kept") +
                      "</w:sdtContent></w:sdt>",
                  "kept"},
        FieldCase{"macro_button", field(" MACROBUTTON NoMacro [Click here to enter a name] ", ""),
                  "[Click here to enter a name]"},
        FieldCase{"macro_button_hides_result",
                  simple("MACROBUTTON  Go  Press here", run("stored")) + run("."), "Press here."}),
    CaseName());

INSTANTIATE_TEST_SUITE_P(
    Hostile, WordViewFields,
    ::testing::Values(
        // What follows a begin mark is the field's code until a separate or
        // end mark, within its paragraph (see FieldsBrokenAtParagraphEnd).
        FieldCase{"unterminated_code", run("a") + mark("begin") + code("HYPERLINK x") + run("b"),
                  "a"},
        FieldCase{
            "unterminated_result",
            run("a") + mark("begin") + code("HYPERLINK " + kSite) + mark("separate") + run("b"),
            "a{b|https://example.org/}"},
        FieldCase{"stray_marks", mark("separate") + mark("end") + run("a") + mark("end"), "a"},
        FieldCase{"end_inside_simple_ends_nothing",
                  simple("HYPERLINK \\l &quot;x&quot;", run("a") + mark("end") + run("b")),
                  "{ab|#x}"},
        FieldCase{"simple_ends_open_complex",
                  simple("HYPERLINK \\l &quot;x&quot;",
                         run("a") + mark("begin") + code("PAGE") + mark("separate") + run("1")) +
                      run("b"),
                  "{a1|#x}b"},
        FieldCase{
            "form_data_outside_begin",
            "<w:ffData>" + check_box("<w:checked/>") + "</w:ffData>" + field("FORMCHECKBOX", ""),
            "\xE2\x98\x90"}),
    CaseName());

// The word view's readings stay out of the markup view: there a field shows
// its stored result and no link, a form field its stored glyph, and an
// anchor beside an r:id is no fragment.
TEST(WordViewFields, MarkupViewUnchanged) {
  EXPECT_EQ(markup_sections("<w:p>" + field("HYPERLINK " + kSite, run("it")) + "</w:p>"), "P:it");
  EXPECT_EQ(markup_sections("<w:p>" + field("FORMCHECKBOX", run("x"), check_box("<w:checked/>")) +
                            content_control("<w14:checked w14:val=\"1\"/>", "y") + "</w:p>"),
            "P:xy");
  EXPECT_EQ(markup_sections("<w:p><w:hyperlink r:id=\"rId6\" w:anchor=\"s\">" + run("q") +
                            "</w:hyperlink></w:p>"),
            "P:{q|https://example.org/?a=1&amp;b=2}");
  EXPECT_EQ(markup_sections("<w:p><w:hyperlink w:anchor=\"s\" r:id=\"rId5\">" + run("q") +
                            "</w:hyperlink></w:p>"),
            "P:{q|#s}");
}

// A link made by a field is written by Markdown as a link, like any other.
TEST(WordViewFields, MarkdownWritesFieldLinks) {
  const RelationshipMap rels;
  const std::string body = "<w:p>" + run("See ") + field("HYPERLINK " + kSite, run("the [site]")) +
                           run(" or ") + simple("HYPERLINK \\l &quot;top&quot;", run("top")) +
                           "</w:p>";
  ExtractedDocument doc;
  doc.sections = parse_body(document_xml(body), rels, nullptr, &word_view())->sections;
  EXPECT_EQ(encode_markdown(doc), "See [the \\[site\\]](https://example.org/) or [top](#top)\n");
}

// Fields that never end, nest ten thousand deep or carry megabytes of code
// end quickly, keep a bounded part, and charge it.
TEST(WordViewFields, HostileFieldsAreBounded) {
  const auto start = std::chrono::steady_clock::now();
  std::string deep;
  for (int i = 0; i < 10000; ++i)
    deep += mark("begin") + code("HYPERLINK \\l \"d\"") + mark("separate");
  deep += run("deep");
  for (int i = 0; i < 10000; ++i) deep += mark("end");
  EXPECT_EQ(word_sections("<w:p>" + deep + "</w:p>" + para("after")), "P:{deep|#d}|P:after");

  // Nested in their codes, their code is the innermost kept one's: hidden.
  std::string in_code;
  for (int i = 0; i < 10000; ++i) in_code += mark("begin") + code("IF ");
  in_code += run("hidden");
  for (int i = 0; i < 10000; ++i) in_code += mark("end");
  EXPECT_EQ(word_sections("<w:p>" + in_code + run("shown") + "</w:p>"), "P:shown");

  // A code of megabytes is cut, at a character: the address keeps its head.
  std::string long_code = "HYPERLINK \"https://example.org/";
  for (int i = 0; i < 400000; ++i) long_code += "\xC3\xA9xy";
  const std::string got = word_sections("<w:p>" + field(long_code + "\"", run("long")) + "</w:p>");
  ASSERT_EQ(got.substr(0, 28), "P:{long|https://example.org/");
  EXPECT_LE(got.size(), body::kMaxFieldCode + 10);
  EXPECT_EQ(got.back(), '}');

  // A drop-down of many entries keeps a bounded few: a choice past them
  // reads as the first.
  std::string entries = "<w:ddList><w:result w:val=\"90000\"/>";
  for (int i = 0; i < 100000; ++i) entries += "<w:listEntry w:val=\"e" + std::to_string(i) + "\"/>";
  EXPECT_EQ(word_sections("<w:p>" + field("FORMDROPDOWN", "", entries + "</w:ddList>") + "</w:p>"),
            "P:e0");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));

  // What codes keep counts against the output bound.
  std::string many;
  const std::string past_the_cut = long_code.substr(0, body::kMaxFieldCode + 1024);
  for (int i = 0; i < 64; ++i) many += field(past_the_cut, "");
  Limits limits;
  limits.json_bytes = 256 * 1024;
  Budget budget(limits);
  EXPECT_EQ(word_sections("<w:p>" + many + "</w:p>", &budget), "<error>");
  EXPECT_TRUE(budget.stopped());
}

// A field whose code or hidden result runs past its paragraph is given up:
// what follows shows, its later marks read as text, and later fields as
// ever.
TEST(WordViewFields, FieldsBrokenAtParagraphEnd) {
  const std::string link = field("HYPERLINK " + kSite, run("link"));
  EXPECT_EQ(word_sections("<w:p>" + run("a") + mark("begin") + code("HYPERLINK x") + run("b") +
                          "</w:p>" + para("after") + "<w:p>" + link + "</w:p>"),
            "P:a|P:after|P:{link|https://example.org/}");
  // A code that holds a paragraph mark is given up there; its result shows,
  // and its own end mark ends what was given up: links work again.
  EXPECT_EQ(word_sections("<w:p>" + mark("begin") + code("IF 1 = 1 \"one") + "</w:p><w:p>" +
                          code("two\"") + mark("separate") + run("one two") + mark("end") + link +
                          "</w:p>"),
            "P:one two{link|https://example.org/}");
  // A hidden result past its paragraph too. A link's result across
  // paragraphs links its first paragraph's part.
  EXPECT_EQ(word_sections("<w:p>" +
                          field("MACROBUTTON Go press", run("x") + "</w:p>" + para("y") + "<w:p>") +
                          "</w:p>" + para("z")),
            "P:press|P:y|P:z");
  EXPECT_EQ(word_sections("<w:p>" + mark("begin") + code("HYPERLINK \\l \"t\"") + mark("separate") +
                          run("a") + "</w:p><w:p>" + run("b") + mark("end") + "</w:p>"),
            "P:{a|#t}|P:b");
}

TEST(WordViewFields, ReadFieldCode) {
  using body::FieldKind;
  EXPECT_EQ(body::read_field_code("").kind, FieldKind::Other);
  EXPECT_EQ(body::read_field_code("\\l x").kind, FieldKind::Other);
  EXPECT_EQ(body::read_field_code("HYPERLINKS x").kind, FieldKind::Other);
  EXPECT_EQ(body::read_field_code(" FormCheckBox ").kind, FieldKind::CheckBox);
  EXPECT_EQ(body::read_field_code("FORMDROPDOWN").kind, FieldKind::DropDown);
  EXPECT_EQ(body::read_field_code("FORMTEXT").kind, FieldKind::Other);
  // An argument a switch takes is not the address; an unclosed quote ends
  // with the code; a switch's argument may follow without a space.
  EXPECT_EQ(body::read_field_code("HYPERLINK \\t \"_top\" a.html").url, "a.html");
  EXPECT_EQ(body::read_field_code("HYPERLINK \"a b").url, "a b");
  EXPECT_EQ(body::read_field_code("HYPERLINK \\l\"p\"").url, "#p");
  EXPECT_EQ(body::read_field_code("HYPERLINK a.html \\l").url, "a.html");
  EXPECT_EQ(body::read_field_code("HYPERLINK \\").url, "");
  EXPECT_EQ(body::read_field_code("MACROBUTTON").display, "");
  EXPECT_EQ(body::read_field_code("MACROBUTTON Go").display, "");
  EXPECT_EQ(body::read_field_code("MACROBUTTON Go \"quoted\" text ").display, "\"quoted\" text");
}

// The new names are known, their near misses not.
TEST(WordViewFields, FieldNamesClassify) {
  using body::Tag;
  EXPECT_EQ(body::classify("checkBox"), Tag::CheckBox);
  EXPECT_EQ(body::classify("checkbox"), Tag::CheckBox);
  EXPECT_EQ(body::classify("default"), Tag::Default);
  EXPECT_EQ(body::classify("delText"), Tag::DelText);
  EXPECT_EQ(body::classify("trPrChange"), Tag::PastProperties);
  EXPECT_EQ(body::classify("tcPrChange"), Tag::PastProperties);
  for (const char* other : {"checkBoX", "chEckbox", "defaulT", "delTexT", "dxxxxxt", "fldChaR",
                            "instrTexT", "sdt", "sdtEndPr", "ffData", "textInput"}) {
    EXPECT_EQ(body::classify(other), Tag::Other) << other;
  }
}

}  // namespace
}  // namespace bc::test

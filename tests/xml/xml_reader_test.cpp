/*
 * Checks the XML reader's events (kind, name, raw text, byte span), its error message and position
 * for broken input, and its depth and position. read_all reads each input on every scanning path
 * the CPU variants offer and through feeds that hand out a few bytes at a time, and requires all
 * of them to agree, so each case also checks that the paths match. Further tests check that event
 * spans tile the input, that very deep nesting reads through with its depth tracked, and that Eof
 * and errors repeat on later calls.
 */
#include "xml/xml_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/case_name.h"
#include "support/cpu_variants.h"

namespace bc::xml {
namespace {

// Labels used in the expected strings; the fallback covers a value outside the listed kinds.
const char* kind_name(EventKind k) {
  switch (k) {
    case EventKind::StartTag:
      return "start";
    case EventKind::EndTag:
      return "end";
    case EventKind::EmptyTag:
      return "empty";
    case EventKind::Text:
      return "text";
    case EventKind::CData:
      return "cdata";
    case EventKind::Comment:
      return "comment";
    case EventKind::Declaration:
      return "decl";
    case EventKind::ProcessingInstruction:
      return "pi";
    case EventKind::DocType:
      return "doctype";
    case EventKind::Eof:
      return "eof";
  }
  return "?";
}

// One line per event: kind, then the name (tags) and the text in brackets.
std::string describe(const Event& ev) {
  std::string s = kind_name(ev.kind);
  // Empty parts are left out: an end tag prints as 'end w:p' and an empty comment as just
  // 'comment'.
  if (!ev.name.empty()) {
    s += ' ';
    s += ev.name;
  }
  if (!ev.text.empty()) {
    s += " [";
    s += ev.text;
    s += ']';
  }
  return s;
}

// Compared with the defaulted ==, so two reads agree only if events, message and position all
// match.
struct Outcome {
  std::vector<std::string> events;  // up to and including eof, with their offsets
  std::string error;                // empty when the input read to the end
  // Stays 0 when the input read to the end.
  size_t error_position = 0;
  bool operator==(const Outcome&) const = default;
};

// Hands out the input `step` bytes at a time, as if it were still arriving.
class DripFeed final : public Feed {
 public:
  DripFeed(std::string_view input, size_t step) : input_(input), step_(step) {}
  // Gives the first have+step bytes, capped at the input, and reports the end once the cap is
  // reached: with 10 bytes and step 3, have 6 gives 9 bytes, not finished, and have 9 gives all
  // 10, finished.
  Fed wait_beyond(size_t have) override {
    const size_t n = std::min(input_.size(), have + step_);
    return {input_.substr(0, n), n == input_.size()};
  }

 private:
  std::string_view input_;
  size_t step_;
};

// Records each event with its begin-end span; Eof returns at once, while next returning false ends
// the loop and copies the error, keeping the events read before it.
Outcome read_events(Reader& reader) {
  Outcome out;
  Event ev;
  Error err;
  while (reader.next(ev, err)) {
    out.events.push_back(describe(ev) + " @" + std::to_string(ev.begin) + "-" +
                         std::to_string(ev.end));
    if (ev.kind == EventKind::Eof) return out;
  }
  out.error = err.message;
  out.error_position = err.position;
  return out;
}

// Reads the whole input held in memory, on the scanning path the given features select.
Outcome read_with(std::string_view input, cpu::Features features) {
  Reader reader(input, features);
  return read_events(reader);
}

// Reads through a DripFeed instead, so any construct can be cut at a step boundary.
Outcome read_fed(std::string_view input, size_t step) {
  DripFeed feed(input, step);
  Reader reader(feed);
  return read_events(reader);
}

// The events and error of input, read on every scanning path and through
// feeds that stop it anywhere (inside a name, a value, a UTF-8 sequence, at
// a window's edge): all must agree to the byte offset. Offsets are left out
// of the events.
Outcome read_all(std::string_view input) {
  const std::vector<cpu::Features> variants = test::cpu_variants();
  // The last variant's outcome is the reference; the loop also compares it against itself.
  Outcome out = read_with(input, variants.back());
  for (const cpu::Features f : variants) {
    EXPECT_EQ(read_with(input, f), out) << "features " << cpu::describe(f);
  }
  // Small steps cut inside names, values and UTF-8 sequences; 63, 64 and 65 stop just before, at
  // and just after a 64-byte window edge.
  for (const size_t step : {1, 2, 3, 5, 7, 63, 64, 65}) {
    EXPECT_EQ(read_fed(input, step), out) << "fed " << step << " bytes at a time";
  }
  // Spans are cut only after every comparison, at the last ' @' so text holding ' @' stays whole:
  // 'end w:p @12-18' becomes 'end w:p'.
  for (std::string& e : out.events) e.erase(e.rfind(" @"));
  return out;
}

struct EventCase {
  const char* name;
  std::string input;
  std::vector<std::string> events;
};

void PrintTo(const EventCase& c, std::ostream* os) {
  *os << c.name;
}

class ReaderEvents : public testing::TestWithParam<EventCase> {};

// Each case must read to Eof without error; read_all has already required every path to agree.
TEST_P(ReaderEvents, DeliversEvents) {
  const EventCase& c = GetParam();
  const Outcome out = read_all(c.input);
  EXPECT_EQ(out.error, "");
  EXPECT_EQ(out.events, c.events);
}

// Tag text holds the raw attributes with their leading space; entities, CR LF, whitespace, a BOM
// after the start and text outside the root all come through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReaderEvents,
    testing::Values(
        EventCase{"declaration_and_elements",
                  R"(<?xml version="1.0" encoding="UTF-16"?><w:p a="1">t</w:p>)",
                  {R"(decl [xml version="1.0" encoding="UTF-16"])", R"(start w:p [ a="1"])",
                   "text [t]", "end w:p", "eof"}},
        EventCase{"processing_instruction",
                  "<?xml-stylesheet href='s'?><?xml?><a/>",
                  {"pi [xml-stylesheet href='s']", "decl [xml]", "empty a", "eof"}},
        EventCase{"empty_tag_not_split",
                  "<a><b x='1'/><c/></a>",
                  {"start a", "empty b [ x='1']", "empty c", "end a", "eof"}},
        EventCase{"whitespace_text_untrimmed",
                  "<a> \n\t </a>",
                  {"start a", "text [ \n\t ]", "end a", "eof"}},
        EventCase{"crlf_kept", "<a>x\r\ny</a>", {"start a", "text [x\r\ny]", "end a", "eof"}},
        EventCase{"entities_left_in_place",
                  "<a>R&amp;D &bogus;</a>",
                  {"start a", "text [R&amp;D &bogus;]", "end a", "eof"}},
        EventCase{"gt_inside_quoted_values",
                  R"(<a x="1>2" y='<"/>'/><b z=">"></b>)",
                  {R"(empty a [ x="1>2" y='<"/>'])", R"(start b [ z=">"])", "end b", "eof"}},
        EventCase{"space_after_end_tag_name",
                  "<a><b></b \r\n></a\t>",
                  {"start a", "start b", "end b", "end a", "eof"}},
        EventCase{"cdata",
                  "<a><![CDATA[<b>&amp;]]]]></a>",
                  {"start a", "cdata [<b>&amp;]]]", "end a", "eof"}},
        EventCase{"comment_with_double_dash",
                  "<!-- a -- b --><a/>",
                  {"comment [ a -- b ]", "empty a", "eof"}},
        EventCase{"empty_comment", "<!----><a/>", {"comment", "empty a", "eof"}},
        EventCase{"doctype_with_internal_subset",
                  "<!DOCTYPE a [<!ENTITY e \"x\"><!-- c -->]><a/>",
                  {"doctype [ a [<!ENTITY e \"x\"><!-- c -->]]", "empty a", "eof"}},
        EventCase{"bom_skipped", "\xEF\xBB\xBF<a/>", {"empty a", "eof"}},
        EventCase{"bom_only_at_start",
                  "<a>\xEF\xBB\xBF</a>",
                  {"start a", "text [\xEF\xBB\xBF]", "end a", "eof"}},
        EventCase{"text_outside_root", "x<a/>y", {"text [x]", "empty a", "text [y]", "eof"}},
        EventCase{"unclosed_elements_at_end", "<a><b>t", {"start a", "start b", "text [t]", "eof"}},
        EventCase{"no_namespace_processing",
                  "<x:a xmlns:x='u' x:b='1'></x:a>",
                  {"start x:a [ xmlns:x='u' x:b='1']", "end x:a", "eof"}},
        EventCase{"slash_inside_value_is_not_empty_tag",
                  "<a b='/'></a>",
                  {"start a [ b='/']", "end a", "eof"}},
        EventCase{"empty_input", "", {"eof"}}),
    test::CaseName());

struct ErrorCase {
  const char* name;
  std::string input;
  std::string message;
  size_t position;
};

void PrintTo(const ErrorCase& c, std::ostream* os) {
  *os << c.name;
}

class ReaderErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(ReaderErrors, ReportsMessageAndPosition) {
  const ErrorCase& c = GetParam();
  read_all(c.input);  // every scanning path, to the same error
  Reader reader(c.input);
  Event ev;
  Error err;
  // A plain in-memory read must stop with an error; reaching Eof first fails the case.
  while (reader.next(ev, err)) {
    ASSERT_NE(ev.kind, EventKind::Eof) << "no error reported";
  }
  EXPECT_EQ(err.message, c.message);
  EXPECT_EQ(err.position, c.position);
  // The error sticks.
  Error again;
  EXPECT_FALSE(reader.next(ev, again));
  EXPECT_EQ(again.message, c.message);
}

// Syntax errors for constructs left open at the end of input or opened with an unknown '<!' form.
const std::string kUnknown = "syntax error: unknown or missed symbol in markup";
const std::string kPi =
    "syntax error: processing instruction or xml declaration not closed: `?>` not found before end "
    "of input";
const std::string kComment =
    "syntax error: comment not closed: `-->` not found before end of input";
const std::string kDocType = "syntax error: DOCTYPE not closed: `>` not found before end of input";
const std::string kCData = "syntax error: CDATA not closed: `]]>` not found before end of input";
const std::string kTag = "syntax error: tag not closed: `>` not found before end of input";

// Positions point at the '<' that opens the offending construct: 4 for the final '<' of '<a>x<',
// and 6 for the mismatched '</a>' in '<a><b></a>'.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReaderErrors,
    testing::Values(
        ErrorCase{"unknown_bang", "<a><!ELEMENT a ANY></a>", kUnknown, 3},
        ErrorCase{"lowercase_doctype", "<!doctype a>", kUnknown, 0},
        ErrorCase{"bang_at_end", "<a><!", kUnknown, 3},
        ErrorCase{"pi_open", "<?xml version='1.0'", kPi, 0},
        ErrorCase{"pi_question_at_end", "<a/><?", kPi, 4},
        ErrorCase{"comment_open", "<a><!-- x --", kComment, 3},
        ErrorCase{"comment_prefix_at_end", "<a><!-", kComment, 3},
        ErrorCase{"doctype_open", "<!DOCTYPE a [<!ENTITY e 'x'>]", kDocType, 0},
        ErrorCase{"doctype_prefix_at_end", "<!DOC", kDocType, 0},
        ErrorCase{"cdata_open", "<a><![CDATA[x]]", kCData, 3},
        ErrorCase{"cdata_prefix_at_end", "<a><![CD", kCData, 3},
        ErrorCase{"tag_open", "<a b='1'", kTag, 0},
        ErrorCase{"tag_open_quote", "<a><b c='>/></a>", kTag, 3},
        ErrorCase{"lt_at_end", "<a>x<", kTag, 4}, ErrorCase{"end_tag_open", "<a></a", kTag, 3},
        ErrorCase{"mismatched_end_tag", "<a><b></a>",
                  "ill-formed document: expected `</b>`, but `</a>` was found", 6},
        ErrorCase{"mismatched_prefix", "<w:p></x:p>",
                  "ill-formed document: expected `</w:p>`, but `</x:p>` was found", 5},
        // Only white space may follow the name in an end tag.
        ErrorCase{"junk_after_end_tag_name", "<w:r><w:t>x</w:t junk></w:r>",
                  "ill-formed document: expected `</w:t>`, but `</w:t junk>` was found", 11},
        ErrorCase{"junk_after_space_in_end_tag", "<a></a \t/ >",
                  "ill-formed document: expected `</a>`, but `</a \t/>` was found", 3},
        ErrorCase{"end_tag_without_open", "</a>",
                  "ill-formed document: close tag `</a>` does not match any open tag", 0},
        ErrorCase{"end_tag_after_root", "<a></a></a>",
                  "ill-formed document: close tag `</a>` does not match any open tag", 7}),
    test::CaseName());

TEST(Reader, EventSpansTileTheInput) {
  const std::string input =
      "\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<!DOCTYPE d><d a='>'><!--c--><![CDATA[x]]>t&amp;"
      "<e/><?pi x?></d>";
  Reader reader(input);
  Event ev;
  Error err;
  // The three BOM bytes belong to no event, so the first span starts at 3 and the rebuilt text
  // leaves them out.
  size_t expect_begin = 3;
  std::string rebuilt;
  while (reader.next(ev, err) && ev.kind != EventKind::Eof) {
    EXPECT_EQ(ev.begin, expect_begin);
    // position() after an event equals its end, so each span begins where the last ended, with no
    // gap or overlap.
    EXPECT_EQ(reader.position(), ev.end);
    rebuilt += input.substr(ev.begin, ev.end - ev.begin);
    expect_begin = ev.end;
  }
  EXPECT_EQ(ev.kind, EventKind::Eof);
  // Eof is an empty span at the input's end, past the last event.
  EXPECT_EQ(ev.begin, input.size());
  EXPECT_EQ(rebuilt, input.substr(3));
}

TEST(Reader, SliceFromStartTagToEndTag) {
  // The notes and comments parsers cut an element out by these offsets.
  const std::string input = "<w:footnotes><w:footnote w:id='1'><w:p/></w:footnote></w:footnotes>";
  Reader reader(input);
  Event ev;
  Error err;
  size_t start = 0;
  std::string slice;
  while (reader.next(ev, err) && ev.kind != EventKind::Eof) {
    // Only w:footnote events matter; the outer w:footnotes and the inner w:p are skipped by name.
    if (ev.name != "w:footnote") continue;
    if (ev.kind == EventKind::StartTag) start = ev.begin;
    // The end tag's span ends at position(), so start up to it covers the whole element, closing
    // tag included.
    if (ev.kind == EventKind::EndTag) slice = input.substr(start, reader.position() - start);
  }
  EXPECT_EQ(slice, "<w:footnote w:id='1'><w:p/></w:footnote>");
}

TEST(Reader, DeepNestingDoesNotRecurse) {
  constexpr size_t kDepth = 200000;
  std::string input;
  for (size_t i = 0; i < kDepth; ++i) input += "<a>";
  for (size_t i = 0; i < kDepth; ++i) input += "</a>";
  Reader reader(input);
  Event ev;
  Error err;
  size_t events = 0;
  // depth() counts open elements: it peaks at kDepth after the last start tag and is 0 again after
  // the last end tag.
  size_t max_depth = 0;
  while (reader.next(ev, err) && ev.kind != EventKind::Eof) {
    ++events;
    max_depth = std::max(max_depth, reader.depth());
  }
  EXPECT_EQ(err.message, "");
  EXPECT_EQ(events, 2 * kDepth);
  EXPECT_EQ(max_depth, kDepth);
  EXPECT_EQ(reader.depth(), 0u);
}

// Inputs long enough for whole windows, with tags and quoted values
// straddling window edges, and damage now and then: every scanning path
// gives the same events and errors (read_all compares them).
TEST(Reader, EveryScanningPathAgreesOnLongInput) {
  const std::string pieces[] = {"<w:p>",
                                "</w:p>",
                                "<w:r w:rsidR=\"00AB12\">",
                                "</w:r>",
                                "<w:t xml:space='preserve'>",
                                "</w:t>",
                                "text ",
                                "<a b='>\"'/>",
                                "<c d=\"'>'\" e='\"'>",
                                "</c>",
                                "<!--x-->",
                                "\t\r\n ",
                                "<e/>",
                                "<f\tg=\"1\"\n/>",
                                "&amp;",
                                "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"};
  std::mt19937 rng(11);
  for (int round = 0; round < 300; ++round) {
    std::string input;
    // 20 to 219 pieces, so pieces keep falling across window edges.
    const size_t n = 20 + rng() % 200;
    for (size_t i = 0; i < n; ++i) input += pieces[rng() % std::size(pieces)];
    // Every third round overwrites one byte with a markup character, so some inputs end in errors
    // that every path must still report alike.
    if (round % 3 == 2) input[rng() % input.size()] = "<>\"'/ "[rng() % 6];
    read_all(input);
    // Stops at the first disagreeing input and prints it, instead of piling up failures over 300
    // rounds.
    ASSERT_FALSE(HasFailure()) << input;
  }
}

TEST(Reader, EofRepeats) {
  Reader reader("<a/>");
  Event ev;
  Error err;
  // The first call yields the empty tag; each later call still returns true, with Eof.
  ASSERT_TRUE(reader.next(ev, err));
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(reader.next(ev, err));
    EXPECT_EQ(ev.kind, EventKind::Eof);
  }
}

}  // namespace
}  // namespace bc::xml

// A body parsed as a head and a tail (BodySplit) against the one parse: for
// every offset the head may be asked to stop at, the joined result is the
// one parse's, whether the head stopped there or read on.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "base/budget.h"
#include "body_render.h"
#include "parser/body_split.h"

namespace bc::test {
namespace {

// The whole text at once, as a finished stream hands it over.
class WholeText final : public xml::Feed {
 public:
  explicit WholeText(std::string_view text) : text_(text) {}
  Fed wait_beyond(size_t) override { return {text_, true}; }

 private:
  std::string_view text_;
};

std::string render_all(const BodyParseResult& r) {
  std::string refs;
  for (const HeaderFooterRef& h : r.header_refs) refs += "h" + h.type + "=" + h.relationship_id;
  for (const HeaderFooterRef& f : r.footer_refs) refs += "f" + f.type + "=" + f.relationship_id;
  return render(r.sections) + " #" + render(r.revisions) + " #" + render(r.comment_anchors) + " #" +
         refs;
}

struct SplitOutcome {
  std::string joined;
  bool stopped = false;
};

// Head and tail one after the other, the head asked to stop at offset.
SplitOutcome split_at(std::string_view text, size_t offset, const RelationshipMap& rels) {
  BodySplit split;
  split.events_between_looks = 1;
  split.propose(offset);
  WholeText feed(text);
  Result<BodyParseResult> head = parse_body_head(feed, rels, nullptr, split);
  EXPECT_TRUE(head.ok());
  SplitOutcome out;
  out.stopped = split.head() == BodySplit::Head::Stopped;
  if (out.stopped) {
    Result<BodyTail> tail = parse_body_tail(text, rels, nullptr, split);
    EXPECT_TRUE(tail.ok());
    EXPECT_TRUE(join_body_tail(*head, std::move(*tail)).ok());
  }
  out.joined = render_all(*head);
  return out;
}

struct SplitCase {
  const char* name;
  std::string body;
  // Offsets of these texts' first bytes must let the head stop.
  std::vector<std::string> stops;
};

void PrintTo(const SplitCase& c, std::ostream* os) {
  *os << c.name;
}

std::string ins(std::string_view text) {
  return "<w:ins w:id=\"1\" w:author=\"A\">" + run(text) + "</w:ins>";
}

const std::string kRangeStart = "<w:commentRangeStart w:id=\"7\"/>";
const std::string kRangeEnd = "<w:commentRangeEnd w:id=\"7\"/>";

const SplitCase kCases[] = {
    {"paragraphs",
     para("one") + para("two") + para("three"),
     {"<w:p><w:r><w:t xml:space=\"preserve\">two"}},
    {"revisions and comment ranges",
     "<w:p>" + run("a ") + ins("big") + "</w:p><w:p>" + kRangeStart + run(" spread") +
         "</w:p><w:p>" + run("on") + kRangeEnd + "</w:p><w:p>" +
         "<w:del w:id=\"2\"><w:r><w:delText>gone</w:delText></w:r></w:del>" + run("  kept") +
         "</w:p>" + para("last"),
     {"<w:p><w:r><w:t xml:space=\"preserve\">last"}},
    // An insertion in a paragraph that is dropped waits for the next one.
    {"pending revision",
     "<w:p>" + ins("  ") + "</w:p>" + para("next") + para("after"),
     {"<w:p><w:r><w:t xml:space=\"preserve\">after"}},
    {"tables",
     para("before") + "<w:tbl><w:tr><w:tc>" + para("a") + "<w:tbl><w:tr><w:tc>" + para("deep") +
         "</w:tc></w:tr></w:tbl></w:tc><w:tc>" + para("b") + "</w:tc></w:tr></w:tbl>" +
         para("after") + para("end"),
     {"<w:tbl>", "<w:p><w:r><w:t xml:space=\"preserve\">end"}},
    {"links, boxes and references",
     "<w:p><w:hyperlink r:id=\"rId5\">" + run("link") + "</w:hyperlink>" +
         "<w:r><w:pict><w:txbxContent>" + para("boxed") + "</w:txbxContent></w:pict></w:r>" +
         "<w:r><w:footnoteReference w:id=\"3\"/></w:r></w:p>" + para("plain") +
         "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rId9\"/></w:sectPr>",
     {"<w:p><w:r><w:t xml:space=\"preserve\">plain"}},
    // A deletion around paragraphs: nothing may stop inside it.
    {"deletion at body level",
     para("a") + "<w:del w:id=\"4\">" + para("x") + "</w:del>" + para("b") + para("c"),
     {"<w:p><w:r><w:t xml:space=\"preserve\">c"}},
    // The tail meets the reader's error where the one parse does.
    {"ill-formed tail", para("a") + para("b") + "<w:p><w:r></w:p>" + para("lost"), {}},
    {"comment and CDATA", para("a") + "<!-- <w:p> -->" + "<![CDATA[<w:p>]]>" + para("b"), {}},
};

class BodySplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(BodySplitTest, JoinedHalvesAreTheOneParse) {
  const SplitCase& c = GetParam();
  const std::string text = document_xml(c.body);
  const RelationshipMap rels = sample_relationships();
  const std::string one = render_all(parse_body(text, rels));
  std::vector<size_t> stopped;
  for (size_t at = 1; at < text.size(); ++at) {
    if (text[at] != '<') continue;
    const SplitOutcome out = split_at(text, at, rels);
    EXPECT_EQ(out.joined, one) << "split at " << at << ": " << text.substr(at, 40);
    if (out.stopped) stopped.push_back(at);
  }
  for (const std::string& s : c.stops) {
    const size_t at = text.find(s);
    ASSERT_NE(at, std::string::npos) << s;
    EXPECT_NE(std::find(stopped.begin(), stopped.end(), at), stopped.end())
        << "no stop before " << s;
  }
}

INSTANTIATE_TEST_SUITE_P(Bodies, BodySplitTest, ::testing::ValuesIn(kCases), CaseName());

// Nothing may stop inside an element of the body or where something waits
// for a later paragraph: here only before the first paragraph, before
// "after" (not "next": the dropped paragraph's insertion waits for it) and
// before the body's end tag.
TEST(BodySplit, StopsOnlyWhereNothingIsOpenOrPending) {
  const std::string body = "<w:p>" + ins("  ") + "</w:p>" + para("next") + para("after");
  const std::string text = document_xml(body);
  std::vector<size_t> stops;
  for (size_t at = 1; at < text.size(); ++at) {
    if (text[at] == '<' && split_at(text, at, RelationshipMap{}).stopped) stops.push_back(at);
  }
  const std::vector<size_t> expected{text.find("<w:p><w:ins"), text.find(para("after")),
                                     text.find("</w:body>")};
  EXPECT_EQ(stops, expected);
}

// A head that has passed the offset when it learns of it reads on, and a
// tail asked for after that is dropped.
TEST(BodySplit, HeadPastTheOffsetReadsOn) {
  const std::string text = document_xml(para("a") + para("b") + para("c"));
  BodySplit split;
  split.events_between_looks = 1;
  WholeText feed(text);
  // Proposed only once the head is done: it has passed every offset.
  Result<BodyParseResult> head = parse_body_head(feed, RelationshipMap{}, nullptr, split);
  ASSERT_TRUE(head.ok());
  EXPECT_EQ(split.head(), BodySplit::Head::Passed);
  EXPECT_EQ(render(head->sections), "P:a|P:b|P:c");
}

// A tail counts its output apart from the shared budget, which is charged it
// only when the tail is joined. Here the tail is parsed first, and the head
// then either stops for it or, with a comment range open over the offset,
// reads on and the tail is dropped: either way the budget is charged what
// the one parse charges (ten links of 100 bytes), so a bound of exactly that
// holds and one byte less fails, as it does for the one parse.
TEST(BodySplit, TailCountsItsOutputApart) {
  std::string links;
  for (int i = 0; i < 10; ++i) {
    links += "<w:p><w:hyperlink w:anchor=\"" + std::string(100, 'a') + "\">" + run("x") +
             "</w:hyperlink></w:p>";
  }
  for (const bool dropped : {false, true}) {
    const std::string body =
        dropped ? "<w:p>" + kRangeStart + "</w:p>" + links + "<w:p>" + kRangeEnd + "</w:p>" : links;
    const std::string text = document_xml(body);
    size_t offset = text.find("<w:p><w:hyperlink");
    for (int i = 0; i < 5; ++i) offset = text.find("<w:p><w:hyperlink", offset + 1);
    for (const uint64_t bound : {uint64_t{1000}, uint64_t{999}}) {
      SCOPED_TRACE(testing::Message() << (dropped ? "dropped" : "joined") << ", bound " << bound);
      Limits limits;
      limits.json_bytes = bound;
      Budget one_budget(limits);
      const Result<BodyParseResult> one = parse_body(text, RelationshipMap{}, &one_budget);

      Budget budget(limits);
      BodySplit split;
      split.events_between_looks = 1;
      // The reader compares names a word at a time, reading on into the
      // text they are views of, as the head's roots are.
      const std::string_view view(text);
      split.set_roots(view.substr(view.find("w:document"), 10),
                      view.substr(view.find("w:body"), 6));
      split.propose(offset);
      Result<BodyTail> tail = parse_body_tail(text, RelationshipMap{}, &budget, split);
      ASSERT_TRUE(tail.ok());
      EXPECT_EQ(tail->output, 500u);
      EXPECT_EQ(budget.output_charged(), 0u);
      WholeText feed(text);
      Result<BodyParseResult> head = parse_body_head(feed, RelationshipMap{}, &budget, split);
      EXPECT_EQ(split.head() == BodySplit::Head::Stopped, !dropped);
      if (head && !dropped) {
        if (Result<Unit> joined = join_body_tail(*head, std::move(*tail), &budget); !joined)
          head = unexpected(std::move(joined).error());
      }
      ASSERT_EQ(head.ok(), one.ok());
      if (one) {
        EXPECT_EQ(render_all(*head), render_all(*one));
      } else {
        EXPECT_EQ(head.error().display(), one.error().display());
      }
    }
  }
}

}  // namespace
}  // namespace bc::test

// The head and the tail of a split body: what each parse watches of the
// split (body::ParseWatch), and the join of their results.
#include "parser/body_split.h"

#include <optional>
#include <utility>

#include "parser/body_state.h"

namespace bc {

namespace {

// The head: tells where it is and which elements are open in the body, takes
// the proposed offset, and stops there only when its open state is a fresh
// tail's.
class HeadWatch final : public body::ParseWatch {
 public:
  HeadWatch(BodySplit& split, const RelationshipMap& relationships)
      : split_(&split), rels_(relationships) {}

  bool at_checkpoint(const xml::Reader& reader) override {
    if (!split_) return true;
    const size_t at = reader.position();
    split_->set_head_position(at);
    if (reader.depth() >= 2) split_->set_roots(reader.open_names()[0], reader.open_names()[1]);
    if (stop_at == SIZE_MAX) {
      if (const size_t offset = split_->proposed(); offset > at) {
        stop_at = offset;
      } else if (offset != 0) {
        settle(BodySplit::Head::Passed);
      }
    } else if (at > stop_at) {
      // The offset was inside an event (a comment, say): no place to stop.
      settle(BodySplit::Head::Passed);
    }
    return true;
  }

  bool at_offset(const xml::Reader& reader, const body::BodyParser& parser) override {
    std::array<std::string_view, 2> roots;
    bool clean = !parser.reads_styles() && split_->body_roots(roots) && reader.depth() == 2 &&
                 reader.open_names()[0] == roots[0] && reader.open_names()[1] == roots[1];
    if (clean) {
      body::BodyParser fresh(rels_, nullptr);
      fresh.seed(roots);
      clean = parser.open_state() == fresh.open_state();
    }
    settle(clean ? BodySplit::Head::Stopped : BodySplit::Head::Passed);
    return clean;
  }

  void at_end() override {
    if (split_) settle(BodySplit::Head::Passed);
  }

 private:
  // The head's outcome is final: it looks at the split no more.
  void settle(BodySplit::Head outcome) {
    split_->set_head(outcome);
    split_ = nullptr;
    stop_at = SIZE_MAX;
  }

  BodySplit* split_;  // until the head has stopped or passed
  const RelationshipMap& rels_;
};

// The tail: ends once the head has passed the offset, the tail then being
// dropped.
class TailWatch final : public body::ParseWatch {
 public:
  explicit TailWatch(const BodySplit& split) : split_(split) {}
  bool at_checkpoint(const xml::Reader&) override {
    return split_.head() != BodySplit::Head::Passed;
  }
  bool at_offset(const xml::Reader&, const body::BodyParser&) override { return false; }
  void at_end() override {}

 private:
  const BodySplit& split_;
};

}  // namespace

Result<BodyParseResult> parse_body_head(xml::Feed& xml, const RelationshipMap& relationships,
                                        Budget* budget, BodySplit& split) {
  body::BodyParser parser(relationships, budget);
  HeadWatch watch(split, relationships);
  parser.watch_with(watch, split.events_between_looks);
  BodyParseResult result = parser.run(xml);
  if (budget && budget->stopped()) return unexpected(*budget->failure());
  return result;
}

Result<BodyTail> parse_body_tail(std::string_view text, const RelationshipMap& relationships,
                                 Budget* budget, const BodySplit& split) {
  std::array<std::string_view, 2> roots;
  const size_t offset = split.proposed();
  if (offset == 0 || !split.body_roots(roots)) return BodyTail{};
  std::optional<Budget> own;
  if (budget) own.emplace(Budget::Child{*budget});
  body::BodyParser parser(relationships, own ? &*own : nullptr);
  TailWatch watch(split);
  parser.watch_with(watch, split.events_between_looks);
  parser.seed(roots);
  xml::Reader reader(text, offset, roots);
  BodyTail tail{parser.run(reader)};
  if (own) {
    if (own->stopped()) return unexpected(*own->failure());
    tail.output = own->output_charged();
  }
  return tail;
}

Result<Unit> join_body_tail(BodyParseResult& head, BodyTail&& whole_tail, Budget* budget) {
  if (budget) {
    if (Result<Unit> charged = budget->charge_output_or_fail(whole_tail.output); !charged)
      return charged;
  }
  BodyParseResult& tail = whole_tail.body;
  const size_t shift = head.sections.size();
  head.sections.reserve(shift + tail.sections.size());
  for (Section& s : tail.sections) head.sections.push_back(std::move(s));
  for (RevisionRecord& r : tail.revisions) {
    if (r.anchor) r.anchor->section_index += shift;
    head.revisions.push_back(std::move(r));
  }
  for (HeaderFooterRef& r : tail.header_refs) head.header_refs.push_back(std::move(r));
  for (HeaderFooterRef& r : tail.footer_refs) head.footer_refs.push_back(std::move(r));
  // A later range of the same comment replaces the earlier one.
  for (auto& [id, anchor] : tail.comment_anchors) {
    anchor.section_index += shift;
    head.comment_anchors[id] = anchor;
  }
  return Unit{};
}

}  // namespace bc

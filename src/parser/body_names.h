// The element names the body parser knows: their Tags and the lookup of a
// local name. Internal to src/parser.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace bc::body {

// The element names the dispatch tables know, by local name.
enum class Tag : uint8_t {
  Other,
  // content roots
  Body,
  Hdr,
  Ftr,
  Footnote,
  Endnote,
  Comment,
  // blocks and runs
  P,
  PPr,
  NumPr,
  R,
  T,
  DelText,
  Ins,
  Del,
  MoveTo,
  MoveFrom,
  Hyperlink,
  TxbxContent,
  Tbl,
  Tr,
  Tc,
  TcPr,
  // What a property change holds (w:pPrChange and the like) is the past
  // formatting: the parser reads none of it.
  PastProperties,
  // empty-element tags
  Tab,
  Br,
  Cr,
  NoBreakHyphen,
  Blip,
  ImageData,
  PStyle,
  OutlineLvl,
  NumId,
  Ilvl,
  FootnoteReference,
  EndnoteReference,
  HeaderReference,
  FooterReference,
  CommentRangeStart,
  CommentRangeEnd,
  GridSpan,
  VMerge,
  GridBefore,
  // The word view's: a picture's alt text, and markup compatibility's
  // alternatives (mc:AlternateContent).
  DocPr,
  Shape,
  AlternateContent,
  Choice,
  Fallback,
};

struct KnownName {
  std::string_view name;
  Tag tag;
};

namespace names {

// The element names the parser knows, found by a perfect hash of length,
// first and last byte: one table slot and one compare decide any name.
inline constexpr KnownName kKnownNames[] = {
    {"body", Tag::Body},
    {"br", Tag::Br},
    {"cr", Tag::Cr},
    {"blip", Tag::Blip},
    {"comment", Tag::Comment},
    {"commentRangeStart", Tag::CommentRangeStart},
    {"commentRangeEnd", Tag::CommentRangeEnd},
    {"del", Tag::Del},
    {"delText", Tag::DelText},
    {"moveFrom", Tag::MoveFrom},
    {"moveTo", Tag::MoveTo},
    {"noBreakHyphen", Tag::NoBreakHyphen},
    {"endnote", Tag::Endnote},
    {"endnoteReference", Tag::EndnoteReference},
    {"ftr", Tag::Ftr},
    {"footnote", Tag::Footnote},
    {"footnoteReference", Tag::FootnoteReference},
    {"footerReference", Tag::FooterReference},
    {"hdr", Tag::Hdr},
    {"hyperlink", Tag::Hyperlink},
    {"headerReference", Tag::HeaderReference},
    {"ins", Tag::Ins},
    {"ilvl", Tag::Ilvl},
    {"imagedata", Tag::ImageData},
    {"numPr", Tag::NumPr},
    {"numId", Tag::NumId},
    {"outlineLvl", Tag::OutlineLvl},
    {"p", Tag::P},
    {"pPr", Tag::PPr},
    {"pStyle", Tag::PStyle},
    {"pPrChange", Tag::PastProperties},
    {"rPrChange", Tag::PastProperties},
    {"sectPrChange", Tag::PastProperties},
    {"tblPrChange", Tag::PastProperties},
    {"trPrChange", Tag::PastProperties},
    {"tcPrChange", Tag::PastProperties},
    {"numberingChange", Tag::PastProperties},
    {"r", Tag::R},
    {"t", Tag::T},
    {"tbl", Tag::Tbl},
    {"tr", Tag::Tr},
    {"tc", Tag::Tc},
    {"tcPr", Tag::TcPr},
    {"gridSpan", Tag::GridSpan},
    {"vMerge", Tag::VMerge},
    {"gridBefore", Tag::GridBefore},
    {"tab", Tag::Tab},
    {"txbxContent", Tag::TxbxContent},
    {"docPr", Tag::DocPr},
    {"shape", Tag::Shape},
    {"AlternateContent", Tag::AlternateContent},
    {"Choice", Tag::Choice},
    {"Fallback", Tag::Fallback},
};

inline constexpr size_t kSlots = 256;

// Multipliers an address computation does in one step.
constexpr size_t slot_of(std::string_view n) {
  const size_t first = static_cast<unsigned char>(n.front());
  const size_t last = static_cast<unsigned char>(n.back());
  return (n.size() + (first + last) * 9) % kSlots;
}

// A slot may also hold a twin: a name of the same tag and length that the
// hash cannot tell from the slot's own (trPrChange and tcPrChange differ in
// their second byte only). It is compared only when the slot's name is not
// the one looked up.
struct NameTable {
  KnownName slots[kSlots] = {};
  std::string_view twins[kSlots] = {};
  bool collision = false;
  constexpr NameTable() {
    for (const KnownName& k : kKnownNames) {
      const size_t i = slot_of(k.name);
      if (slots[i].name.empty()) {
        slots[i] = k;
      } else if (slots[i].tag == k.tag && slots[i].name.size() == k.name.size() &&
                 twins[i].empty()) {
        twins[i] = k.name;
      } else {
        collision = true;
      }
    }
  }
};
inline constexpr NameTable kNameTable;
static_assert(!kNameTable.collision, "two known names share a slot: change slot_of");

}  // namespace names

// The Tag of an element's local name; Tag::Other for names no table knows.
// Inline because the event loop asks it of every start and empty-element
// tag: a call there costs more than the lookup.
[[gnu::always_inline]] inline Tag classify(std::string_view n) {
  if (n.empty()) return Tag::Other;
  const size_t slot = names::slot_of(n);
  const KnownName& k = names::kNameTable.slots[slot];
  if (k.name.size() != n.size()) return Tag::Other;
  for (size_t i = 0; i < n.size(); ++i) {
    if (k.name[i] != n[i]) return names::kNameTable.twins[slot] == n ? k.tag : Tag::Other;
  }
  return k.tag;
}

// Every local name classify knows, with its Tag.
inline std::span<const KnownName> known_names() {
  return names::kKnownNames;
}

}  // namespace bc::body

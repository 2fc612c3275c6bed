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
  // fields and form data, read only with styles (body_fields.cpp)
  FldSimple,
  FldChar,
  InstrText,
  CheckBox,  // w:checkBox of a form field, w14:checkbox of a content control
  Checked,
  Default,
  DdList,
  Result,
  ListEntry,
  SdtPr,
  SdtContent,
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
    {"fldSimple", Tag::FldSimple},
    {"fldChar", Tag::FldChar},
    {"instrText", Tag::InstrText},
    {"checkBox", Tag::CheckBox},
    {"checkbox", Tag::CheckBox},
    {"checked", Tag::Checked},
    {"default", Tag::Default},
    {"ddList", Tag::DdList},
    {"result", Tag::Result},
    {"listEntry", Tag::ListEntry},
    {"sdtPr", Tag::SdtPr},
    {"sdtContent", Tag::SdtContent},
    {"docPr", Tag::DocPr},
    {"shape", Tag::Shape},
    {"AlternateContent", Tag::AlternateContent},
    {"Choice", Tag::Choice},
    {"Fallback", Tag::Fallback},
};

inline constexpr size_t kSlots = 256;

// Two shifts and two adds. The first byte weighs eight times the last, so
// that names that swap them, or whose first and last bytes add up alike,
// fall apart; the multipliers are the smallest that part every known name
// (the static_assert below says when a new name needs others).
constexpr size_t slot_of(std::string_view n) {
  const size_t first = static_cast<unsigned char>(n.front());
  const size_t last = static_cast<unsigned char>(n.back());
  return (n.size() + (first * 8 + last) * 8) % kSlots;
}

// A slot may also hold a twin: a name of the same length that the hash
// cannot tell from the slot's own (trPrChange and tcPrChange differ in their
// second byte only, delText and default inside). It is compared only when
// the slot's name is not the one looked up.
struct NameTable {
  KnownName slots[kSlots] = {};
  KnownName twins[kSlots] = {};
  bool collision = false;
  constexpr NameTable() {
    for (const KnownName& k : kKnownNames) {
      const size_t i = slot_of(k.name);
      if (slots[i].name.empty()) {
        slots[i] = k;
      } else if (slots[i].name.size() == k.name.size() && twins[i].name.empty()) {
        twins[i] = k;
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
    if (k.name[i] != n[i]) {
      const KnownName& twin = names::kNameTable.twins[slot];
      return twin.name == n ? twin.tag : Tag::Other;
    }
  }
  return k.tag;
}

// Every local name classify knows, with its Tag.
inline std::span<const KnownName> known_names() {
  return names::kKnownNames;
}

}  // namespace bc::body

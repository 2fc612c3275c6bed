// The vector UTF-8 checks against the byte-by-byte one.
#include "base/utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/cpu_variants.h"

namespace bc {
namespace {

// The answer of every path for bytes, where the plain one's is the last.
// True when they all agree.
bool paths_agree(std::string_view bytes) {
  static const std::vector<cpu::Features> variants = test::cpu_variants();
  const bool plain = is_valid_utf8(bytes, cpu::Features{});
  for (const cpu::Features f : variants) {
    if (is_valid_utf8(bytes, f) != plain) {
      ADD_FAILURE() << "features " << cpu::describe(f) << " answer " << !plain;
      return false;
    }
  }
  return true;
}

// Bytes at every class boundary of the UTF-8 tables.
constexpr unsigned char kEdges[] = {0x00, 0x41, 0x7F, 0x80, 0x81, 0x8F, 0x90, 0x9F,
                                    0xA0, 0xBE, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0,
                                    0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};

// Every lead byte followed by every combination of edge bytes, placed across
// the boundary between two 32-byte blocks and at the very end.
TEST(Utf8Check, AgreesOnEveryShortSequence) {
  for (size_t at : {size_t{29}, size_t{60}}) {
    std::string buf(64, 'a');
    for (int lead = 0; lead < 256; ++lead) {
      for (unsigned char b2 : kEdges) {
        for (unsigned char b3 : kEdges) {
          for (unsigned char b4 : kEdges) {
            buf[at] = static_cast<char>(lead);
            buf[at + 1] = static_cast<char>(b2);
            buf[at + 2] = static_cast<char>(b3);
            buf[at + 3] = static_cast<char>(b4);
            ASSERT_TRUE(paths_agree(buf)) << std::hex << lead << ' ' << int{b2} << ' ' << int{b3}
                                          << ' ' << int{b4} << " at " << std::dec << at;
          }
        }
      }
    }
  }
}

// Text of mixed one- to four-byte characters, cut at every length and with a
// byte changed at random.
TEST(Utf8Check, AgreesOnMixedTextCutAndDamaged) {
  const std::string pieces[] = {"a",
                                "<w:t>",
                                "\xc3\xa9",
                                "\xe2\x82\xac",
                                "\xf0\x9f\x98\x80",
                                "\xed\x9f\xbf",
                                "\xf4\x8f\xbf\xbf",
                                "\xc2\xa0"};
  std::mt19937 rng(7);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const size_t n = rng() % 120;
    for (size_t i = 0; i < n; ++i) text += pieces[rng() % std::size(pieces)];
    if (round % 2 == 1 && !text.empty())
      text[rng() % text.size()] = static_cast<char>(rng() & 0xFF);
    const std::string cut = text.substr(0, rng() % (text.size() + 1));
    ASSERT_TRUE(paths_agree(cut)) << testing::PrintToString(cut);
    ASSERT_TRUE(paths_agree(text)) << testing::PrintToString(text);
  }
}

TEST(Utf8Check, TableOfSequences) {
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {"abc", true},
      {"\xc3\xa9", true},
      {"\xe2\x82\xac", true},
      {"\xf0\x9f\x98\x80", true},
      {"\xf4\x8f\xbf\xbf", true},   // U+10FFFF
      {"\xc3", false},              // truncated
      {"\xc0\xaf", false},          // overlong
      {"\xe0\x80\xaf", false},      // overlong
      {"\xed\xa0\x80", false},      // surrogate
      {"\xf4\x90\x80\x80", false},  // above U+10FFFF
      {"\x80", false},
      {"\xe2\x82x", false},
  };
  // Alone, and after enough ASCII for the widest path to take them.
  const std::string lead(70, 'a');
  for (const cpu::Features f : test::cpu_variants()) {
    for (const auto& [s, ok] : cases) {
      EXPECT_EQ(is_valid_utf8(s, f), ok) << s << " with " << cpu::describe(f);
      EXPECT_EQ(is_valid_utf8(lead + s, f), ok) << s << " after ASCII with " << cpu::describe(f);
    }
  }
}

TEST(Utf8, ValidAndInvalidSequencesAtEveryAlignment) {
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {"plain ascii", true},
      {"caf\xc3\xa9", true},            // é
      {"\xe2\x82\xac", true},           // €
      {"\xf0\x9f\x98\x80", true},       // U+1F600
      {"\xef\xbb\xbf<a/>", true},       // byte order mark
      {"\xf4\x8f\xbf\xbf", true},       // U+10FFFF
      {"\xe9", false},                  // Latin-1 é
      {"\xc3", false},                  // cut short
      {"\xe2\x82", false},              // cut short
      {"\xc0\xaf", false},              // overlong "/"
      {"\xe0\x80\xaf", false},          // overlong
      {"\xed\xa0\x80", false},          // surrogate U+D800
      {"\xf4\x90\x80\x80", false},      // above U+10FFFF
      {"\xf8\x88\x80\x80\x80", false},  // five-byte form
      {"\x80", false},                  // lone continuation byte
      {"\xc3\x28", false},              // bad continuation
  };
  // Behind prefixes of every length up to past the block size, so the
  // ASCII fast paths hand over at every offset.
  for (size_t prefix = 0; prefix < 140; ++prefix) {
    for (const auto& [text, ok] : cases) {
      const std::string s = std::string(prefix, 'x') + text + std::string(prefix % 7, 'y');
      ASSERT_EQ(is_valid_utf8(s), ok)
          << "prefix " << prefix << ": " << testing::PrintToString(text);
    }
  }
}

// Each byte that starts no well-formed sequence becomes one U+FFFD; the
// sequences around it are kept.
TEST(Utf8Repair, EachStrayByteBecomesOneReplacement) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"caf\xc3\xa9 \xf0\x9f\x98\x80", "caf\xc3\xa9 \xf0\x9f\x98\x80"},
      {"a\xff.docx", "a\xef\xbf\xbd.docx"},
      {"cut \xc3", "cut \xef\xbf\xbd"},
      {"\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},                  // overlong "/"
      {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // surrogate
      {"\xc3\x28\xe2\x82\xac", "\xef\xbf\xbd(\xe2\x82\xac"},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(repair_utf8(in), out) << testing::PrintToString(in);
    EXPECT_TRUE(is_valid_utf8(repair_utf8(in)));
  }
}

// One sequence at a time: a length is given exactly when those bytes are
// well-formed, and no shorter or longer prefix of a rejected one is.
TEST(Utf8Sequence, LengthAgreesWithTheCheck) {
  for (int lead = 0x80; lead < 256; ++lead) {
    for (unsigned char b2 : kEdges) {
      for (unsigned char b3 : kEdges) {
        for (unsigned char b4 : kEdges) {
          const std::string seq{static_cast<char>(lead), static_cast<char>(b2),
                                static_cast<char>(b3), static_cast<char>(b4)};
          for (size_t cut = 1; cut <= 4; ++cut) {
            const std::string_view text(seq.data(), cut);
            const size_t len = utf8_sequence_length(text, 0);
            if (len > 0) {
              ASSERT_TRUE(is_valid_utf8(text.substr(0, len))) << testing::PrintToString(seq);
            } else {
              for (size_t k = 1; k <= cut; ++k)
                ASSERT_FALSE(is_valid_utf8(text.substr(0, k))) << testing::PrintToString(seq);
            }
          }
        }
      }
    }
  }
}

TEST(Utf8Sequence, AppendedCodePointsReadBack) {
  for (uint32_t cp = 0; cp <= 0x10FFFF; cp += (cp < 0x1000 ? 1 : 251)) {
    std::string out;
    append_utf8(out, cp);
    const bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
    ASSERT_EQ(is_valid_utf8(out), !surrogate) << cp;
    if (cp >= 0x80 && !surrogate) {
      ASSERT_EQ(utf8_sequence_length(out, 0), out.size()) << cp;
    }
  }
  std::string max;
  append_utf8(max, 0x10FFFF);
  EXPECT_EQ(max, "\xf4\x8f\xbf\xbf");
}

// Every code point decodes to itself; a cut before a character's end, or
// inside one, moves back to its start and never before the text's.
TEST(Utf8Walk, DecodesAndCutsOnCharacters) {
  for (uint32_t cp = 0; cp <= 0x10FFFF; cp += (cp < 0x1000 ? 1 : 251)) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    std::string text = "a";
    append_utf8(text, cp);
    const Utf8Char c = decode_utf8(text, 1);
    ASSERT_EQ(c.cp, cp);
    ASSERT_EQ(c.length, text.size() - 1);
    for (size_t at = 2; at < text.size(); ++at) ASSERT_EQ(utf8_boundary_before(text, at), 1u) << cp;
    ASSERT_EQ(utf8_boundary_before(text, text.size() + 5), text.size());
  }
  const struct {
    std::string text;
    size_t at;
    size_t boundary;
  } cuts[] = {
      {"\x80", 0, 0},
      {"\x80\x80", 1, 0},
      {"a\x80\x80\x80\x80", 4, 1},  // four continuation bytes: three steps back at most
  };
  for (const auto& c : cuts) EXPECT_EQ(utf8_boundary_before(c.text, c.at), c.boundary);
  EXPECT_EQ(decode_utf8("\xc0\x8a", 0).length, 0u);  // overlong
  EXPECT_EQ(decode_utf8("\xe2\x82", 0).length, 0u);  // cut
}

}  // namespace
}  // namespace bc

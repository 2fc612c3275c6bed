/*
 * Turns list counter values into label text and maps format names and custom patterns to
 * NumberFormat. The two lookups pick a level's format when it is read; append_number then
 * dispatches to one writer per family (decimal, zero-padded, letters, roman, ordinal suffix,
 * English words), falling back to plain decimal for values outside a writer's range.
 * append_bullet_text rewrites private-use symbol-font characters in literal label text into
 * Unicode look-alikes and copies every other byte unchanged.
 */
#include "parser/number_format.h"

#include <array>
#include <charconv>

namespace bc {

// Names are matched exactly and case-sensitively by a linear search, and any unlisted name gives
// Decimal, so a caller never handles a miss.
NumberFormat number_format_from_name(std::string_view name) {
  struct Named {
    std::string_view name;
    NumberFormat format;
  };
  static constexpr Named kNames[] = {
      {"decimal", NumberFormat::Decimal},
      {"decimalZero", NumberFormat::DecimalZero},
      {"lowerLetter", NumberFormat::LowerLetter},
      {"upperLetter", NumberFormat::UpperLetter},
      {"lowerRoman", NumberFormat::LowerRoman},
      {"upperRoman", NumberFormat::UpperRoman},
      {"ordinal", NumberFormat::Ordinal},
      {"cardinalText", NumberFormat::CardinalText},
      {"ordinalText", NumberFormat::OrdinalText},
      {"bullet", NumberFormat::Bullet},
      {"none", NumberFormat::None},
  };
  for (const Named& n : kNames) {
    if (n.name == name) return n.format;
  }
  return NumberFormat::Decimal;
}

// Only the text before the first comma is compared, exactly: "001, 002, 003" compares "001" and
// gives DecimalZero3. A pattern without a comma is compared whole, and one with a leading space
// matches nothing.
std::optional<NumberFormat> number_format_from_custom(std::string_view pattern) {
  // The pattern lists the first numbers as the format writes them.
  const std::string_view first = pattern.substr(0, pattern.find(','));
  static constexpr struct {
    std::string_view one;
    NumberFormat format;
  } kPadded[] = {
      {"01", NumberFormat::DecimalZero},
      {"001", NumberFormat::DecimalZero3},
      {"0001", NumberFormat::DecimalZero4},
      {"00001", NumberFormat::DecimalZero5},
  };
  for (const auto& p : kPadded) {
    if (first == p.one) return p.format;
  }
  return std::nullopt;
}

namespace {

// 24 bytes hold the longest int64_t, the 20 characters of its most negative value with the sign,
// so to_chars cannot run out of room.
void append_decimal(int64_t value, std::string& out) {
  char digits[24];
  const auto r = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, r.ptr);
}

// Word repeats the letter once more for every pass through the alphabet:
// 27 is "aa", 53 is "aaa".
constexpr int64_t kMaxLetterValue = 780;
// Expects 1 to kMaxLetterValue. The letter is index % 26, repeated index / 26 + 1 times: 27 gives
// index 26, so "aa"; 780 gives index 779, so 30 copies of the 26th letter, the longest result.
void append_letters(int64_t value, char a, std::string& out) {
  const int64_t index = value - 1;
  out.append(static_cast<size_t>(index / 26 + 1), static_cast<char>(a + index % 26));
}

constexpr int64_t kMaxRomanValue = 32767;
// Greedy: each step, largest first, is written as often as it still fits, and the subtractive
// pairs in the table keep a symbol from repeating four times. 1994 gives M, CM, XC, IV; the cap
// 32767 gives 32 M's and then DCCLXVII, which bounds the length.
void append_roman(int64_t value, bool upper, std::string& out) {
  struct Step {
    int64_t value;
    std::string_view lower, upper;
  };
  static constexpr Step kSteps[] = {
      {1000, "m", "M"}, {900, "cm", "CM"}, {500, "d", "D"},  {400, "cd", "CD"}, {100, "c", "C"},
      {90, "xc", "XC"}, {50, "l", "L"},    {40, "xl", "XL"}, {10, "x", "X"},    {9, "ix", "IX"},
      {5, "v", "V"},    {4, "iv", "IV"},   {1, "i", "I"},
  };
  for (const Step& s : kSteps) {
    while (value >= s.value) {
      out.append(upper ? s.upper : s.lower);
      value -= s.value;
    }
  }
}

// Expects a non-negative value. Any value whose last two digits are 11 to 13 takes "th" (112 gives
// "th"); otherwise the last digit picks the suffix: 21 gives "st", 102 gives "nd".
std::string_view ordinal_suffix(int64_t value) {
  const int64_t last_two = value % 100;
  if (last_two >= 11 && last_two <= 13) return "th";
  switch (value % 10) {
    case 1:
      return "st";
    case 2:
      return "nd";
    case 3:
      return "rd";
    default:
      return "th";
  }
}

// The ones tables cover 0 to 19 whole. The tens tables are indexed by the tens digit, with 0 and 1
// left empty because append_hundreds sends every rest below 20 to the ones tables.
constexpr std::string_view kOnes[] = {"zero",    "one",     "two",       "three",    "four",
                                      "five",    "six",     "seven",     "eight",    "nine",
                                      "ten",     "eleven",  "twelve",    "thirteen", "fourteen",
                                      "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
constexpr std::string_view kTens[] = {"",      "",      "twenty",  "thirty", "forty",
                                      "fifty", "sixty", "seventy", "eighty", "ninety"};
constexpr std::string_view kOnesOrdinal[] = {
    "zeroth",     "first",     "second",    "third",       "fourth",     "fifth",     "sixth",
    "seventh",    "eighth",    "ninth",     "tenth",       "eleventh",   "twelfth",   "thirteenth",
    "fourteenth", "fifteenth", "sixteenth", "seventeenth", "eighteenth", "nineteenth"};
constexpr std::string_view kTensOrdinal[] = {"",          "",         "twentieth", "thirtieth",
                                             "fortieth",  "fiftieth", "sixtieth",  "seventieth",
                                             "eightieth", "ninetieth"};
// Indexed by thousands group, 0 the lowest; seven entries cover the magnitude of any int64_t,
// which has at most seven groups.
constexpr std::string_view kScales[] = {"",          " thousand",    " million",    " billion",
                                        " trillion", " quadrillion", " quintillion"};

// Below 1000, with the last word ordinal when ordinal is set.
void append_hundreds(int64_t value, bool ordinal, std::string& out) {
  // Expects 1 to 999, because callers skip zero groups. No "and" is written: 105 gives "one
  // hundred five"; with ordinal set, 300 gives "three hundredth" and 45 gives "forty-fifth".
  const int64_t hundreds = value / 100;
  const int64_t rest = value % 100;
  if (hundreds != 0) {
    out.append(kOnes[hundreds]);
    out.append(rest == 0 && ordinal ? " hundredth" : " hundred");
    if (rest == 0) return;
    out.push_back(' ');
  }
  if (rest < 20) {
    out.append(ordinal ? kOnesOrdinal[rest] : kOnes[rest]);
  } else if (rest % 10 == 0) {
    out.append(ordinal ? kTensOrdinal[rest / 10] : kTens[rest / 10]);
  } else {
    out.append(kTens[rest / 10]);
    out.push_back('-');
    out.append(ordinal ? kOnesOrdinal[rest % 10] : kOnes[rest % 10]);
  }
}

// English words, capitalised as Word writes them: "Twenty-one", "First".
void append_words(int64_t value, bool ordinal, std::string& out) {
  const size_t begin = out.size();
  if (value < 0) out.append("minus ");
  // Unsigned, so that the most negative value has its own magnitude.
  const uint64_t magnitude =
      value < 0 ? uint64_t{0} - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  if (magnitude == 0) {
    out.append(ordinal ? kOnesOrdinal[0] : kOnes[0]);
  } else {
    std::array<int64_t, 7> groups{};
    size_t count = 0;
    for (uint64_t v = magnitude; v != 0; v /= 1000)
      groups[count++] = static_cast<int64_t>(v % 1000);
    // The last group that is not zero carries the ordinal ending.
    size_t last = 0;
    while (groups[last] == 0) ++last;
    bool first = true;
    // Groups are walked from the highest, skipping zeros, with one space between written groups.
    // Only group 0 passes ordinal to append_hundreds; a higher group that is the last non-zero one
    // puts "th" on its scale instead. 2000 gives "two thousandth", and 1,000,021 (groups 21, 0, 1)
    // gives "one million twenty-first".
    for (size_t i = count; i-- > 0;) {
      if (groups[i] == 0) continue;
      if (!first) out.push_back(' ');
      first = false;
      append_hundreds(groups[i], ordinal && i == 0, out);
      if (i != 0) {
        out.append(kScales[i]);
        if (ordinal && i == last) out.append("th");
      }
    }
  }
  // Only the first letter is raised, by its ASCII offset; for a negative value that is the "m" of
  // "minus", so -5 gives "Minus five".
  if (out[begin] >= 'a' && out[begin] <= 'z') out[begin] = static_cast<char>(out[begin] - 32);
}

}  // namespace

void append_number(NumberFormat format, int64_t value, std::string& out) {
  switch (format) {
    case NumberFormat::Decimal:
      append_decimal(value, out);
      return;
    case NumberFormat::DecimalZero:
    case NumberFormat::DecimalZero3:
    case NumberFormat::DecimalZero4:
    // The width is 2 plus the distance from DecimalZero, which relies on the four padded formats
    // staying consecutive in the enum. With DecimalZero3 the width is 3, so 7 becomes "007" and
    // 1234 stays as it is.
    case NumberFormat::DecimalZero5: {
      // Zeros up to the width; a negative value is written as it is.
      const size_t width =
          2 + static_cast<size_t>(format) - static_cast<size_t>(NumberFormat::DecimalZero);
      const size_t begin = out.size();
      append_decimal(value, out);
      if (value >= 0 && out.size() - begin < width)
        out.insert(begin, width - (out.size() - begin), '0');
      return;
    }
    case NumberFormat::LowerLetter:
    case NumberFormat::UpperLetter:
      // Out-of-range values are written in decimal rather than as an empty or unbounded label.
      if (value < 1 || value > kMaxLetterValue) {
        append_decimal(value, out);
      } else {
        append_letters(value, format == NumberFormat::LowerLetter ? 'a' : 'A', out);
      }
      return;
    case NumberFormat::LowerRoman:
    case NumberFormat::UpperRoman:
      if (value < 1 || value > kMaxRomanValue) {
        append_decimal(value, out);
      } else {
        append_roman(value, format == NumberFormat::UpperRoman, out);
      }
      return;
    case NumberFormat::Ordinal:
      append_decimal(value, out);
      // The suffix is chosen from the last two digits made positive: -21 gives 21, so "-21st".
      // Taking % 100 before negating means the most negative int64_t is never negated itself.
      out.append(ordinal_suffix(value < 0 ? -(value % 100) : value));
      return;
    case NumberFormat::CardinalText:
    case NumberFormat::OrdinalText:
      append_words(value, format == NumberFormat::OrdinalText, out);
      return;
    case NumberFormat::Bullet:
    case NumberFormat::None:
      return;
  }
}

void append_bullet_text(std::string_view text, std::string& out) {
  // Symbol and Wingdings glyphs sit at U+F000 + their byte in the font.
  struct Look {
    uint8_t glyph;
    std::string_view unicode;
  };
  static constexpr Look kLooks[] = {
      {0xB7, "\u2022"},  // Symbol bullet
      {0xA7, "\u25AA"},  // small square
      {0xA8, "\u25FB"},  // square outline
      {0xD8, "\u27A2"},  // arrowhead
      {0x76, "\u2756"},  // diamond of four
      {0xFC, "\u2713"},  // check mark
      {0x6E, "\u25A0"},  // black square
      {0x6F, "\u25A1"},  // white square
      {0x71, "\u2751"},  // shadowed square
      {0x75, "\u25C6"},  // black diamond
      {0x6C, "\u25CF"},  // black circle
      {0x9F, "\u2022"},  // Wingdings bullet
      {0xE0, "\u2192"},  // arrow
      {0xE8, "\u2794"},  // heavy arrow
      {0x2D, "\u2212"},  // Symbol minus
  };
  size_t i = 0;
  while (i < text.size()) {
    // U+F000..U+F0FF is EF 80..83 xx in UTF-8.
    if (i + 2 < text.size() && static_cast<unsigned char>(text[i]) == 0xEF &&
        (static_cast<unsigned char>(text[i + 1]) & 0xFC) == 0x80) {
      // The glyph byte is rebuilt from the low two bits of the second byte and the low six bits of
      // the third. EF 82 B7 gives 0x80 | 0x37 = 0xB7, which the table maps to U+2022.
      const unsigned glyph = ((static_cast<unsigned char>(text[i + 1]) & 0x03) << 6) |
                             (static_cast<unsigned char>(text[i + 2]) & 0x3F);
      bool mapped = false;
      for (const Look& l : kLooks) {
        if (l.glyph == glyph) {
          out.append(l.unicode);
          mapped = true;
          break;
        }
      }
      // An unmatched private-use character is not consumed as a unit: its bytes are copied one at
      // a time below and stay unchanged.
      if (mapped) {
        i += 3;
        continue;
      }
    }
    out.push_back(text[i]);
    ++i;
  }
}

}  // namespace bc

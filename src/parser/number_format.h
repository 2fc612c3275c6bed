// The number formats of list labels: how a counter value is written in each
// of Word's formats, and the private-use bullets of symbol fonts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace bc {

enum class NumberFormat : uint8_t {
  Decimal,
  DecimalZero,   // 01, 02, ... 10
  DecimalZero3,  // 001, 002, ... 1000: the custom formats of Word 2010 on
  DecimalZero4,  // 0001, 0002, ...
  DecimalZero5,  // 00001, 00002, ...
  LowerLetter,
  UpperLetter,
  LowerRoman,
  UpperRoman,
  Ordinal,
  CardinalText,
  OrdinalText,
  Bullet,
  None,
};

// The format a w:numFmt value names; formats without a writer here (other
// scripts, "custom") read as Decimal.
NumberFormat number_format_from_name(std::string_view name);

// The format a custom pattern (w:numFmt w:val="custom" w:format="001, 002,
// 003, ...") writes, told by its first number: "01" to "00001" are decimals
// padded with zeros to that width. nullopt for a pattern without a writer
// here, which leaves the named fallback Word writes beside it.
std::optional<NumberFormat> number_format_from_custom(std::string_view pattern);

// False for Bullet and None: the list is not numbered.
inline bool is_ordered(NumberFormat format) {
  return format != NumberFormat::Bullet && format != NumberFormat::None;
}

// Appends value written in format. Bullet and None write nothing. Values a
// format cannot write in a bounded length (letters past 780, roman numerals
// past 32767, zero or negative values in either) are written in decimal, so
// no value appends more than a few hundred bytes.
void append_number(NumberFormat format, int64_t value, std::string& out);

// Appends text with the private-use code points that Symbol and Wingdings
// bullets are stored as replaced by their Unicode look-alikes; every other
// character is kept as it is.
void append_bullet_text(std::string_view text, std::string& out);

}  // namespace bc

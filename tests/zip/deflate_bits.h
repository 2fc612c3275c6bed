// Deflate data written bit by bit, for streams no encoder makes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bc::zip::bits {

// Writes deflate bits: Huffman codes most significant bit first, everything
// else least significant bit first.
class BitWriter {
 public:
  void bits(uint32_t v, int n) {
    for (int i = 0; i < n; ++i) put((v >> i) & 1);
  }
  void code(uint32_t c, int n) {
    for (int i = n - 1; i >= 0; --i) put((c >> i) & 1);
  }
  // A symbol of the fixed literal/length code.
  void fixed(uint32_t sym) {
    if (sym < 144)
      code(0x30 + sym, 8);
    else if (sym < 256)
      code(0x190 + sym - 144, 9);
    else if (sym < 280)
      code(sym - 256, 7);
    else
      code(0xc0 + sym - 280, 8);
  }
  void align() {
    while (nbits_ != 0) put(0);
  }
  void bytes(const std::string& s) {
    align();
    out_ += s;
  }
  std::string finish() {
    align();
    return out_;
  }

 private:
  void put(uint32_t bit) {
    if (nbits_ == 0) out_.push_back('\0');
    out_.back() = static_cast<char>(out_.back() | (bit << nbits_));
    nbits_ = (nbits_ + 1) & 7;
  }
  std::string out_;
  int nbits_ = 0;
};

// The canonical Huffman codes of these lengths (0: unused), assigned as
// deflate assigns them whether or not the lengths make a sound code.
inline std::vector<uint32_t> canonical_codes(const std::vector<int>& lens) {
  int count[16] = {};
  for (int l : lens) ++count[l];
  count[0] = 0;
  uint32_t next[16] = {};
  for (int l = 1; l < 16; ++l) next[l] = (next[l - 1] + static_cast<uint32_t>(count[l - 1])) << 1;
  std::vector<uint32_t> codes(lens.size());
  for (size_t s = 0; s < lens.size(); ++s)
    if (lens[s] != 0) codes[s] = next[lens[s]]++;
  return codes;
}

// A dynamic block's header for these literal/length and distance code
// lengths, each length sent as itself with a code length code of sixteen
// 4-bit codes. Returns the two codes, for the block's symbols.
struct DynamicCodes {
  std::vector<int> lit_lens, dist_lens;
  std::vector<uint32_t> lit, dist;
  void lit_sym(BitWriter& w, uint32_t sym) const { w.code(lit[sym], lit_lens[sym]); }
  void dist_sym(BitWriter& w, uint32_t sym) const { w.code(dist[sym], dist_lens[sym]); }
};
inline DynamicCodes dynamic_header(BitWriter& w, bool final, const std::vector<int>& lit_lens,
                                   const std::vector<int>& dist_lens) {
  w.bits(final ? 1 : 0, 1);
  w.bits(2, 2);
  w.bits(static_cast<uint32_t>(lit_lens.size()) - 257, 5);
  w.bits(static_cast<uint32_t>(dist_lens.size()) - 1, 5);
  w.bits(19 - 4, 4);
  // Code length code lengths come for 16, 17 and 18 first (unused here),
  // then for 0-15 in some order, all 4 bits: length l is sent as code l.
  for (int i = 0; i < 3; ++i) w.bits(0, 3);
  for (int i = 0; i < 16; ++i) w.bits(4, 3);
  for (int l : lit_lens) w.code(static_cast<uint32_t>(l), 4);
  for (int l : dist_lens) w.code(static_cast<uint32_t>(l), 4);
  return {lit_lens, dist_lens, canonical_codes(lit_lens), canonical_codes(dist_lens)};
}

}  // namespace bc::zip::bits

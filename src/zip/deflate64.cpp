/*
 * Decodes a raw deflate or Deflate64 stream in one pass into a caller-given buffer of fixed
 * capacity. inflate_whole builds an Inflater whose run() reads each block header and hands off to
 * stored(), fixed() or dynamic(); the last two build the lit_ and dist_ Huffman tables and then
 * call codes(), which writes literals and copies matches at pos_. Bits are taken least significant
 * first from a 64-bit buffer that is refilled a byte at a time. When the buffer is too small the
 * result is InsufficientSpace along with the bytes written so far, and the caller may retry with a
 * larger buffer.
 */
#include "zip/deflate64.h"

#include <cstdint>
#include <cstring>

namespace bc::zip {
namespace {

// kMaxLitLen covers symbols 286 and 287 of the fixed code. kMaxDist is 32 because Deflate64 also
// uses distance symbols 30 and 31.
constexpr int kMaxBits = 15;
// The fast table therefore has 1024 entries; longer codes fall back to the bit-by-bit walk in
// decode().
constexpr int kFastBits = 10;
constexpr int kMaxLitLen = 288;
constexpr int kMaxDist = 32;

// A canonical Huffman code. Codes up to kFastBits long are found with one
// table lookup; longer ones by walking the code lengths.
struct Huffman {
  // count[len] is the number of symbols whose code is len bits long; build() zeroes count[0] so
  // that unused symbols take no codes.
  uint16_t count[kMaxBits + 1];
  // Symbols sorted by code length, then by value: the canonical order in which codes are assigned.
  uint16_t symbol[kMaxLitLen];
  // (symbol << 4) | length, or 0 when the next bits start a longer code (or
  // no code at all).
  uint16_t fast[1 << kFastBits];

  // False for an over-subscribed code, or an incomplete one with more than
  // one symbol (a lone code, or none, is how encoders write tiny alphabets).
  bool build(const uint8_t* lengths, int n) {
    std::memset(count, 0, sizeof count);
    for (int s = 0; s < n; ++s) ++count[lengths[s]];
    count[0] = 0;
    // left is the number of codes still free at the current length; it doubles at each length.
    // With lengths {1,1} it ends at 0 (complete); with {1,1,1} it becomes -1 (over-subscribed);
    // with {1,2} it ends at 1 with two symbols used, so build() fails.
    int left = 1;
    int used = 0;
    for (int len = 1; len <= kMaxBits; ++len) {
      left <<= 1;
      left -= count[len];
      used += count[len];
      if (left < 0) return false;
    }
    if (left > 0 && used > 1) return false;

    // offset[len] is where the symbols of length len start in symbol[]; it is advanced as each one
    // is placed.
    uint16_t offset[kMaxBits + 2];
    offset[1] = 0;
    for (int len = 1; len <= kMaxBits; ++len)
      offset[len + 1] = static_cast<uint16_t>(offset[len] + count[len]);
    for (int s = 0; s < n; ++s)
      if (lengths[s] != 0) symbol[offset[lengths[s]]++] = static_cast<uint16_t>(s);

    std::memset(fast, 0, sizeof fast);
    // Canonical codes: within a length each code is one more than the last, and moving to the next
    // length shifts left by one.
    uint32_t code = 0;
    int index = 0;
    for (int len = 1; len <= kFastBits; ++len) {
      for (int i = 0; i < count[len]; ++i, ++code, ++index) {
        // Codes are sent most significant bit first; the bit buffer holds
        // them reversed.
        uint32_t rev = 0;
        for (int b = 0; b < len; ++b) rev |= ((code >> b) & 1u) << (len - 1 - b);
        // A symbol below 288 fits in 12 bits and len (1 to 10) fits in 4. Since len is never 0, no
        // real entry is 0.
        const auto entry = static_cast<uint16_t>((symbol[index] << 4) | len);
        // Every slot whose low len bits match the code gets the entry. A 3-bit code fills 1024/8 =
        // 128 slots, spaced 8 apart.
        for (uint32_t r = rev; r < (1u << kFastBits); r += 1u << len) fast[r] = entry;
      }
      code <<= 1;
    }
    return true;
  }
};

struct LengthCode {
  uint16_t base;
  uint8_t extra;
};

// Indexed by length symbol minus 257: the match length is base plus that many extra bits.
constexpr LengthCode kLengths[29] = {
    {3, 0},  {4, 0},  {5, 0},  {6, 0},   {7, 0},   {8, 0},   {9, 0},   {10, 0},  {11, 1},  {13, 1},
    {15, 1}, {17, 1}, {19, 2}, {23, 2},  {27, 2},  {31, 2},  {35, 3},  {43, 3},  {51, 3},  {59, 3},
    {67, 4}, {83, 4}, {99, 4}, {115, 4}, {131, 5}, {163, 5}, {195, 5}, {227, 5}, {258, 0},
};
// Deflate64 gives the last length code 16 extra bits instead.
constexpr LengthCode kLength285Deflate64 = {3, 16};

struct DistCode {
  uint32_t base;
  uint8_t extra;
};

// The last two entries reach back as far as 65536 bytes; codes() accepts them only for Deflate64.
constexpr DistCode kDists[kMaxDist] = {
    {1, 0},      {2, 0},      {3, 0},      {4, 0},      {5, 1},     {7, 1},     {9, 2},
    {13, 2},     {17, 3},     {25, 3},     {33, 4},     {49, 4},    {65, 5},    {97, 5},
    {129, 6},    {193, 6},    {257, 7},    {385, 7},    {513, 8},   {769, 8},   {1025, 9},
    {1537, 9},   {2049, 10},  {3073, 10},  {4097, 11},  {6145, 11}, {8193, 12}, {12289, 12},
    {16385, 13}, {24577, 13}, {32769, 14}, {49153, 14},
};

// The order in which the HCLEN 3-bit lengths of the code-length alphabet are sent.
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                          11, 4,  12, 3, 13, 2, 14, 1, 15};

class Inflater {
 public:
  Inflater(std::string_view in, char* out, size_t cap, InflateVariant variant)
      : in_(reinterpret_cast<const uint8_t*>(in.data())),
        end_(in_ + in.size()),
        out_(out),
        cap_(cap),
        deflate64_(variant == InflateVariant::Deflate64) {}

  InflateResult run() {
    bool final_block = false;
    do {
      uint32_t header;
      // Bit 0 marks the final block and bits 1 and 2 give the block type; type 3 is invalid.
      if (!bits(3, header)) return bad();
      final_block = header & 1;
      InflateStatus st;
      switch (header >> 1) {
        case 0:
          st = stored();
          break;
        case 1:
          st = fixed();
          break;
        case 2:
          st = dynamic();
          break;
        default:
          return bad();
      }
      // A failing block still reports how far output got.
      if (st != InflateStatus::Ok) return {st, pos_};
    } while (!final_block);
    return {InflateStatus::Ok, pos_};
  }

 private:
  InflateResult bad() const { return {InflateStatus::BadData, pos_}; }

  void refill() {
    // Stopping at 56 bits keeps the buffer within 64 bits after adding a byte. At the end of the
    // input it simply holds fewer bits, and bits() then fails.
    while (bitcnt_ <= 56 && in_ < end_) {
      bitbuf_ |= static_cast<uint64_t>(*in_++) << bitcnt_;
      bitcnt_ += 8;
    }
  }

  // Takes n (at most 32) bits; false when the input has run out.
  bool bits(int n, uint32_t& v) {
    if (bitcnt_ < n) refill();
    if (bitcnt_ < n) return false;
    v = static_cast<uint32_t>(bitbuf_ & ((uint64_t{1} << n) - 1));
    bitbuf_ >>= n;
    bitcnt_ -= n;
    return true;
  }

  // The next symbol of h, or -1 for a code h does not hold or input that ran
  // out.
  int decode(const Huffman& h) {
    // This tops up to at least 15 bits while input remains, which is enough for the longest code.
    if (bitcnt_ < kMaxBits) refill();
    const uint16_t e = h.fast[bitbuf_ & ((1u << kFastBits) - 1)];
    if (e != 0) {
      const int len = e & 15;
      // Near the end of the input the fast lookup may match zero bits beyond what was read, so the
      // code's length is checked against the bits actually held.
      if (len > bitcnt_) return -1;
      bitbuf_ >>= len;
      bitcnt_ -= len;
      return e >> 4;
    }
    int code = 0;
    int first = 0;
    int index = 0;
    for (int len = 1; len <= kMaxBits && len <= bitcnt_; ++len) {
      code |= static_cast<int>((bitbuf_ >> (len - 1)) & 1);
      const int count = h.count[len];
      // The code belongs to this length when it lies among the count codes starting at first.
      // Otherwise the walk skips past this length's symbols and codes.
      if (code - count < first) {
        bitbuf_ >>= len;
        bitcnt_ -= len;
        return h.symbol[index + (code - first)];
      }
      index += count;
      first = (first + count) << 1;
      code <<= 1;
    }
    return -1;
  }

  InflateStatus stored() {
    // Drop the bits up to the byte boundary and give back whole bytes still
    // in the buffer, then read the block straight from the input.
    bitbuf_ >>= bitcnt_ & 7;
    bitcnt_ -= bitcnt_ & 7;
    in_ -= bitcnt_ / 8;
    bitbuf_ = 0;
    bitcnt_ = 0;
    if (end_ - in_ < 4) return InflateStatus::BadData;
    const uint32_t len = in_[0] | (in_[1] << 8);
    const uint32_t nlen = in_[2] | (in_[3] << 8);
    in_ += 4;
    // NLEN must be the ones' complement of LEN.
    if (len != (~nlen & 0xffff)) return InflateStatus::BadData;
    if (static_cast<size_t>(end_ - in_) < len) return InflateStatus::BadData;
    if (len > cap_ - pos_) return InflateStatus::InsufficientSpace;
    if (len > 0) std::memcpy(out_ + pos_, in_, len);
    in_ += len;
    pos_ += len;
    return InflateStatus::Ok;
  }

  InflateStatus fixed() {
    uint8_t lengths[kMaxLitLen + kMaxDist];
    int s = 0;
    for (; s < 144; ++s) lengths[s] = 8;
    for (; s < 256; ++s) lengths[s] = 9;
    for (; s < 280; ++s) lengths[s] = 7;
    for (; s < kMaxLitLen; ++s) lengths[s] = 8;
    // All 32 fixed distance codes are 5 bits long; for plain deflate, codes() rejects symbols 30
    // and 31.
    for (int d = 0; d < kMaxDist; ++d) lengths[kMaxLitLen + d] = 5;
    lit_.build(lengths, kMaxLitLen);
    dist_.build(lengths + kMaxLitLen, kMaxDist);
    return codes();
  }

  InflateStatus dynamic() {
    uint32_t hlit, hdist, hclen;
    // The counts of literal/length codes, distance codes and code-length codes, each stored less
    // its minimum.
    if (!bits(5, hlit) || !bits(5, hdist) || !bits(4, hclen)) return InflateStatus::BadData;
    hlit += 257;
    hdist += 1;
    hclen += 4;
    if (hlit > 286 || hdist > (deflate64_ ? 32u : 30u)) return InflateStatus::BadData;

    uint8_t lengths[kMaxLitLen + kMaxDist] = {};
    for (uint32_t i = 0; i < hclen; ++i) {
      uint32_t v;
      if (!bits(3, v)) return InflateStatus::BadData;
      lengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(v);
    }
    // lit_ holds the code-length code only until the real literal/length code is built into it
    // below.
    Huffman& lencode = lit_;  // reused: built again below
    if (!lencode.build(lengths, 19)) return InflateStatus::BadData;

    const uint32_t total = hlit + hdist;
    uint32_t i = 0;
    std::memset(lengths, 0, sizeof lengths);
    while (i < total) {
      const int sym = decode(lencode);
      if (sym < 0) return InflateStatus::BadData;
      if (sym < 16) {
        lengths[i++] = static_cast<uint8_t>(sym);
        continue;
      }
      uint8_t value = 0;
      uint32_t repeat;
      // 16 repeats the previous length 3 to 6 times, 17 writes 3 to 10 zeros and 18 writes 11 to
      // 138 zeros. A run may cross from the literal lengths into the distance lengths, since both
      // form one sequence.
      if (sym == 16) {
        if (i == 0) return InflateStatus::BadData;
        value = lengths[i - 1];
        if (!bits(2, repeat)) return InflateStatus::BadData;
        repeat += 3;
      } else if (sym == 17) {
        if (!bits(3, repeat)) return InflateStatus::BadData;
        repeat += 3;
      } else {
        if (!bits(7, repeat)) return InflateStatus::BadData;
        repeat += 11;
      }
      if (repeat > total - i) return InflateStatus::BadData;
      while (repeat-- > 0) lengths[i++] = value;
    }
    // Symbol 256 ends the block, so a table without a code for it could never finish.
    if (lengths[256] == 0) return InflateStatus::BadData;  // no end-of-block code
    if (!lit_.build(lengths, static_cast<int>(hlit))) return InflateStatus::BadData;
    if (!dist_.build(lengths + hlit, static_cast<int>(hdist))) return InflateStatus::BadData;
    return codes();
  }

  InflateStatus codes() {
    const uint32_t max_dist_symbol = deflate64_ ? 32 : 30;
    for (;;) {
      const int sym = decode(lit_);
      if (sym < 0) return InflateStatus::BadData;
      if (sym < 256) {
        if (pos_ == cap_) return InflateStatus::InsufficientSpace;
        out_[pos_++] = static_cast<char>(sym);
        continue;
      }
      if (sym == 256) return InflateStatus::Ok;
      // Symbols 286 and 287 have codes in the fixed table but carry no length.
      if (sym > 285) return InflateStatus::BadData;
      // In Deflate64, symbol 285 gives 3 plus 16 extra bits, a length of 3 to 65538.
      const LengthCode lc = (sym == 285 && deflate64_) ? kLength285Deflate64 : kLengths[sym - 257];
      uint32_t extra = 0;
      if (lc.extra > 0 && !bits(lc.extra, extra)) return InflateStatus::BadData;
      const size_t length = lc.base + extra;

      const int dsym = decode(dist_);
      if (dsym < 0 || static_cast<uint32_t>(dsym) >= max_dist_symbol) return InflateStatus::BadData;
      const DistCode dc = kDists[dsym];
      uint32_t dextra = 0;
      if (dc.extra > 0 && !bits(dc.extra, dextra)) return InflateStatus::BadData;
      const size_t dist = dc.base + dextra;

      // A match cannot reach before the start of this call's output.
      if (dist > pos_) return InflateStatus::BadData;
      if (length > cap_ - pos_) return InflateStatus::InsufficientSpace;
      char* dst = out_ + pos_;
      const char* src = dst - dist;
      // When the source overlaps the destination, the bytes are copied one at a time so that
      // output repeats: distance 1 with length 5 writes the previous byte five times.
      if (dist >= length) {
        std::memcpy(dst, src, length);
      } else {
        for (size_t k = 0; k < length; ++k) dst[k] = src[k];
      }
      pos_ += length;
    }
  }

  const uint8_t* in_;
  const uint8_t* end_;
  char* out_;
  size_t cap_;
  size_t pos_ = 0;
  bool deflate64_;
  uint64_t bitbuf_ = 0;
  int bitcnt_ = 0;
  Huffman lit_;
  Huffman dist_;
};

}  // namespace

// Each call starts from an empty buffer with fresh tables, and out_len is the number of bytes
// written.
InflateResult inflate_whole(std::string_view in, char* out, size_t out_cap,
                            InflateVariant variant) {
  Inflater inflater(in, out, out_cap, variant);
  return inflater.run();
}

}  // namespace bc::zip

// Hostile documents through the whole extraction: archives that lie about
// their entries, compression bombs, cut and damaged packages, markup built to
// wear a parser down, parts in the wrong encoding, and runs that exhaust
// memory. Each must end in a clean error or the ordinary result: never a
// crash, a hang, or an allocation sized by a claim instead of by data.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/byte_buffer.h"
#include "extract/extract.h"
#include "output/json.h"
#include "package/warnings.h"
#include "support/alloc_probe.h"
#include "support/test_files.h"
#include "support/zip_writer.h"

namespace bc {
namespace {

using test::EntrySpec;
using test::Method;
using test::ZipWriter;

constexpr size_t kMiB = size_t{1} << 20;
constexpr size_t kMany = 100000;
const std::string kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
const std::string kNotUtf8 = "IO error: stream did not contain valid UTF-8";
const std::string kTooLong = "IO error: Decompressed data is longer than the recorded size";

// ---- Building documents -----------------------------------------------------

std::string run(const std::string& text) {
  return "<w:r><w:t>" + text + "</w:t></w:r>";
}
std::string para(const std::string& text) {
  return "<w:p>" + run(text) + "</w:p>";
}
std::string doc(const std::string& body) {
  return test::document_xml(body);
}
std::string relationship(const std::string& id, const std::string& type,
                         const std::string& target) {
  return "<Relationship Id=\"" + id + "\" Type=\"" + kRel + type + "\" Target=\"" + target + "\"/>";
}
std::string repeat(std::string_view s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out.append(s);
  return out;
}
std::string nest(std::string_view open, const std::string& inner, std::string_view close,
                 size_t n = kMany) {
  return repeat(open, n) + inner + repeat(close, n);
}
// Puts a document type declaration right after the XML declaration.
std::string with_doctype(const std::string& xml, const std::string& doctype) {
  const size_t at = xml.find("?>");
  if (at == std::string::npos) return doctype + xml;
  return xml.substr(0, at + 2) + doctype + xml.substr(at + 2);
}

// ---- Running it ---------------------------------------------------------------

Result<ExtractedDocument> extract(std::string_view archive, ExtractOptions options = {},
                                  CollectedWarnings* warnings = nullptr) {
  CollectedWarnings local;
  return extract_document_from_memory(archive, "hostile.docx", options,
                                      warnings ? *warnings : local);
}

std::string texts(const std::vector<Section>& sections) {
  std::string out;
  for (const Section& s : sections) {
    if (!out.empty()) out += "|";
    out += s.content() ? s.content()->text : std::string("<table>");
  }
  return out;
}

// "error: " and the display text of the run's error, or the texts of the
// body's sections joined by "|".
std::string outcome(std::string_view archive, ExtractOptions options = {}) {
  auto r = extract(archive, options);
  if (!r) return "error: " + r.error().display();
  return texts(r->sections);
}

// ---- Compressed data made by hand ---------------------------------------------

// Deflate's bit order: fields least significant bit first, Huffman codes most
// significant bit first.
class BitWriter {
 public:
  void field(uint32_t value, int count) {
    for (int i = 0; i < count; ++i) push((value >> i) & 1);
  }
  void code(uint32_t value, int length) {
    for (int i = length; i-- > 0;) push((value >> i) & 1);
  }
  const std::string& bytes() const { return out_; }

 private:
  void push(uint32_t bit) {
    if (used_ == 0) out_.push_back('\0');
    out_.back() = static_cast<char>(static_cast<unsigned char>(out_.back()) | (bit << used_));
    used_ = (used_ + 1) & 7;
  }
  std::string out_;
  int used_ = 0;
};

// Deflate64 data of one zero byte and `copies` copies of the longest match
// (65538 bytes, distance 1) in one fixed-Huffman block: 29 bits per 64 KiB.
std::string deflate64_zeros(size_t copies) {
  BitWriter w;
  w.field(1, 1);    // final block
  w.field(1, 2);    // fixed Huffman codes
  w.code(0x30, 8);  // literal 0
  for (size_t i = 0; i < copies; ++i) {
    w.code(0xC5, 8);      // length code 285
    w.field(0xFFFF, 16);  // 3 + 65535
    w.code(0, 5);         // distance code 0: distance 1
  }
  w.code(0, 7);  // end of block
  return w.bytes();
}

// Raw deflate of head, `count` copies of chunk, then tail, compressed at
// zlib's best. A full flush before and after the chunk resets the
// compressor, so its data is the same wherever it stands and one copy serves
// for all of them; the content never exists whole in memory.
std::string deflate_repeated(const std::string& head, const std::string& chunk, size_t count,
                             const std::string& tail) {
  z_stream zs{};
  if (deflateInit2(&zs, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) std::abort();
  const auto pack = [&](const std::string& in, int flush) {
    std::string out(deflateBound(&zs, in.size()) + 64, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    zs.avail_in = static_cast<uInt>(in.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    const int ret = deflate(&zs, flush);
    if (ret != Z_OK && ret != Z_STREAM_END) std::abort();
    out.resize(out.size() - zs.avail_out);
    return out;
  };
  std::string data = pack(head, Z_FULL_FLUSH);
  const std::string middle = pack(chunk, Z_FULL_FLUSH);
  for (size_t i = 0; i < count; ++i) data += middle;
  data += pack(tail, Z_FINISH);
  deflateEnd(&zs);
  return data;
}

uint32_t crc_repeated(const std::string& head, const std::string& chunk, size_t count,
                      const std::string& tail) {
  const auto add = [](uLong crc, const std::string& s) {
    return crc32(crc, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size()));
  };
  uLong crc = add(0, head);
  for (size_t i = 0; i < count; ++i) crc = add(crc, chunk);
  return static_cast<uint32_t>(add(crc, tail));
}

// A main document entry whose compressed data is `packed`, recording `size`
// bytes of content with the CRC-32 crc.
EntrySpec packed_main(Method method, std::string packed, uint64_t size, uint32_t crc = 0) {
  EntrySpec e;
  e.name = "word/document.xml";
  e.method = method;
  e.raw_data = std::move(packed);
  e.declared_size = size;
  e.crc = crc;
  return e;
}

void put_le(std::string& s, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// Zstandard frames written field by field: the magic number, a frame header
// descriptor, then the window descriptor and content size as the descriptor
// says, then blocks.
std::string zstd_frame(uint8_t descriptor, int window_log, std::optional<uint64_t> content_size) {
  std::string f;
  put_le(f, 0xFD2FB528u, 4);
  f.push_back(static_cast<char>(descriptor));
  if (!(descriptor & 0x20)) f.push_back(static_cast<char>((window_log - 10) << 3));
  if (content_size) put_le(f, *content_size, 8);
  return f;
}
void zstd_raw_block(std::string& f, std::string_view content, bool last) {
  put_le(f, (last ? 1u : 0u) | (uint64_t{content.size()} << 3), 3);
  f.append(content);
}
void zstd_rle_block(std::string& f, char byte, size_t size, bool last) {
  put_le(f, (last ? 1u : 0u) | (1u << 1) | (uint64_t{size} << 3), 3);
  f.push_back(byte);
}

// The first block header of an .xz stream with the LZMA2 dictionary set to
// the largest it can say (4 GiB - 1), its CRC-32 made right again.
std::string xz_with_largest_dictionary(std::string xz) {
  constexpr size_t kBlock = 12;  // after the stream header
  const size_t header_size = (static_cast<uint8_t>(xz[kBlock]) + 1u) * 4u;
  const uint8_t flags = static_cast<uint8_t>(xz[kBlock + 1]);
  size_t p = kBlock + 2;
  const auto skip_number = [&] {
    while (static_cast<uint8_t>(xz[p++]) & 0x80) {
    }
  };
  if (flags & 0x40) skip_number();  // compressed size
  if (flags & 0x80) skip_number();  // uncompressed size
  EXPECT_EQ(xz[p], '\x21');         // LZMA2
  EXPECT_EQ(xz[p + 1], '\x01');     // one byte of properties
  xz[p + 2] = 40;
  const uint32_t crc = test::crc32_of(xz.substr(kBlock, header_size - 4));
  for (int i = 0; i < 4; ++i)
    xz[kBlock + header_size - 4 + i] = static_cast<char>((crc >> (8 * i)) & 0xff);
  return xz;
}

// ---- Entries that lie -------------------------------------------------------------

TEST(LyingEntries, DuplicateNamesAndWrongSizesOfTheMainDocument) {
  const std::string first = doc(para("first"));
  const std::string second = doc(para("second"));
  const uint64_t size = first.size();
  struct Case {
    const char* name;
    std::string archive;
    std::string expected;
  };
  const Case cases[] = {
      {"two main documents: the first wins",
       ZipWriter().add("word/document.xml", first).add("word/document.xml", second).finish(),
       "first"},
      {"the first of two is encrypted: no fallback to the second",
       ZipWriter()
           .add({.name = "word/document.xml", .data = first, .flags = 1})
           .add("word/document.xml", second)
           .finish(),
       "error: Not a valid DOCX file (missing word/document.xml)"},
      {"the first of two has a broken local header",
       ZipWriter()
           .add({.name = "word/document.xml", .data = first, .break_local_header = true})
           .add("word/document.xml", second)
           .finish(),
       "error: Not a valid DOCX file (missing word/document.xml)"},
      {"deflated, declared smaller than its content",
       ZipWriter().add({.name = "word/document.xml", .data = first, .declared_size = 10}).finish(),
       "error: " + kTooLong},
      {"deflated, declared as empty",
       ZipWriter().add({.name = "word/document.xml", .data = first, .declared_size = 0}).finish(),
       "error: " + kTooLong},
      {"stored, declared smaller: longer than recorded, like the other methods",
       ZipWriter()
           .add({.name = "word/document.xml",
                 .data = first,
                 .method = Method::Stored,
                 .declared_size = 10})
           .finish(),
       "error: " + kTooLong},
      {"deflated, declared larger than its content",
       ZipWriter()
           .add({.name = "word/document.xml", .data = first, .declared_size = size * 1000})
           .finish(),
       "first"},
      {"stored, declared larger",
       ZipWriter()
           .add({.name = "word/document.xml",
                 .data = first,
                 .method = Method::Stored,
                 .declared_size = size * 1000})
           .finish(),
       "first"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c.archive), c.expected) << c.name;
}

// The probe sees the byte buffers' blocks, small ones and huge-page ones
// alike, so the bounds below hold for them too.
TEST(LargestAllocation, SeesEveryByteBufferBlock) {
  for (const uint64_t n : {uint64_t{100}, uint64_t{3} << 20}) {
    test::reset_largest_allocation();
    ByteBuffer b;
    ASSERT_TRUE(b.size_for_overwrite(n));
    EXPECT_GE(test::largest_allocation(), n);
  }
}

// 2^62 bytes recorded for the main document: the data decides its length and
// no buffer is sized by the claim.
TEST(LyingEntries, HugeDeclaredSizeOfTheMainDocumentAllocatesByTheData) {
  const std::string text = doc(para("Hello") + repeat("<w:p/>", 20000));
  for (Method m : {Method::Stored, Method::Deflate, Method::Zstd, Method::Xz}) {
    SCOPED_TRACE(static_cast<int>(m));
    const std::string archive = ZipWriter()
                                    .force_zip64()
                                    .add({.name = "word/document.xml",
                                          .data = text,
                                          .method = m,
                                          .declared_size = uint64_t{1} << 62})
                                    .finish();
    test::reset_largest_allocation();
    EXPECT_EQ(outcome(archive), "Hello");
    EXPECT_LT(test::largest_allocation(), 4 * kMiB);
  }
}

// An image whose recorded size is 2^62 is skipped by the limit without being
// read: its data is damaged, and reading it would fail the run.
TEST(LyingEntries, HugeDeclaredSizeOfAnImageSkipsItUnread) {
  const std::string archive =
      ZipWriter()
          .force_zip64()
          .add("word/document.xml",
               doc("<w:p><w:r><w:drawing><a:blip r:embed=\"rId1\"/></w:drawing></w:r></w:p>"))
          .add("word/_rels/document.xml.rels",
               test::rels_xml(relationship("rId1", "image", "media/a.png")))
          .add({.name = "word/media/a.png",
                .data = "\x89PNG not really",
                .crc = 1,
                .declared_size = uint64_t{1} << 62})
          .finish();
  CollectedWarnings warnings;
  test::reset_largest_allocation();
  auto r = extract(archive, {}, &warnings);
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_LT(test::largest_allocation(), kMiB);
  EXPECT_TRUE(r->images.empty());
  ASSERT_EQ(r->sections.size(), 1u);
  EXPECT_EQ(r->sections[0].content()->images, std::vector<std::string>{"a.png"});
  EXPECT_EQ(warnings.lines,
            std::vector<std::string>{"warning: skipping image larger than 10485760 bytes: "
                                     "word/media/a.png (4611686018427387904 bytes)"});
}

// ---- Compression bombs ----------------------------------------------------------

// Each method's bomb as the main document, recorded as 1 KiB: decoding stops
// one byte past the record. Claims of huge windows and dictionaries are
// refused, or ignored where the data shows they are not needed.
TEST(Bombs, EachMethodEndsCleanlyWithBoundedMemory) {
  const std::string zeros(8 * kMiB, '\0');
  const std::string hello = doc(para("Hello"));
  const uint32_t hello_crc = test::crc32_of(hello);

  std::string zstd_zeros = zstd_frame(0x00, 17, std::nullopt);  // 200 MiB in runs
  for (size_t i = 0; i < 1600; ++i) zstd_rle_block(zstd_zeros, '\0', 128 * 1024, i == 1599);
  const auto zstd_hello = [&](uint8_t descriptor, int window_log,
                              std::optional<uint64_t> content_size) {
    std::string f = zstd_frame(descriptor, window_log, content_size);
    zstd_raw_block(f, hello, true);
    return f;
  };
  std::string lzma_hello = test::compress(hello, Method::Lzma);
  std::string lzma_zeros = test::compress(zeros, Method::Lzma);
  for (std::string* lzma : {&lzma_hello, &lzma_zeros}) lzma->replace(5, 4, "\xff\xff\xff\xff");

  struct Case {
    const char* name;
    EntrySpec entry;
    std::string expected;
  };
  const Case cases[] = {
      {"deflate, 200 MiB of zeros at the method's best ratio",
       packed_main(Method::Deflate, deflate_repeated("", std::string(kMiB, '\0'), 200, ""), 1024),
       "error: " + kTooLong},
      {"Deflate64, 200 MiB of zeros in longest matches",
       packed_main(Method::Deflate64, deflate64_zeros(3200), 1024), "error: " + kTooLong},
      {"bzip2, 8 MiB of zeros",
       packed_main(Method::Bzip2, test::compress(zeros, Method::Bzip2), 1024),
       "error: " + kTooLong},
      {"LZMA, 8 MiB of zeros with a 4 GiB dictionary header",
       packed_main(Method::Lzma, lzma_zeros, 1024), "error: " + kTooLong},
      {"LZMA, a 4 GiB dictionary header on a small document",
       packed_main(Method::Lzma, lzma_hello, uint64_t{1} << 62, hello_crc), "Hello"},
      {"XZ, 8 MiB of zeros", packed_main(Method::Xz, test::compress(zeros, Method::Xz), 1024),
       "error: " + kTooLong},
      {"XZ, a 4 GiB dictionary",
       packed_main(Method::Xz, xz_with_largest_dictionary(test::compress(hello, Method::Xz)),
                   hello.size(), hello_crc),
       "error: IO error: XZ stream needs too much memory"},
      {"Zstandard, 200 MiB of zeros in runs", packed_main(Method::Zstd, zstd_zeros, 1024),
       "error: " + kTooLong},
      {"Zstandard, a 2 GiB window",
       packed_main(Method::Zstd, zstd_hello(0x00, 31, std::nullopt), hello.size(), hello_crc),
       "error: IO error: Frame requires too much memory for decoding"},
      {"Zstandard, a 2 TiB window",
       packed_main(Method::Zstd, zstd_hello(0x00, 41, std::nullopt), hello.size(), hello_crc),
       "error: IO error: Frame requires too much memory for decoding"},
      {"Zstandard, one segment of 2^62 bytes",
       packed_main(Method::Zstd, zstd_hello(0xE0, 0, uint64_t{1} << 62), uint64_t{1} << 62,
                   hello_crc),
       "error: IO error: Frame requires too much memory for decoding"},
      {"Zstandard, a content size of 2^62 bytes that the data does not fill",
       packed_main(Method::Zstd, zstd_hello(0xC0, 17, uint64_t{1} << 62), uint64_t{1} << 62,
                   hello_crc),
       "error: IO error: Data corruption detected"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string archive = ZipWriter().force_zip64().add(c.entry).finish();
    test::reset_largest_allocation();
    EXPECT_EQ(outcome(archive), c.expected);
    EXPECT_LT(test::largest_allocation(), 4 * kMiB);
  }
}

// A stream that opens with runs of extreme ratio and goes on with plain data,
// under a recorded size of 2^62: the output buffer follows the content, not
// the first ratio extrapolated over the whole input (which asked for about
// 1 GiB here).
TEST(Bombs, AnOpeningBurstOfRunsDoesNotSizeTheBuffer) {
  const std::string head = doc("");
  const std::string open = head.substr(0, head.find("</w:body>"));
  const std::string close = para("tail") + "</w:body></w:document>";
  std::string frame = zstd_frame(0x00, 17, std::nullopt);
  std::string content = open;
  zstd_raw_block(frame, open, false);
  for (int i = 0; i < 200; ++i) zstd_rle_block(frame, ' ', 128 * 1024, false);
  content += std::string(200 * 128 * 1024, ' ');
  const std::string spaces(1024, ' ');
  for (int i = 0; i < 32; ++i) {
    zstd_raw_block(frame, spaces, false);
    content += spaces;
  }
  zstd_raw_block(frame, close, true);
  content += close;

  const std::string archive =
      ZipWriter()
          .force_zip64()
          .add(packed_main(Method::Zstd, frame, uint64_t{1} << 62, test::crc32_of(content)))
          .finish();
  test::reset_largest_allocation();
  EXPECT_EQ(outcome(archive), "tail");
  EXPECT_LT(test::largest_allocation(), 3 * content.size());
}

// ---- Damaged packages -------------------------------------------------------------

std::string small_full_package() {
  const std::string body =
      "<w:p><w:commentRangeStart w:id=\"0\"/><w:r><w:t>Hello</w:t></w:r>"
      "<w:ins w:author=\"A\"><w:r><w:t> there</w:t></w:r></w:ins>"
      "<w:commentRangeEnd w:id=\"0\"/><w:r><w:footnoteReference w:id=\"1\"/></w:r>"
      "<w:r><w:drawing><a:blip r:embed=\"rId1\"/></w:drawing></w:r></w:p>"
      "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>cell</w:t></w:r></w:p></w:tc></w:tr></w:tbl>"
      "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rId2\"/></w:sectPr>";
  return ZipWriter()
      .add("word/document.xml", doc(body))
      .add("word/_rels/document.xml.rels",
           test::rels_xml(relationship("rId1", "image", "media/a.png") +
                          relationship("rId2", "header", "header1.xml")))
      .add("word/header1.xml", "<w:hdr>" + para("head") + "</w:hdr>", Method::Stored)
      .add("word/footnotes.xml",
           "<w:footnotes><w:footnote w:id=\"1\">" + para("note") + "</w:footnote></w:footnotes>")
      .add("word/comments.xml",
           "<w:comments><w:comment w:id=\"0\">" + para("c") + "</w:comment></w:comments>",
           Method::Bzip2)
      .add("docProps/core.xml", "<cp:coreProperties><dc:title>T</dc:title></cp:coreProperties>",
           Method::Zstd)
      .add("word/media/a.png", "\x89PNG\r\n\x1a\n", Method::Stored)
      .finish();
}

bool clean_error(const std::string& text) {
  for (std::string_view lead : {"IO error: ", "ZIP error: ", "XML error: "})
    if (text.starts_with(lead)) return true;
  return text == "Not a valid DOCX file (missing word/document.xml)";
}

// Cut at every length, and with every byte flipped in turn: a clean error or
// a result that encodes, every time.
TEST(DamagedPackages, EveryCutAndEveryFlippedByteEndsCleanly) {
  const std::string zip = small_full_package();
  auto whole = extract(zip);
  ASSERT_TRUE(whole) << whole.error().display();
  EXPECT_EQ(texts(whole->sections), "Hello there|<table>");
  ASSERT_EQ(whole->images.size(), 1u);

  for (size_t n = 0; n < zip.size(); ++n) {
    auto cut = extract(std::string_view(zip).substr(0, n));
    ASSERT_FALSE(cut) << n;
    EXPECT_TRUE(cut.error().display().starts_with("ZIP error: invalid Zip archive: "))
        << n << ": " << cut.error().display();
  }
  size_t succeeded = 0;
  for (size_t n = 0; n < zip.size(); ++n) {
    std::string flipped = zip;
    flipped[n] = static_cast<char>(flipped[n] ^ 0xff);
    auto r = extract(flipped);
    if (r) {
      ++succeeded;
      EXPECT_FALSE(encode_json(*r, JsonLayout::Compact).empty());
    } else {
      EXPECT_TRUE(clean_error(r.error().display())) << n << ": " << r.error().display();
    }
  }
  // Flips in names, times and attributes leave a readable package.
  EXPECT_GT(succeeded, 0u);
}

// ---- Markup built to wear a parser down ---------------------------------------------

// Entity declarations are never expanded and external ones never fetched: a
// text holding a reference to one counts as empty, and an attribute keeps
// the reference as written.
TEST(HostileMarkup, DoctypeEntitiesAreNeitherExpandedNorFetched) {
  std::string doctype = "<!DOCTYPE w:document [\n<!ENTITY lol \"lol\">\n";
  for (int i = 1; i <= 9; ++i) {
    doctype += "<!ENTITY lol" + std::to_string(i) + " \"" +
               repeat("&lol" + (i > 1 ? std::to_string(i - 1) : std::string()) + ";", 10) + "\">\n";
  }
  doctype +=
      "<!ENTITY ext SYSTEM \"file:///etc/hostname\">\n"
      "<!ENTITY inject \"<w:body><w:p><w:r><w:t>injected</w:t></w:r></w:p></w:body>\">\n"
      "<!ENTITY % remote SYSTEM \"http://127.0.0.1:9/evil.dtd\">\n%remote;\n]>\n";
  const std::string body = para("&lol9;") + "<w:p>" + run("a") + run("&ext;") + run("&lol9;") +
                           run("b") + "</w:p>" + para("&inject;") +
                           "<w:p><w:hyperlink r:id=\"rId1\">" + run("link") +
                           "</w:hyperlink></w:p>" + para("kept");
  const std::string archive =
      ZipWriter()
          .add("word/document.xml", with_doctype(doc(body), doctype))
          .add("word/_rels/document.xml.rels",
               with_doctype(test::rels_xml(relationship("rId1", "hyperlink", "&ext;")), doctype))
          .add("docProps/core.xml",
               with_doctype("<?xml version=\"1.0\"?><cp:coreProperties><dc:title>&lol9;"
                            "</dc:title><dc:creator>&ext;</dc:creator><cp:lastModifiedBy>me"
                            "</cp:lastModifiedBy></cp:coreProperties>",
                            doctype))
          .add("word/footnotes.xml",
               "<!DOCTYPE w:footnotes SYSTEM \"http://127.0.0.1:9/notes.dtd\"><w:footnotes>"
               "<w:footnote w:id=\"1\">" +
                   para("n&ext;") + para("note") + "</w:footnote></w:footnotes>")
          .finish();
  test::reset_largest_allocation();
  auto r = extract(archive);
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_LT(test::largest_allocation(), kMiB);
  EXPECT_EQ(texts(r->sections), "ab|[link](&ext;)|kept");
  ASSERT_TRUE(r->metadata);
  EXPECT_EQ(*r->metadata, DocumentMetadata{.last_modified_by = "me"});
  ASSERT_EQ(r->footnotes.size(), 1u);
  EXPECT_EQ(texts(r->footnotes[0].sections), "note");
}

// 100,000 nested elements in every part the run reads: the end-tag check and
// every parser's own depth keeping stay cheap at any depth.
TEST(HostileMarkup, HundredThousandNestedElementsInEveryPart) {
  const std::string archive =
      ZipWriter()
          .add("word/document.xml", doc(nest("<w:sdt>", para("body"), "</w:sdt>") +
                                        "<w:sectPr><w:headerReference r:id=\"rId1\"/></w:sectPr>"))
          .add("word/_rels/document.xml.rels",
               test::rels_xml(nest("<x>", relationship("rId1", "header", "header1.xml"), "</x>")))
          .add("word/header1.xml", "<w:hdr>" + nest("<w:p>", run("head"), "</w:p>") + "</w:hdr>")
          .add("word/footnotes.xml",
               "<w:footnotes>" + nest("<w:footnote w:id=\"1\">", para("note"), "</w:footnote>") +
                   "</w:footnotes>")
          .add("word/endnotes.xml",
               "<w:endnotes><w:endnote w:id=\"2\">" +
                   nest("<w:tbl><w:tr><w:tc>", para("end"), "</w:tc></w:tr></w:tbl>") +
                   "</w:endnote></w:endnotes>")
          .add("word/comments.xml", "<w:comments>" +
                                        nest("<w:comment w:id=\"0\">", para("c"), "</w:comment>") +
                                        "</w:comments>")
          .add("docProps/core.xml", "<cp:coreProperties>" +
                                        nest("<x>", "<dc:title>T</dc:title>", "</x>") +
                                        "</cp:coreProperties>")
          .finish();
  auto r = extract(archive);
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(texts(r->sections), "body");
  ASSERT_EQ(r->headers.size(), 1u);
  EXPECT_EQ(texts(r->headers[0].sections), "head");
  ASSERT_EQ(r->footnotes.size(), 1u);
  EXPECT_EQ(texts(r->footnotes[0].sections), "note");
  ASSERT_EQ(r->endnotes.size(), 1u);
  EXPECT_EQ(texts(r->endnotes[0].sections), "<table>");
  ASSERT_EQ(r->comments.size(), 1u);
  EXPECT_EQ(texts(r->comments[0].sections), "c");
  ASSERT_TRUE(r->metadata);
  EXPECT_EQ(r->metadata->title, "T");
}

// 100,000 comment ranges open at once and closed in reverse, each with its
// comment; 100,000 insertions open around one run and 100,000 deletions each
// holding its own text.
TEST(HostileMarkup, HundredThousandOpenRangesAndRevisions) {
  std::string starts;
  std::string ends;
  std::string comments;  // in descending id order, for the sort to put right
  for (size_t i = 0; i < kMany; ++i) {
    const std::string id = std::to_string(i);
    const std::string back = std::to_string(kMany - 1 - i);
    starts += "<w:commentRangeStart w:id=\"" + id + "\"/>";
    ends += "<w:commentRangeEnd w:id=\"" + back + "\"/>";
    comments += "<w:comment w:id=\"" + back + "\">" + para("c" + back) + "</w:comment>";
  }
  const std::string revisions =
      nest("<w:ins w:author=\"I\">", run("x"), "</w:ins>") +
      nest("<w:del w:author=\"D\"><w:r><w:delText>d</w:delText></w:r>", "", "</w:del>");
  const std::string archive =
      ZipWriter()
          .add("word/document.xml", doc("<w:p>" + starts + revisions + ends + "</w:p>"))
          .add("word/comments.xml", "<w:comments>" + comments + "</w:comments>")
          .finish();
  auto r = extract(archive);
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(texts(r->sections), "x");

  ASSERT_EQ(r->comments.size(), kMany);
  for (size_t i : {size_t{0}, kMany / 2, kMany - 1}) {
    const CommentRecord& c = r->comments[i];
    EXPECT_EQ(c.id, i);
    EXPECT_EQ(texts(c.sections), "c" + std::to_string(i));
    EXPECT_EQ(c.anchor, (TextAnchor{0, 0, 1}));
  }

  ASSERT_EQ(r->revisions.size(), 2 * kMany);
  const RevisionRecord inserted{RevisionKind::Insert, "I", std::nullopt, TextAnchor{0, 0, 1}, "x"};
  const RevisionRecord deleted{RevisionKind::Delete, "D", std::nullopt, TextAnchor{0, 1, 1}, "d"};
  EXPECT_EQ(r->revisions.front(), inserted);
  EXPECT_EQ(r->revisions[kMany - 1], inserted);
  EXPECT_EQ(r->revisions[kMany], deleted);
  EXPECT_EQ(r->revisions.back(), deleted);
  EXPECT_FALSE(encode_json(*r, JsonLayout::Indented).empty());
}

// 100,000 pictures in one paragraph, each referred to twice, none of them in
// the package; and one picture referred to 100,000 times.
TEST(HostileMarkup, HundredThousandImagesInOneParagraph) {
  std::string rels;
  std::string pictures;
  for (size_t i = 0; i < kMany; ++i) {
    const std::string n = std::to_string(i);
    rels += relationship("rId" + n, "image", "media/image" + n + ".png");
    const std::string picture =
        "<w:r><w:drawing><a:blip r:embed=\"rId" + n + "\"/></w:drawing></w:r>";
    pictures += picture + picture;
  }
  rels += relationship("one", "image", "media/one.png");
  const std::string archive =
      ZipWriter()
          .add("word/document.xml",
               doc("<w:p>" + pictures + "</w:p><w:p>" +
                   repeat("<w:r><a:blip r:embed=\"one\"/></w:r>", kMany) + "</w:p>"))
          .add("word/_rels/document.xml.rels", test::rels_xml(rels))
          .add("word/media/one.png", "\x89PNG", Method::Stored)
          .finish();
  CollectedWarnings warnings;
  auto r = extract(archive, {}, &warnings);
  ASSERT_TRUE(r) << r.error().display();
  ASSERT_EQ(r->sections.size(), 2u);
  const std::vector<std::string>& names = r->sections[0].content()->images;
  ASSERT_EQ(names.size(), kMany);
  EXPECT_EQ(names.front(), "image0.png");
  EXPECT_EQ(names.back(), "image99999.png");
  EXPECT_EQ(r->sections[1].content()->images, std::vector<std::string>{"one.png"});
  ASSERT_EQ(r->images.size(), 1u);
  EXPECT_EQ(r->images[0].id, "one.png");
  ASSERT_EQ(warnings.lines.size(), kMany);
  EXPECT_EQ(warnings.lines.front(), "warning: image not found in archive: word/media/image0.png");
}

TEST(HostileMarkup, HundredMegabyteTextNode) {
  constexpr size_t kChunks = 100;
  const std::string whole = doc(para("@"));
  const std::string head = whole.substr(0, whole.find('@'));
  const std::string tail = whole.substr(whole.find('@') + 1);
  const std::string chunk(kMiB, 'a');
  const uint64_t size = head.size() + kChunks * chunk.size() + tail.size();
  const std::string archive =
      ZipWriter()
          .add(packed_main(Method::Deflate, deflate_repeated(head, chunk, kChunks, tail), size,
                           crc_repeated(head, chunk, kChunks, tail)))
          .finish();
  auto r = extract(archive);
  ASSERT_TRUE(r) << r.error().display();
  ASSERT_EQ(r->sections.size(), 1u);
  const std::string& text = r->sections[0].content()->text;
  EXPECT_EQ(text.size(), kChunks * kMiB);
  EXPECT_EQ(text.find_first_not_of('a'), std::string::npos);
}

// Attribute scans and lookups over 10,000 attributes on one tag: repeated
// names (the first counts) and the wanted one last.
TEST(HostileMarkup, TenThousandAttributesOnOneTag) {
  constexpr size_t kAttributes = 10000;
  std::string junk;
  std::string dates;
  for (size_t i = 0; i < kAttributes; ++i) {
    junk += " x" + std::to_string(i) + "=\"v\"";
    dates += " p" + std::to_string(i) + ":date=\"d" + std::to_string(i) + "\"";
  }
  const std::string same = repeat(" w:val=\"Heading1\"", kAttributes);
  const std::string body = "<w:p" + junk + "><w:pPr><w:pStyle" + same + "/></w:pPr>" +
                           run("title") + "</w:p>" + "<w:p><w:hyperlink" + junk +
                           " w:anchor=\"top\">" + run("link") + "</w:hyperlink>" + "<w:ins" +
                           dates + " w:author=\"A\">" + run(" new") + "</w:ins>" + "<w:r><a:blip" +
                           junk + " r:embed=\"rId1\"/></w:r></w:p>";
  const std::string archive =
      ZipWriter()
          .add("word/document.xml", doc(body))
          .add("word/_rels/document.xml.rels",
               test::rels_xml("<Relationship" + junk + " Id=\"rId1\" Type=\"" + kRel +
                              "image\" Target=\"media/a.png\"/>"))
          .finish();
  auto r = extract(archive, {.max_image_bytes = 10485760, .include_images = false});
  ASSERT_TRUE(r) << r.error().display();
  ASSERT_EQ(r->sections.size(), 2u);
  EXPECT_EQ(r->sections[0], Section::heading(1, {.text = "title"}));
  EXPECT_EQ(
      r->sections[1],
      Section::paragraph({.text = "[link](#top) new", .images = {"a.png"}, .links = {{0, 5, 12}}}));
  ASSERT_EQ(r->revisions.size(), 1u);
  EXPECT_EQ(r->revisions[0],
            (RevisionRecord{RevisionKind::Insert, "A", "d0", TextAnchor{1, 12, 16}, " new"}));
}

// ---- Encodings -------------------------------------------------------------------------

std::string utf16(std::string_view ascii, bool big_endian) {
  std::string out = big_endian ? "\xFE\xFF" : "\xFF\xFE";
  for (char c : ascii) {
    if (big_endian) out.push_back('\0');
    out.push_back(c);
    if (!big_endian) out.push_back('\0');
  }
  return out;
}

// Every part read as text must be UTF-8: the main document and every optional
// part fail the run alike when one is not.
TEST(Encodings, PartsThatAreNotUtf8FailTheRun) {
  const std::vector<std::pair<std::string, std::string>> parts = {
      {"word/document.xml",
       doc(para("@") + "<w:sectPr><w:headerReference r:id=\"rId1\"/></w:sectPr>")},
      {"word/_rels/document.xml.rels",
       test::rels_xml(relationship("rId1", "header", "header1.xml") + "<!-- @ -->")},
      {"word/header1.xml", "<w:hdr>" + para("@") + "</w:hdr>"},
      {"word/footnotes.xml",
       "<w:footnotes><w:footnote w:id=\"1\">" + para("@") + "</w:footnote></w:footnotes>"},
      {"word/endnotes.xml",
       "<w:endnotes><w:endnote w:id=\"1\">" + para("@") + "</w:endnote></w:endnotes>"},
      {"word/comments.xml",
       "<w:comments><w:comment w:id=\"1\">" + para("@") + "</w:comment></w:comments>"},
      {"docProps/core.xml", "<cp:coreProperties><dc:title>@</dc:title></cp:coreProperties>"},
  };
  const auto with = [](std::string xml, std::string_view text) {
    return xml.replace(xml.find('@'), 1, text);
  };
  const std::pair<const char*, std::string> bad_texts[] = {
      {"Latin-1", "caf\xE9"},
      {"overlong", "\xC0\xAF"},
      {"surrogate", "\xED\xA0\x80"},
      {"above U+10FFFF", "\xF4\x90\x80\x80"},
      {"lone continuation byte", "a\x80z"},
      {"0xFF", "\xFF"},
  };

  auto plain = extract(test::make_docx([&] {
    auto good = parts;
    for (auto& [name, xml] : good) xml = with(xml, "ok");
    return good;
  }()));
  ASSERT_TRUE(plain) << plain.error().display();
  ASSERT_EQ(plain->headers.size(), 1u);

  for (size_t target = 0; target < parts.size(); ++target) {
    std::vector<std::string> variants;
    for (const auto& [what, text] : bad_texts) variants.push_back(with(parts[target].second, text));
    // UTF-16 with its byte order mark, as other tools write XML.
    const std::string good = with(parts[target].second, "ok");
    variants.push_back(utf16(good, false));
    variants.push_back(utf16(good, true));
    // The sequence cut short at the very end of the part.
    variants.push_back(good + "\xE2\x82");
    for (size_t v = 0; v < variants.size(); ++v) {
      auto files = parts;
      for (auto& [name, xml] : files) xml = with(xml, "ok");
      files[target].second = variants[v];
      EXPECT_EQ(outcome(test::make_docx(files)), "error: " + kNotUtf8)
          << parts[target].first << " variant " << v;
    }
  }
}

// ---- Running out of memory ---------------------------------------------------------

#if defined(BRINDLECUT_SANITIZED)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// Any one allocation of a run may fail, on either thread, whether the second
// thread runs or not: the run then ends in an out-of-memory error value (or,
// for a part's buffer, the read error), and otherwise gives the same JSON.
TEST(OutOfMemory, AnyFailedAllocationIsAnErrorValue) {
  const std::string body =
      "<w:p><w:commentRangeStart w:id=\"1\"/>" + run("Hello") +
      "<w:r><w:footnoteReference w:id=\"2\"/></w:r><w:commentRangeEnd w:id=\"1\"/></w:p>" +
      "<w:p><w:ins w:author=\"A\">" + run("new") + "</w:ins></w:p>" +
      "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rId1\"/></w:sectPr>";
  const std::string archive =
      ZipWriter()
          .add("word/document.xml", doc(body))
          .add("word/_rels/document.xml.rels",
               test::rels_xml(relationship("rId1", "header", "header1.xml") +
                              relationship("rId2", "image", "media/a.png")))
          .add("word/header1.xml", "<w:hdr>" + para("Head") + "</w:hdr>")
          .add("word/footnotes.xml", "<w:footnotes><w:footnote w:id=\"2\">" + para("Note") +
                                         "</w:footnote></w:footnotes>")
          .add("word/comments.xml", "<w:comments><w:comment w:id=\"1\" w:author=\"B\">" +
                                        para("Remark") + "</w:comment></w:comments>")
          .add("word/media/a.png", "png bytes", Method::Stored)
          .add("docProps/core.xml", "<cp:coreProperties><dc:title>T</dc:title></cp:coreProperties>")
          .finish();
  // The JSON or the error line of a run whose allocation n fails (none when n
  // is negative); whether that allocation came goes to failed.
  const auto json_or_error = [&](uint64_t side_thread_from, long n, bool& failed) {
    ExtractOptions options;
    options.side_thread_from = side_thread_from;
    if (n >= 0) test::fail_allocation_number(n);
    auto r = extract(archive, options);
    failed = test::stop_failing_allocations();
    if (r) return encode_json(*r, JsonLayout::Compact);
    const bool kind = r.error().kind == ErrorKind::OutOfMemory;
    return "error: " + r.error().display() + (kind ? " (kind)" : "");
  };
  bool failed = false;
  const std::string whole = json_or_error(UINT64_MAX, -1, failed);
  ASSERT_TRUE(whole.find("\"Remark\"") != std::string::npos) << whole;
  for (const uint64_t side_thread_from : {uint64_t{0}, UINT64_MAX}) {
    SCOPED_TRACE(side_thread_from);
    for (long n = 0;; ++n) {
      const std::string got = json_or_error(side_thread_from, n, failed);
      if (!failed) {
        EXPECT_EQ(got, whole);
        break;
      }
      if (got != whole && got != "error: out of memory (kind)" &&
          got != "error: IO error: Out of memory") {
        ADD_FAILURE() << "allocation " << n << ": " << got;
      }
    }
  }
}

// Runs the built program under an address-space limit; status and stderr.
test::RunResult run_limited(const std::string& limit, const std::string& input) {
  return test::run_program({"/usr/bin/prlimit", "--as=" + limit, "--", BRINDLECUT_BINARY, input});
}

// A document that needs more memory than the process may have: a clear
// "Error: " line and status 1, whether the decompressor's buffer or the
// result being built is what cannot be had.
TEST(OutOfMemory, EndsWithAnErrorLineAndStatusOne) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
  if (access("/usr/bin/prlimit", X_OK) != 0) GTEST_SKIP() << "no prlimit";
  const std::string whole = doc(para("@"));
  const std::string head = whole.substr(0, whole.find('@'));
  const std::string tail = whole.substr(whole.find('@') + 1);
  const std::string text(kMiB, 'a');
  const std::string paragraphs = repeat(para("a"), kMiB / para("a").size());
  struct Case {
    const char* name;
    std::string head, chunk, tail;
    size_t count;
    std::string line;
  };
  const Case cases[] = {
      {"a 300 MiB part", head, text, tail, 300, "Error: IO error: Out of memory\n"},
      {"60 MiB of one-word paragraphs", doc("").substr(0, doc("").find("</w:body>")), paragraphs,
       "</w:body></w:document>", 60, "Error: out of memory\n"},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint64_t size = c.head.size() + c.count * c.chunk.size() + c.tail.size();
    const std::string path = dir.write(
        "big.docx",
        ZipWriter()
            .add(packed_main(Method::Deflate, deflate_repeated(c.head, c.chunk, c.count, c.tail),
                             size, crc_repeated(c.head, c.chunk, c.count, c.tail)))
            .finish());
    const test::RunResult r = run_limited("200000000", path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.line);
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
}  // namespace bc

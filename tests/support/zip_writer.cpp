/*
 * Builds ZIP archives in memory for tests, packing each entry with one of several compressors and
 * writing headers that match the data or, on request, contradict it. ZipWriter only collects
 * EntrySpec items in add; finish lays them out. For each entry it writes a local header, the
 * packed bytes and an optional data descriptor to the output, while the matching central-directory
 * record builds up separately. The directory, an optional ZIP64 end record with its locator, and
 * the end-of-central-directory record follow. Deflate64 data comes from running the 7zz command
 * and extracting the entry from its archive. make_docx, text_docx, document_xml and rels_xml wrap
 * this to make minimal word-processing packages.
 */
#include "support/zip_writer.h"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "support/test_files.h"

namespace bc::test {
namespace {

// Little-endian, low byte first, as every ZIP field is: 0x1234 is written as 34 12.
void put16(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>(v & 0xff));
  out.push_back(static_cast<char>((v >> 8) & 0xff));
}
void put32(std::string& out, uint32_t v) {
  put16(out, v & 0xffff);
  put16(out, v >> 16);
}
void put64(std::string& out, uint64_t v) {
  put32(out, static_cast<uint32_t>(v));
  put32(out, static_cast<uint32_t>(v >> 32));
}

// windowBits -15 gives raw deflate with no zlib header or trailer, which is the form a ZIP entry
// holds. The output buffer is sized from deflateBound plus 16, so one Z_FINISH call must end the
// stream; any other result throws.
std::string deflate_raw(const std::string& data) {
  z_stream zs{};
  if (deflateInit2(&zs, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2");
  std::string out(deflateBound(&zs, data.size()) + 16, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  if (deflate(&zs, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

std::string bzip2(const std::string& data) {
  // len is capacity going in and the written size coming out; 10000 input bytes get a buffer of
  // 10000 + 100 + 600 = 10700.
  unsigned int len = static_cast<unsigned int>(data.size() + data.size() / 100 + 600);
  std::string out(len, '\0');
  if (BZ2_bzBuffToBuffCompress(out.data(), &len, const_cast<char*>(data.data()),
                               static_cast<unsigned int>(data.size()), 9, 0, 0) != BZ_OK)
    throw std::runtime_error("bzip2");
  out.resize(len);
  return out;
}

std::string zstd(const std::string& data) {
  std::string out(ZSTD_compressBound(data.size()), '\0');
  size_t n = ZSTD_compress(out.data(), out.size(), data.data(), data.size(), 3);
  if (ZSTD_isError(n)) throw std::runtime_error("zstd");
  out.resize(n);
  return out;
}

std::string xz(const std::string& data) {
  // pos starts at 0 and is advanced by the encoder to the end of what it wrote, which gives the
  // final size.
  std::string out(lzma_stream_buffer_bound(data.size()), '\0');
  size_t pos = 0;
  if (lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr,
                              reinterpret_cast<const uint8_t*>(data.data()), data.size(),
                              reinterpret_cast<uint8_t*>(out.data()), &pos, out.size()) != LZMA_OK)
    throw std::runtime_error("xz");
  out.resize(pos);
  return out;
}

// Throws instead of reading past the end, so a truncated 7zz archive gives an error; le32 is built
// from two le16 reads, so it is checked too.
uint32_t le16(const std::string& s, size_t at) {
  if (at + 2 > s.size()) throw std::runtime_error("7zz archive too short");
  return static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8;
}
uint32_t le32(const std::string& s, size_t at) {
  return le16(s, at) | le16(s, at + 2) << 16;
}

// Deflate64 stored blocks: what 7-Zip does not compress (tiny or empty data)
// still becomes a valid stream.
std::string deflate64_stored(const std::string& data) {
  std::string out;
  size_t at = 0;
  do {
    // Blocks hold at most 65535 bytes: 70000 bytes become a non-final block of 65535 and a final
    // one of 4465. Because the loop is a do-while, empty data still yields one final block of
    // length 0.
    const size_t n = std::min<size_t>(data.size() - at, 0xffff);
    // A header byte of 1 sets the final-block bit with the stored block type; 0 is a stored block
    // that is not final.
    out.push_back(at + n == data.size() ? '\x01' : '\x00');
    put16(out, static_cast<uint32_t>(n));
    // The one's complement of the length, which readers check against it; for length 0 it is
    // 0xffff.
    put16(out, static_cast<uint32_t>(~n & 0xffff));
    out.append(data, at, n);
    at += n;
  } while (at < data.size());
  return out;
}

// zlib has no Deflate64 encoder: let 7-Zip compress the data into a one-file
// archive and take the entry's compressed bytes out of it.
std::string deflate64(const std::string& data) {
  TempDir dir;
  dir.write("d", data);
  const std::string cmd =
      "cd '" + dir.path() + "' && 7zz a -tzip -mm=Deflate64 -mx=9 out.zip d >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) throw std::runtime_error("7zz failed");
  const std::string zip = read_file(dir.path() + "/out.zip");
  if (zip.size() < 22) throw std::runtime_error("7zz archive too short");
  // With no archive comment, the end record is the last 22 bytes, and its offset 16 holds where
  // the central directory starts.
  const size_t cd = le32(zip, zip.size() - 22 + 16);
  if (le32(zip, cd) != 0x02014b50u) throw std::runtime_error("7zz archive: no central directory");
  // Offset 10 of a central record is the method; 7zz stores tiny or empty data instead, and that
  // case is rebuilt as Deflate64 stored blocks.
  const auto method = static_cast<Method>(le16(zip, cd + 10));
  if (method == Method::Stored) return deflate64_stored(data);
  if (method != Method::Deflate64) throw std::runtime_error("7zz did not use Deflate64");
  // Offset 20 is the compressed size and offset 42 the local header's position; the data starts
  // after the local header's 30 fixed bytes plus its name and extra lengths, read at 26 and 28.
  const size_t packed = le32(zip, cd + 20);
  const size_t local = le32(zip, cd + 42);
  const size_t start = local + 30 + le16(zip, local + 26) + le16(zip, local + 28);
  if (start + packed > zip.size()) throw std::runtime_error("7zz archive: bad entry");
  return zip.substr(start, packed);
}

// ZIP's LZMA data: version 2 bytes, properties length (5), the properties
// (lc/lp/pb byte and dictionary size), then raw LZMA1 data, with or without
// the end marker.
std::string lzma_zip(const std::string& data, bool eos) {
  lzma_options_lzma opt;
  if (lzma_lzma_preset(&opt, 6)) throw std::runtime_error("lzma preset");
  opt.ext_flags = 0;  // LZMA1EXT without the flag: no end marker
  // Plain LZMA1 writes the end marker; LZMA1EXT with ext_flags 0 does not, which is how eos picks
  // between the two.
  const lzma_filter filters[2] = {{eos ? LZMA_FILTER_LZMA1 : LZMA_FILTER_LZMA1EXT, &opt},
                                  {LZMA_VLI_UNKNOWN, nullptr}};
  // Sized at one and a half times the input plus 4096; data that does not fit makes the encode
  // fail and throw.
  std::string out(data.size() + data.size() / 2 + 4096, '\0');
  size_t pos = 0;
  if (lzma_raw_buffer_encode(filters, nullptr, reinterpret_cast<const uint8_t*>(data.data()),
                             data.size(), reinterpret_cast<uint8_t*>(out.data()), &pos,
                             out.size()) != LZMA_OK)
    throw std::runtime_error("lzma");
  out.resize(pos);
  std::string header;
  put16(header, 0x1409);  // LZMA SDK 9.20
  put16(header, 5);
  // The properties byte packs lc, lp and pb into one byte: with lc 3, lp 0 and pb 2 it is (2*5 +
  // 0)*9 + 3 = 93.
  header.push_back(static_cast<char>((opt.pb * 5 + opt.lp) * 9 + opt.lc));
  put32(header, opt.dict_size);
  return header + out;
}

}  // namespace

// zlib's CRC-32 of the uncompressed bytes, starting from 0, as ZIP headers store it.
uint32_t crc32_of(const std::string& data) {
  return static_cast<uint32_t>(
      ::crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// Stored returns the data unchanged, and Aes is left to the throw after the switch, since no
// packer exists for it here.
std::string compress(const std::string& data, Method method, bool lzma_eos) {
  switch (method) {
    case Method::Stored:
      return data;
    case Method::Deflate:
      return deflate_raw(data);
    case Method::Bzip2:
      return bzip2(data);
    case Method::Zstd:
      return zstd(data);
    case Method::Xz:
      return xz(data);
    case Method::Deflate64:
      return deflate64(data);
    case Method::Lzma:
      return lzma_zip(data, lzma_eos);
    case Method::Aes:
      break;
  }
  throw std::runtime_error("compression method not available in the test writer");
}

ZipWriter& ZipWriter::add(std::string name, std::string data, Method method) {
  EntrySpec item;
  item.name = std::move(name);
  item.data = std::move(data);
  item.method = method;
  return add(std::move(item));
}

// Returns the writer so that calls to add can be chained.
ZipWriter& ZipWriter::add(EntrySpec item) {
  entries_.push_back(std::move(item));
  return *this;
}

std::string ZipWriter::finish() const {
  std::string out;
  std::string central;
  for (const EntrySpec& e : entries_) {
    // raw_data, crc and declared_size replace the computed values, so a test can make headers that
    // disagree with the data. When no crc is given, it is taken over e.data, never over the packed
    // bytes.
    const std::string packed = e.raw_data ? *e.raw_data : compress(e.data, e.method, e.lzma_eos);
    const uint32_t crc = e.crc ? *e.crc : crc32_of(e.data);
    const uint64_t size = e.declared_size ? *e.declared_size : e.data.size();
    uint16_t flags = e.flags;
    // Flag 0x800 marks the name as UTF-8, 0x8 announces a data descriptor after the data, and 0x2
    // on an LZMA entry says an end marker is present.
    if (e.utf8) flags |= 0x800;
    if (e.data_descriptor) flags |= 0x8;
    if (e.method == Method::Lzma && e.lzma_eos) flags |= 0x2;
    // 0xffff in method_number_override means no override; any other value is written as the
    // method, known or not.
    const uint16_t method = e.method_number_override != 0xffff ? e.method_number_override
                                                               : static_cast<uint16_t>(e.method);
    // The local header's position, taken before writing it, is what the central record points at.
    const uint64_t offset = out.size();

    std::string extra_local = e.extra;
    std::string extra_central = e.extra;
    // ZIP64 extra field with id 0x0001: the local copy holds both sizes (16 bytes), and the
    // central copy also holds the local header offset (24 bytes).
    if (zip64_) {
      std::string z;
      put16(z, 0x0001);
      put16(z, 16);
      put64(z, size);
      put64(z, packed.size());
      extra_local += z;
      std::string c;
      put16(c, 0x0001);
      put16(c, 24);
      put64(c, size);
      put64(c, packed.size());
      put64(c, offset);
      extra_central += c;
    }
    // In ZIP64 mode the 32-bit fields are all 0xffffffff, telling a reader to take the values from
    // the extra field.
    const uint32_t size32 = zip64_ ? 0xffffffffu : static_cast<uint32_t>(size);
    const uint32_t packed32 = zip64_ ? 0xffffffffu : static_cast<uint32_t>(packed.size());
    const uint32_t offset32 = zip64_ ? 0xffffffffu : static_cast<uint32_t>(offset);

    // break_local_header writes a signature one above the local header's, so a reader finds no
    // local header at the recorded offset.
    put32(out, e.break_local_header ? 0x04034b51u : 0x04034b50u);
    // Version needed: 45 when ZIP64 fields are used, 20 otherwise.
    put16(out, zip64_ ? 45 : 20);
    put16(out, flags);
    put16(out, method);
    put16(out, 0);     // time
    put16(out, 0x21);  // date
    // With a data descriptor, the local CRC and sizes are zero, and the real values follow the
    // data in a signed descriptor.
    put32(out, e.data_descriptor ? 0 : crc);
    put32(out, e.data_descriptor ? 0 : packed32);
    put32(out, e.data_descriptor ? 0 : size32);
    put16(out, static_cast<uint32_t>(e.name.size()));
    put16(out, static_cast<uint32_t>(extra_local.size()));
    out += e.name;
    out += extra_local;
    out += packed;
    if (e.data_descriptor) {
      put32(out, 0x08074b50u);
      put32(out, crc);
      put32(out, packed32);
      put32(out, size32);
    }

    // The central record repeats the entry's flags, method, CRC and sizes and adds the local
    // header offset; it is only appended to the output after all entries.
    put32(central, 0x02014b50u);
    put16(central, 0x0314);  // made by: Unix
    put16(central, zip64_ ? 45 : 20);
    put16(central, flags);
    put16(central, method);
    put16(central, 0);
    put16(central, 0x21);
    put32(central, crc);
    put32(central, packed32);
    put32(central, size32);
    put16(central, static_cast<uint32_t>(e.name.size()));
    put16(central, static_cast<uint32_t>(extra_central.size()));
    put16(central, 0);  // comment length
    put16(central, 0);  // disk number
    put16(central, 0);  // internal attributes
    put32(central, 0);  // external attributes
    put32(central, offset32);
    central += e.name;
    central += extra_central;
  }

  const uint64_t cd_offset = out.size();
  out += central;
  const uint64_t count = entries_.size();
  // The ZIP64 end record's size field (44) counts the bytes after it. The locator that follows
  // points back at the record's start and gives one disk in total.
  if (zip64_) {
    const uint64_t eocd64_offset = out.size();
    put32(out, 0x06064b50u);
    put64(out, 44);
    put16(out, 45);
    put16(out, 45);
    put32(out, 0);
    put32(out, 0);
    put64(out, count);
    put64(out, count);
    put64(out, central.size());
    put64(out, cd_offset);
    put32(out, 0x07064b50u);
    put32(out, 0);
    put64(out, eocd64_offset);
    put32(out, 1);
  }
  put32(out, 0x06054b50u);
  put16(out, 0);
  put16(out, 0);
  // 0xffff counts and 0xffffffff size and offset send a reader to the ZIP64 record.
  put16(out, zip64_ ? 0xffff : static_cast<uint32_t>(count));
  put16(out, zip64_ ? 0xffff : static_cast<uint32_t>(count));
  put32(out, zip64_ ? 0xffffffffu : static_cast<uint32_t>(central.size()));
  put32(out, zip64_ ? 0xffffffffu : static_cast<uint32_t>(cd_offset));
  // The archive comment goes last, after its length, so a non-empty comment moves the end record
  // away from the last 22 bytes.
  put16(out, static_cast<uint32_t>(comment_.size()));
  out += comment_;
  return out;
}

// One entry per part, in the order given, through add's two-argument form.
std::string make_docx(const std::vector<std::pair<std::string, std::string>>& parts) {
  ZipWriter w;
  for (const auto& [name, xml] : parts) w.add(name, xml);
  return w.finish();
}

// The text is placed inside w:t as is, without escaping, so any markup in it becomes XML.
std::string text_docx(const std::string& text) {
  return make_docx(
      {{"word/document.xml", document_xml("<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>")}});
}

// Declares every namespace prefix that test bodies use, so fragments using w, r, a, wp, v, m, mc
// or wps parse.
std::string document_xml(const std::string& body_xml) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
         "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\""
         " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
         " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
         " xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\""
         " xmlns:v=\"urn:schemas-microsoft-com:vml\""
         " xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\""
         " xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\""
         " xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\">"
         "<w:body>" +
         body_xml + "</w:body></w:document>";
}

std::string rels_xml(const std::string& relationships) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
         relationships + "</Relationships>";
}

}  // namespace bc::test

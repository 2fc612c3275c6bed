// Builds ZIP archives in memory for tests: every compression method, and the
// knobs to damage them (bad CRC, broken local header, wrong sizes, ...).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zip/methods.h"

namespace bc::test {

// The reader's method numbers; Method::Aes is only for method_number_override.
using zip::Method;

struct EntrySpec {
  std::string name{};  // bytes written as the entry name
  std::string data{};  // uncompressed content
  Method method = Method::Deflate;
  uint16_t flags = 0;                        // general-purpose flags (bit 11 set by utf8)
  bool utf8 = false;                         // set flag bit 11
  std::optional<uint32_t> crc{};             // override the recorded CRC-32
  std::optional<uint64_t> declared_size{};   // override the recorded uncompressed size
  std::optional<std::string> raw_data{};     // use these bytes as the compressed data
  uint16_t method_number_override = 0xffff;  // record another method number
  bool break_local_header = false;           // write a wrong local header signature
  bool data_descriptor = false;              // flag bit 3, sizes after the data
  bool lzma_eos = true;                      // LZMA: write the end marker (flag bit 1)
  std::string extra{};                       // extra field bytes for both headers
};

// An entry with the given name and content, the other fields at their
// defaults; tests then damage it.
inline EntrySpec entry(std::string name, std::string data) {
  EntrySpec e;
  e.name = std::move(name);
  e.data = std::move(data);
  return e;
}

class ZipWriter {
 public:
  ZipWriter& add(std::string name, std::string data, Method method = Method::Deflate);
  ZipWriter& add(EntrySpec item);
  // Writes ZIP64 end records and ZIP64 extra fields for every entry.
  ZipWriter& force_zip64(bool on = true) {
    zip64_ = on;
    return *this;
  }
  ZipWriter& comment(std::string text) {
    comment_ = std::move(text);
    return *this;
  }
  // The archive bytes.
  std::string finish() const;

 private:
  std::vector<EntrySpec> entries_;
  bool zip64_ = false;
  std::string comment_;
};

// Compresses data with the method (Deflate64 through the 7zz program).
std::string compress(const std::string& data, Method method, bool lzma_eos = true);
uint32_t crc32_of(const std::string& data);

// A .docx built from (part name, XML text) pairs, deflated.
std::string make_docx(const std::vector<std::pair<std::string, std::string>>& parts);

// A word/document.xml whose w:body holds body_xml, with the usual prefixes
// (w, r, a, wp, v, m, mc, wps) declared.
std::string document_xml(const std::string& body_xml);

// A .docx whose body is one paragraph of one run holding text (XML markup,
// written as given).
std::string text_docx(const std::string& text);

// A word/_rels/document.xml.rels holding the given Relationship elements.
std::string rels_xml(const std::string& relationships);

}  // namespace bc::test

// PartStream: a part inflated on one thread into memory that never moves,
// for another thread to parse as soon as it is out while its checks run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/byte_buffer.h"
#include "package/docx_package.h"
#include "xml/xml_reader.h"
#include "zip/inflate_stream.h"

namespace bc {

class PartStream final : public xml::Feed {
 public:
  // The stream of part into out, or nullptr when the part is not plain
  // deflate data, records more than a one-buffer read would take, or memory
  // cannot be had: the part is then read the usual way. out is sized to the
  // recorded size and a byte more (text longer than recorded shows) and
  // must outlive the stream; block is the most handed over at once. Nothing
  // is charged to the package's budget here.
  static std::unique_ptr<PartStream> open(const DocxPackage& package, const Part& part,
                                          ByteBuffer& out, size_t block);
  PartStream(const PartStream&) = delete;
  PartStream& operator=(const PartStream&) = delete;

  // On the inflating thread, once: reads the compressed data unless the
  // source holds it, and inflates it. True when the text decoded to its end
  // within the recorded size, with the recorded checksum; false otherwise,
  // the caller then reading the part the usual way, whose error counts.
  // Either way the stream has ended when it returns.
  bool run();
  // After run() returned true: the text's size, and whether it is
  // well-formed UTF-8 (checked as it came).
  size_t size() const { return stream_.wait_beyond(SIZE_MAX).out; }
  bool valid_utf8() const { return stream_.valid_utf8(); }

  // xml::Feed, on any thread: the text out so far, from out's first byte.
  Fed wait_beyond(size_t have) override;

 private:
  PartStream(const DocxPackage& package, const Part& part, ByteBuffer& out, ByteBuffer scratch,
             std::string_view data, uint64_t offset, size_t block);

  const DocxPackage& package_;
  uint64_t declared_;
  uint32_t crc32_;
  const char* out_;
  // The compressed data, when it is to be read first; freed once inflated.
  ByteBuffer scratch_;
  uint64_t offset_;
  zip::InflateStream stream_;
};

}  // namespace bc

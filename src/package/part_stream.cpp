#include "package/part_stream.h"

#include "zip/decompress.h"

namespace bc {

std::unique_ptr<PartStream> PartStream::open(const DocxPackage& package, const Part& part,
                                             ByteBuffer& out, size_t block) {
  const uint64_t declared = part.declared_size();
  if (declared >= SIZE_MAX / 2) return nullptr;
  const std::optional<zip::Archive::DeflateData> data = package.deflate_data(part);
  // Within the first capacity the one-thread read decodes into one buffer of
  // the recorded size as well: the same memory, never moved.
  if (!data || declared > zip::deflate_first_capacity(data->size) ||
      !out.size_for_overwrite(declared + 1))
    return nullptr;
  ByteBuffer scratch;
  const bool to_read = data->bytes.data() == nullptr;
  if (to_read && !scratch.size_for_overwrite(data->size)) return nullptr;
  const std::string_view in = to_read ? scratch.view() : data->bytes;
  return std::unique_ptr<PartStream>(
      new PartStream(package, part, out, std::move(scratch), in, data->offset, block));
}

PartStream::PartStream(const DocxPackage& package, const Part& part, ByteBuffer& out,
                       ByteBuffer scratch, std::string_view data, uint64_t offset, size_t block)
    : package_(package),
      declared_(part.declared_size()),
      crc32_(part.recorded_crc32()),
      out_(out.data()),
      scratch_(std::move(scratch)),
      offset_(offset),
      // A ByteBuffer's memory stays where it is when the buffer is moved, so
      // data still points into scratch_.
      stream_(data, out.data(), static_cast<size_t>(declared_) + 1, block) {}

bool PartStream::run() {
  if (!scratch_.empty() && !package_.read_raw(offset_, scratch_.data(), scratch_.size())) {
    stream_.give_up();
    return false;
  }
  // Decoders differ in what damage they notice: text whose checksum fails
  // is read again the one-thread way, whose error counts, before any check
  // of its content could report another.
  const bool whole = stream_.run() && size() <= declared_ && stream_.crc32() == crc32_;
  scratch_ = ByteBuffer();  // the compressed data is done with: back it goes
  return whole;
}

xml::Feed::Fed PartStream::wait_beyond(size_t have) {
  const zip::InflateStream::Progress p = stream_.wait_beyond(have);
  return {std::string_view(out_, p.out), p.ended};
}

}  // namespace bc

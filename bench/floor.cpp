// floor: the least work any extractor must do on a .docx, as a yardstick
// for bench/run.sh. It walks the central directory, inflates every entry with
// libdeflate (the decompressor brindlecut uses) into one reused buffer,
// verifies each CRC-32 with libdeflate_crc32, and counts the '<' bytes of the
// XML entries with memchr. Prints that count on standard output; exits 1 with
// a message on standard error when the archive is damaged or uses a method
// other than stored or deflate.
//
//   floor [--mmap] [--no-huge] FILE.docx
//
// By default compressed bytes are read with pread into a buffer reused from
// entry to entry. --mmap maps the file instead. Buffers of 2 MiB and more are
// advised for transparent huge pages, since first-touch page faults dominate
// on these machines; --no-huge turns that off to show what it saves.

#include <fcntl.h>
#include <libdeflate.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Options {
  bool use_mmap = false;
  bool huge_pages = true;
  const char* path = nullptr;
};

struct Entry {
  std::string name;
  uint16_t method = 0;
  uint32_t crc = 0;
  uint64_t compressed_size = 0;
  uint64_t size = 0;
  uint64_t header_offset = 0;
};

// Little-endian reads with every access checked against the view's end.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  bool has(size_t at, size_t n) const { return at <= bytes_.size() && n <= bytes_.size() - at; }
  uint16_t u16(size_t at) const { return static_cast<uint16_t>(byte(at) | byte(at + 1) << 8); }
  uint32_t u32(size_t at) const {
    return static_cast<uint32_t>(u16(at)) | static_cast<uint32_t>(u16(at + 2)) << 16;
  }
  uint64_t u64(size_t at) const {
    return static_cast<uint64_t>(u32(at)) | static_cast<uint64_t>(u32(at + 4)) << 32;
  }
  std::string_view slice(size_t at, size_t n) const {
    return has(at, n) ? bytes_.substr(at, n) : std::string_view();
  }

 private:
  unsigned byte(size_t at) const {
    return at < bytes_.size() ? static_cast<unsigned char>(bytes_[at]) : 0u;
  }
  std::string_view bytes_;
};

// Anonymous memory that stays mapped for the whole run and is only grown,
// never shrunk, so each page is first touched at most once.
class Buffer {
 public:
  explicit Buffer(bool huge) : huge_(huge) {}
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  ~Buffer() {
    if (data_) munmap(data_, capacity_);
  }
  // Grows to at least n bytes; nullptr when memory cannot be mapped.
  unsigned char* reserve(size_t n) {
    if (n <= capacity_ && data_) return data_;
    if (data_) munmap(data_, capacity_);
    constexpr size_t kPage = 4096, kHuge = size_t{2} << 20;
    const bool huge = huge_ && n >= kHuge;
    const size_t unit = huge ? kHuge : kPage;
    capacity_ = n == 0 ? kPage : (n + unit - 1) / unit * unit;
    void* p = mmap(nullptr, capacity_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    data_ = p == MAP_FAILED ? nullptr : static_cast<unsigned char*>(p);
    if (data_ && huge) madvise(data_, capacity_, MADV_HUGEPAGE);
    return data_;
  }

 private:
  bool huge_;
  unsigned char* data_ = nullptr;
  size_t capacity_ = 0;
};

struct Failure {
  std::string text;
};

// The input file: its descriptor, its size and, with --mmap, its mapping.
struct File {
  int fd = -1;
  uint64_t size = 0;
  const unsigned char* map = nullptr;

  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() {
    if (map) munmap(const_cast<unsigned char*>(map), size);
    if (fd >= 0) close(fd);
  }

  // Reads exactly n bytes at offset into dst; false on an error or a short file.
  bool read_at(uint64_t offset, void* dst, size_t n) const {
    auto* p = static_cast<char*>(dst);
    while (n > 0) {
      const ssize_t got = pread(fd, p, n, static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      p += got;
      offset += static_cast<uint64_t>(got);
      n -= static_cast<size_t>(got);
    }
    return true;
  }
};

// Reads the end of the file, finds the end-of-central-directory record (and
// the ZIP64 one when the classic fields overflow) and lists every entry.
bool read_directory(const File& file, std::vector<Entry>& entries, Failure& fail) {
  const uint64_t tail_len = file.size < 65557 ? file.size : 65557;
  std::string tail(tail_len, '\0');
  if (!file.read_at(file.size - tail_len, tail.data(), tail.size())) {
    fail.text = "cannot read the end of the file";
    return false;
  }
  Reader t(tail);
  size_t eocd = std::string::npos;
  for (size_t i = tail.size() >= 22 ? tail.size() - 22 + 1 : 0; i-- > 0;) {
    if (t.u32(i) == 0x06054b50) {
      eocd = i;
      break;
    }
  }
  if (eocd == std::string::npos) {
    fail.text = "no end-of-central-directory record";
    return false;
  }
  uint64_t count = t.u16(eocd + 10);
  uint64_t cd_size = t.u32(eocd + 12);
  uint64_t cd_offset = t.u32(eocd + 16);
  if ((count == 0xFFFF || cd_size == 0xFFFFFFFF || cd_offset == 0xFFFFFFFF) && eocd >= 20 &&
      t.u32(eocd - 20) == 0x07064b50) {
    const uint64_t z64_at = t.u64(eocd - 20 + 8);
    char rec[56];
    if (!file.read_at(z64_at, rec, sizeof rec) || Reader({rec, sizeof rec}).u32(0) != 0x06064b50) {
      fail.text = "bad ZIP64 end-of-central-directory record";
      return false;
    }
    Reader z({rec, sizeof rec});
    count = z.u64(32);
    cd_size = z.u64(40);
    cd_offset = z.u64(48);
  }
  if (cd_offset > file.size || cd_size > file.size - cd_offset) {
    fail.text = "central directory outside the file";
    return false;
  }
  std::string cd(static_cast<size_t>(cd_size), '\0');
  if (!file.read_at(cd_offset, cd.data(), cd.size())) {
    fail.text = "cannot read the central directory";
    return false;
  }
  Reader r(cd);
  size_t at = 0;
  for (uint64_t i = 0; i < count; ++i) {
    if (!r.has(at, 46) || r.u32(at) != 0x02014b50) {
      fail.text = "bad central directory entry";
      return false;
    }
    Entry e;
    e.method = r.u16(at + 10);
    e.crc = r.u32(at + 16);
    e.compressed_size = r.u32(at + 20);
    e.size = r.u32(at + 24);
    const size_t name_len = r.u16(at + 28), extra_len = r.u16(at + 30),
                 comment_len = r.u16(at + 32);
    e.header_offset = r.u32(at + 42);
    if (!r.has(at + 46, name_len + extra_len + comment_len)) {
      fail.text = "central directory entry runs past its end";
      return false;
    }
    e.name = std::string(r.slice(at + 46, name_len));
    // ZIP64 extra field: the overflowing sizes and offset, in this order.
    Reader extra(r.slice(at + 46 + name_len, extra_len));
    for (size_t x = 0; extra.has(x, 4);) {
      const uint16_t id = extra.u16(x), len = extra.u16(x + 2);
      if (id == 0x0001) {
        size_t f = x + 4;
        if (e.size == 0xFFFFFFFF && extra.has(f, 8)) e.size = extra.u64(f), f += 8;
        if (e.compressed_size == 0xFFFFFFFF && extra.has(f, 8))
          e.compressed_size = extra.u64(f), f += 8;
        if (e.header_offset == 0xFFFFFFFF && extra.has(f, 8)) e.header_offset = extra.u64(f);
      }
      x += 4 + size_t{len};
    }
    entries.push_back(std::move(e));
    at += 46 + name_len + extra_len + comment_len;
  }
  return true;
}

bool is_xml(std::string_view name) {
  return name.ends_with(".xml") || name.ends_with(".rels");
}

uint64_t count_tags(const unsigned char* p, size_t n) {
  uint64_t count = 0;
  const unsigned char* end = p + n;
  while (p < end) {
    const void* hit = std::memchr(p, '<', static_cast<size_t>(end - p));
    if (!hit) break;
    ++count;
    p = static_cast<const unsigned char*>(hit) + 1;
  }
  return count;
}

// Inflates and verifies every entry; adds the '<' of the XML ones to *tags.
bool walk(const Options& opt, std::vector<Entry>& entries, const File& file, uint64_t* tags,
          Failure& fail) {
  uint64_t max_in = 0, max_out = 0;
  for (const Entry& e : entries) {
    if (e.compressed_size > file.size) {
      fail.text = e.name + ": compressed size beyond the file";
      return false;
    }
    max_in = e.compressed_size > max_in ? e.compressed_size : max_in;
    if (e.method == 8) max_out = e.size > max_out ? e.size : max_out;
  }
  Buffer in(opt.huge_pages), out(opt.huge_pages);
  if (!opt.use_mmap && !in.reserve(static_cast<size_t>(max_in))) {
    fail.text = "out of memory";
    return false;
  }
  if (max_out > 0 && !out.reserve(static_cast<size_t>(max_out))) {
    fail.text = "out of memory";
    return false;
  }
  libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
  if (!inflater) {
    fail.text = "out of memory";
    return false;
  }
  bool ok = true;
  for (const Entry& e : entries) {
    unsigned char header[30];
    if (!file.read_at(e.header_offset, header, sizeof header) ||
        Reader({reinterpret_cast<const char*>(header), sizeof header}).u32(0) != 0x04034b50) {
      fail.text = e.name + ": bad local header";
      ok = false;
      break;
    }
    Reader h({reinterpret_cast<const char*>(header), sizeof header});
    const uint64_t data_at = e.header_offset + 30 + h.u16(26) + h.u16(28);
    if (data_at > file.size || e.compressed_size > file.size - data_at) {
      fail.text = e.name + ": data beyond the file";
      ok = false;
      break;
    }
    const size_t in_len = static_cast<size_t>(e.compressed_size);
    const unsigned char* src = nullptr;
    if (opt.use_mmap) {
      src = file.map + data_at;
    } else {
      unsigned char* buf = in.reserve(in_len);
      if (in_len > 0 && !file.read_at(data_at, buf, in_len)) {
        fail.text = e.name + ": read failed";
        ok = false;
        break;
      }
      src = buf;
    }
    const unsigned char* data = nullptr;
    size_t len = 0;
    if (e.method == 0) {
      if (e.size != e.compressed_size) {
        fail.text = e.name + ": stored sizes differ";
        ok = false;
        break;
      }
      data = src;
      len = in_len;
    } else if (e.method == 8) {
      len = static_cast<size_t>(e.size);
      unsigned char* dst = out.reserve(len);
      if (libdeflate_deflate_decompress(inflater, src, in_len, dst, len, nullptr) !=
          LIBDEFLATE_SUCCESS) {
        fail.text = e.name + ": inflate failed";
        ok = false;
        break;
      }
      data = dst;
    } else {
      fail.text = e.name + ": compression method " + std::to_string(e.method) + " not handled here";
      ok = false;
      break;
    }
    if (libdeflate_crc32(0, data, len) != e.crc) {
      fail.text = e.name + ": CRC-32 mismatch";
      ok = false;
      break;
    }
    if (is_xml(e.name)) *tags += count_tags(data, len);
  }
  libdeflate_free_decompressor(inflater);
  return ok;
}

int usage() {
  std::fputs("usage: floor [--mmap] [--no-huge] FILE.docx\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--mmap") {
      opt.use_mmap = true;
    } else if (arg == "--no-huge") {
      opt.huge_pages = false;
    } else if (arg.starts_with("-") || opt.path) {
      return usage();
    } else {
      opt.path = argv[i];
    }
  }
  if (!opt.path) return usage();

  File file;
  file.fd = open(opt.path, O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (file.fd < 0 || fstat(file.fd, &st) != 0) {
    std::fprintf(stderr, "floor: %s: %s\n", opt.path, std::strerror(errno));
    return 1;
  }
  file.size = static_cast<uint64_t>(st.st_size);
  if (opt.use_mmap && file.size > 0) {
    void* p = mmap(nullptr, file.size, PROT_READ, MAP_PRIVATE, file.fd, 0);
    if (p == MAP_FAILED) {
      std::fprintf(stderr, "floor: %s: mmap: %s\n", opt.path, std::strerror(errno));
      return 1;
    }
    madvise(p, file.size, MADV_SEQUENTIAL);
    file.map = static_cast<const unsigned char*>(p);
  }

  std::vector<Entry> entries;
  Failure fail;
  uint64_t tags = 0;
  if (!read_directory(file, entries, fail) || !walk(opt, entries, file, &tags, fail)) {
    std::fprintf(stderr, "floor: %s: %s\n", opt.path, fail.text.c_str());
    return 1;
  }
  std::printf("%llu\n", static_cast<unsigned long long>(tags));
  return 0;
}

// The extra fields of a central directory record: ZIP64 sizes and offset,
// AES encryption data, and the checks on the NTFS, extended timestamp and
// Unicode path fields.
#pragma once

#include <string_view>

#include "base/expected.h"
#include "zip/zip_archive.h"

namespace bc::zip {

// Applies the extra fields `extra` of one central directory record to e,
// whose sizes and offset still hold the 32-bit values of the record: each of
// them that is 0xFFFFFFFF is replaced from the ZIP64 field when there is one.
// raw_name is the name as stored, which a Unicode path field must match by
// CRC-32. Fails with the Invalid or Unsupported error of the first field that
// is wrong. A field whose declared length runs past the end ends the list
// quietly: trailing padding is common.
Expected<Unit, ZipError> apply_extra_fields(std::string_view extra, std::string_view raw_name,
                                            Entry& e);

}  // namespace bc::zip

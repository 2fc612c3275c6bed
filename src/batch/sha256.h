// SHA-256 of a whole buffer, as lower-case hex, over the system's nettle.
#pragma once

#include <string>
#include <string_view>

namespace bc::batch {

// The 64 lower-case hex digits of the SHA-256 of bytes.
std::string sha256_hex(std::string_view bytes);

}  // namespace bc::batch

/*
 * Writes a message to a descriptor whole, dropping any write error.
 */
#include "system/print.h"

#include "base/write.h"

namespace bc {

// The result of write_all is cast away, so a failure leaves no trace.
void print(int fd, std::string_view text) {
  (void)write_all(fd, text);
}

}  // namespace bc

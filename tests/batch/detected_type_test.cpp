#include "batch/detected_type.h"

#include <gtest/gtest.h>

#include "package/file_kind.h"

namespace bc::batch {
namespace {

// Every type the library detects has the batch's words; others have none.
TEST(DetectedType, EveryKindTheLibraryNamesIsDescribed) {
  for (FileKind kind : {FileKind::Empty, FileKind::EncryptedOffice, FileKind::LegacyWord,
                        FileKind::Pdf, FileKind::Rtf, FileKind::Html}) {
    EXPECT_FALSE(describe_detected_type(file_kind_name(kind)).empty()) << file_kind_name(kind);
  }
  EXPECT_NE(describe_detected_type("encrypted_office").find("password"), std::string_view::npos);
  EXPECT_TRUE(describe_detected_type("").empty());
  EXPECT_TRUE(describe_detected_type("xlsx").empty());
}

}  // namespace
}  // namespace bc::batch

// The whole output for the shipped sample document, byte for byte, through
// the built binary. After an intended change of output, regenerate with
//   build/brindlecut --pretty --max-image-bytes 100000 samples/sample.docx
//       -o tests/golden/sample.pretty.json
//   build/brindlecut --no-images samples/sample.docx -o tests/golden/sample.no-images.json
#include <gtest/gtest.h>

#include "base/exit_status.h"
#include "support/test_files.h"
#include "support/zip_writer.h"

namespace bc {
namespace {

// A plain Base64 encoder, independent of the program's.
std::string base64_reference(const std::string& in) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < in.size(); i += 3) {
    uint32_t v = static_cast<uint8_t>(in[i]) << 16;
    if (i + 1 < in.size()) v |= static_cast<uint8_t>(in[i + 1]) << 8;
    if (i + 2 < in.size()) v |= static_cast<uint8_t>(in[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < in.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += i + 2 < in.size() ? kAlphabet[v & 63] : '=';
  }
  return out;
}

const std::string kSample = std::string(BRINDLECUT_SOURCE_DIR) + "/samples/sample.docx";
const std::string kGolden = std::string(BRINDLECUT_SOURCE_DIR) + "/tests/golden/";

TEST(Golden, SampleDocument) {
  const struct {
    std::vector<std::string> args;
    std::string golden;
  } cases[] = {
      {{"--pretty", "--max-image-bytes", "100000", kSample}, "sample.pretty.json"},
      {{"--no-images", kSample}, "sample.no-images.json"},
  };
  for (const auto& c : cases) {
    test::RunResult r = test::run_brindlecut(c.args);
    EXPECT_EQ(r.status, kExitSuccess) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, test::read_file(kGolden + c.golden) + "\n") << c.golden;
  }
}

TEST(Golden, DefaultImageLimitKeepsTheSamplePicture) {
  test::RunResult r = test::run_brindlecut({kSample});
  EXPECT_EQ(r.status, kExitSuccess);
  EXPECT_NE(r.out.find("\"id\":\"gradient.png\",\"mime_type\":\"image/png\",\"base64\":\"iVBOR"),
            std::string::npos);
}

}  // namespace
}  // namespace bc

namespace bc {
namespace {

// Parts, texts and pictures of several MiB go through the program's
// large-block allocation; the output must be exact all the same.
TEST(EndToEnd, LargePartsAndPictures) {
  std::string words;
  for (int i = 0; words.size() < (3u << 20); ++i) words += "word" + std::to_string(i) + ' ';
  std::string picture(3u << 20, '\0');
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<char>((i * 7919) >> 3);
  const std::string rels = test::rels_xml(
      "<Relationship Id=\"rId1\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
      "Target=\"media/big.png\"/>");
  const std::string body = "<w:p><w:r><w:t>" + words + "</w:t></w:r></w:p>";
  test::TempDir dir;
  const std::string path =
      dir.write("big.docx", test::ZipWriter()
                                .add("word/document.xml", test::document_xml(body))
                                .add("word/_rels/document.xml.rels", rels)
                                .add("word/media/big.png", picture, test::Method::Stored)
                                .finish());
  test::RunResult r = test::run_brindlecut({path});
  ASSERT_EQ(r.status, kExitSuccess) << r.err;
  words.pop_back();  // the trailing space is trimmed
  const std::string expected =
      "{\"source\":\"big.docx\",\"sections\":[{\"type\":\"paragraph\","
      "\"text\":\"" +
      words +
      "\"}],\"images\":[{\"id\":\"big.png\","
      "\"mime_type\":\"image/png\",\"base64\":\"" +
      base64_reference(picture) + "\"}]}\n";
  EXPECT_TRUE(r.out == expected) << "output differs (" << r.out.size() << " vs " << expected.size()
                                 << " bytes)";
}

}  // namespace
}  // namespace bc

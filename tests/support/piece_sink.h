// A streaming encoding's sink for tests: collects the pieces it is handed,
// and can refuse from one on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "output/json.h"

namespace bc::test {

class PieceSink final : public TextSink {
 public:
  explicit PieceSink(size_t refuse_at = SIZE_MAX) : refuse_at_(refuse_at) {}
  bool write(std::string_view piece) override {
    if (pieces.size() >= refuse_at_) {
      ++refused;
      return false;
    }
    pieces.emplace_back(piece);
    return true;
  }
  std::string joined() const {
    std::string s;
    for (const auto& p : pieces) s += p;
    return s;
  }
  std::vector<std::string> pieces;
  int refused = 0;  // writes refused

 private:
  size_t refuse_at_;
};

}  // namespace bc::test

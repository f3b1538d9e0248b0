// Free-form screen lines: items written one after another into lines of at
// most 80 columns.
//
//  - A text item that starts a line gets one blank before it; a text longer
//    than 79 columns continues over further lines, each opened by a blank.
//  - A text item longer than the columns left on a non-empty line moves to a
//    new line; a real (15 columns) or an integer (12) moves when fewer columns
//    than its width are left. Nothing else is inserted between items.
//  - end() ends the last line; trailing blanks are kept.
#pragma once

#include <functional>
#include <string_view>

namespace sim {

class FreeLine {
 public:
  static constexpr int WIDTH = 80;
  using Sink = std::function<void(std::string_view line)>;

  explicit FreeLine(Sink sink) : sink_(std::move(sink)) {}

  FreeLine& text(std::string_view t);
  FreeLine& real(float v);
  FreeLine& integer(int n);
  void end();

 private:
  void field(std::string_view f);
  void flush();

  Sink sink_;
  char line_[WIDTH] = {};
  int length_ = 0;
};

}  // namespace sim

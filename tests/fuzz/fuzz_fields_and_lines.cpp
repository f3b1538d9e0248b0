// Fuzz target for the number fields and the free-form line builder.
//
// The input is a little program of items: text (any bytes, up to 255 long),
// reals and integers from raw bits, line ends, and direct calls of the
// fixed and exponent fields with any width, decimals and exponent digits.
// Every result is checked against rules written apart from the program:
// each field has exactly its width and equals the exact reference
// (tests/repro/field_reference.hpp); the lines equal those of a model of
// the line-building rules, so none is longer than 80 columns, each text
// that opens a line has its one blank, and nothing is lost or inserted.
// The sanitizers catch any read or write out of bounds.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "sim/fields.hpp"
#include "sim/free_line.hpp"
#include "tests/repro/field_reference.hpp"

namespace {

constexpr std::size_t WIDTH = 80;

[[noreturn]] void fail(const std::string& what, const std::string& got, const std::string& want) {
  std::fprintf(stderr, "%s\n  got  \"%s\"\n  want \"%s\"\n", what.c_str(), got.c_str(), want.c_str());
  std::abort();
}

// The line-building rules, step by step as they read.
class LineModel {
 public:
  void text(std::string_view t) {
    if (t.empty()) return;
    if (!line_.empty() && t.size() > WIDTH - line_.size()) close();
    if (!line_.empty()) {
      line_ += t;
      return;
    }
    // Opens a line: one blank, then up to 79 columns; the rest continues on
    // further lines that each open with a blank.
    for (;;) {
      line_ = " ";
      line_ += t.substr(0, WIDTH - 1);
      t.remove_prefix(std::min(t.size(), WIDTH - 1));
      if (t.empty()) return;
      close();
    }
  }
  void field(const std::string& f) {
    if (WIDTH - line_.size() < f.size()) close();
    line_ += f;
  }
  void end() { close(); }
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  void close() {
    lines_.push_back(line_);
    line_.clear();
  }
  std::string line_;
  std::vector<std::string> lines_;
};

// Reads the input front to back; past its end every read gives zeros.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return pos_ >= size_; }
  std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  std::uint32_t word() {
    std::uint32_t w = 0;
    for (int i = 0; i < 4; ++i) w = (w << 8) | byte();
    return w;
  }
  float real() {
    const std::uint32_t w = word();
    float v;
    std::memcpy(&v, &w, sizeof v);
    return v;
  }
  std::string_view bytes(std::size_t n) {
    n = std::min(n, size_ - std::min(pos_, size_));
    const std::string_view s(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return s;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

void check_field(const std::string& what, const std::string& got, const std::string& want, int w) {
  const std::size_t width = w > 0 ? static_cast<std::size_t>(w) : 0;
  if (got.size() != width) fail(what + ": wrong width " + std::to_string(w), got, want);
  if (got != want) fail(what, got, want);
}

std::string bits_of(float v) {
  char text[16];
  std::uint32_t w;
  std::memcpy(&w, &v, sizeof w);
  std::snprintf(text, sizeof text, "%08x", w);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  std::vector<std::string> lines;
  sim::FreeLine line([&lines](std::string_view l) { lines.emplace_back(l); });
  LineModel model;

  while (!in.empty()) {
    switch (in.byte() % 6) {
      case 0: {
        const std::string_view t = in.bytes(in.byte());
        line.text(t);
        model.text(t);
        break;
      }
      case 1: {
        const float v = in.real();
        line.real(v);
        model.field(fieldref::free_real(v));
        break;
      }
      case 2: {
        const int n = static_cast<int>(in.word());
        line.integer(n);
        model.field(fieldref::integer(n, sim::FREE_INT_WIDTH));
        break;
      }
      case 3:
        line.end();
        model.end();
        break;
      case 4: {
        const float v = in.real();
        const int w = in.byte() % 48 - 2;
        const int d = in.byte() % 24 - 2;
        check_field("fixed_field(" + bits_of(v) + ", " + std::to_string(w) + ", " + std::to_string(d) + ")",
                    sim::fixed_field(v, w, d), fieldref::fixed(v, w, d), w);
        break;
      }
      default: {
        const float v = in.real();
        const int w = in.byte() % 48 - 2;
        const int d = in.byte() % 16 - 2;
        const int e = in.byte() % 6 - 1;
        check_field("exp_field(" + bits_of(v) + ", " + std::to_string(w) + ", " + std::to_string(d) + ", " +
                        std::to_string(e) + ")",
                    sim::exp_field(v, w, d, e), fieldref::exponent(v, w, d, e), w);
        break;
      }
    }
  }
  line.end();
  model.end();

  const std::vector<std::string>& want = model.lines();
  if (lines.size() != want.size())
    fail("number of lines " + std::to_string(lines.size()) + ", want " + std::to_string(want.size()),
         lines.empty() ? "" : lines.back(), want.empty() ? "" : want.back());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].size() > WIDTH) fail("line " + std::to_string(i + 1) + " longer than 80 columns", lines[i], want[i]);
    if (lines[i] != want[i]) fail("line " + std::to_string(i + 1), lines[i], want[i]);
  }
  return 0;
}

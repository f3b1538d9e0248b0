#include "sim/free_line.hpp"

#include <algorithm>
#include <string>

#include "sim/fields.hpp"

namespace sim {

FreeLine& FreeLine::text(std::string_view t) {
  while (!t.empty()) {
    if (length_ == 0) {
      line_[length_++] = ' ';
      const std::size_t chunk = std::min<std::size_t>(t.size(), WIDTH - 1);
      std::copy_n(t.data(), chunk, line_ + length_);
      length_ += static_cast<int>(chunk);
      t.remove_prefix(chunk);
      if (!t.empty()) flush();
    } else if (static_cast<int>(t.size()) > WIDTH - length_) {
      flush();
    } else {
      std::copy_n(t.data(), t.size(), line_ + length_);
      length_ += static_cast<int>(t.size());
      t = {};
    }
  }
  return *this;
}

FreeLine& FreeLine::real(float v) {
  field(free_real(v));
  return *this;
}

FreeLine& FreeLine::integer(int n) {
  field(int_field(n, FREE_INT_WIDTH));
  return *this;
}

void FreeLine::field(std::string_view f) {
  if (WIDTH - length_ < static_cast<int>(f.size())) flush();
  std::copy_n(f.data(), f.size(), line_ + length_);
  length_ += static_cast<int>(f.size());
}

void FreeLine::flush() {
  sink_(std::string_view(line_, static_cast<std::size_t>(length_)));
  length_ = 0;
}

void FreeLine::end() { flush(); }

}  // namespace sim

#include "text_check.hpp"

namespace mech::detail {

std::optional<std::size_t> find_non_text(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      const bool control = c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v';
      if (control || c == 0x7F) return i;
      ++i;
      continue;
    }
    // A UTF-8 sequence: lead byte, then 1 to 3 continuation bytes; no
    // overlong forms, no surrogates, nothing above U+10FFFF.
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) length = 2;
    else if (c == 0xE0) length = 3, low = 0xA0;
    else if (c >= 0xE1 && c <= 0xEC) length = 3;
    else if (c == 0xED) length = 3, high = 0x9F;
    else if (c >= 0xEE && c <= 0xEF) length = 3;
    else if (c == 0xF0) length = 4, low = 0x90;
    else if (c >= 0xF1 && c <= 0xF3) length = 4;
    else if (c == 0xF4) length = 4, high = 0x8F;
    else return i;
    if (i + length > text.size()) return i;
    for (std::size_t k = 1; k < length; ++k) {
      const unsigned char d = static_cast<unsigned char>(text[i + k]);
      const unsigned char lo = k == 1 ? low : 0x80, hi = k == 1 ? high : 0xBF;
      if (d < lo || d > hi) return i;
    }
    i += length;
  }
  return std::nullopt;
}

std::string non_text_message(unsigned char byte) {
  static const char* hex = "0123456789abcdef";
  std::string message = "not a text file: byte 0x";
  message += hex[byte >> 4];
  message += hex[byte & 15];
  return message;
}

}  // namespace mech::detail

// Whether a file's bytes are text: UTF-8 without NUL or control characters
// other than tab, line feed, carriage return, form feed and vertical tab.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace mech::detail {

// Offset of the first byte that makes text not text, or nothing.
std::optional<std::size_t> find_non_text(std::string_view text);

// "not a text file: byte 0xe9": the error at such a byte.
std::string non_text_message(unsigned char byte);

}  // namespace mech::detail

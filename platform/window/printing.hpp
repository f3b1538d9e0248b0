// Printing the text window through the toolkit's print support, whose
// dialog offers the printers and printing to a PostScript file.
#pragma once

#include <string>

namespace platform::window {

// Prints text (lines ended by CR LF) in fixed-pitch type, LINES_PER_PAGE
// lines a page, with title at the head of each page. False if the job was
// cancelled (reason empty) or failed (reason says why).
bool print_text(const std::string& text, const std::string& title, std::string& reason);

inline constexpr int LINES_PER_PAGE = 60;

}  // namespace platform::window

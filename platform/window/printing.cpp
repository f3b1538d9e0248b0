#include "platform/window/printing.hpp"

#include <FL/Fl_Printer.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <string_view>
#include <vector>

namespace platform::window {
namespace {

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find("\r\n");
    if (end == std::string_view::npos) {
      lines.push_back(text);
      break;
    }
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end + 2);
  }
  return lines;
}

}  // namespace

bool print_text(const std::string& text, const std::string& title, std::string& reason) {
  const std::vector<std::string_view> lines = split_lines(text);
  const int pages = std::max<int>(1, (static_cast<int>(lines.size()) + LINES_PER_PAGE - 1) /
                                         LINES_PER_PAGE);
  Fl_Printer printer;
  int from = 1;
  int to = pages;
  if (printer.start_job(pages, &from, &to) != 0) return false;  // cancelled or no printer
  for (int page = from; page <= to; ++page) {
    if (printer.start_page() != 0) {
      reason = "the page could not be started";
      printer.end_job();
      return false;
    }
    int width = 0;
    int height = 0;
    printer.printable_rect(&width, &height);
    // A title line and LINES_PER_PAGE text lines fill the printable height.
    const int line_h = std::max(1, height / (LINES_PER_PAGE + 2));
    fl_font(FL_COURIER, std::max(4, line_h * 5 / 6));
    fl_color(FL_BLACK);
    const std::string head = title + "    page " + std::to_string(page) + " of " +
                             std::to_string(pages);
    fl_draw(head.c_str(), 0, line_h);
    const std::size_t first = static_cast<std::size_t>(page - 1) * LINES_PER_PAGE;
    for (std::size_t i = first; i < lines.size() && i < first + LINES_PER_PAGE; ++i) {
      const std::string line(lines[i]);
      fl_draw(line.c_str(), 0, static_cast<int>(i - first + 3) * line_h);
    }
    printer.end_page();
  }
  printer.end_job();
  return true;
}

}  // namespace platform::window

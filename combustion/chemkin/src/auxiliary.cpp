#include "auxiliary.hpp"

namespace combustion::chemkin::detail {

std::vector<AuxItem> auxiliary_items(const std::string& file, const Line& line) {
  const std::string& t = line.text;
  std::vector<AuxItem> items;
  std::size_t i = 0;
  auto skip = [&] {
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
  };
  for (;;) {
    skip();
    if (i == t.size()) return items;
    if (t[i] == '/') fail(file, line.number, static_cast<int>(i) + 1, "'/' without a keyword or species before it");
    AuxItem item;
    const std::size_t first = i;
    while (i < t.size() && t[i] != ' ' && t[i] != '\t' && t[i] != '/') ++i;
    item.name = t.substr(first, i - first);
    item.column = static_cast<int>(first) + 1;
    skip();
    if (i < t.size() && t[i] == '/') {
      const std::size_t close = t.find('/', i + 1);
      if (close == std::string::npos)
        fail(file, line.number, static_cast<int>(i) + 1, "'/' opened after " + item.name + " is not closed");
      item.has_values = true;
      for (Word w : words(t.substr(i + 1, close - i - 1))) {
        w.column += static_cast<int>(i) + 1;
        item.values.push_back(std::move(w));
      }
      i = close + 1;
    }
    items.push_back(std::move(item));
  }
}

}  // namespace combustion::chemkin::detail

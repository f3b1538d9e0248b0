#include "mechanism_hash.hpp"

#include <map>
#include <vector>

#include "json.hpp"
#include "sha256.hpp"

namespace cli {

std::string mechanism_sha256(const mech::Mechanism& m) {
  const auto texts = m.file_texts();
  if (texts.size() <= 1) return sha256_hex(m.source());
  std::string framed = "kinsim sources " + std::to_string(texts.size()) + "\n";
  for (const std::string& t : texts) framed += std::to_string(t.size()) + "\n" + t;
  return sha256_hex(framed);
}

std::string mechanism_sources_json(const mech::Mechanism& m) {
  std::vector<std::string> items;
  for (std::size_t f = 0; f < m.files().size(); ++f)
    items.push_back(json::object({{"name", json::quoted(m.files()[f])}, {"text", json::quoted(m.file_texts()[f])}}));
  return json::array(items);
}

}  // namespace cli

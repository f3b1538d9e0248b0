#include "sweep_table.hpp"

#include <cmath>

#include "table.hpp"

namespace cli {

std::string csv_field(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

bool write_sweep_table(std::FILE* file, const SweepData& d) {
  std::string line = "# mechanism " + d.mechanism_name + " sha256 " + d.mechanism_sha256 + "\n# settings " +
                     d.settings_json + "\n# kinsim " + d.version + "\ncase";
  for (const CaseColumn& c : d.columns) {
    line += ',';
    line += csv_field(c.name);
  }
  line += ",status,message,time";
  for (const std::size_t s : d.written) {
    line += ',';
    line += csv_field(d.species[s]);
  }
  line += '\n';
  if (std::fputs(line.c_str(), file) < 0) return false;

  const std::size_t times = d.times.size(), species = d.species.size();
  for (std::size_t c = 0; c < d.cases(); ++c) {
    std::string head = std::to_string(c);
    for (const CaseColumn& column : d.columns) {
      head += ',';
      if (!std::isnan(column.values[c])) append_number(head, column.values[c]);
    }
    head += ",";
    head += d.status[c];
    head += ',';
    head += csv_field(d.message[c]);
    head += ',';
    const auto rows = d.states.subspan(c * times * species, times * species);
    const auto reached = static_cast<std::size_t>(d.rows[c]);
    for (std::size_t k = 0; k < times; ++k) {
      line = head;
      append_number(line, d.times[k]);
      for (const std::size_t s : d.written) {
        line += ',';
        if (k < reached) append_number(line, rows[k * species + s]);
      }
      line += '\n';
      if (std::fwrite(line.data(), 1, line.size(), file) != line.size()) return false;
    }
  }
  return std::fflush(file) == 0;
}

}  // namespace cli

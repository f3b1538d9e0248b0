// Reading CHEMKIN-II input: ELEMENTS, SPECIES, THERMO and REACTIONS, with the
// thermodynamics in the same file or in a separate one.
//
// A failure throws ReadError, whose what() is "FILE:LINE:COLUMN: message"
// (columns 1-based, in bytes), or "FILE: message" for a file that cannot be
// read (line 0). A separate thermo file is read first; THERMO
// entries in the input replace its entries of the same name.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "combustion/chemkin/mechanism.hpp"

namespace combustion::chemkin {

class ReadError : public std::runtime_error {
 public:
  ReadError(Place place, const std::string& message);
  const Place& place() const { return place_; }

 private:
  Place place_;
};

// A file's text and the name it is reported under.
struct SourceText {
  std::string name;
  std::string text;
};

Mechanism parse(const SourceText& input, const std::optional<SourceText>& thermo = std::nullopt);
Mechanism read(const std::filesystem::path& input,
               const std::optional<std::filesystem::path>& thermo = std::nullopt);

}  // namespace combustion::chemkin

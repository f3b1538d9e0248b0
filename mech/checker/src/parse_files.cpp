// Reading a mechanism again from the texts of its files, in the order they
// were first read.
#include <filesystem>
#include <string>
#include <vector>

#include "include_search.hpp"
#include "mech/parse.hpp"
#include "source.hpp"
#include "syntax.hpp"

namespace mech {

namespace {

constexpr const char* BUILT_IN_ATOMS = "<built-in atoms>";

// Each open hands out the next file; the built-in atoms by declining, as
// when no file of that name is found.
class Replay final : public detail::Includer {
 public:
  Replay(const std::vector<std::string>& names, const std::vector<std::string>& texts) : names_(names), texts_(texts) {}
  std::optional<detail::SourceId> open(detail::Sources& sources, detail::SourceId, const std::string& name,
                                       std::string& error) const override {
    if (next_ >= names_.size()) {
      error = "cannot find '" + name + "' among the files given";
      return std::nullopt;
    }
    const std::string& file = names_[next_];
    const std::string& text = texts_[next_];
    ++next_;
    if (file == BUILT_IN_ATOMS) return std::nullopt;
    // The file found for `name`: the same last part, or that with ".kpp".
    const std::filesystem::path written(name), found(file);
    std::string with_kpp = written.filename().string();
    with_kpp.append(".kpp");
    if (found.filename() != written.filename() && found.filename().string() != with_kpp) {
      error = "'" + name + "' is not the next file given (" + file + ")";
      return std::nullopt;
    }
    return sources.add(file, text);
  }

 private:
  const std::vector<std::string>& names_;
  const std::vector<std::string>& texts_;
  mutable std::size_t next_ = 1;  // the main file is names_[0]
};

}  // namespace

ParseResult parse_files(const std::vector<std::string>& names, const std::vector<std::string>& texts) {
  if (names.empty() || names.size() != texts.size()) {
    ParseResult result;
    result.diagnostics.push_back(Diagnostic{.file = names.empty() ? std::string("<none>") : names.front(),
                                            .at = {0, 0},
                                            .severity = Severity::error,
                                            .message = "a name and a text for each file are needed",
                                            .source_line = {},
                                            .note = {}});
    return result;
  }
  const Replay replay(names, texts);
  return detail::parse_with(texts.front(), names.front(), &replay);
}

}  // namespace mech

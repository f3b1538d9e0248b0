// Reading a mechanism: the text is checked to be text, read into
// statements (syntax.hpp), given its meaning (checker.hpp), and made into
// a Mechanism when nothing was wrong.
#include "mech/parse.hpp"

#include <string>
#include <utility>

#include "checker.hpp"
#include "findings.hpp"
#include "include_search.hpp"
#include "source.hpp"
#include "syntax.hpp"
#include "text_check.hpp"

namespace mech {

// Turns a checked Meaning into a Mechanism; parse_with() calls it only when no error was found.
class MechanismBuilder {
 public:
  static Mechanism make(detail::Meaning meaning, const detail::Sources& sources, const std::vector<detail::SourceId>& files,
                        std::vector<Diagnostic> warnings) {
    Mechanism m;
    // files must not be empty: its front is taken as the main file, which gives file_name_ and
    // source_.
    const detail::Source& main = sources[files.front()];
    m.species_ = std::move(meaning.variable);
    m.fixed_ = std::move(meaning.fixed);
    m.fixed_values_ = std::move(meaning.fixed_values);
    m.composition_ = std::move(meaning.variable_composition);
    m.fixed_composition_ = std::move(meaning.fixed_composition);
    for (const detail::SourceId f : files) {
      m.files_.push_back(sources[f].name);
      m.file_texts_.push_back(sources[f].text);
    }
    m.looked_at_ = std::move(meaning.looked_at);
    m.monitored_ = std::move(meaning.monitored);
    m.run_defaults_ = meaning.run_defaults;
    // Indexed from m.fixed_, since meaning.fixed has already been moved from.
    for (std::size_t i = 0; i < m.fixed_.size(); ++i) m.fixed_by_name_.emplace(m.fixed_[i], i);
    m.reactions_ = std::move(meaning.reactions);
    // A reaction's file comes in as a SourceId and leaves as a position in files, which is also
    // its position in files_ and file_texts_.
    for (Reaction& r : m.reactions_)
      for (std::size_t i = 0; i < files.size(); ++i)
        if (files[i] == r.file) {
          r.file = i;
          // Needed because r.file has just changed: with files {0, 2, 1}, a reaction from 2
          // becomes 1, and going on would match files[2] and turn it into 2.
          break;
        }
    m.quantities_ = std::move(meaning.quantities);
    m.initial_ = std::move(meaning.initial);
    m.temperature_ = meaning.temperature;
    m.cfactor_ = meaning.cfactor;
    m.file_name_ = main.name;
    m.source_ = main.text;
    m.warnings_ = std::move(warnings);
    for (std::size_t i = 0; i < m.species_.size(); ++i) m.species_by_name_.emplace(m.species_[i], i);
    for (std::size_t r = 0; r < m.reactions_.size(); ++r)
      if (!m.reactions_[r].tag.empty()) m.reaction_by_tag_.emplace(m.reactions_[r].tag, r);
    return m;
  }
};

ParseResult parse(std::string_view text, const std::string& file_name) {
  return detail::parse_with(text, file_name, nullptr);
}

ParseResult detail::parse_with(std::string_view text, const std::string& file_name, const Includer* includer) {
  detail::Sources sources;
  const detail::SourceId main = sources.add(file_name, std::string(text));
  detail::Findings findings;
  ParseResult result;
  // A byte that is not text ends the parse before any syntax is read, with that one error and no
  // mechanism.
  if (const auto bad = detail::find_non_text(text)) {
    findings.error(detail::locate(sources, main, *bad), detail::non_text_message(static_cast<unsigned char>(text[*bad])));
    result.diagnostics = std::move(findings).diagnostics(sources, MAX_ERRORS, result.stopped_early);
    return result;
  }
  detail::Syntax syntax = detail::read_syntax(sources, main, findings, includer);
  // Copied now, because check() is given syntax by move and make() needs the list afterwards.
  const std::vector<detail::SourceId> files = syntax.files;
  detail::Meaning meaning = detail::check(std::move(syntax), findings);
  // Counted first, because diagnostics() is called on findings as an rvalue and may empty it.
  const bool errors = findings.errors() > 0;
  result.diagnostics = std::move(findings).diagnostics(sources, MAX_ERRORS, result.stopped_early);
  // Without errors, what diagnostics holds becomes the mechanism's warnings, passed as a copy so
  // that the result keeps them too.
  if (!errors) result.mechanism = MechanismBuilder::make(std::move(meaning), sources, files, result.diagnostics);
  return result;
}

}  // namespace mech

#include "chosen_species.hpp"

#include <limits>
#include <memory>
#include <stdexcept>

#include "mech/runner.hpp"

namespace kinsim_python {

ensemble::EnsembleResult run_chosen(const mech::Compiled& compiled, const mech::RunSettings& shared,
                                    std::span<const ensemble::Case> cases, unsigned threads,
                                    const ensemble::Progress& progress, std::span<const std::size_t> columns) {
  const std::optional<long> chosen = threads == 0 ? std::nullopt : std::optional<long>(threads);
  if (const auto problems = ensemble::check_shared(compiled, shared, chosen); !problems.empty())
    throw std::invalid_argument(mech::described(problems));
  ensemble::EnsembleResult out;
  out.species = columns.size();
  out.times = shared.times.size();
  out.states.assign(cases.size() * out.times * out.species, std::numeric_limits<double>::quiet_NaN());
  out.outcomes.resize(cases.size());
  const std::size_t block = out.times * out.species;
  ensemble::run_cases(
      cases.size(), threads,
      [&](unsigned) {
        auto runner = std::make_shared<mech::Runner>(compiled, shared);
        return [&, runner](std::size_t c) {
          double* row = out.states.data() + c * block;
          out.outcomes[c] = runner->run(cases[c], {}, [&](double, std::span<const double> y) {
            for (std::size_t k = 0; k < columns.size(); ++k) row[k] = y[columns[k]];
            row += columns.size();
            return true;
          });
        };
      },
      progress);
  return out;
}

}  // namespace kinsim_python

/*
 * Gathers the rate expressions of the chosen reactions and all the file quantities they may read,
 * then has time_jumps look for jumps between from and to. The rates are pointers into the
 * mechanism, while the quantities are copied.
 */
#include "mech/rate_jumps.hpp"

#include <vector>

namespace mech {

TimeJumps rate_jumps(const Compiled& compiled, std::span<const std::uint32_t> reactions,
                     const Environment& environment, double temperature, double from, double to) {
  const Mechanism& mechanism = compiled.mechanism();
  std::vector<const RateExpression*> rates;
  rates.reserve(reactions.size());
  for (const std::uint32_t r : reactions) rates.push_back(&mechanism.reactions()[r].rate);
  std::vector<RateExpression> file;
  file.reserve(mechanism.quantities().size());
  for (const FileQuantity& q : mechanism.quantities()) file.push_back(q.expression);
  return time_jumps(rates, JumpContext{temperature, mechanism.cfactor(), &environment, file}, from, to);
}

}  // namespace mech

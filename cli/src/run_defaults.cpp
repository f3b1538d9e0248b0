#include "run_defaults.hpp"

#include "mech/default_atol.hpp"

namespace cli {

bool own_times(const RunOptions& o) { return o.to.has_value() || o.times.has_value(); }

void take_run_defaults(const mech::Mechanism& mechanism, RunOptions& o) {
  if (!o.atol) o.atol = mech::default_atol(mechanism).value;
  if (own_times(o)) return;
  const mech::RunDefaults& d = mechanism.run_defaults();
  if (!d.end) return;
  o.to = d.end;
  if (d.start) o.from = *d.start;
  if (d.interval && !o.every && !o.log_points && !o.first) o.every = d.interval;
}

}  // namespace cli

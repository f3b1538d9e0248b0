#include "reactions.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "auxiliary.hpp"
#include "equation.hpp"

namespace combustion::chemkin::detail {

namespace {

using Triple = std::array<double, 3>;

// A reaction while its auxiliary lines are read; its numbers stay in the
// file's units until the end, since a UNITS line may come after them.
struct Pending {
  Reaction reaction;
  Equation equation;
  Units units;
  Triple rate{};
  std::optional<Triple> low;
  Place low_place;
  std::optional<std::vector<double>> troe, sri;
  Place troe_place, sri_place;
  std::vector<std::pair<double, Triple>> plog;  // atm, A b E
  Place plog_place;
  std::vector<double> cheb;  // CHEB numbers in order: t_terms, p_terms, coefficients
  std::optional<Triple> tcheb, pcheb;
  Place cheb_place;
  std::optional<Triple> rev;
  Place efficiency_place;
};

class Reader {
 public:
  Reader(const std::string& file, const Units& units, Mechanism& mechanism)
      : file_(file), units_(units), mech_(mechanism) {}

  void reaction_line(const Line& line, const std::string& text) {
    finish();
    const auto ws = words(text);
    if (ws.size() < 4) fail(file_, line.number, ws.empty() ? 1 : ws[0].column,
                             "a reaction line needs its equation and three numbers: A, b and E");
    Pending p;
    p.units = units_;
    for (std::size_t k = 0; k < 3; ++k) {
      const Word& w = ws[ws.size() - 3 + k];
      const auto value = number(w.text);
      if (!value) fail(file_, line.number, w.column, std::string("the ") + "Abe"[k] + " of the rate is not a number: '" + w.text + "'");
      p.rate[k] = *value;
    }
    const int eq_column = ws[0].column;
    const std::size_t eq_end = static_cast<std::size_t>(ws[ws.size() - 3].column - 1);
    const std::string eq_text = text.substr(static_cast<std::size_t>(eq_column - 1), eq_end - static_cast<std::size_t>(eq_column - 1));
    p.equation = parse_equation(file_, line.number, eq_column, eq_text, mech_.species);
    p.reaction.equation = p.equation.text;
    p.reaction.place = {file_, line.number, eq_column};
    p.reaction.reversible = p.equation.reversible;
    p.reaction.reactants = p.equation.left.terms;
    p.reaction.products = p.equation.right.terms;
    pending_ = std::move(p);
  }

  void auxiliary_line(const Line& line) {
    if (!pending_) fail(file_, line.number, 1, "an auxiliary line before the first reaction");
    Pending& p = *pending_;
    for (const AuxItem& item : auxiliary_items(file_, line)) {
      const Place at{file_, line.number, item.column};
      const std::string key = upper(item.name);
      if (key == "DUP" || key == "DUPLICATE") {
        p.reaction.duplicate = true;
        continue;
      }
      if (!item.has_values) fail(file_, line.number, item.column, "'" + item.name + "' is not an auxiliary keyword");
      auto numbers = [&](std::size_t first = 0) {
        std::vector<double> out;
        for (std::size_t k = first; k < item.values.size(); ++k) {
          const auto value = number(item.values[k].text);
          if (!value) fail(file_, line.number, item.values[k].column, "not a number: '" + item.values[k].text + "'");
          out.push_back(*value);
        }
        return out;
      };
      auto exactly = [&](std::size_t count) {
        auto values = numbers();
        if (values.size() != count)
          fail(file_, line.number, item.column, item.name + " takes " + std::to_string(count) + " numbers, not " +
                                                    std::to_string(values.size()));
        return values;
      };
      auto triple = [&] {
        const auto v = exactly(3);
        return Triple{v[0], v[1], v[2]};
      };
      if (key == "LOW") p.low = triple(), p.low_place = at;
      else if (key == "TROE") {
        auto v = numbers();
        if (v.size() != 3 && v.size() != 4) fail(file_, line.number, item.column, "TROE takes 3 or 4 numbers, not " + std::to_string(v.size()));
        p.troe = v, p.troe_place = at;
      } else if (key == "SRI") {
        auto v = numbers();
        if (v.size() != 3 && v.size() != 5) fail(file_, line.number, item.column, "SRI takes 3 or 5 numbers, not " + std::to_string(v.size()));
        p.sri = v, p.sri_place = at;
      } else if (key == "PLOG") {
        const auto v = exactly(4);
        if (!(v[0] > 0)) fail(file_, line.number, item.values[0].column, "a PLOG pressure must be positive");
        p.plog.push_back({v[0], Triple{v[1], v[2], v[3]}});
        p.plog_place = at;
      } else if (key == "CHEB") {
        for (double v : numbers()) p.cheb.push_back(v);
        p.cheb_place = at;
      } else if (key == "TCHEB" || key == "PCHEB") {
        const auto v = exactly(2);
        if (!(v[0] > 0 && v[0] < v[1])) fail(file_, line.number, item.column, item.name + " needs 0 < min < max");
        (key == "TCHEB" ? p.tcheb : p.pcheb) = Triple{v[0], v[1], 0};
      } else if (key == "REV") p.rev = triple();
      else if (key == "FORD") {
        if (item.values.size() != 2) fail(file_, line.number, item.column, "FORD takes a species and its order");
        const auto k = mech_.find_species(item.values[0].text);
        if (!k) fail(file_, line.number, item.values[0].column, "unknown species '" + item.values[0].text + "'");
        const auto order = number(item.values[1].text);
        if (!order || *order < 0) fail(file_, line.number, item.values[1].column, "a FORD order must be a number >= 0");
        p.reaction.orders.push_back({*k, *order});
      } else if (key == "UNITS") {
        for (const Word& w : item.values)
          if (!apply_unit_word(w.text, p.units)) fail(file_, line.number, w.column, "unknown unit '" + w.text + "'");
      } else if (const auto k = mech_.find_species(item.name)) {
        const auto v = exactly(1);
        if (v[0] < 0) fail(file_, line.number, item.values[0].column, "an efficiency must be >= 0");
        p.reaction.efficiencies.push_back({*k, v[0]});
        p.efficiency_place = at;
      } else if (key == "HIGH" || key == "RORD" || key == "LT" || key == "RLT" || key == "JAN" || key == "FIT1" ||
                 key == "HV" || key == "TDEP" || key == "EXCI" || key == "MOME" || key == "XSMI" || key == "USRPROG") {
        fail(file_, line.number, item.column, item.name + " is not supported");
      } else {
        fail(file_, line.number, item.column, "unknown species or auxiliary keyword '" + item.name + "'");
      }
    }
  }

  // Settles the pending reaction's rate form and converts its numbers to SI.
  void finish() {
    if (!pending_) return;
    Pending& p = *pending_;
    Reaction& r = p.reaction;
    const Side& left = p.equation.left;
    const Side& right = p.equation.right;
    const Place& at = r.place;
    if (left.plus_m != right.plus_m) fail(file_, at.line, at.column, "'+M' on one side of the equation only");
    if (left.enclosed != right.enclosed) fail(file_, at.line, at.column, "the third body in parentheses differs between the sides");
    if (left.plus_m && left.enclosed) fail(file_, at.line, at.column, "both '+M' and '(+...)' in one equation");
    const bool has_cheb = !p.cheb.empty() || p.tcheb || p.pcheb;
    if (has_cheb && !p.plog.empty()) fail(file_, at.line, at.column, "both PLOG and CHEB for one reaction");
    if (!p.plog.empty()) r.form = RateForm::plog;
    else if (has_cheb) r.form = RateForm::chebyshev;
    else if (left.enclosed) r.form = RateForm::falloff;
    else if (left.plus_m) r.form = RateForm::three_body;
    if (left.enclosed && upper(*left.enclosed) != "M") {
      const auto k = mech_.find_species(*left.enclosed);
      if (!k) fail(file_, at.line, at.column, "unknown third body '(+" + *left.enclosed + ")'");
      r.collider = *k;
    }
    if (r.form != RateForm::falloff) {
      if (p.low) fail(file_, p.low_place.line, p.low_place.column, "LOW needs a falloff reaction, written with '(+M)'");
      if (p.troe) fail(file_, p.troe_place.line, p.troe_place.column, "TROE needs a falloff reaction, written with '(+M)'");
      if (p.sri) fail(file_, p.sri_place.line, p.sri_place.column, "SRI needs a falloff reaction, written with '(+M)'");
    } else if (!p.low) {
      fail(file_, at.line, at.column, "a falloff reaction '(+M)' needs a LOW line");
    }
    const bool third_body = r.form == RateForm::three_body || r.form == RateForm::falloff;
    if (!r.efficiencies.empty() && (!third_body || r.collider))
      fail(file_, p.efficiency_place.line, p.efficiency_place.column,
           "efficiencies need a third body '+M' or '(+M)'");
    if (p.troe && p.sri) fail(file_, p.sri_place.line, p.sri_place.column, "both TROE and SRI for one reaction");
    if (r.reverse = std::nullopt; p.rev) {
      if (!r.reversible) fail(file_, at.line, at.column, "REV given for an irreversible reaction '=>'");
      if (r.form != RateForm::elementary && r.form != RateForm::three_body)
        fail(file_, at.line, at.column, "REV is read for elementary and '+M' reactions only");
    }

    // Orders: the forward one from FORD where given, the reverse one from the products.
    double forward = 0, reverse = 0;
    for (const Term& t : r.reactants) forward += t.coefficient;
    for (const Term& o : r.orders) {
      for (const Term& t : r.reactants)
        if (t.species == o.species) forward -= t.coefficient;
      forward += o.coefficient;
    }
    for (const Term& t : r.products) reverse += t.coefficient;
    if (r.form == RateForm::three_body) forward += 1, reverse += 1;

    auto convert = [&](const Triple& raw, double order) {
      return Arrhenius{raw[0] * rate_factor(order, p.units.amount), raw[1], ea_over_r(raw[2], p.units.energy)};
    };
    r.rate = convert(p.rate, forward);
    if (p.rev) r.reverse = convert(*p.rev, reverse);
    if (r.form == RateForm::falloff) {
      r.low = convert(*p.low, forward + 1);
      if (p.troe) {
        const auto& v = *p.troe;
        r.blend = Blend::troe;
        r.troe = {v[0], v[1], v[2], v.size() == 4 ? v[3] : 0.0, v.size() == 4};
      } else if (p.sri) {
        const auto& v = *p.sri;
        r.blend = Blend::sri;
        r.sri = {v[0], v[1], v[2], v.size() == 5 ? v[3] : 1.0, v.size() == 5 ? v[4] : 0.0};
      }
    }
    if (r.form == RateForm::plog) {
      std::stable_sort(p.plog.begin(), p.plog.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      for (const auto& [atm, raw] : p.plog) {
        if (r.plog.empty() || r.plog.back().pressure != atm * one_atmosphere)
          r.plog.push_back({atm * one_atmosphere, {}});
        r.plog.back().terms.push_back(convert(raw, forward));
      }
    }
    if (r.form == RateForm::chebyshev) {
      const Place& c = p.cheb_place;
      if (p.cheb.size() < 2) fail(file_, c.line, c.column, "CHEB needs the numbers of temperature and pressure terms first");
      const double nt = p.cheb[0], np = p.cheb[1];
      if (!(nt >= 1 && np >= 1 && nt == std::floor(nt) && np == std::floor(np) && nt * np <= 1e4))
        fail(file_, c.line, c.column, "CHEB's first two numbers must be the counts of terms");
      Chebyshev& ch = r.chebyshev;
      ch.t_terms = static_cast<int>(nt), ch.p_terms = static_cast<int>(np);
      ch.coefficients.assign(p.cheb.begin() + 2, p.cheb.end());
      if (ch.coefficients.size() != static_cast<std::size_t>(ch.t_terms * ch.p_terms))
        fail(file_, c.line, c.column, "CHEB has " + std::to_string(ch.coefficients.size()) + " coefficients, " +
                                          std::to_string(ch.t_terms) + " x " + std::to_string(ch.p_terms) + " expected");
      if (p.tcheb) ch.t_min = (*p.tcheb)[0], ch.t_max = (*p.tcheb)[1];
      if (p.pcheb) ch.p_min = (*p.pcheb)[0] * one_atmosphere, ch.p_max = (*p.pcheb)[1] * one_atmosphere;
      else ch.p_min = 0.001 * one_atmosphere, ch.p_max = 100 * one_atmosphere;
      // log10 k shifts by log10 of the unit factor: only phi_0(T) phi_0(P) = 1 carries it.
      ch.coefficients[0] += std::log10(rate_factor(forward, p.units.amount));
    }
    mech_.reactions.push_back(std::move(r));
    pending_.reset();
  }

 private:
  const std::string& file_;
  Units units_;
  Mechanism& mech_;
  std::optional<Pending> pending_;
};

}  // namespace

std::size_t read_reactions(const std::string& file, const std::vector<Line>& lines, std::size_t first,
                           const Units& units, Mechanism& mechanism) {
  Reader reader(file, units, mechanism);
  std::size_t i = first;
  for (; i < lines.size(); ++i) {
    const Line& line = lines[i];
    if (blank(line.text)) continue;
    const auto ws = words(line.text);
    if (upper(ws[0].text) == "END") {
      reader.finish();
      return i + 1;
    }
    if (line.text.find('=') == std::string::npos) {
      reader.auxiliary_line(line);
      continue;
    }
    // A line ending in '&' continues on the next.
    std::string text = line.text;
    while (true) {
      const auto last = text.find_last_not_of(" \t");
      if (last == std::string::npos || text[last] != '&') break;
      text.resize(last);
      text.push_back(' ');
      if (++i == lines.size()) fail(file, line.number, static_cast<int>(last) + 1, "'&' on the last line");
      text += lines[i].text;
    }
    reader.reaction_line(line, text);
  }
  reader.finish();
  return i;
}

}  // namespace combustion::chemkin::detail

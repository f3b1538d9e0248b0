// The flat rate program against the expressions it was made from: the same
// bits for every rate and file quantity of the MCM isoprene file, KPP's
// models and the shipped examples at several temperatures and times (with
// the environment's quantities, at a state, and without quantities), one
// memo shared by all the rates of a context as a run shares it; and on
// expressions written so that a reassociated or misplaced fold would move
// their bits.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "mech/compiled.hpp"
#include "mech/environment.hpp"
#include "mech/parse.hpp"
#include "mech/rate_program.hpp"

namespace fs = std::filesystem;

namespace {

struct Checked {
  std::size_t values = 0;     // compared
  std::size_t steps = 0;      // of the program
  std::size_t postfix = 0;    // of the expressions
};

std::vector<const mech::RateExpression*> expressions_of(const mech::Mechanism& m) {
  std::vector<const mech::RateExpression*> all;
  for (const mech::Reaction& r : m.reactions()) all.push_back(&r.rate);
  for (const mech::FileQuantity& q : m.quantities()) all.push_back(&q.expression);
  return all;
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Every expression of m at each temperature and time: with the quantities
// of the environment and the file's at a random state, and with none.
Checked compare_everything(const mech::Mechanism& m, const std::string& name) {
  const auto expressions = expressions_of(m);
  const mech::RateProgram program(expressions);
  Checked checked;
  for (std::size_t e = 0; e < expressions.size(); ++e) {
    checked.steps += program.steps(e);
    checked.postfix += expressions[e]->program().size();
  }
  std::mt19937 gen(3);
  std::uniform_real_distribution<double> concentration(0.0, 1e9);
  std::vector<double> y(m.species().size());
  for (double& c : y) c = concentration(gen);
  const mech::Environment environment;
  for (const double temperature : {216.5, 298.15, 331.0})
    for (const double time : {0.0, 30000.0, 43200.0, 61000.0}) {
      double quantities[mech::MAX_QUANTITIES];
      mech::RateContext context{temperature, m.cfactor(), time};
      mech::environment_values(context, environment, quantities);
      context.quantities = quantities;
      context.state = y.data();
      const auto file = m.quantities();
      for (std::size_t j = 0; j < file.size(); ++j)
        quantities[mech::QUANTITY_COUNT + j] = file[j].expression.evaluate(context);
      mech::RateContext bare{temperature, m.cfactor(), time};
      for (const mech::RateContext* c : {&context, &bare}) {
        mech::RateProgram::Memo memo;  // one for all the rates of the context
        for (std::size_t e = 0; e < m.reactions().size(); ++e) {
          const double want = expressions[e]->evaluate(*c), got = program.evaluate(e, *c, memo);
          EXPECT_TRUE(same_bits(want, got)) << name << " reaction " << e << " at TEMP " << temperature << ", TIME "
                                            << time << ": " << want << " against " << got;
          ++checked.values;
        }
        for (std::size_t e = m.reactions().size(); e < expressions.size(); ++e) {
          const double want = expressions[e]->evaluate(*c), got = program.evaluate(e, *c);
          EXPECT_TRUE(same_bits(want, got)) << name << " quantity " << e - m.reactions().size();
          ++checked.values;
        }
      }
    }
  return checked;
}

fs::path extracted(const std::string& what) {
  const fs::path dir = fs::path(BUILD_DIR) / "rate_program_test" / what;
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string untar = "tar xzf '" + std::string(KPP_TARBALL) + "' -C '" + dir.string() + "' --wildcards '*/" +
                            what + "/*'";
  if (std::system(untar.c_str()) != 0) return {};
  return dir / "kpp-3.5.0" / what;
}

TEST(RateProgram, GivesTheExpressionsBitsOnTheMcm) {
  const fs::path mcm = extracted("examples/mcm");
  if (mcm.empty()) GTEST_SKIP() << "no KPP tarball at " << KPP_TARBALL << " (set KINSIM_KPP_TARBALL)";
  const auto loaded = mech::load((mcm / "mcm_isoprene.eqn").string());
  ASSERT_TRUE(loaded.ok());
  const mech::Mechanism& m = *loaded.parsed.mechanism;
  ASSERT_EQ(m.reactions().size(), 1944u);
  ASSERT_FALSE(m.quantities().empty());  // RO2
  const Checked checked = compare_everything(m, "mcm");
  EXPECT_EQ(checked.values, 2 * 12 * (1944 + m.quantities().size()));
  // The rewrites happened: a third fewer steps than instructions.
  EXPECT_LT(3 * checked.steps, 2 * checked.postfix);
}

TEST(RateProgram, GivesTheExpressionsBitsOnKppsModelsAndTheExamples) {
  std::vector<std::pair<std::string, fs::path>> files;
  for (const char* name : {"kinsim", "no_no2_o3", "oregonator", "pollu", "robertson"})
    files.emplace_back(name, fs::path(MECHANISMS_DIR) / (std::string(name) + ".eqn"));
  const std::size_t examples = files.size();
  // KPP's models where the tarball is found (a clone without it checks the
  // examples alone).
  if (const fs::path models = extracted("models"); !models.empty())
    for (const char* name : {"small_strato", "saprc99", "saprcnov", "carbon"})
      files.emplace_back(name, models / (std::string(name) + ".def"));
  std::size_t read = 0;
  for (const auto& [name, path] : files) {
    const auto loaded = mech::load(path.string());
    if (!loaded.ok()) continue;  // a rate law this program lacks
    ++read;
    const Checked checked = compare_everything(*loaded.parsed.mechanism, name);
    EXPECT_GT(checked.values, 0u) << name;
  }
  EXPECT_GE(read, files.size() > examples ? examples + 2 : examples);
}

TEST(RateProgram, FoldsOnlyWhatWouldRunAnywayInTheOrderWritten) {
  // Each rate is written so that a fold across an operation that does not
  // take both constants, or in another order, changes its bits (1e-300 *
  // 1e-300 underflows where TEMP*1e-300*1e-300 does not, 0.1 + 0.2 + TEMP
  // rounds otherwise than 0.1 + (0.2 + TEMP), -2**2 is -(2**2)).
  const char* rates[] = {
      "TEMP*1e-300*1e-300", "1e-300*1e-300*TEMP", "0.1+0.2+TEMP", "TEMP+0.1+0.2", "0.1+(0.2+TEMP)",
      "TEMP-2-3", "1000-3-TEMP", "1000-(3-TEMP)", "-2**2*-TEMP", "2**3**(TEMP/300)", "(2**3)**(TEMP/300)",
      "TEMP/3/7", "3/7/TEMP", "3/(7/TEMP)", "-(-TEMP)*1.1", "-1.1*-TEMP", "1.7E-12*EXP(-940/TEMP)*0.9",
      "J(4)*0.5 + J(4)*0.25 + J(1)", "EXP(2)*EXP(2)*TEMP", "ARR2(1.0E-12, -500, TEMP)*3",
      "M*0.2*2.5E-12", "2.5E-12*0.2*M", "H2O*TEMP/M", "SUN*1.1e-3*0.7", "TIME/3600*1e-5+1e-5",
      "LOG(TEMP)**0.5*1e-12", "CFACTOR*1e-6*7",
  };
  std::string text = "#EQUATIONS\n";
  for (std::size_t r = 0; r < std::size(rates); ++r)
    text += "<R" + std::to_string(r) + "> A = B : " + rates[r] + " ;\n";
  const auto parsed = mech::parse(text, "folds.eqn");
  for (const mech::Diagnostic& d : parsed.diagnostics)
    EXPECT_NE(d.severity, mech::Severity::error) << mech::render(d);
  ASSERT_TRUE(parsed.ok());
  const mech::Mechanism& m = *parsed.mechanism;
  const auto expressions = expressions_of(m);
  const mech::RateProgram program(expressions);
  const mech::Environment environment;
  for (const double temperature : {187.0, 299.99, 1000.0 / 3.0})
    for (const double time : {0.0, 43000.0}) {
      double quantities[mech::MAX_QUANTITIES];
      mech::RateContext context{temperature, 1.0, time};
      mech::environment_values(context, environment, quantities);
      context.quantities = quantities;
      mech::RateProgram::Memo memo;
      for (std::size_t e = 0; e < expressions.size(); ++e) {
        const double want = expressions[e]->evaluate(context), got = program.evaluate(e, context, memo);
        EXPECT_TRUE(same_bits(want, got)) << rates[e] << " at TEMP " << temperature << ": " << want << " against " << got;
      }
    }
}

}  // namespace

// The model over a compiled mechanism (mech/model.hpp): its Jacobian,
// written at the offsets it worked out for the solver's storage (dense,
// band, sparse), holds at every (i, j) the bits the same Jacobian has when
// written entry by entry into a plain matrix; a storage it was not told of
// is written entry by entry; its parameters multiply the rate coefficients.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "mech/model.hpp"
#include "mech/parse.hpp"
#include "mech/runner.hpp"
#include "ode/linalg/linear_system.hpp"
#include "support/mechanism_generator.hpp"

namespace {

// A matrix with nothing but J(i, j): the Jacobian is written entry by entry.
struct PlainMatrix {
  std::size_t n;
  std::vector<double> a;
  explicit PlainMatrix(std::size_t size) : n(size), a(size * size, 0.0) {}
  double& operator()(std::size_t i, std::size_t j) { return a[i + j * n]; }
};

struct Storage {
  const char* name;
  mech::Linear linear;
};
const Storage STORAGES[] = {{"dense", mech::Linear::dense}, {"band", mech::Linear::band}, {"sparse", mech::Linear::sparse}};

mech::Mechanism mechanism(const std::string& text) {
  auto parsed = mech::parse(text, "m.eqn");
  EXPECT_TRUE(parsed.ok());
  return *parsed.mechanism;
}

// A state and coefficients away from any special value.
void fill(std::vector<double>& values, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> spread(0.5, 2.0);
  for (double& v : values) v = spread(random);
}

ode::linalg::LinearSystem<double> system_of(std::size_t n, const mech::LinearPlan& plan) {
  switch (plan.storage) {
    case mech::Linear::band: return ode::linalg::LinearSystem<double>(ode::linalg::BandSystem<double>(n, plan.lower, plan.upper));
    case mech::Linear::sparse: return ode::linalg::LinearSystem<double>(ode::linalg::SparseSystem<double>(plan.structure));
    default: return ode::linalg::LinearSystem<double>(ode::linalg::DenseSystem<double>(n));
  }
}

TEST(MechanismModel, ItsJacobianInEachStorageHoldsThePlainMatrixsBits) {
  // Fractional orders and three reactants take the general path beside
  // the one- and two-factor entries.
  const std::string odd = "#EQUATIONS\nA + B = C : 1 ;\nC = A + D : 2 ;\n1.5 D + A = B : 3 ;\nA + B + C = 2 D : 4 ;\n"
                          "#INITVALUES\nA = 1 ;\n";
  const mech::Mechanism mechanisms[] = {
      mechanism(support::generated_mechanism({.species = 120, .reactions = 360})), mechanism(odd)};
  for (const mech::Mechanism& m : mechanisms) {
    const mech::Compiled compiled(m);
    const std::size_t n = compiled.species_count();
    std::vector<double> k(compiled.reaction_count()), y(n);
    fill(k, 1);
    fill(y, 2);
    PlainMatrix reference(n);
    compiled.jacobian(k, y, reference);
    for (const Storage& s : STORAGES) {
      const mech::LinearPlan plan = mech::plan_linear(compiled, s.linear);
      ode::linalg::LinearSystem<double> system = system_of(n, plan);
      std::vector<double> jac(system.jacobian_size()), lu(system.lu_size());
      std::vector<int> pivots(system.pivot_count() + 1);
      system.bind(jac.data(), lu.data(), pivots.data());
      double sink = 0;
      mech::MechanismModel model(compiled);
      model.use_storage(system.entries());
      model.jacobian(k, y, ode::MatrixRef<double>(jac.data(), system.entries(), &sink));
      const ode::linalg::EntryMap map = system.entries();
      for (std::size_t j = 0; j < n; ++j)
        for (std::size_t i = 0; i < n; ++i) {
          const double want = reference(i, j);
          const double got = map.holds(i, j) ? jac[map.offset(i, j)] : 0.0;
          ASSERT_EQ(0, std::memcmp(&want, &got, sizeof want)) << s.name << " n = " << n << " (" << i << ", " << j << ")";
        }
      EXPECT_EQ(sink, 0.0) << s.name << ": an entry outside the storage";
    }
  }
}

TEST(MechanismModel, AStorageItWasNotToldOfIsWrittenEntryByEntry) {
  const mech::Mechanism m = mechanism(support::generated_mechanism({.species = 60, .reactions = 180}));
  const mech::Compiled compiled(m);
  const std::size_t n = compiled.species_count();
  std::vector<double> k(compiled.reaction_count()), y(n);
  fill(k, 3);
  fill(y, 4);
  PlainMatrix reference(n);
  compiled.jacobian(k, y, reference);
  // Told of the sparse storage, handed a dense one.
  mech::MechanismModel model(compiled);
  const mech::LinearPlan sparse = mech::plan_linear(compiled, mech::Linear::sparse);
  model.use_storage(ode::linalg::SparseSystem<double>(sparse.structure).entries());
  std::vector<double> dense(n * n, 0.0);
  double sink = 0;
  model.jacobian(k, y, ode::MatrixRef<double>(dense.data(), ode::linalg::EntryMap::dense(n, n), &sink));
  EXPECT_EQ(0, std::memcmp(dense.data(), reference.a.data(), dense.size() * sizeof(double)));
}

TEST(MechanismModel, ItsParametersMultiplyTheRateCoefficients) {
  const mech::Mechanism m = mechanism("#EQUATIONS\nA = B : 1 ;\nB = C : 2 ;\nC = A : 3 ;\n#INITVALUES\nA = 1 ;\n");
  const mech::Compiled compiled(m);
  const mech::MechanismModel model(compiled);
  ASSERT_EQ(model.parameter_count(), 3u);
  std::vector<double> k = {0.1, 0.7, 1.0 / 3};
  const std::vector<double> before = k;
  model.scale_rates(std::vector<double>{1, 1, 1}, k);
  EXPECT_EQ(0, std::memcmp(k.data(), before.data(), k.size() * sizeof(double)));
  model.scale_rates(std::vector<double>{1, 4, 0.5}, k);
  EXPECT_EQ(k[0], 0.1);
  EXPECT_EQ(k[1], 2.8);
  EXPECT_EQ(k[2], 1.0 / 6);
  // Its layout is the mechanism's variable species.
  EXPECT_EQ(model.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(model.component_names().begin(), model.component_names().end()),
            (std::vector<std::string>{"A", "B", "C"}));
}

}  // namespace

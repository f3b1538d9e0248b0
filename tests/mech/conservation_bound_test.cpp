// The conserved-totals analysis within its bound: a random mechanism of
// thousands of species (whose elimination fills in and would take an hour)
// is given up and said to be, a structured one of 60,000 species is not,
// and the groups beside a given-up one keep their totals.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "support/mechanism_generator.hpp"
#include "mech/conservation.hpp"
#include "mech/parse.hpp"

namespace {

// Reactions of one or two species to one to three, chosen at random from
// n: every species in one group, the fill of its elimination dense.
std::string random_reactions(std::size_t n, std::size_t reactions, const std::string& prefix, unsigned seed) {
  std::mt19937 draw(seed);
  std::uniform_int_distribution<std::size_t> species(0, n - 1), products(1, 3);
  const auto name = [&](std::size_t i) { return prefix + std::to_string(i); };
  std::string text;
  for (std::size_t r = 0; r < reactions; ++r) {
    text += name(r < n ? r : species(draw)) + " + " + name(species(draw)) + " =";
    for (std::size_t p = 0, count = products(draw); p < count; ++p) text += (p ? " + " : " ") + name(species(draw));
    text += " : 1.0 ;\n";
  }
  return text;
}

mech::Mechanism read(const std::string& text) {
  auto parsed = mech::parse(text, "bound.eqn");
  EXPECT_TRUE(parsed.mechanism) << (parsed.diagnostics.empty() ? "" : parsed.diagnostics.front().message);
  return std::move(*parsed.mechanism);
}

TEST(ConservationBound, ARandomMechanismOfThousandsOfSpeciesIsGivenUpAndSaidToBe) {
  const mech::Mechanism m = read("#EQUATIONS\n" + random_reactions(6000, 17000, "S", 7) + "#INITVALUES\nS0 = 1 ;\n");
  const mech::ConservationAnalysis a = mech::analyse_conservation(m);
  EXPECT_EQ(a.species_not_analysed, 6000u);
  EXPECT_TRUE(a.totals.empty());
}

TEST(ConservationBound, TheGroupsBesideAGivenUpOneKeepTheirTotals) {
  // A = B and C + D = E beside a random group too large for a small budget
  const std::string text = "#EQUATIONS\nA = B : 1.0 ;\n" + random_reactions(800, 2400, "R", 3) +
                           "C + D = E : 1.0 ;\n#INITVALUES\nA = 1 ;\n";
  const mech::Mechanism m = read(text);
  const mech::ConservationAnalysis whole = mech::analyse_conservation(m);
  ASSERT_EQ(whole.species_not_analysed, 0u) << "the default bound takes 800 random species";
  const mech::ConservationAnalysis cut = mech::analyse_conservation(m, 1e5);
  EXPECT_EQ(cut.species_not_analysed, 800u);
  std::vector<std::string> texts;
  for (const auto& t : cut.totals) texts.push_back(t.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"A + B", "C - D", "C + E"}));
  // and they are those the whole analysis finds beside the random group's
  std::vector<std::string> found;
  for (const auto& t : whole.totals)
    if (t.text.find('R') == std::string::npos) found.push_back(t.text);
  EXPECT_EQ(found, texts);
}

TEST(ConservationBound, AStructuredMechanismOfSixtyThousandSpeciesIsAnalysedWhole) {
  support::GeneratedSize size;
  size.species = 60000;
  size.reactions = 170000;
  const mech::Mechanism m = read(support::generated_mechanism(size));
  const mech::ConservationAnalysis a = mech::analyse_conservation(m);
  EXPECT_EQ(a.species_not_analysed, 0u);
  ASSERT_EQ(a.totals.size(), 1u) << "the sum of every species";
  for (const double w : a.totals[0].weights) ASSERT_EQ(w, 1.0);
}

}  // namespace

// No integration allocates: every global allocation function is replaced by
// one that counts, and each benchmark run must leave the count unchanged.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "ode/pause.hpp"
#include "problems/runs.hpp"

namespace {
// Plain counters: the tests run on one thread.
long allocations = 0;
}  // namespace

void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  ++allocations;
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
// GCC pairs the inlined malloc of operator new with this free and warns of a
// mismatch that replacing both sides makes correct.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

int pauses = 0;
void count_pause(const char*) { ++pauses; }

struct Run {
  const char* name;
  problems::Setup (*setup)();
  problems::Driver driver;
};

// Solutions live outside the runs: a Solution is ~10 kB.
problems::Solution solution;

constexpr problems::Driver program_driver{};
constexpr problems::Driver carry_driver{true, 1e-6f, 1e-10f};

const Run runs[] = {
    {"kinetics_odeint", problems::kinetics_setup, program_driver},
    {"kinetics_carry", problems::kinetics_setup, carry_driver},
    {"robertson_odeint", problems::robertson_setup, program_driver},
    {"robertson_carry", problems::robertson_setup, carry_driver},
    {"chain10_odeint", [] { return problems::chain_run_setup(10, false); }, program_driver},
    {"chain20_odeint", [] { return problems::chain_run_setup(20, false); }, program_driver},
    {"chain50_odeint", [] { return problems::chain_run_setup(50, false); }, program_driver},
    {"chain50_carry", [] { return problems::chain_run_setup(50, false); }, carry_driver},
    {"chain10_fast_first_carry", [] { return problems::chain_run_setup(10, true); }, carry_driver},
    {"oscillator_rkqs_odeint", problems::oscillator_setup, program_driver},
    {"oscillator_rkqs_carry", problems::oscillator_setup, carry_driver},
};

class NoAllocation : public ::testing::TestWithParam<Run> {};

TEST_P(NoAllocation, OneIntegrationAllocatesNothing) {
  ode::set_pause_handler(count_pause);
  pauses = 0;
  const problems::Setup setup = GetParam().setup();
  const long before = allocations;
  problems::integrate(setup, GetParam().driver, solution);
  const long during = allocations - before;
  ode::set_pause_handler(nullptr);
  EXPECT_EQ(during, 0) << "allocations during " << GetParam().name;
  EXPECT_EQ(pauses, 0);
  EXPECT_GT(solution.nstepok + solution.nstepbad, 0);  // it did integrate
}

INSTANTIATE_TEST_SUITE_P(Runs, NoAllocation, ::testing::ValuesIn(runs),
                         [](const auto& info) { return std::string(info.param.name); });

// The counter is the one in use: an allocation is seen.
TEST(AllocationCounter, SeesAnAllocation) {
  const long before = allocations;
  int* volatile p = new int(7);
  const long seen = allocations - before;
  delete p;
  EXPECT_EQ(seen, 1);
}

}  // namespace

// The sweep's provenance as JSON: strings escaped as the grammar wants,
// numbers that read back, and the settings of a run read back by Python's
// json module (the reader python/tests/test_sweep.py uses), the method
// among them.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "command_runner.hpp"
#include "json.hpp"
#include "sweep_settings.hpp"

namespace {

// What Python prints for `expression` of d = json.load(the text); empty
// when Python refused the text.
std::string python_reads(const std::string& text, const std::string& expression) {
  // A directory of the test's own: ctest runs the tests side by side.
  const auto* test = testing::UnitTest::GetInstance()->current_test_info();
  const auto dir = cli_test::fresh_dir(std::string("json_") + test->name());
  const auto file = dir / "value.json";
  std::ofstream(file, std::ios::binary) << text;
  const std::string program =
      "import json, sys; d = json.load(open(sys.argv[1], encoding='utf-8')); print(" + expression + ")";
  const std::string command = cli_test::shell_quoted(PYTHON) + " -c " + cli_test::shell_quoted(program) + " " +
                              cli_test::shell_quoted(file.string()) + " 2>/dev/null";
  std::string out;
  if (std::FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

std::string hex(const std::string& bytes) {
  std::string out;
  char digits[3];
  for (const char c : bytes) {
    std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned>(static_cast<unsigned char>(c)));
    out += digits;
  }
  return out;
}

TEST(Json, StringsAreEscapedAsTheGrammarWants) {
  const std::pair<std::string, std::string> rows[] = {
      {"plain", "\"plain\""},
      {"say \"x\"", "\"say \\\"x\\\"\""},
      {"a\\b", "\"a\\\\b\""},
      {"two\nlines\ttab", "\"two\\u000alines\\u0009tab\""},
      {std::string("\x01\x1f", 2), "\"\\u0001\\u001f\""},
      {std::string("nul\0here", 8), "\"nul\\u0000here\""},
      {"\x7f and \xc3\xa9", "\"\x7f and \xc3\xa9\""},  // neither is a control character to JSON
  };
  for (const auto& [text, json] : rows) EXPECT_EQ(cli::json::quoted(text), json) << hex(text);
}

TEST(Json, EveryByteReadsBackThroughPython) {
  if (std::string(PYTHON).empty()) GTEST_SKIP() << "no Python interpreter to read the JSON back";
  std::string text;
  for (int c = 0; c < 0x80; ++c) text += static_cast<char>(c);
  text += "\xc3\xa9\xe2\x82\xac";  // UTF-8 beyond ASCII
  EXPECT_EQ(python_reads(cli::json::quoted(text), "d.encode('utf-8').hex()"), hex(text) + "\n");
}

TEST(Json, NumbersReadBackAndTheNonFiniteAreNull) {
  const std::pair<double, const char*> rows[] = {
      {0.1, "0.1"}, {1e-12, "1e-12"}, {-2.5, "-2.5"}, {600.0, "600"}, {0.30000000000000004, "0.30000000000000004"},
      {std::numeric_limits<double>::quiet_NaN(), "null"}, {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& [v, text] : rows) EXPECT_EQ(cli::json::number(v), text) << v;
  EXPECT_EQ(cli::json::number(1000000L), "1000000");
  EXPECT_EQ(cli::json::number_or_null(std::nullopt), "null");
  EXPECT_EQ(cli::json::object({{"b", "1"}, {"a", cli::json::array({})}}), "{\"a\": [], \"b\": 1}");
}

TEST(SweepSettings, MethodNamesAreThoseOfThePythonModule) {
  const std::pair<ode::Method, const char*> rows[] = {{ode::Method::rodas5p, "rodas5p"},
                                                      {ode::Method::rodas4, "rodas4"},
                                                      {ode::Method::kaps_rentrop, "kaps_rentrop"},
                                                      {ode::Method::cash_karp, "cash_karp"}};
  for (const auto& [method, name] : rows) EXPECT_STREQ(ode::method_key(method), name);
}

TEST(SweepSettings, ReadBackByPythonTheyAreTheSettingsThatRan) {
  if (std::string(PYTHON).empty()) GTEST_SKIP() << "no Python interpreter to read the JSON back";
  mech::RunSettings s;
  s.t0 = 1.0;
  s.times = {1.0, 10.0, 600.0};
  s.rtol = 1e-8;
  s.atol = 0.5;
  s.atol_by_species = {{"O", 1e-3}};
  s.initial = {{"NO", 2.0}, {"A\"B", 3.0}};
  s.method = ode::Method::rodas4;
  s.max_steps = 500;
  s.first_step = 1e-9;
  s.environment.pressure = 850.0;
  s.environment.relative_humidity = 30.0;
  s.environment.latitude = 45.5;
  s.environment.longitude = -73.5;
  s.environment.date = 200.5;
  s.definitions = {{"M", "2.5e19"}, {"ZENITH", "M*0+0.5"}};
  s.linear = mech::Linear::sparse;
  s.multipliers = {{"R*", 2.0}, {"R1", 0.5}};
  const std::string text =
      cli::settings_json(s, {"inc", "a\\b"}, {"TEMP=250:320:12", "R1=4e-3:1.2e-2:3:log"}, 3);
  const struct {
    const char* expression;
    const char* value;
  } rows[] = {
      {"sorted(d)", "['atol', 'atol_by_species', 'define', 'environment', 'first_step', 'include_dirs', 'initial', "
                    "'linear', 'max_steps', 'method', 'multipliers', 'rates', 'rtol', 't0', 'temperature', 'threads', 'times', 'vary']"},
      // every setting that changes a row, however it was given
      {"d['define'], d['first_step'], d['linear']", "[['M', '2.5e19'], ['ZENITH', 'M*0+0.5']] 1e-09 sparse"},
      {"d['environment'] == {'pressure': 850.0, 'relative_humidity': 30.0, 'latitude': 45.5, 'longitude': -73.5, "
       "'date': 200.5}", "True"},
      {"d['include_dirs']", "['inc', 'a\\\\b']"},
      {"d['method']", "rodas4"},
      {"d['times'] == [1.0, 10.0, 600.0], d['t0'] == 1.0, d['rtol'] == 1e-8, d['atol'] == 0.5", "True True True True"},
      {"d['atol_by_species'] == {'O': 1e-3}, d['initial'] == {'NO': 2.0, 'A\"B': 3.0}", "True True"},
      {"d['rates'], d['temperature'], d['max_steps'], d['threads']", "None None 500 3"},
      // in the order given: where two match a reaction, the later wins
      {"d['multipliers']", "[['R*', 2], ['R1', 0.5]]"},
      {"d['vary']", "['TEMP=250:320:12', 'R1=4e-3:1.2e-2:3:log']"},
      // laid out as the Python side's json.dumps(sort_keys=True) lays it out
      {"json.dumps(d, sort_keys=True) == open(sys.argv[1]).read()", "True"},
  };
  // One interpreter for every row, each row's value on a line of its own.
  std::string expression = "*[", expected;
  for (const auto& row : rows) {
    expression += std::string("' '.join(map(str, [") + row.expression + "])),";
    expected += std::string(row.value) + "\n";
  }
  EXPECT_EQ(python_reads(text, expression + "], sep='\\n'"), expected) << text;
}

}  // namespace

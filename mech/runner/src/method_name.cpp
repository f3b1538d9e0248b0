#include "mech/method_name.hpp"

#include <cstring>
#include <string>
#include <vector>

namespace mech {

namespace {

// Every method the library names, in its order: the enumeration's values
// from 0 up to the first the library has no key for.
std::vector<ode::Method> methods() {
  std::vector<ode::Method> out;
  for (int i = 0;; ++i) {
    const auto m = static_cast<ode::Method>(i);
    if (std::strcmp(ode::method_key(m), "unknown") == 0) return out;
    out.push_back(m);
  }
}

}  // namespace

const char* method_name(ode::Method method) {
  return method == ode::Method::automatic ? "auto" : ode::method_key(method);
}

bool method_from_name(std::string_view name, ode::Method& method) {
  // In any case: "RODAS5P" and "Rodas4" as papers write them.
  std::string lower(name);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (const ode::Method m : methods())
    if (lower == method_name(m) || lower == ode::method_key(m)) {
      method = m;
      return true;
    }
  return false;
}

std::string method_names() {
  // The methods themselves, then auto, which chooses among them.
  std::vector<ode::Method> all;
  for (const ode::Method m : methods())
    if (m != ode::Method::automatic) all.push_back(m);
  all.push_back(ode::Method::automatic);
  std::string out;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (i > 0) out += i + 1 == all.size() ? " or " : ", ";
    out += method_name(all[i]);
  }
  return out;
}

}  // namespace mech

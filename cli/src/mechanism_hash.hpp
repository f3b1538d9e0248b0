// What names a mechanism in the files a sweep writes: the SHA-256 of every
// file it was read from, and those files themselves, so that two mechanisms
// whose included files differ are told apart and the mechanism can be read
// again from the output alone (kinsim.Mechanism.from_sources in Python).
#pragma once

#include <string>

#include "mech/mechanism.hpp"

namespace cli {

// In hex. A mechanism of one file: the SHA-256 of its text. One with
// #INCLUDEs: of "kinsim sources N\n", then each file's text in the order
// read, each after its length in bytes and "\n". The file names are left
// out: the same files in another folder are the same mechanism. The same
// digest as kinsim.Mechanism.hash in Python.
std::string mechanism_sha256(const mech::Mechanism& mechanism);

// [{"name": ..., "text": ...}, ...] for every file read, the main one first.
std::string mechanism_sources_json(const mech::Mechanism& mechanism);

}  // namespace cli

// The shared mechanism folder, or a skip when it is not there.
#pragma once

#include <filesystem>

#include <gtest/gtest.h>

#define COMBUSTION_REQUIRE_DATA()                                                                     \
  do {                                                                                               \
    if (!std::filesystem::is_directory(COMBUSTION_DATA_DIR))                                         \
      GTEST_SKIP() << "no mechanism folder at " COMBUSTION_DATA_DIR " (set COMBUSTION_DATA_DIR)";   \
  } while (0)

inline std::filesystem::path data_file(const char* name) { return std::filesystem::path(COMBUSTION_DATA_DIR) / name; }

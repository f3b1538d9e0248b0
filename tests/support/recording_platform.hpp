// What the program wrote through the recording platform services.
#pragma once

#include <string>
#include <vector>

struct RecordedRun {
  std::vector<std::string> screen;
  std::vector<std::string> records;
  std::vector<std::string> pauses;
  std::string data_file;
};

RecordedRun& recorded();

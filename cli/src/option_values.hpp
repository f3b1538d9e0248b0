// The kinds of value an option takes, each read from its text with the
// message a bad one gets ("--to: 'ten' is not a number"). Each reader has
// the shape store<> (option_table.hpp) hands a value to: the option's name,
// its text, where it goes, and the error.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mech/run.hpp"

namespace cli {

// Reads a whole string as a double (also 1.0D-3); false when it is not one.
bool read_number(const std::string& text, double& value);

// The pieces of text between separators, empty ones included ("a,,b" gives
// three; "" gives one empty piece).
std::vector<std::string> split(const std::string& text, char separator);

bool number(std::string_view option, const std::string& text, double& out, std::string& error);
bool optional_number(std::string_view option, const std::string& text, std::optional<double>& out,
                     std::string& error);
// t1,t2,...
bool number_list(std::string_view option, const std::string& text, std::optional<std::vector<double>>& out,
                 std::string& error);
// NAME=value,NAME=value, added to pairs; with plain, a bare value sets *plain.
bool name_values(std::string_view option, const std::string& text, std::vector<mech::NamedValue>& pairs,
                 double* plain, std::string& error);
bool file_name(std::string_view option, const std::string& text, std::string& out, std::string& error);
// A,B,... as they are (checked against the mechanism later); a name given
// twice is refused.
bool name_list(std::string_view option, const std::string& text, std::optional<std::vector<std::string>>& out,
               std::string& error);
// The text as it is, after those given before.
bool add_text(std::string_view option, const std::string& text, std::vector<std::string>& out, std::string& error);
// A whole number from min to max; false (error unset) when it is not one.
bool read_whole(const std::string& text, long min, long max, long& out);

}  // namespace cli

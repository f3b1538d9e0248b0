// A modal message box titled with the program's name: a text and one or two
// buttons. Like the message boxes of desktop systems, Ctrl+C copies its text
// to the clipboard, so that a report can be passed on.
#pragma once

#include <string>

namespace platform::window {

// Shows text with an OK button and returns when it is pressed.
void show_message(const char* title, const std::string& text);

// Asks text with the buttons Yes and No, No the default (Enter, Escape and
// closing the box all answer No). True for Yes.
bool ask_yes_no(const char* title, const std::string& text);

}  // namespace platform::window

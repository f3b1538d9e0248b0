#include "platform/window/screen_view.hpp"

#include <FL/Fl.H>

#include <cstdlib>

namespace platform::window {

std::string to_crlf(const char* text) {
  std::string out;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '\n') out += '\r';
    out += *p;
  }
  return out;
}

ScreenView::ScreenView(int x, int y, int w, int h) : Fl_Text_Display(x, y, w, h) {
  buffer(&buffer_);
  textfont(FL_COURIER);
  textsize(14);
  // The cursor marks where a pause's line input goes; it is shown only then.
  cursor_style(Fl_Text_Display::SIMPLE_CURSOR);
  hide_cursor();
}

ScreenView::~ScreenView() { buffer(nullptr); }

void ScreenView::append(const std::string& text) {
  if (text.empty()) return;
  buffer_.append(text.c_str());
  show_last_line();
}

void ScreenView::show_last_line() {
  insert_position(buffer_.length());
  // mNBufferLines is kept up to date as text arrives; scrolling by it costs
  // nothing, where counting the lines of the whole buffer would grow with it.
  scroll(mNBufferLines + 1, 0);
}

void ScreenView::begin_input(void (*on_line)(void*, std::string), void* context) {
  on_line_ = on_line;
  on_line_context_ = context;
  typed_.clear();
  show_last_line();
  show_cursor();
  take_focus();
}

bool ScreenView::handle_input_key() {
  const int key = Fl::event_key();
  if (key == FL_Enter || key == FL_KP_Enter) {
    buffer_.append("\n");
    hide_cursor();
    auto* const on_line = on_line_;
    on_line_ = nullptr;
    show_last_line();
    on_line(on_line_context_, std::move(typed_));
    typed_.clear();
    return true;
  }
  if (key == FL_BackSpace) {
    if (!typed_.empty()) {
      typed_.pop_back();
      buffer_.remove(buffer_.length() - 1, buffer_.length());
      show_last_line();
    }
    return true;
  }
  if (Fl::event_state() & (FL_CTRL | FL_ALT | FL_META)) return false;
  // Printable ASCII only: the screen holds ASCII text.
  const char* typed = Fl::event_text();
  if (Fl::event_length() != 1 || typed[0] < ' ' || typed[0] > '~') return false;
  if (typed_.size() < INPUT_LIMIT) {
    typed_ += typed[0];
    buffer_.append(typed);
    show_last_line();
  }
  return true;
}

int ScreenView::handle(int event) {
  // While a pause waits, typing goes to its line even when another widget
  // (a status field clicked to copy it) has the focus: such keys reach this
  // view as shortcuts.
  if ((event == FL_KEYBOARD || event == FL_SHORTCUT) && input_pending() && handle_input_key()) {
    if (Fl::focus() != this) take_focus();
    return 1;
  }
  if (event == FL_KEYBOARD) {
    // Copy and Select All go to the menu, which copies with CR LF line ends.
    if (Fl::event_state() & (FL_CTRL | FL_COMMAND)) return 0;
  }
  return Fl_Text_Display::handle(event);
}

std::string ScreenView::text_crlf() const {
  char* text = const_cast<Fl_Text_Buffer&>(buffer_).text();
  std::string out = to_crlf(text);
  std::free(text);
  return out;
}

std::string ScreenView::selection_crlf() const {
  char* text = const_cast<Fl_Text_Buffer&>(buffer_).selection_text();
  std::string out = to_crlf(text);
  std::free(text);
  return out;
}

void ScreenView::select_all() { buffer_.select(0, buffer_.length()); }

}  // namespace platform::window

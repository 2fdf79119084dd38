// Screenshots for the window test, read back from the display server (the toolkit's own
// screen copy can lag behind what was drawn). Kept apart because the X headers define names
// that clash with the test framework's.
#pragma once

#include <wx/gdicmn.h>

#include <string>

namespace zv::guitest {

// Writes the screen's pixels inside `rect` as a PNG file. False with `error` set when the
// display cannot be read or the file cannot be written.
bool captureScreen(const wxRect& rect, const std::string& file, std::string& error);

}  // namespace zv::guitest

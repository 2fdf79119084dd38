// Screenshots read back from the X server.
#include "screen_capture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <wx/image.h>

namespace zv::guitest {

// Copies the root window's pixels over its own X connection into a wxImage, then saves that, so
// whatever overlaps `rect` on screen is captured too.
bool captureScreen(const wxRect& rect, const std::string& file, std::string& error) {
    // A negative size would become huge in the unsigned casts below.
    if (rect.width <= 0 || rect.height <= 0) {
        error = "nothing to capture: the window has no size";
        return false;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        error = "cannot open the display";
        return false;
    }
    XSync(display, False);
    // `rect` must lie wholly on the screen: otherwise the server raises BadMatch, which goes to
    // Xlib's error handler.
    XImage* shot = XGetImage(display, DefaultRootWindow(display), rect.x, rect.y,
                             static_cast<unsigned>(rect.width), static_cast<unsigned>(rect.height),
                             AllPlanes, ZPixmap);
    if (shot == nullptr) {
        XCloseDisplay(display);
        error = "the display gave no image of the window's area";
        return false;
    }
    // False skips clearing the pixels, since the loops set each one.
    wxImage image(rect.width, rect.height, false);
    for (int y = 0; y < rect.height; ++y) {
        for (int x = 0; x < rect.width; ++x) {
            const unsigned long p = XGetPixel(shot, x, y);
            // Assumes red in the high byte: 0x1E90FF gives 30, 144, 255.
            image.SetRGB(x, y, (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
        }
    }
    XDestroyImage(shot);
    XCloseDisplay(display);
    // Needs wxWidgets' PNG handler registered beforehand.
    if (!image.SaveFile(wxString::FromUTF8(file), wxBITMAP_TYPE_PNG)) {
        error = "cannot write " + file;
        return false;
    }
    return true;
}

}  // namespace zv::guitest

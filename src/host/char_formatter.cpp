// One 16-bit character as bytes of the ANSI code page or of UTF-8.
#include "host/char_formatter.h"

#include <cstdio>
#include <optional>
#include <string>

#include "platform/os.h"

// Collects the bytes in a local string and copies them once their number is known to fit, so a
// short buffer never receives half a character; no terminating null is written or counted.
int QmCharFormatter::wcharToAnsiOrUtf8(ZvChar c, char* out, int outSize, bool ansi, bool escapes,
                                       bool crlf) {
    if (!out || outSize <= 0) return 0;
    std::string bytes;
    if (c == u'\n' && crlf) {
        bytes = "\r\n";
    } else if (ansi) {
        // Values below 0x80 skip the platform conversion and stand for themselves; an empty
        // optional is what leads to the escape or the question mark.
        std::optional<std::string> a =
            c < 0x80 ? std::optional<std::string>(std::string(1, static_cast<char>(c)))
                     : zv::wideToAnsi(c);
        if (a) {
            bytes = *a;
        } else if (escapes) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "\\U+%04X", static_cast<unsigned>(c));
            bytes = buf;
        } else {
            bytes = "?";
        }
    } else if (c < 0x80) {
        bytes.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        bytes.push_back(static_cast<char>(0xC0 | (c >> 6)));
        bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        // Three bytes carry 4, 6 and 6 bits: U+20AC gives E2 82 AC.
        bytes.push_back(static_cast<char>(0xE0 | (c >> 12)));
        bytes.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    if (bytes.size() > static_cast<size_t>(outSize)) return 0;
    for (size_t i = 0; i < bytes.size(); ++i) out[i] = bytes[i];
    return static_cast<int>(bytes.size());
}

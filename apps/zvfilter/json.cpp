// JSON string literals from 16-bit host text.
#include "json.h"

#include <cstdio>

namespace zvfilter {
namespace {

void appendEscape(std::string& out, unsigned unit) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\u%04X", unit);
    out += buf;
}

bool isHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

std::string jsonString(ZvStringView text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        switch (c) {
            case u'"':
                out += "\\\"";
                continue;
            case u'\\':
                out += "\\\\";
                continue;
            case u'\b':
                out += "\\b";
                continue;
            case u'\f':
                out += "\\f";
                continue;
            case u'\n':
                out += "\\n";
                continue;
            case u'\r':
                out += "\\r";
                continue;
            case u'\t':
                out += "\\t";
                continue;
            default:
                break;
        }
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F)) {
            appendEscape(out, c);
        } else if (isHigh(c) && i + 1 < text.size() && isLow(text[i + 1])) {
            // The units D83D DE00 give 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
            zv::appendUtf8(out, 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) +
                                (static_cast<char32_t>(text[i + 1]) - 0xDC00));
            // The low half is used up, so the loop must not meet it again as a lone one.
            ++i;
        } else if (isHigh(c) || isLow(c)) {
            appendEscape(out, c);
        } else {
            zv::appendUtf8(out, c);
        }
    }
    out += '"';
    return out;
}

}  // namespace zvfilter

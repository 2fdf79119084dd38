// The host's utility and editor operations: formatted command-line output, alerts, system
// variables, distances, file search, help, the colour dialog, natural order, reserved names.
#include "host/api.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "host/host.h"
#include "host/internal/front_end.h"
#include "host/session.h"

namespace {

using zv::host::console;

// --- formatting ----------------------------------------------------------------------------

// One directive of a format: flags, width, precision, length and conversion.
struct Directive {
    std::string flags;
    // The value -1 means no width was written. Strings then get no padding, and the numeric path
    // leaves the field out of its specification.
    int width = -1;
    // Here -1 also means absent, which differs from 0: "%.0s" prints nothing, while "%s" prints
    // the whole text. A negative value taken through '*' therefore behaves as if no precision had
    // been given.
    int precision = -1;
    std::string length;
    char conv = 0;
};

// Formats a string or character directive without the C library, counting in ZvChar units.
// Precision cuts the text first and width then pads what is left, so "%-6.3s" with "abcdef" gives
// "abc" and three spaces. The '0' flag has no effect here, as padding is made of spaces.
void padded(ZvString& out, ZvStringView text, const Directive& d) {
    if (d.precision >= 0 && text.size() > static_cast<size_t>(d.precision))
        text = text.substr(0, static_cast<size_t>(d.precision));
    size_t pad = d.width > 0 && text.size() < static_cast<size_t>(d.width)
                     ? static_cast<size_t>(d.width) - text.size()
                     : 0;
    bool left = d.flags.find('-') != std::string::npos;
    if (!left) out.append(pad, u' ');
    out.append(text);
    if (left) out.append(pad, u' ');
}

// A numeric directive through the C library, on the narrow side.
template <class T>
void number(ZvString& out, const Directive& d, T value) {
    // Rebuilds a narrow directive from the parsed parts, so that '*' values appear as plain digits
    // and snprintf needs just the one argument. The type T must agree with the length and
    // conversion in d, because snprintf trusts the text of the specification.
    std::string spec = "%" + d.flags;
    if (d.width >= 0) spec += std::to_string(d.width);
    if (d.precision >= 0) spec += "." + std::to_string(d.precision);
    spec += d.length;
    spec += d.conv;
    // The first call only measures, so the buffer fits whatever the width and precision ask for.
    // The extra byte is for the terminator, which is not copied to the output.
    int n = std::snprintf(nullptr, 0, spec.c_str(), value);
    if (n < 0) return;
    std::string buf(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(buf.data(), buf.size(), spec.c_str(), value);
    for (int i = 0; i < n; ++i)
        out.push_back(static_cast<unsigned char>(buf[static_cast<size_t>(i)]));
}

// Walks the format once, copying plain characters and taking arguments from args as the directives
// call for them. Each va_arg type must match what the caller passed, or every later argument is
// read wrongly. A null format gives empty text.
ZvString vformat(const ZvChar* format, va_list args) {
    ZvString out;
    if (!format) return out;
    for (const ZvChar* p = format; *p; ++p) {
        if (*p != u'%') {
            out.push_back(*p);
            continue;
        }
        ++p;
        if (*p == u'%') {
            out.push_back(u'%');
            continue;
        }
        Directive d;
        while (*p == u'-' || *p == u'+' || *p == u' ' || *p == u'#' || *p == u'0')
            d.flags.push_back(static_cast<char>(*p++));
        if (*p == u'*') {
            d.width = va_arg(args, int);
            // A negative width passed through '*' means left-justified, as in C: -8 becomes the
            // '-' flag and width 8.
            if (d.width < 0) {
                d.flags.push_back('-');
                d.width = -d.width;
            }
            ++p;
        } else if (*p >= u'0' && *p <= u'9') {
            // The clamp on every digit keeps a long digit run from overflowing int: the largest
            // intermediate value is 4096 * 10 + 9.
            d.width = 0;
            while (*p >= u'0' && *p <= u'9') d.width = std::min(d.width * 10 + (*p++ - u'0'), 4096);
        }
        if (*p == u'.') {
            ++p;
            // A '.' with no digits after it counts as precision 0, so this has to be set before
            // the digits are read.
            d.precision = 0;
            if (*p == u'*') {
                d.precision = va_arg(args, int);
                ++p;
            } else {
                while (*p >= u'0' && *p <= u'9')
                    d.precision = std::min(d.precision * 10 + (*p++ - u'0'), 4096);
            }
        }
        while (*p == u'h' || *p == u'l' || *p == u'L' || *p == u'z' || *p == u'j' || *p == u't')
            d.length.push_back(static_cast<char>(*p++));
        if (!*p) break;  // a format that ends inside a directive
        d.conv = static_cast<char>(*p);
        switch (*p) {
            case u's':
                // With "h" the argument is a narrow UTF-8 string; with any other length, or none,
                // it is a ZvChar string. Null pointers of either kind print as "(null)".
                if (d.length == "h") {
                    const char* s = va_arg(args, const char*);
                    padded(out, zv::fromUtf8(s ? s : "(null)"), d);
                } else {
                    const ZvChar* s = va_arg(args, const ZvChar*);
                    padded(out, s ? ZvStringView(s) : ZvStringView(u"(null)"), d);
                }
                break;
            case u'c': {
                // A character passed through "..." arrives promoted to int, so it is read as int
                // and narrowed afterwards.
                ZvChar c = static_cast<ZvChar>(va_arg(args, int));
                padded(out, ZvStringView(&c, 1), d);
                break;
            }
            case u'd':
            case u'i':
            case u'u':
            case u'x':
            case u'X':
            case u'o':
                if (d.length == "ll" || d.length == "j")
                    number(out, d, va_arg(args, long long));
                else if (d.length == "l" || d.length == "z" || d.length == "t")
                    number(out, d, va_arg(args, long));
                else {
                    int v = va_arg(args, int);
                    // A short also arrives as int, so the conversion to 16 bits happens here:
                    // 65535 prints as -1 with "%hd", and -1 prints as 65535 with "%hu".
                    if (d.length == "h")
                        v = (*p == u'd' || *p == u'i') ? static_cast<short>(v)
                                                       : static_cast<unsigned short>(v);
                    if (d.length == "hh") v = static_cast<unsigned char>(v);
                    // The value is now a plain int, so the length must go from the rebuilt
                    // directive for the two to agree.
                    d.length.clear();
                    number(out, d, v);
                }
                break;
            case u'f':
            case u'F':
            case u'e':
            case u'E':
            case u'g':
            case u'G':
                if (d.length == "L") {
                    number(out, d, va_arg(args, long double));
                } else {
                    // A float is promoted to double when passed through "...", so "%f" and "%lf"
                    // both read a double and need no length.
                    d.length.clear();
                    number(out, d, va_arg(args, double));
                }
                break;
            case u'p': {
                d.length.clear();
                number(out, d, va_arg(args, void*));
                break;
            }
            default:
                // An unknown directive is shown as written; no argument is taken.
                out.push_back(u'%');
                out.push_back(*p);
                break;
        }
    }
    return out;
}

// Raises ASCII letters only and leaves all others alone. That is enough for the variable names and
// keywords it is compared with, and it does not depend on the locale.
ZvString upper(ZvStringView text) {
    ZvString out(text);
    for (ZvChar& c : out)
        if (c >= u'a' && c <= u'z') c = static_cast<ZvChar>(c - 32);
    return out;
}

// --- distances -----------------------------------------------------------------------------

// A reader over one distance text; every parse either consumes a whole form or fails.
struct Reader {
    std::string s;
    size_t pos = 0;
    bool atEnd() const { return pos >= s.size(); }
    // Returns '\0' at the end, which is neither a digit nor a blank, so the scanning loops stop
    // there without bounds checks of their own.
    char peek() const { return atEnd() ? '\0' : s[pos]; }
    bool take(char c) {
        if (peek() != c) return false;
        ++pos;
        return true;
    }
    void blanks() {
        while (peek() == ' ' || peek() == '\t') ++pos;
    }
};

// An unsigned decimal or scientific number ("12", "1.5", ".5", "2.", "1e3", "1.5E-2").
std::optional<double> unsignedNumber(Reader& r) {
    // The start is kept so that a failed parse can put the reader back, letting the caller try
    // another form from the same place.
    size_t start = r.pos;
    size_t digits = 0;
    while (std::isdigit(static_cast<unsigned char>(r.peek()))) ++r.pos, ++digits;
    if (r.take('.'))
        while (std::isdigit(static_cast<unsigned char>(r.peek()))) ++r.pos, ++digits;
    // At least one digit is needed on either side of the point, so "2." and ".5" pass but "."
    // alone does not.
    if (digits == 0) {
        r.pos = start;
        return std::nullopt;
    }
    if (r.peek() == 'e' || r.peek() == 'E') {
        size_t save = r.pos++;
        if (r.peek() == '+' || r.peek() == '-') ++r.pos;
        size_t expDigits = 0;
        while (std::isdigit(static_cast<unsigned char>(r.peek()))) ++r.pos, ++expDigits;
        // An 'e' without exponent digits is not part of the number. For "3e+" the reader goes back
        // to just before the 'e' and the value is 3; the leftover then makes parseDistance refuse
        // the text.
        if (expDigits == 0) r.pos = save;
    }
    double v = 0;
    auto [ptr, ec] = std::from_chars(r.s.data() + start, r.s.data() + r.pos, v);
    // The conversion must use exactly the characters scanned above. A value out of range for
    // double, such as "1e999", fails here instead of becoming infinity.
    if (ec != std::errc() || ptr != r.s.data() + r.pos || !std::isfinite(v)) {
        r.pos = start;
        return std::nullopt;
    }
    return v;
}

// An unsigned integer (for the parts of a fraction).
std::optional<double> unsignedInteger(Reader& r) {
    size_t start = r.pos;
    while (std::isdigit(static_cast<unsigned char>(r.peek()))) ++r.pos;
    if (r.pos == start) return std::nullopt;
    double v = 0;
    std::from_chars(r.s.data() + start, r.s.data() + r.pos, v);
    return v;
}

// "P/Q" with Q not zero.
std::optional<double> fraction(Reader& r) {
    size_t start = r.pos;
    auto p = unsignedInteger(r);
    if (p && r.take('/')) {
        auto q = unsignedInteger(r);
        if (q && *q != 0) return *p / *q;
    }
    // Reached when the numerator, the slash or a non-zero denominator is lacking. Going back
    // matters because mixedNumber next reads the same digits as a whole number.
    r.pos = start;
    return std::nullopt;
}

// A number with an optional fraction: "N", "P/Q", "N-P/Q", "N P/Q"; decimals only when
// `decimals` (fractions never follow a decimal number).
std::optional<double> mixedNumber(Reader& r, bool fractions, bool decimals) {
    size_t start = r.pos;
    if (fractions) {
        // The fraction is tried first, since otherwise the 3 of "3/4" would be taken as a whole
        // number.
        if (auto f = fraction(r)) return f;
        if (auto n = unsignedInteger(r)) {
            size_t afterWhole = r.pos;
            // Either separator joins a whole number to its fraction: "2-1/2" and "2 1/2" both give
            // 2 + 0.5 = 2.5. The '-' here is not a minus sign.
            if (r.peek() == '-' || r.peek() == ' ') {
                ++r.pos;
                if (auto f = fraction(r)) return *n + *f;
            }
            // With no fraction after it, the separator is given back and only the whole number
            // counts as read. If a point or exponent follows, the digits began a decimal number,
            // so reading starts again from the beginning.
            r.pos = afterWhole;
            if (r.peek() != '.' && r.peek() != 'e' && r.peek() != 'E') return n;
            r.pos = start;
        }
    }
    if (decimals) return unsignedNumber(r);
    return std::nullopt;
}

// Feet and inches: "F'", "F'-I\"", "F'I", "F' I\"", "I\"" or a bare number of inches, where
// F and I are numbers (I with fractions when `fractions`). The result is in inches.
std::optional<double> feetAndInches(Reader& r, bool fractions) {
    size_t start = r.pos;
    // The number counts as feet only if the foot mark follows directly. Otherwise the reader goes
    // back and the same digits are read as inches, which may include a fraction.
    if (auto feet = unsignedNumber(r); feet && r.take('\'')) {
        if (r.atEnd()) return *feet * 12;
        // A '-' right after the foot mark is a separator, and without one blanks may stand there.
        // With fractions allowed, "5'-6-1/2\"" gives 5 * 12 + 6.5 = 66.5.
        if (!r.take('-')) r.blanks();
        auto inches = mixedNumber(r, fractions, true);
        if (!inches) return std::nullopt;
        // The inch mark is optional, so the result of take is ignored.
        r.take('"');
        return *feet * 12 + *inches;
    }
    r.pos = start;
    auto inches = mixedNumber(r, fractions, true);
    if (!inches) return std::nullopt;
    r.take('"');
    return inches;
}

// Parses a whole text in the form that unit selects. Blanks are allowed around it, but none
// between the sign and the number.
std::optional<double> parseDistance(const std::string& text, int unit) {
    Reader r{text};
    r.blanks();
    bool negative = false;
    // The sign is removed before the form is read and applied to the total at the end, so "-5'-6"
    // is -(60 + 6) = -66 and not -60 + 6.
    if (r.peek() == '-' || r.peek() == '+') negative = r.s[r.pos++] == '-';
    std::optional<double> v;
    switch (unit) {
        case kZvUnitsScientific:
        case kZvUnitsDecimal:
            v = unsignedNumber(r);
            break;
        case kZvUnitsFractional:
            v = mixedNumber(r, true, true);
            break;
        case kZvUnitsEngineering:
            v = feetAndInches(r, false);
            break;
        case kZvUnitsArchitectural:
            v = feetAndInches(r, true);
            break;
        default:
            return std::nullopt;
    }
    if (!v) return std::nullopt;
    r.blanks();
    // Anything left over makes the text invalid. This check turns a partly read form, such as the
    // 1 of "1-x", into a failure.
    if (!r.atEnd()) return std::nullopt;
    return negative ? -*v : *v;
}

// --- natural order -------------------------------------------------------------------------

ZvChar fold(ZvChar c) {
    if (c >= u'a' && c <= u'z') return static_cast<ZvChar>(c - 32);
    // The lower-case Latin-1 letters also lie 32 above their capitals. 0xF7 is the division sign
    // in the middle of that range, and it has no capital.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<ZvChar>(c - 32);
    return c;
}

bool isDigit(ZvChar c) { return c >= u'0' && c <= u'9'; }

// <0, 0, >0: digit runs compare by value (then by length, so "02" follows "2"), other
// characters ignoring case.
int naturalCompare(ZvStringView a, ZvStringView b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        // Runs are compared as numbers only when both sides have a digit at this point; a digit
        // against another character is decided by character code below.
        if (isDigit(a[i]) && isDigit(b[j])) {
            size_t si = i, sj = j;
            while (si < a.size() && a[si] == u'0') ++si;
            while (sj < b.size() && b[sj] == u'0') ++sj;
            size_t ei = si, ej = sj;
            while (ei < a.size() && isDigit(a[ei])) ++ei;
            while (ej < b.size() && isDigit(b[ej])) ++ej;
            // Once leading zeros are skipped, the longer run is the larger number, and equal
            // lengths are decided by the first differing digit. So "9" comes before "10", and no
            // run is converted to an integer, which means its length cannot cause overflow.
            if (ei - si != ej - sj) return ei - si < ej - sj ? -1 : 1;
            for (size_t k = 0; k < ei - si; ++k)
                if (a[si + k] != b[sj + k]) return a[si + k] < b[sj + k] ? -1 : 1;
            if (ei - i != ej - j) return ei - i < ej - j ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        ZvChar x = fold(a[i]), y = fold(b[j]);
        if (x != y) return x < y ? -1 : 1;
        ++i;
        ++j;
    }
    // When one name is the beginning of the other, the shorter comes first: "Wall" before "Wall2".
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

// Gives the strict ordering std::stable_sort needs. Since the tie-break compares exact characters,
// only identical names count as equal, and "WALL" comes before "wall".
bool naturalLess(ZvStringView a, ZvStringView b) {
    int c = naturalCompare(a, b);
    if (c != 0) return c < 0;
    return a < b;  // the same but for letter case: a stable, case-sensitive tie-break
}

// The reserved-name functions hand out pointers to these arrays. They have static storage, so the
// pointers stay valid for the whole run and callers must not free them.
const ZvChar kByLayer[] = u"ByLayer";
const ZvChar kByBlock[] = u"ByBlock";

}  // namespace

// --- the API -------------------------------------------------------------------------------

int zvutPrintf(const ZvChar* format, ...) {
    va_list args;
    va_start(args, format);
    ZvString text = vformat(format, args);
    va_end(args);
    console().write(zv::host::sanitizeForConsole(text));
    // The count is that of the formatted text in ZvChar units, taken before sanitizing, so it can
    // differ from what the console receives.
    return static_cast<int>(text.size());
}

int zvedAlert(const ZvChar* text) {
    zv::host::showAlert(text ? ZvStringView(text) : ZvStringView());
    return kZvNormal;
}

int zvedGetVar(const ZvChar* name, resbuf* result) {
    if (!name || !result) return kZvError;
    ZvString key = upper(name);
    // PICKBOX is answered as a real before the integer lookup. When no value is stored, it is one
    // hundredth of the larger side of the drawing's extents: 200 by 50 gives 2.0. Without a
    // drawing or extents there is nothing to derive it from, and the call fails.
    if (key == u"PICKBOX") {
        std::optional<double> v = zv::host::sysVarReal(key);
        if (!v) {
            zv::host::Drawing* d = zv::host::currentDrawing();
            if (!d || !d->header().hasExtents) return kZvError;
            const auto& h = d->header();
            v = std::max(h.extMax.x - h.extMin.x, h.extMax.y - h.extMin.y) / 100.0;
        }
        result->restype = kZvRtReal;
        result->resval.rreal = *v;
        return kZvNormal;
    }
    // The integer lookup comes first, and the restype set here tells the caller which member of
    // resval to read.
    if (std::optional<int> v = zv::host::sysVarInt(key)) {
        result->restype = kZvRtShort;
        result->resval.rint = static_cast<int16_t>(*v);
        return kZvNormal;
    }
    if (std::optional<double> v = zv::host::sysVarReal(key)) {
        result->restype = kZvRtReal;
        result->resval.rreal = *v;
        return kZvNormal;
    }
    return kZvError;
}

int zvedSetVar(const ZvChar* name, const resbuf* value) {
    if (!name || !value) return kZvError;
    ZvString key = upper(name);
    bool known = zv::host::sysVarInt(key) || zv::host::sysVarReal(key) || key == u"PICKBOX" ||
                 key == u"LUNITS" || key == u"LUPREC";
    if (!known) return kZvError;
    if (key == u"PICKBOX") {
        double v = value->restype == kZvRtReal    ? value->resval.rreal
                   : value->restype == kZvRtShort ? value->resval.rint
                                                  : value->resval.rlong;
        // Written as !(v > 0) so that NaN is refused together with zero and negative values;
        // isfinite then refuses infinity.
        if (!(v > 0) || !std::isfinite(v)) return kZvError;
        zv::host::setSysVarReal(key, v);
        return kZvNormal;
    }
    int v = 0;
    if (value->restype == kZvRtShort)
        v = value->resval.rint;
    else if (value->restype == kZvRtLong)
        v = value->resval.rlong;
    else
        return kZvError;
    // All the checks come before the value is stored, so a refused call leaves the variable as it
    // was.
    if (key == u"LUNITS" && (v < 1 || v > 5)) return kZvError;
    if (key == u"LUPREC" && (v < 0 || v > 8)) return kZvError;
    if (key == u"GRIPOBJLIMIT" && (v < 0 || v > 32767)) return kZvError;
    // These two can be set only while there is a current drawing.
    if ((key == u"LUNITS" || key == u"LUPREC") && !zv::host::currentDrawing()) return kZvError;
    zv::host::setSysVarInt(key, v);
    return kZvNormal;
}

int zvdbDisToF(const ZvChar* text, int unit, double* value) {
    if (!text || !value) return kZvError;
    // The current unit is looked up at each call, so changing LUNITS changes how the same text is
    // read. Decimal is used when the variable has no value.
    if (unit == kZvUnitsCurrent) unit = zv::host::sysVarInt(u"LUNITS").value_or(kZvUnitsDecimal);
    std::string narrow;
    for (const ZvChar* p = text; *p; ++p) {
        // This must come before the narrowing cast, which would keep only the low byte: U+0135
        // would turn into '5' and pass as a digit.
        if (*p > 0x7E) return kZvError;  // no distance form uses other characters
        narrow.push_back(static_cast<char>(*p));
    }
    std::optional<double> v = parseDistance(narrow, unit);
    // The caller's value is written only on success, so it keeps its old content after an error.
    if (!v) return kZvError;
    *value = *v;
    return kZvNormal;
}

int zvedFindFile(const ZvChar* name, ZvChar* result, int length) {
    // The buffer is emptied before any other check, so after an error a caller with a usable
    // buffer finds an empty string and not stale text.
    if (result && length > 0) result[0] = 0;
    if (!name || !*name || !result || length <= 0) return kZvError;
    namespace fs = std::filesystem;
    std::string n = zv::toUtf8(name);
    auto isFile = [](const std::string& p) {
        std::error_code ec;
        // The error_code overload reports a path that cannot be examined as not a file, where the
        // plain overload would throw.
        return fs::is_regular_file(p, ec);
    };
    std::optional<std::string> found;
    // A name with a '/' is tried just as given, without the support path. A bare name is looked
    // for in each support directory in order, and the first match wins.
    if (n.find('/') != std::string::npos) {
        if (isFile(n)) found = n;
    } else {
        for (const ZvString& dir : zv::host::supportPath()) {
            std::string candidate = zv::toUtf8(dir) + "/" + n;
            if (isFile(candidate)) {
                found = candidate;
                break;
            }
        }
    }
    if (!found) return kZvError;
    ZvString full = zv::fromUtf8(*found);
    // The length includes the terminator, so a buffer of 10 holds a path of at most 9 characters.
    // A longer path is an error and is not cut short, since a cut path would name something else.
    if (full.size() + 1 > static_cast<size_t>(length)) return kZvError;
    std::copy(full.begin(), full.end(), result);
    result[full.size()] = 0;
    return kZvNormal;
}

int zvedHelp(const ZvChar* file, const ZvChar* topic, int command) {
    zv::host::recordHelp({file ? file : u"", topic ? topic : u"", command});
    return kZvNormal;
}

int zvedSetColorDialog(int& color, int allowMetaColors, int currentLayerColor) {
    bool meta = allowMetaColors != 0;
    // The answer has two levels. An empty outer optional means the front end gave no reply, and
    // the console is asked instead; an empty inner one ends the call with 0 and the colour
    // unchanged.
    if (auto answer = zv::host::frontEndColor(color, meta, currentLayerColor)) {
        if (!*answer) return 0;
        int c = **answer;
        // The front end's number is checked as well: 0 (BYBLOCK) and 256 (BYLAYER) count only if
        // the caller allows them, and 1 to 255 always do.
        if (c < 0 || c > 256 || ((c == 0 || c == 256) && !meta)) return 0;
        color = c;
        return 1;
    }
    console().writeLine(u"Colour (current " + zv::fromUtf8(std::to_string(color)) +
                        u", layer colour " + zv::fromUtf8(std::to_string(currentLayerColor)) +
                        u")");
    ZvString prompt = meta ? u"Enter a colour number (1-255), BYLAYER or BYBLOCK: "
                           : u"Enter a colour number (1-255): ";
    for (;;) {
        std::optional<ZvString> answer = console().readLine(prompt);
        // End of input or an empty line gives up and leaves the colour alone. Without the
        // end-of-input test the loop would never finish once the input ran out.
        if (!answer || answer->empty()) return 0;
        ZvString a = upper(*answer);
        while (!a.empty() && a.back() == u' ') a.pop_back();
        while (!a.empty() && a.front() == u' ') a.erase(0, 1);
        if (meta && a == u"BYLAYER") {
            color = 256;
            return 1;
        }
        if (meta && a == u"BYBLOCK") {
            color = 0;
            return 1;
        }
        std::string n = zv::toUtf8(a);
        int v = 0;
        auto [ptr, ec] = std::from_chars(n.data(), n.data() + n.size(), v);
        // The whole answer has to be a number, so "12x" is refused although its first digits
        // convert. A refused answer is reported and the question is asked again.
        if (ec == std::errc() && ptr == n.data() + n.size() && !n.empty() && v >= 1 && v <= 255) {
            color = v;
            return 1;
        }
        console().writeLine(u"Invalid colour \"" + zv::host::sanitizeForConsole(*answer) + u"\".");
    }
}

int zvedSortLayerNameArrayNatural(ZvString* names, int count) {
    // The count is tested before the pointer, so an empty array may be passed as null.
    if (count <= 0) return kZvNormal;
    if (!names) return kZvError;
    std::stable_sort(names, names + count,
                     [](const ZvString& a, const ZvString& b) { return naturalLess(a, b); });
    return kZvNormal;
}

int zvedSortLayerNameArrayNatural(const ZvChar** names, int count) {
    if (count <= 0) return kZvNormal;
    if (!names) return kZvError;
    // Only the pointers change places; the texts stay where they are. A null entry compares as an
    // empty name and so ends up at the front.
    std::stable_sort(names, names + count, [](const ZvChar* a, const ZvChar* b) {
        return naturalLess(a ? ZvStringView(a) : ZvStringView(),
                           b ? ZvStringView(b) : ZvStringView());
    });
    return kZvNormal;
}

const ZvChar* zvdbGetReservedString(int which, bool localized) {
    if (which == 0) return kByLayer;
    if (which == 1) return kByBlock;
    return nullptr;
}

const ZvChar* zvdbXlateReservedString(const ZvChar* name, bool toLocalized) {
    if (!name) return nullptr;
    // Letter case in the input does not matter, and the answer has the fixed spelling: "bylayer"
    // gives "ByLayer". Null means the name is not a reserved one.
    ZvString u = upper(name);
    if (u == u"BYLAYER") return kByLayer;
    if (u == u"BYBLOCK") return kByBlock;
    return nullptr;
}

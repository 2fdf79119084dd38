// Code-page table and text decoding for drawings.
#include "host/dxf/text_decoder.h"

#include <iconv.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

namespace zv::host::dxf {

namespace {

// Turns the code-page name of a drawing into an iconv code set name, and turns strings in that
// code set into UTF-16. The name lookup yields a code set or an empty string; a decoder is then
// switched to that set and keeps it for later calls. Decoding picks one of three paths, plain
// widening, UTF-8 or iconv, and then replaces Unicode escapes in the result. The iconv handle
// belongs to the decoder, which closes it when it is replaced or destroyed. The byte order is
// spelt out so that iconv writes native char16_t units without a byte order mark.
constexpr const char* kWideCodeSet =
    std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

// Single- and double-byte code pages that drawings name by number.
constexpr int kNumberedPages[] = {437,  850,  852,  855,  857,  860,  861,  863,  864,
                                  865,  866,  869,  874,  932,  936,  949,  950,  1250,
                                  1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258, 1361};

struct NamedPage {
    const char* name;     // normalised: upper case, no spaces, '_' or '-'
    const char* codeSet;  // iconv name
};
// Compared for equality with a normalised name, so an entry holding a lower-case letter, space,
// '_' or '-' would never match.
constexpr NamedPage kNamedPages[] = {
    {"ISO88591", "ISO-8859-1"},
    {"ISO88592", "ISO-8859-2"},
    {"ISO88593", "ISO-8859-3"},
    {"ISO88594", "ISO-8859-4"},
    {"ISO88595", "ISO-8859-5"},
    {"ISO88596", "ISO-8859-6"},
    {"ISO88597", "ISO-8859-7"},
    {"ISO88598", "ISO-8859-8"},
    {"ISO88599", "ISO-8859-9"},
    {"ISO885910", "ISO-8859-10"},
    {"ISO885913", "ISO-8859-13"},
    {"ISO885915", "ISO-8859-15"},
    {"MACINTOSH", "MACINTOSH"},
    {"MACROMAN", "MACINTOSH"},
    {"BIG5", "BIG5"},
    {"GB2312", "GB2312"},
    {"KSC5601", "CP949"},
    {"JOHAB", "JOHAB"},
    {"SJIS", "CP932"},
    {"SHIFTJIS", "CP932"},
    {"UTF8", "UTF-8"},
};

// Only ASCII letters change case, whatever the locale: "iso_8859-1" becomes "ISO88591".
std::string normalise(std::string_view name) {
    std::string n;
    for (char c : name) {
        if (c == ' ' || c == '_' || c == '-' || c == '\t') continue;
        n += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    }
    return n;
}

int hexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

}  // namespace

// Named pages are tried first, then numbers with or without a prefix: "ansi_1252" becomes
// "ANSI1252", then "1252", then "CP1252". An unknown name gives an empty string.
std::string codeSetOfCodePage(std::string_view name) {
    std::string n = normalise(name);
    for (const NamedPage& p : kNamedPages)
        if (n == p.name) return p.codeSet;
    static constexpr const char* kPrefixes[] = {"ANSI", "WINDOWS", "DOS", "CP", "IBM", "MS"};
    std::string_view digits = n;
    for (const char* prefix : kPrefixes) {
        size_t len = std::strlen(prefix);
        // The name must be longer than the prefix, so a bare "ANSI" keeps its letters and fails
        // the digit test below.
        if (digits.size() > len && digits.compare(0, len, prefix) == 0) {
            digits.remove_prefix(len);
            break;
        }
    }
    // At most four digits reach std::stoi, so it can neither throw nor overflow.
    if (digits.empty() || digits.size() > 4 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return {};
    int number = std::stoi(std::string(digits));
    for (int page : kNumberedPages)
        if (page == number) return "CP" + std::to_string(number);
    return {};
}

// Replaces \U+XXXX with one UTF-16 unit: \U+00E9 becomes 0x00E9. Output is not scanned again, so
// an escape that yields a backslash cannot start another one.
void decodeUnicodeEscapes(ZvString& text) {
    size_t at = text.find(u"\\U+");
    if (at == ZvString::npos) at = text.find(u"\\u+");
    if (at == ZvString::npos) return;
    ZvString out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        // An escape takes seven units, so its last digit at i + 6 must still lie inside the text.
        if (text[i] == u'\\' && i + 6 < text.size() &&
            (text[i + 1] == u'U' || text[i + 1] == u'u') && text[i + 2] == u'+') {
            int value = 0;
            bool ok = true;
            for (size_t k = 0; k < 4; ++k) {
                int d = hexDigit(text[i + 3 + k]);
                if (d < 0) {
                    ok = false;
                    break;
                }
                value = value * 16 + d;
            }
            if (ok) {
                out += static_cast<char16_t>(value);
                i += 7;
                continue;
            }
        }
        // A malformed or cut-off escape is copied as it stands, one unit at a time.
        out += text[i++];
    }
    text = std::move(out);
}

TextDecoder::TextDecoder() = default;

TextDecoder::~TextDecoder() {
    if (m_iconv) iconv_close(static_cast<iconv_t>(m_iconv));
}

void TextDecoder::useUtf8() {
    if (m_iconv) iconv_close(static_cast<iconv_t>(m_iconv));
    m_iconv = nullptr;
    m_utf8 = true;
    m_codeSet = "UTF-8";
}

// The new converter is opened before the old one is closed, so a failure returns false and leaves
// the current decoding unchanged.
bool TextDecoder::useCodeSet(const std::string& codeSet) {
    if (codeSet == "UTF-8") {
        useUtf8();
        return true;
    }
    iconv_t cd = iconv_open(kWideCodeSet, codeSet.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    if (m_iconv) iconv_close(static_cast<iconv_t>(m_iconv));
    m_iconv = cd;
    m_utf8 = false;
    m_codeSet = codeSet;
    return true;
}

void TextDecoder::decode(std::string_view bytes, ZvString& out) {
    out.clear();
    bool ascii = true;
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii || (!m_utf8 && !m_iconv)) {
        // Without a converter (none could be opened) bytes above 127 are taken as Latin-1.
        out.resize(bytes.size());
        for (size_t i = 0; i < bytes.size(); ++i)
            out[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]));
    } else if (m_utf8) {
        out = fromUtf8(bytes);
    } else {
        auto cd = static_cast<iconv_t>(m_iconv);
        // Clears any shift state that an earlier string left in the shared handle.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        out.resize(bytes.size() * 2 + 4);
        char* in = const_cast<char*>(bytes.data());
        size_t inLeft = bytes.size();
        size_t produced = 0;
        while (inLeft > 0) {
            // Recomputed on each pass because a resize may move the buffer; `in` and `inLeft`
            // carry on where iconv stopped.
            char* dst = reinterpret_cast<char*>(out.data() + produced);
            size_t dstLeft = (out.size() - produced) * sizeof(char16_t);
            size_t before = dstLeft;
            size_t r = iconv(cd, &in, &inLeft, &dst, &dstLeft);
            produced += (before - dstLeft) / sizeof(char16_t);
            if (r != static_cast<size_t>(-1)) break;
            if (errno == E2BIG) {
                out.resize(out.size() * 2);
                continue;
            }
            // A byte that is no character (or a character cut off at the end).
            if (produced >= out.size()) out.resize(out.size() * 2);
            out[produced++] = u'\uFFFD';
            // EINVAL means the input ends inside a character, so one replacement mark stands for
            // the whole remainder.
            if (errno == EINVAL) break;
            // Skips just one byte, then resets the converter, so that decoding can pick up again
            // at the next valid character.
            ++in;
            --inLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
        out.resize(produced);
    }
    // Runs after conversion because in double-byte pages such as CP932 the second byte of a
    // character can be 0x5C, the code of a backslash.
    decodeEscapes(out);
}

void TextDecoder::decodeEscapes(ZvString& text) {
    for (char16_t c : text) {
        if (c == u'\\') {
            decodeUnicodeEscapes(text);
            return;
        }
    }
}

}  // namespace zv::host::dxf

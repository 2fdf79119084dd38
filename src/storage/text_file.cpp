// The encoding-aware text file: reading and writing one character at a time.
#include "storage/text_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "host/char_formatter.h"
#include "platform/os.h"

namespace {

constexpr ZvChar kLineFeed = u'\n';
constexpr ZvChar kCarriageReturn = u'\r';
constexpr ZvChar kBackslash = u'\\';
// What a byte sequence that forms no character of its code page reads as.
constexpr ZvChar kReplacement = 0xFFFD;

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// One UTF-8 sequence to one 16-bit character; anything that is no well-formed sequence of a
// 16-bit unit (a four-byte sequence among them) reads as the replacement character.
ZvChar DecodeUtf8(const uint8_t* bytes, unsigned count) {
    const uint8_t first = bytes[0];
    unsigned expected = 0;
    uint32_t code = 0;
    if ((first & 0xE0) == 0xC0) {
        expected = 2;
        code = first & 0x1F;
    } else if ((first & 0xF0) == 0xE0) {
        expected = 3;
        code = first & 0x0F;
    } else {
        // A lone continuation byte, or a four-byte sequence whose character lies beyond the
        // 16-bit range.
        return kReplacement;
    }
    if (count != expected) return kReplacement;
    for (unsigned i = 1; i < count; ++i) {
        if ((bytes[i] & 0xC0) != 0x80) return kReplacement;
        code = (code << 6) | (bytes[i] & 0x3F);
    }
    // A surrogate half in its three-byte form is delivered as it is: the character formatter
    // writes a pair that way, one half per character, so the pair comes back whole.
    const bool overlong = (expected == 2 && code < 0x80) || (expected == 3 && code < 0x800);
    if (overlong) return kReplacement;
    return static_cast<ZvChar>(code);
}

// Where the ANSI reader takes its bytes from: the file through the base class's byte-level
// Read, or bytes in memory (DecodeAnsi), so that both decode alike.
struct FileSource {
    ZvCStdioFile& file;
    unsigned read(void* out, unsigned count) { return file.Read(out, count); }
    uint64_t position() const { return file.GetPosition(); }
    void seek(uint64_t position) { file.Seek(static_cast<int64_t>(position), CStdioFile::begin); }
};

struct MemorySource {
    std::string_view bytes;
    size_t at = 0;
    unsigned read(void* out, unsigned count) {
        const size_t n = std::min<size_t>(count, bytes.size() - at);
        std::memcpy(out, bytes.data() + at, n);
        at += n;
        return static_cast<unsigned>(n);
    }
    uint64_t position() const { return at; }
    void seek(uint64_t position) { at = static_cast<size_t>(position); }
};

// A carriage return followed by a line feed becomes the line feed.
template <typename Source>
void FoldCrLfIn(Source& in, ZvChar& c) {
    const uint64_t after = in.position();
    uint8_t next = 0;
    if (in.read(&next, 1) != 1) return;
    if (next == '\n') {
        c = kLineFeed;
    } else {
        in.seek(after);
    }
}

// After a backslash: \U+XXXX becomes its character (true); anything else leaves the position
// just after the backslash, which stays a backslash.
template <typename Source>
bool ReadEscapeIn(Source& in, ZvChar& c) {
    const uint64_t afterBackslash = in.position();
    char bytes[7] = {};
    if (in.read(bytes, 1) != 1) return false;
    if (bytes[0] == 'U' || bytes[0] == 'u') {
        const unsigned count = 1 + in.read(bytes + 1, 5);
        if (count == 6 && bytes[1] == '+') {
            unsigned value = 0;
            bool hex = true;
            for (int i = 2; i < 6 && hex; ++i) {
                const int digit = HexDigit(bytes[i]);
                hex = digit >= 0;
                value = value * 16 + static_cast<unsigned>(digit);
            }
            if (hex) {
                c = static_cast<ZvChar>(value);
                return true;
            }
        }
    } else if (bytes[0] == 'M' || bytes[0] == 'm') {
        // The \M+ form (a digit and four hexadecimal digits) is read over but never decoded:
        // it stays as its literal characters.
        in.read(bytes + 1, 6);
    }
    in.seek(afterBackslash);
    return false;
}

// `escaped` tells whether the character came from an escape: a line feed written as \U+000A is
// a character of its line, never the end of it.
template <typename Source>
bool ReadAnsiCharIn(Source& in, ZvChar& c, bool useEscapes, bool translateCrLf, bool& escaped) {
    escaped = false;
    uint8_t bytes[2];
    if (in.read(bytes, 1) != 1) return false;
    if (bytes[0] >= 0x80) {
        unsigned count = 1;
        if (zv::isDbcsLeadByte(bytes[0])) {
            const uint64_t afterLead = in.position();
            if (in.read(bytes + 1, 1) != 1) return false;
            count = 2;
            // A line feed is never the second byte of a character: a lead byte at the end of a
            // line stands alone, and the line still ends there (otherwise the next line, a
            // record's name line among them, would be read as part of this one).
            if (bytes[1] == '\n') {
                in.seek(afterLead);
                count = 1;
            }
        }
        ZvChar wide = 0;
        c = zv::ansiToWide(reinterpret_cast<const char*>(bytes), count, wide) ? wide : kReplacement;
        return true;
    }
    c = bytes[0];
    if (c == kCarriageReturn && translateCrLf) FoldCrLfIn(in, c);
    if (c == kBackslash && useEscapes) escaped = ReadEscapeIn(in, c);
    return true;
}

bool IsHexDigit(ZvChar c) { return c < 0x80 && HexDigit(static_cast<char>(c)) >= 0; }

// True when the characters from `p` on read as an escape after a backslash: U or u, a plus sign
// and four hexadecimal digits.
bool StartsEscape(const ZvChar* p) {
    if (p[0] != u'U' && p[0] != u'u') return false;
    if (p[1] != u'+') return false;
    for (int i = 2; i < 6; ++i) {
        if (!IsHexDigit(p[i])) return false;
    }
    return true;
}

template <typename Source>
bool ReadUtf8CharIn(Source& in, ZvChar& c, bool translateCrLf) {
    uint8_t bytes[4];
    if (in.read(bytes, 1) != 1) return false;
    if (bytes[0] < 0x80) {
        c = bytes[0];
        if (c == kCarriageReturn && translateCrLf) FoldCrLfIn(in, c);
        return true;
    }
    unsigned length = 1;
    if ((bytes[0] & 0xF0) == 0xF0) {
        length = 4;
    } else if ((bytes[0] & 0xE0) == 0xE0) {
        length = 3;
    } else if ((bytes[0] & 0xC0) == 0xC0) {
        length = 2;
    }
    const unsigned count = length > 1 ? 1 + in.read(bytes + 1, length - 1) : 1;
    c = DecodeUtf8(bytes, count);
    return true;
}

template <typename Source>
bool ReadUtf16CharIn(Source& in, ZvChar& c, bool littleEndian, bool translateCrLf) {
    auto unitOf = [littleEndian](const uint8_t* b) {
        return littleEndian ? static_cast<ZvChar>(b[0] | (b[1] << 8))
                            : static_cast<ZvChar>((b[0] << 8) | b[1]);
    };
    uint8_t bytes[2];
    if (in.read(bytes, 2) != 2) return false;
    c = unitOf(bytes);
    if (c == kCarriageReturn && translateCrLf) {
        const uint64_t after = in.position();
        if (in.read(bytes, 2) != 2) return true;
        if (unitOf(bytes) == kLineFeed) {
            c = kLineFeed;
        } else {
            in.seek(after);
        }
    }
    return true;
}

// One character in `encoding`; false when the input ended before one was formed (or the
// encoding is unknown). `escaped`: the character came from an escape.
template <typename Source>
bool ReadCharIn(Source& in, const ZvCStdioFile& settings, ZvChar& c, bool& escaped) {
    escaped = false;
    switch (settings.m_encoding) {
        case kAnsi:
            return ReadAnsiCharIn(in, c, settings.m_bUseEscapes, settings.m_bTranslateCrLf,
                                  escaped);
        case kUtf8:
            return ReadUtf8CharIn(in, c, settings.m_bTranslateCrLf);
        case kUtf16LE:
        case kUtf16BE:
            return ReadUtf16CharIn(in, c, settings.m_encoding == kUtf16LE,
                                   settings.m_bTranslateCrLf);
        default:
            return false;
    }
}

// The body of ReadBoundedLine over any source of the file's bytes.
template <typename Source>
bool ReadBoundedLineIn(Source& in, const ZvCStdioFile& settings, ZvString& line, size_t maximum,
                       bool& tooLong) {
    line.clear();
    tooLong = false;
    bool any = false;
    ZvChar c = 0;
    bool escaped = false;
    while (ReadCharIn(in, settings, c, escaped)) {
        any = true;
        if (c == kLineFeed && !escaped) return true;
        if (line.size() == maximum) {
            tooLong = true;
            return true;
        }
        line.push_back(c);
    }
    return any;
}

}  // namespace

void ZvCStdioFile::SetFilePath(const ZvChar* path) { CStdioFile::SetFilePath(path); }

void ZvCStdioFile::WriteString(const ZvChar* text) {
    if (text == nullptr) return;
    // The bytes of a run of characters go to Write together rather than one call per
    // character: nothing stays behind when WriteString returns, and a failing Write still
    // raises before any later character is written.
    // A backslash that the reader would take for the start of an escape is written as the
    // escape of a backslash, so that what is read back is what was written.
    const bool escapeBackslash = m_encoding == kAnsi && m_bUseEscapes;
    char bytes[512];
    unsigned filled = 0;
    for (const ZvChar* p = text; *p != 0; ++p) {
        if (filled > sizeof bytes - 8) {
            Write(bytes, filled);
            filled = 0;
        }
        if (escapeBackslash && *p == kBackslash && StartsEscape(p + 1)) {
            std::memcpy(bytes + filled, "\\U+005C", 7);
            filled += 7;
            continue;
        }
        filled += EncodeChar(*p, bytes + filled);
    }
    if (filled > 0) Write(bytes, filled);
}

unsigned ZvCStdioFile::EncodeChar(ZvChar c, char* out) const {
    switch (m_encoding) {
        case kAnsi:
        case kUtf8: {
            const int count = QmCharFormatter::wcharToAnsiOrUtf8(c, out, 8, m_encoding == kAnsi,
                                                                 m_bUseEscapes, m_bTranslateCrLf);
            return count > 0 ? static_cast<unsigned>(count) : 0;
        }
        case kUtf16LE:
        case kUtf16BE: {
            unsigned n = 0;
            auto put = [&](ZvChar unit) {
                const char low = static_cast<char>(unit & 0xFF);
                const char high = static_cast<char>(unit >> 8);
                out[n++] = m_encoding == kUtf16LE ? low : high;
                out[n++] = m_encoding == kUtf16LE ? high : low;
            };
            if (c == kLineFeed && m_bTranslateCrLf) put(kCarriageReturn);
            put(c);
            return n;
        }
        default:
            return 0;
    }
}

bool ZvCStdioFile::ReadString(ZvString& line) {
    line.clear();
    line.reserve(80);  // most lines fit: one allocation instead of several
    bool any = false;
    ZvChar c = 0;
    bool escaped = false;
    while (ReadChar(c, escaped)) {
        any = true;
        if (c == kLineFeed && !escaped) return true;
        line.push_back(c);
    }
    return any;
}

bool ZvCStdioFile::ReadBoundedLine(ZvString& line, size_t maximum, bool& tooLong) {
    FileSource in{*this};
    return ReadBoundedLineIn(in, *this, line, maximum, tooLong);
}

ZvChar* ZvCStdioFile::ReadString(ZvChar* buffer, unsigned maximum) {
    if (maximum == 0 || buffer == nullptr) return nullptr;
    unsigned n = 0;
    ZvChar c = 0;
    bool escaped = false;
    while (n + 1 < maximum && ReadChar(c, escaped)) {
        buffer[n++] = c;
        if (c == kLineFeed && !escaped) break;
    }
    buffer[n] = 0;
    return n > 0 ? buffer : nullptr;
}

bool ZvCStdioFile::ReadChar(ZvChar& c, bool& escaped) {
    FileSource in{*this};
    return ReadCharIn(in, *this, c, escaped);
}

void ZvCStdioFile::FoldCrLf(ZvChar& c) {
    if (c != kCarriageReturn || !m_bTranslateCrLf) return;
    FileSource in{*this};
    FoldCrLfIn(in, c);
}

bool ZvCStdioFile::ReadAnsiChar(ZvChar& c) {
    FileSource in{*this};
    bool escaped = false;
    return ReadAnsiCharIn(in, c, m_bUseEscapes, m_bTranslateCrLf, escaped);
}

void ZvCStdioFile::ReadEscape(ZvChar& c) {
    FileSource in{*this};
    ReadEscapeIn(in, c);
}

ZvString ZvCStdioFile::DecodeAnsi(std::string_view bytes, bool useEscapes) {
    MemorySource in{bytes};
    ZvString text;
    ZvChar c = 0;
    bool escaped = false;
    while (ReadAnsiCharIn(in, c, useEscapes, false, escaped)) text.push_back(c);
    return text;
}

bool ZvCStdioFile::ReadUtf8Char(ZvChar& c) {
    FileSource in{*this};
    return ReadUtf8CharIn(in, c, m_bTranslateCrLf);
}

bool ZvCStdioFile::ReadUtf16Char(ZvChar& c) {
    FileSource in{*this};
    return ReadUtf16CharIn(in, c, m_encoding == kUtf16LE, m_bTranslateCrLf);
}

namespace {

// Bytes kept before the next block is read: the decoders step back at most seven bytes (over
// an escape that turns out to be none).
constexpr size_t kKeptBytes = 64;
constexpr size_t kBlockBytes = size_t{1} << 16;

}  // namespace

ZvCStdioFile::LineReader::LineReader(ZvCStdioFile& file)
    : m_file(file), m_bytes(kKeptBytes + kBlockBytes, '\0'), m_start(file.GetPosition()) {}

ZvCStdioFile::LineReader::~LineReader() {
    try {
        Finish();
    } catch (const CFileException&) {
        // The caller that needs the position calls Finish itself.
    }
}

bool ZvCStdioFile::LineReader::fill() {
    if (m_filled > kKeptBytes) {
        const size_t drop = m_filled - kKeptBytes;
        std::memmove(m_bytes.data(), m_bytes.data() + drop, kKeptBytes);
        m_start += drop;
        m_at -= drop;
        m_filled = kKeptBytes;
    }
    // The bytes as they are on disk: a carriage return before a line feed is folded here, as
    // the file's text mode folds it, so that positions stay the file's own.
    const bool textMode = m_file.m_textMode;
    m_file.m_textMode = false;
    unsigned n = 0;
    try {
        n = m_file.Read(m_bytes.data() + m_filled, static_cast<unsigned>(kBlockBytes));
    } catch (...) {
        m_file.m_textMode = textMode;
        throw;
    }
    m_file.m_textMode = textMode;
    m_filled += n;
    return n > 0;
}

unsigned ZvCStdioFile::LineReader::read(void* out, unsigned count) {
    auto* to = static_cast<uint8_t*>(out);
    unsigned n = 0;
    while (n < count) {
        if (m_at == m_filled && !fill()) break;
        uint8_t b = static_cast<uint8_t>(m_bytes[m_at++]);
        if (b == '\r' && m_file.m_textMode) {
            if (m_at == m_filled) fill();
            if (m_at < m_filled && m_bytes[m_at] == '\n') {
                b = '\n';
                ++m_at;
            }
        }
        to[n++] = b;
    }
    return n;
}

void ZvCStdioFile::LineReader::seek(uint64_t position) {
    if (position >= m_start && position <= m_start + m_filled) {
        m_at = static_cast<size_t>(position - m_start);
        return;
    }
    // Outside the bytes held (the decoders never step back so far): read from there anew.
    m_file.Seek(static_cast<int64_t>(position), CStdioFile::begin);
    m_start = position;
    m_at = m_filled = 0;
}

void ZvCStdioFile::LineReader::Finish() {
    if (m_finished) return;
    m_finished = true;
    if (m_at != m_filled) m_file.Seek(static_cast<int64_t>(position()), CStdioFile::begin);
}

bool ZvCStdioFile::LineReader::ReadBoundedLine(ZvString& line, size_t maximum, bool& tooLong) {
    const bool byteWise = m_file.m_encoding == kAnsi || m_file.m_encoding == kUtf8;
    if (!byteWise) return ReadBoundedLineIn(*this, m_file, line, maximum, tooLong);
    // A run of bytes below 0x80 other than a line feed, a carriage return or a backslash is a
    // run of the same characters in both byte encodings: taken as a whole, then the character
    // that ends the run as the decoder takes it.
    line.clear();
    tooLong = false;
    bool any = false;
    for (;;) {
        if (m_at == m_filled && !fill()) return any;
        const char* begin = m_bytes.data() + m_at;
        const char* end = m_bytes.data() + m_filled;
        const char* p = begin;
        const size_t room = maximum - line.size();
        if (static_cast<size_t>(end - p) > room) end = p + room;
        while (p != end) {
            const auto b = static_cast<uint8_t>(*p);
            if (b >= 0x80 || b == '\n' || b == '\r' || b == '\\') break;
            ++p;
        }
        if (p != begin) {
            any = true;
            line.append(begin, p);
            m_at += static_cast<size_t>(p - begin);
            if (m_at == m_filled) continue;
        }
        ZvChar c = 0;
        bool escaped = false;
        if (!ReadCharIn(*this, m_file, c, escaped)) return any;
        any = true;
        if (c == kLineFeed && !escaped) return true;
        if (line.size() == maximum) {
            tooLong = true;
            return true;
        }
        line.push_back(c);
    }
}

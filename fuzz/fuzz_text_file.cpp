// ZvCStdioFile on arbitrary bytes, with the settings chosen by the first bytes of the input:
// encoding (the four and two unknown values), escapes, CR LF folding, text or binary mode, the
// line or the buffer form of ReadString and the code page. What it reads is compared with a
// plain reading of the same bytes written here from the class's contract, and a text written
// with the same settings must read back unchanged.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/os.h"
#include "storage/text_file.h"

namespace {

constexpr int kCodePages[] = {1252, 936, 932, 1251, 949, 950, 1253, 874};

struct Settings {
    int32_t encoding;
    bool escapes;
    bool crlf;
    bool binary;
    bool bufferForm;
    unsigned maximum;
};

// What the platform's text mode makes of the bytes on reading: CR LF becomes LF.
std::string textModeBytes(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        out.push_back(bytes[i]);
    }
    return out;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The characters of the bytes, read as the class's contract describes it; `escaped` gets the
// positions of the characters that an escape stands for (a line feed among them is a
// character of its line, not its end).
std::vector<ZvChar> referenceChars(std::string_view raw, const Settings& s,
                                   std::vector<bool>& escaped) {
    const std::string bytes = s.binary ? std::string(raw) : textModeBytes(raw);
    const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t n = bytes.size();
    std::vector<ZvChar> out;
    size_t i = 0;
    switch (s.encoding) {
        case kAnsi:
            while (i < n) {
                uint8_t first = b[i++];
                if (first >= 0x80) {
                    char pair[2] = {static_cast<char>(first), 0};
                    size_t count = 1;
                    // A lead byte takes the next byte, unless that ends the line.
                    if (zv::isDbcsLeadByte(first)) {
                        if (i == n) return out;
                        if (b[i] != '\n') {
                            pair[1] = static_cast<char>(b[i++]);
                            count = 2;
                        }
                    }
                    ZvChar wide = 0;
                    out.push_back(zv::ansiToWide(pair, count, wide) ? wide : ZvChar(0xFFFD));
                    continue;
                }
                ZvChar c = first;
                if (c == u'\r' && s.crlf && i < n && b[i] == '\n') {
                    c = u'\n';
                    ++i;
                } else if (c == u'\\' && s.escapes && i + 5 < n && (b[i] == 'U' || b[i] == 'u') &&
                           b[i + 1] == '+') {
                    int value = 0;
                    bool hex = true;
                    for (size_t k = 2; k < 6 && hex; ++k) {
                        const int d = hexValue(static_cast<char>(b[i + k]));
                        hex = d >= 0;
                        value = value * 16 + d;
                    }
                    if (hex) {
                        c = static_cast<ZvChar>(value);
                        i += 6;
                        escaped.resize(out.size() + 1, false);
                        escaped[out.size()] = true;
                    }
                }
                out.push_back(c);
            }
            return out;
        case kUtf8:
            while (i < n) {
                const uint8_t first = b[i++];
                if (first < 0x80) {
                    ZvChar c = first;
                    if (c == u'\r' && s.crlf && i < n && b[i] == '\n') {
                        c = u'\n';
                        ++i;
                    }
                    out.push_back(c);
                    continue;
                }
                size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
                const size_t have = std::min(length - 1, n - i);
                uint32_t code = 0xFFFD;
                if (have == length - 1 && length <= 3) {
                    code = length == 2 ? first & 0x1F : first & 0x0F;
                    bool ok = length > 1;
                    for (size_t k = 0; k < have; ++k) {
                        ok = ok && (b[i + k] & 0xC0) == 0x80;
                        code = (code << 6) | (b[i + k] & 0x3F);
                    }
                    if (!ok || (length == 2 && code < 0x80) || (length == 3 && code < 0x800)) {
                        code = 0xFFFD;
                    }
                }
                i += have;
                out.push_back(static_cast<ZvChar>(code));
            }
            return out;
        case kUtf16LE:
        case kUtf16BE: {
            auto unit = [&](size_t at) {
                return s.encoding == kUtf16LE ? static_cast<ZvChar>(b[at] | (b[at + 1] << 8))
                                              : static_cast<ZvChar>((b[at] << 8) | b[at + 1]);
            };
            while (i + 2 <= n) {
                ZvChar c = unit(i);
                i += 2;
                if (c == u'\r' && s.crlf && i + 2 <= n && unit(i) == u'\n') {
                    c = u'\n';
                    i += 2;
                }
                out.push_back(c);
            }
            return out;
        }
        default:
            return out;
    }
}

std::string describe(const Settings& s) {
    return "encoding " + std::to_string(s.encoding) + ", escapes " + std::to_string(s.escapes) +
           ", crlf " + std::to_string(s.crlf) + ", binary " + std::to_string(s.binary) +
           ", buffer form " + std::to_string(s.bufferForm) + " (maximum " +
           std::to_string(s.maximum) + "), code page " + std::to_string(zv::ansiCodePage());
}

void openWith(ZvCStdioFile& file, const std::string& path, unsigned flags, const Settings& s) {
    if (!file.Open(zv::fromUtf8(path).c_str(), flags | (s.binary ? CStdioFile::typeBinary : 0))) {
        zvfuzz::fail("cannot open " + path);
    }
    file.m_encoding = s.encoding;
    file.m_bUseEscapes = s.escapes;
    file.m_bTranslateCrLf = s.crlf;
}

void checkReading(std::string_view content, const Settings& s, const std::string& path) {
    zvfuzz::writeFile(path, content);
    ZvCStdioFile file;
    openWith(file, path, CStdioFile::modeRead, s);
    std::vector<bool> escaped;
    const std::vector<ZvChar> chars = referenceChars(content, s, escaped);
    escaped.resize(chars.size(), false);
    auto endsLine = [&](size_t k) { return chars[k] == u'\n' && !escaped[k]; };
    // Every call that reports something consumes at least one byte: more calls than bytes
    // mean that reading never ends.
    const size_t bound = content.size() + 2;
    size_t calls = 0;
    if (!s.bufferForm) {
        std::vector<ZvString> expected;
        ZvString current;
        for (size_t k = 0; k < chars.size(); ++k) {
            if (endsLine(k)) {
                expected.push_back(current);
                current.clear();
            } else {
                current.push_back(chars[k]);
            }
        }
        if (!current.empty()) expected.push_back(current);
        ZvString line = u"stale";
        size_t index = 0;
        while (file.ReadString(line)) {
            if (++calls > bound) zvfuzz::fail("reading never ends: " + describe(s));
            if (index >= expected.size() || line != expected[index]) {
                zvfuzz::fail("line " + std::to_string(index + 1) + " read as \"" +
                             zvfuzz::show(line) + "\", expected \"" +
                             (index < expected.size() ? zvfuzz::show(expected[index])
                                                      : std::string("(no more lines)")) +
                             "\": " + describe(s));
            }
            ++index;
        }
        if (!line.empty()) zvfuzz::fail("the end of the file left a line: " + describe(s));
        if (index != expected.size()) {
            zvfuzz::fail("reading ended after " + std::to_string(index) + " lines of " +
                         std::to_string(expected.size()) + ": " + describe(s));
        }
        return;
    }
    // The buffer form: at most maximum - 1 characters, a stored line feed ends a call.
    std::vector<ZvChar> buffer(s.maximum + 2, 0x5A5A);
    if (s.maximum == 0) {
        if (file.ReadString(buffer.data(), 0) != nullptr || buffer[0] != 0x5A5A) {
            zvfuzz::fail("maximum 0 read or touched the buffer");
        }
        return;
    }
    size_t at = 0;
    for (;;) {
        std::fill(buffer.begin(), buffer.end(), ZvChar(0x5A5A));
        ZvChar* got = file.ReadString(buffer.data(), s.maximum);
        if (++calls > bound) zvfuzz::fail("reading never ends: " + describe(s));
        std::vector<ZvChar> want;
        while (at < chars.size() && want.size() + 1 < s.maximum) {
            want.push_back(chars[at++]);
            if (endsLine(at - 1)) break;
        }
        if (buffer[want.size()] != 0 || buffer[s.maximum] != 0x5A5A ||
            !std::equal(want.begin(), want.end(), buffer.begin())) {
            zvfuzz::fail("buffer read differs at character " + std::to_string(at) + ": " +
                         describe(s));
        }
        if ((got == nullptr) != want.empty()) zvfuzz::fail("buffer result: " + describe(s));
        if (got == nullptr) break;
    }
}

void checkRoundTrip(std::string_view units, const Settings& s, const std::string& path) {
    if (s.encoding < kAnsi || s.encoding > kUtf16BE) return;
    if (s.encoding == kAnsi && !s.escapes) return;  // without escapes a character may be lost
    ZvString text;
    for (size_t i = 0; i + 1 < units.size(); i += 2) {
        const ZvChar c = static_cast<ZvChar>(static_cast<uint8_t>(units[i]) |
                                             (static_cast<uint8_t>(units[i + 1]) << 8));
        if (c == 0 || c == u'\n') continue;
        text.push_back(c);
    }
    // A backslash before the characters of an escape is written as an escape of itself, so a
    // text holding them comes back too.
    if (s.encoding == kAnsi) {
        // A character the code page holds comes back as what its bytes decode to; only a code
        // page that maps two characters to the same bytes changes one, and that is its own.
        for (ZvChar c : text) {
            if (c < 0x80) continue;
            const std::optional<std::string> bytes = zv::wideToAnsi(c);
            ZvChar back = 0;
            if (bytes && !(zv::ansiToWide(bytes->data(), bytes->size(), back) && back == c)) return;
        }
    }
    {
        ZvCStdioFile out;
        openWith(out, path, CStdioFile::modeCreate | CStdioFile::modeWrite, s);
        out.WriteString(text.c_str());
        out.WriteString(u"\n");
        out.WriteString(text.c_str());
        out.Close();
    }
    ZvCStdioFile in;
    openWith(in, path, CStdioFile::modeRead, s);
    ZvString first;
    ZvString second;
    ZvString third = u"stale";
    const bool got1 = in.ReadString(first);
    const bool got2 = in.ReadString(second);
    const bool got3 = in.ReadString(third);
    if (!got1 || first != text || (text.empty() ? got2 : (!got2 || second != text)) || got3 ||
        !third.empty()) {
        zvfuzz::fail("round trip: wrote \"" + zvfuzz::show(text) + "\" twice, read \"" +
                     zvfuzz::show(first) + "\" and \"" + zvfuzz::show(second) +
                     "\": " + describe(s));
    }
}

}  // namespace

// The block reader gives the lines, too-long flags and final position that reading the file
// line by line gives. The content is put behind a filler line so that it straddles the end of
// the reader's first block, where its look-ahead and step-back matter. A quarter of the inputs
// take this check, so that the others keep the target's pace.
void checkBlockReading(std::string_view content, const Settings& s, const std::string& path) {
    if (s.encoding < kAnsi || s.encoding > kUtf16BE) return;
    const bool wide = s.encoding == kUtf16LE || s.encoding == kUtf16BE;
    // One long filler line ("aaa...a" and a line feed) in the file's encoding: the readers cut
    // it at the bound, and the content starts on a line of its own.
    auto unit = [&](char c) {
        return s.encoding == kUtf16LE   ? std::string{c, '\0'}
               : s.encoding == kUtf16BE ? std::string{'\0', c}
                                        : std::string(1, c);
    };
    constexpr size_t kBlock = 64 * 1024;
    const size_t half = content.size() / 2;
    const size_t units = half + 16 < kBlock ? (kBlock - half) / unit('a').size() - 1 : 0;
    std::string bytes;
    bytes.reserve(kBlock + content.size());
    for (size_t k = 0; k < units; ++k) bytes += unit('a');
    if (units > 0) bytes += unit('\n');
    bytes += content;
    zvfuzz::writeFile(path, bytes);
    const size_t maximum = s.maximum * 16u + 2u;
    struct Line {
        bool read = false;
        ZvString text;
        bool tooLong = false;
        uint64_t position = 0;
    };
    std::vector<Line> expected;
    {
        ZvCStdioFile file;
        openWith(file, path, CStdioFile::modeRead, s);
        for (size_t calls = 0;; ++calls) {
            if (calls > bytes.size() + 2) zvfuzz::fail("line-by-line reading never ends");
            Line line;
            line.read = file.ReadBoundedLine(line.text, maximum, line.tooLong);
            line.position = file.GetPosition();
            expected.push_back(line);
            if (!line.read) break;
        }
    }
    // Stop once after the content's first line (the file itself reads on from there) and once at
    // the end.
    const size_t afterFiller = std::min<size_t>(units > 0 ? 2 : 1, expected.size() - 1);
    for (size_t stop : {afterFiller, expected.size()}) {
        ZvCStdioFile file;
        openWith(file, path, CStdioFile::modeRead, s);
        {
            ZvCStdioFile::LineReader reader(file);
            for (size_t k = 0; k < stop; ++k) {
                Line line;
                line.read = reader.ReadBoundedLine(line.text, maximum, line.tooLong);
                if (line.read != expected[k].read || line.text != expected[k].text ||
                    line.tooLong != expected[k].tooLong) {
                    zvfuzz::fail("block reader: line " + std::to_string(k + 1) + " read as \"" +
                                 zvfuzz::show(line.text) + "\", line by line \"" +
                                 zvfuzz::show(expected[k].text) + "\": " + describe(s) +
                                 (wide ? " (two-byte units)" : ""));
                }
            }
            reader.Finish();
        }
        if (stop == 0) continue;
        if (file.GetPosition() != expected[stop - 1].position) {
            zvfuzz::fail("block reader left the file at " + std::to_string(file.GetPosition()) +
                         ", line by line at " + std::to_string(expected[stop - 1].position) + ": " +
                         describe(s));
        }
        if (stop < expected.size()) {
            Line line;
            line.read = file.ReadBoundedLine(line.text, maximum, line.tooLong);
            if (line.read != expected[stop].read || line.text != expected[stop].text) {
                zvfuzz::fail("reading on after the block reader gave \"" + zvfuzz::show(line.text) +
                             "\", expected \"" + zvfuzz::show(expected[stop].text) +
                             "\": " + describe(s));
            }
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = zvfuzz::scratchFolder() + "/text.txt";
    zvfuzz::Bytes in(data, size);
    const uint8_t mode = in.byte();
    Settings s;
    s.encoding = mode % 6;  // 0 and 5 are no encoding
    s.escapes = (mode & 0x08) != 0;
    s.crlf = (mode & 0x10) != 0;
    s.binary = (mode & 0x20) != 0;
    s.bufferForm = (mode & 0x40) != 0;
    const bool roundTrip = (mode & 0x80) != 0;
    zv::setAnsiCodePage(kCodePages[in.pick(std::size(kCodePages))]);
    s.maximum = in.byte();
    const std::string_view content = in.rest();
    if (roundTrip) {
        checkRoundTrip(content, s, path);
    } else {
        checkReading(content, s, path);
        if (!s.bufferForm && s.maximum % 4 == 0) checkBlockReading(content, s, path);
    }
    return 0;
}

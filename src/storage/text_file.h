// The encoding-aware text file: lines of 16-bit text read and written one character at a time
// in the ANSI code page (with \U+XXXX escapes), UTF-8 or UTF-16, over the platform's text file.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/stdio_file.h"
#include "platform/types.h"

// How the characters of a ZvCStdioFile are stored. Any other value reads and writes nothing.
enum TextEncoding : int32_t {
    kAnsi = 1,     // one byte, or two for a double-byte character; \U+XXXX escapes
    kUtf8 = 2,     // one UTF-8 sequence per character
    kUtf16LE = 3,  // two bytes, low byte first
    kUtf16BE = 4,  // two bytes, high byte first
};

class ZvCStdioFile : public CStdioFile {
public:
    ZvCStdioFile() = default;
    ~ZvCStdioFile() override = default;

    void SetFilePath(const ZvChar* path) override;

    // Writes every character of the null-terminated `text` in the current encoding; a null
    // text writes nothing. In the ANSI code page with escapes on, a backslash that would read
    // back as the start of an escape is written as \U+005C. Errors of the stream surface as
    // CFileException from Write.
    void WriteString(const ZvChar* text) override;
    // Reads up to a line feed (consumed, not stored) or the end of the file. True when at least
    // one character, the line feed included, was read; an empty line gives true and "".
    // A line feed that an escape (\U+000A) stands for is a character of the line, not its end.
    bool ReadString(ZvString& line) override;
    // As ReadString, but a line is never held beyond `maximum` characters: when it would be
    // longer, reading stops there (the rest of the line unread), `tooLong` is set and the
    // result is true.
    bool ReadBoundedLine(ZvString& line, size_t maximum, bool& tooLong);
    // Reads at most `maximum` - 1 characters, stopping after a stored line feed, and ends the
    // text with a zero. Returns `buffer` when a character was read, otherwise null; `maximum`
    // 0 leaves the buffer untouched.
    ZvChar* ReadString(ZvChar* buffer, unsigned maximum) override;

    // Decodes `bytes` as ReadString decodes the ANSI code page, every byte of them (line feeds
    // stay characters); for callers that handle a file's bytes themselves.
    static ZvString DecodeAnsi(std::string_view bytes, bool useEscapes);

    // The owner sets these after opening; no byte-order mark is read or written.
    int32_t m_encoding = kAnsi;
    // ANSI and UTF-8 writing: characters outside the code page in escape form; ANSI reading:
    // \U+XXXX escapes decoded.
    bool m_bUseEscapes = true;
    // A line feed written as CR LF and CR LF read as one line feed, by this class itself.
    bool m_bTranslateCrLf = false;

private:
    // One character in the current encoding; false when the file ended before one was formed
    // (or the encoding is unknown).
    // `escaped`: the character came from an escape.
    bool ReadChar(ZvChar& c, bool& escaped);
    bool ReadAnsiChar(ZvChar& c);
    bool ReadUtf8Char(ZvChar& c);
    bool ReadUtf16Char(ZvChar& c);
    // After a backslash: decodes \U+XXXX into `c`, otherwise leaves the position just after the
    // backslash and `c` a backslash.
    void ReadEscape(ZvChar& c);
    // Folds CR LF into a line feed when `c` is a carriage return and folding is on.
    void FoldCrLf(ZvChar& c);
    // The bytes of one character (at most 8) into `out`; the byte count.
    unsigned EncodeChar(ZvChar c, char* out) const;
};

// The encoding-aware text file: lines of 16-bit text read and written one character at a time
// in the ANSI code page (with \U+XXXX escapes), UTF-8 or UTF-16, over the platform's text file;
// and a reader of its lines from blocks read ahead, for reading a whole file quickly.
#pragma once

#include <cstdint>
#include <string>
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

    class LineReader;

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

// Reads the lines of a ZvCStdioFile as its ReadBoundedLine does, in the file's encoding and
// settings, but from blocks of the file read ahead (one Read of the file per block, not one
// per character). From the reader's start on, the file is read only through it; Finish (or
// the reader's end) puts the file's position just after the last character read, where
// reading the file itself would have left it.
class ZvCStdioFile::LineReader {
public:
    // Starts at the file's position. Errors of the stream surface as CFileException.
    explicit LineReader(ZvCStdioFile& file);
    // Finishes; an error of that last seek is swallowed.
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // As ZvCStdioFile::ReadBoundedLine.
    bool ReadBoundedLine(ZvString& line, size_t maximum, bool& tooLong);
    // Puts the file's position just after what was read; CFileException when it cannot.
    void Finish();

    // The bytes as the file's Read gives them (CR LF read as a line feed in text mode), and
    // positions in the file's bytes, for the character decoders.
    unsigned read(void* out, unsigned count);
    uint64_t position() const { return m_start + m_at; }
    void seek(uint64_t position);

private:
    // Reads the next block behind the bytes held, keeping the last few for a step back;
    // false at the end of the file.
    bool fill();
    ZvCStdioFile& m_file;
    std::string m_bytes;   // the file's bytes from m_start on, as they are on disk
    uint64_t m_start = 0;  // the file position of m_bytes[0]
    size_t m_at = 0;       // the next byte to read
    size_t m_filled = 0;   // bytes held
    bool m_finished = false;
};

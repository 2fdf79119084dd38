// The class library's text file: a buffered stream opened in text or binary mode, with the
// byte-level Read and Write that text-file classes derived from it build on.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/object.h"
#include "platform/types.h"

class CStdioFile : public CObject {
public:
    // Open flags, as the class library numbers them.
    enum OpenFlags : unsigned {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
        typeBinary = 0x8000,
    };
    enum SeekPosition { begin = 0, current = 1, end = 2 };

    CStdioFile();
    // Closes an open file (errors on that close are swallowed).
    ~CStdioFile() override;
    CStdioFile(const CStdioFile&) = delete;
    CStdioFile& operator=(const CStdioFile&) = delete;

    // Opens `path` with `flags`. False when it cannot be opened; `error`, when given, then
    // receives the path and the system's reason. Text mode (the default; typeBinary turns it
    // off): a line feed written becomes CR LF, a CR LF read becomes a line feed. An open file
    // is closed first. The share flags are accepted and have no effect.
    virtual bool Open(const ZvChar* path, unsigned flags, CFileException* error = nullptr);
    // Takes over the open descriptor `fd` (from createUniqueTempFile, say) as if `path` had been
    // opened with `flags` (the access bits and typeBinary count; nothing is created or cut).
    // The file owns the descriptor from then on, also when this fails (it is then closed).
    bool Attach(int fd, const ZvChar* path, unsigned flags);
    // Text mode on or off from now on (as typeBinary would have chosen at the open).
    void SetTextMode(bool text) { m_textMode = text; }
    // The descriptor of the open file (-1 when closed); it stays the file's.
    int GetDescriptor() const;
    virtual void Close();
    bool IsOpen() const { return m_pStream != nullptr; }

    // Stores the path; a null path raises CInvalidArgException.
    virtual void SetFilePath(const ZvChar* path);
    const ZvString& GetFilePath() const { return m_path; }

    // Byte-level transfer through the stream. Read returns the bytes read (0 at the end);
    // Write raises CFileException when the stream fails.
    virtual unsigned Read(void* buffer, unsigned count);
    virtual void Write(const void* buffer, unsigned count);

    // Byte positions as the stream counts them (in text mode CR LF counts two).
    virtual uint64_t Seek(int64_t offset, SeekPosition from);
    void SeekToBegin() { Seek(0, begin); }
    uint64_t SeekToEnd() { return Seek(0, end); }
    virtual uint64_t GetPosition() const;
    virtual uint64_t GetLength() const;
    // Cuts or extends the file to `length` bytes (flushing first).
    virtual void SetLength(uint64_t length);
    virtual void Flush();
    // Flushes and asks the system to put the file's data on disk; false when it cannot.
    bool Sync();

    // Plain text transfer of the base class: 16-bit text converted with UTF-8.
    virtual void WriteString(const ZvChar* text);
    virtual bool ReadString(ZvString& line);
    virtual ZvChar* ReadString(ZvChar* buffer, unsigned maximum);

    FILE* m_pStream = nullptr;

protected:
    ZvString m_path;
    bool m_textMode = true;

private:
    // A stream may not switch between reading and writing without a positioning call in
    // between; the class puts one in when the direction changes.
    enum class Direction { None, Reading, Writing };
    void prepare(Direction direction);
    [[noreturn]] void fail(const std::string& reason) const;
    void requireOpen() const;
    Direction m_direction = Direction::None;
};

// The text file over a binary stdio stream; text mode translates line ends here, so positions
// and lengths are byte counts on disk.
#include "platform/stdio_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file_faults.h"

namespace {

// Puts a stdio stream on a descriptor that was either opened here or handed in, and turns failures
// of the stream into exceptions that carry the path. Each transfer first checks that a stream is
// open and then lets `prepare` handle a change of direction. In text mode, Read folds CR LF into a
// line feed and Write does the reverse. The string functions go through those two virtual methods,
// so a derived class that overrides them changes string transfer as well. Position, length and
// seeking work on bytes as stored on disk.
std::string reasonOf(int error) { return std::strerror(error); }

}  // namespace

CStdioFile::CStdioFile() = default;

// Close is virtual, but during destruction the call reaches this class's version, never an
// override. A derived class that needs its own closing steps must run them in its own destructor.
CStdioFile::~CStdioFile() {
    if (m_pStream == nullptr) return;
    try {
        Close();
    } catch (const CFileException&) {
        // A destructor cannot report; callers that care call Close themselves.
    }
}

void CStdioFile::fail(const std::string& reason) const { throw CFileException(m_path, reason); }

void CStdioFile::requireOpen() const {
    if (m_pStream == nullptr) fail("the file is not open");
}

void CStdioFile::prepare(Direction direction) {
    if (m_direction != Direction::None && m_direction != direction) {
        // A seek by zero keeps the position, writes out pending output and drops read-ahead, which
        // C asks for between writing and reading on one stream. After an open or a Seek the
        // direction is None and this call is not needed.
        if (fseeko(m_pStream, 0, SEEK_CUR) != 0) fail(reasonOf(errno));
    }
    m_direction = direction;
}

void CStdioFile::SetFilePath(const ZvChar* path) {
    if (path == nullptr) throw CInvalidArgException("null file path");
    m_path = path;
}

// The old file is closed before the new path is checked, so the object ends up closed even when a
// null path throws. Errors of that close are dropped; a caller that must know whether the old data
// was written calls Close first.
bool CStdioFile::Open(const ZvChar* path, unsigned flags, CFileException* error) {
    if (m_pStream != nullptr) {
        try {
            Close();
        } catch (const CFileException&) {
        }
    }
    SetFilePath(path);
    m_textMode = (flags & typeBinary) == 0;
    m_direction = Direction::None;

    auto refuse = [&](int err) {
        if (error != nullptr) *error = CFileException(m_path, reasonOf(err));
        // Set last, because building the exception text may change errno. For the same reason the
        // code comes in by value.
        errno = err;
        return false;
    };
    if (zv::faults::shouldFail(zv::faults::FileOp::Open, m_path)) return refuse(errno);

    int access = O_RDONLY;
    const char* mode = "rb";
    // The two lowest bits hold the access mode; the value 3 is none of the three modes and is
    // refused.
    switch (flags & 0x3) {
        case modeWrite:
            access = O_WRONLY;
            mode = "wb";  // fdopen never truncates; O_TRUNC below decides
            break;
        case modeReadWrite:
            access = O_RDWR;
            mode = "r+b";
            break;
        case modeRead:
            break;
        default:
            return refuse(EINVAL);
    }
    int oflags = access | O_CLOEXEC;
    if (flags & modeCreate) {
        oflags |= O_CREAT;
        // Existing content is cut only with modeCreate, without modeNoTruncate, and when writing
        // is allowed. modeWrite alone thus overwrites from the start and keeps the rest of a
        // longer file.
        if ((flags & modeNoTruncate) == 0 && access != O_RDONLY) oflags |= O_TRUNC;
    }
    std::string bytes = zv::toUtf8(m_path);
    int fd = ::open(bytes.c_str(), oflags, 0644);
    if (fd < 0) return refuse(errno);
    struct stat info {};
    // Linux lets a folder be opened for reading and reports the error only at the first read, so
    // it is turned down here.
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd);
        return refuse(EISDIR);
    }
    FILE* stream = ::fdopen(fd, mode);
    if (stream == nullptr) {
        int err = errno;
        ::close(fd);
        return refuse(err);
    }
    m_pStream = stream;
    return true;
}

bool CStdioFile::Attach(int fd, const ZvChar* path, unsigned flags) {
    if (m_pStream != nullptr) {
        try {
            Close();
        } catch (const CFileException&) {
        }
    }
    SetFilePath(path);
    m_textMode = (flags & typeBinary) == 0;
    m_direction = Direction::None;
    const char* mode = "rb";
    switch (flags & 0x3) {
        case modeWrite:
            mode = "wb";
            break;
        case modeReadWrite:
            mode = "r+b";
            break;
        default:
            break;
    }
    FILE* stream = fd >= 0 ? ::fdopen(fd, mode) : nullptr;
    if (stream == nullptr) {
        // Saved before the close below, which may overwrite errno. A negative descriptor never
        // reaches `fdopen`, so it gets its own code.
        const int err = fd >= 0 ? errno : EBADF;
        if (fd >= 0) ::close(fd);
        errno = err;
        return false;
    }
    m_pStream = stream;
    return true;
}

int CStdioFile::GetDescriptor() const { return m_pStream != nullptr ? fileno(m_pStream) : -1; }

void CStdioFile::Close() {
    if (m_pStream == nullptr) return;
    FILE* stream = m_pStream;
    // Cleared before `fclose`, because the stream is gone even when `fclose` reports an error. A
    // later Close or the destructor then finds nothing to close a second time.
    m_pStream = nullptr;
    m_direction = Direction::None;
    bool injected = zv::faults::shouldFail(zv::faults::FileOp::Close, m_path);
    int injectedError = errno;
    // Buffered bytes are written here, so a full disk may show up only now. The stream is really
    // closed before an injected fault is raised, and that fault's errno was saved because `fclose`
    // may change it.
    if (std::fclose(stream) != 0) fail(reasonOf(errno));
    if (injected) fail(reasonOf(injectedError));
}

// `count` limits the bytes stored, not those taken from disk: in text mode, reading 2 from
// "a\r\nb" stores 'a' and a line feed and leaves the position at 3.
unsigned CStdioFile::Read(void* buffer, unsigned count) {
    requireOpen();
    if (count == 0) return 0;
    if (buffer == nullptr) throw CInvalidArgException("null read buffer");
    if (zv::faults::shouldFail(zv::faults::FileOp::Read, m_path)) fail(reasonOf(errno));
    prepare(Direction::Reading);
    auto* out = static_cast<unsigned char*>(buffer);
    unsigned done = 0;
    if (!m_textMode) {
        done = static_cast<unsigned>(std::fread(out, 1, count, m_pStream));
    } else {
        // Text files read one character at a time; the stream belongs to this object alone,
        // so the byte reads skip the stream's lock.
        while (done < count) {
            int c = getc_unlocked(m_pStream);
            if (c == EOF) break;
            if (c == '\r') {
                int next = getc_unlocked(m_pStream);
                if (next == '\n') {
                    c = '\n';
                } else if (next != EOF) {
                    // Only CR LF is folded. A CR before anything else is kept and the byte after
                    // it goes back, so CR CR LF reads as a CR and a line feed.
                    std::ungetc(next, m_pStream);
                }
            }
            out[done++] = static_cast<unsigned char>(c);
        }
    }
    // Tells a failure from a plain end of file, where a short count is normal. The error flag is
    // cleared so that it does not make the next Read fail too; bytes already stored are not
    // reported.
    if (ferror_unlocked(m_pStream)) {
        int err = errno;
        std::clearerr(m_pStream);
        fail(reasonOf(err));
    }
    return done;
}

void CStdioFile::Write(const void* buffer, unsigned count) {
    requireOpen();
    if (count == 0) return;
    if (buffer == nullptr) throw CInvalidArgException("null write buffer");
    if (zv::faults::shouldFail(zv::faults::FileOp::Write, m_path)) fail(reasonOf(errno));
    prepare(Direction::Writing);
    const auto* in = static_cast<const unsigned char*>(buffer);
    if (!m_textMode) {
        if (std::fwrite(in, 1, count, m_pStream) != count) fail(reasonOf(errno));
        return;
    }
    const unsigned char* runStart = in;
    const unsigned char* end = in + count;
    // Writes the stretch before each line feed in one go, then CR LF in its place: "a\nbc\n" goes
    // out as "a", CR LF, "bc", CR LF. A CR already in front of the line feed is not looked at, so
    // callers pass bare line feeds.
    for (const unsigned char* p = in; p != end; ++p) {
        if (*p != '\n') continue;
        size_t run = static_cast<size_t>(p - runStart);
        if (std::fwrite(runStart, 1, run, m_pStream) != run ||
            std::fwrite("\r\n", 1, 2, m_pStream) != 2) {
            fail(reasonOf(errno));
        }
        runStart = p + 1;
    }
    size_t run = static_cast<size_t>(end - runStart);
    if (run > 0 && std::fwrite(runStart, 1, run, m_pStream) != run) fail(reasonOf(errno));
}

uint64_t CStdioFile::Seek(int64_t offset, SeekPosition from) {
    requireOpen();
    int whence = from == begin ? SEEK_SET : from == current ? SEEK_CUR : SEEK_END;
    // An unknown origin has already been mapped to SEEK_END above, so it must be refused before
    // the stream moves.
    if (from != begin && from != current && from != end) fail(reasonOf(EINVAL));
    if (fseeko(m_pStream, static_cast<off_t>(offset), whence) != 0) fail(reasonOf(errno));
    // A positioning call allows either direction next, so `prepare` need not add another.
    m_direction = Direction::None;
    off_t pos = ftello(m_pStream);
    if (pos < 0) fail(reasonOf(errno));
    return static_cast<uint64_t>(pos);
}

uint64_t CStdioFile::GetPosition() const {
    requireOpen();
    off_t pos = ftello(m_pStream);
    if (pos < 0) fail(reasonOf(errno));
    return static_cast<uint64_t>(pos);
}

uint64_t CStdioFile::GetLength() const {
    requireOpen();
    if (zv::faults::shouldFail(zv::faults::FileOp::Length, m_path)) fail(reasonOf(errno));
    // Written bytes may still sit in the stream's buffer; the length counts them.
    if (m_direction == Direction::Writing && std::fflush(m_pStream) != 0) fail(reasonOf(errno));
    struct stat info {};
    if (::fstat(fileno(m_pStream), &info) != 0) fail(reasonOf(errno));
    return static_cast<uint64_t>(info.st_size);
}

void CStdioFile::SetLength(uint64_t length) {
    requireOpen();
    // Bytes still in the buffer would otherwise reach the file after the cut and make it grow
    // again.
    Flush();
    off_t pos = ftello(m_pStream);
    if (::ftruncate(fileno(m_pStream), static_cast<off_t>(length)) != 0) fail(reasonOf(errno));
    // Drop whatever the stream read ahead before the cut; the position itself stays.
    if (pos >= 0 && fseeko(m_pStream, pos, SEEK_SET) != 0) fail(reasonOf(errno));
    m_direction = Direction::None;
}

void CStdioFile::Flush() {
    requireOpen();
    if (zv::faults::shouldFail(zv::faults::FileOp::Flush, m_path)) fail(reasonOf(errno));
    if (std::fflush(m_pStream) != 0) fail(reasonOf(errno));
}

bool CStdioFile::Sync() {
    if (m_pStream == nullptr) return false;
    try {
        // `fsync` covers only what the system has already received, so the stream's own buffer
        // must go out first.
        Flush();
    } catch (const CFileException&) {
        return false;
    }
    if (zv::faults::shouldFail(zv::faults::FileOp::Sync, m_path)) return false;
    return ::fsync(fileno(m_pStream)) == 0;
}

void CStdioFile::WriteString(const ZvChar* text) {
    if (text == nullptr) throw CInvalidArgException("null text");
    std::string bytes = zv::toUtf8(text);
    Write(bytes.data(), static_cast<unsigned>(bytes.size()));
}

bool CStdioFile::ReadString(ZvString& line) {
    line.clear();
    std::string bytes;
    bool any = false;
    unsigned char c;
    // The line feed is dropped and `any` tells a blank line from the end: "a\n\nb" gives "a", "",
    // "b" and then false. In binary mode the CR of a CR LF stays in the line.
    while (Read(&c, 1) == 1) {
        any = true;
        if (c == '\n') break;
        bytes += static_cast<char>(c);
    }
    // Converted once the line is complete, so no UTF-8 sequence is split.
    line = zv::fromUtf8(bytes);
    return any;
}

// `maximum` counts 16-bit units including the closing zero. Unlike the other overload, this one
// keeps the line feed in the buffer, and a line that is too long continues in the next call.
ZvChar* CStdioFile::ReadString(ZvChar* buffer, unsigned maximum) {
    if (maximum == 0) return nullptr;
    if (buffer == nullptr) throw CInvalidArgException("null buffer");
    unsigned stored = 0;
    bool lineEnd = false;
    while (stored + 1 < maximum && !lineEnd) {
        // One UTF-8 sequence gives one or two 16-bit units.
        unsigned char lead;
        if (Read(&lead, 1) != 1) break;
        std::string seq(1, static_cast<char>(lead));
        // The lead byte gives the number of bytes to follow: E2 takes two more, so E2 82 AC
        // becomes the one unit 0x20AC.
        unsigned extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
        for (unsigned k = 0; k < extra; ++k) {
            unsigned char next;
            if (Read(&next, 1) != 1) break;
            if ((next & 0xC0) != 0x80) {
                Seek(-1, current);  // not part of this sequence: read it again as its own
                break;
            }
            seq += static_cast<char>(next);
        }
        ZvString units = zv::fromUtf8(seq);
        // With `maximum` 3 and one unit stored, a pair would need 1 + 2 + 1 = 4 places, so its
        // four bytes are given back.
        if (stored + units.size() + 1 > maximum) {
            // A surrogate pair that does not fit waits for the next call.
            Seek(-static_cast<int64_t>(seq.size()), current);
            break;
        }
        for (ZvChar u : units) buffer[stored++] = u;
        lineEnd = lead == '\n';
    }
    buffer[stored] = 0;
    return stored > 0 ? buffer : nullptr;
}

// The ASCII DXF reader: splits the text into group-code/value pairs, checks every pair, and
// builds the drawing's objects, tables, blocks, entities and dictionaries.
#include "host/dxf/reader.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "host/dxf/text_decoder.h"
#include "platform/os.h"

namespace zv::host::dxf {

std::string ReadError::text() const {
    if (line > 0 && atByte) return file + ": byte " + std::to_string(line) + ": " + message;
    if (line > 0) return file + ":" + std::to_string(line) + ": " + message;
    return file + ": " + message;
}

namespace {

constexpr int kMaxGroupCode = 1071;
// The fewest bytes of entities a thread takes on unless told otherwise.
constexpr size_t kLeastStretch = 1u << 20;
// Files larger than this show a progress line while they load (on a terminal only).
constexpr size_t kProgressThreshold = 16u << 20;

struct Failure {
    long line;
    std::string message;
};

// One group-code/value pair; `line` is the line of its code (the value is on the next one).
struct Pair {
    int code;
    std::string_view value;
    long line;
};

// The value type of every group code a file may hold, looked up once per pair.
const std::array<ValueType, kMaxGroupCode + 1>& valueTypes() {
    static const auto table = [] {
        std::array<ValueType, kMaxGroupCode + 1> t{};
        for (int c = 0; c <= kMaxGroupCode; ++c) t[c] = valueTypeOfGroup(c);
        return t;
    }();
    return table;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

std::string quoted(std::string_view s) {
    constexpr size_t kShown = 40;
    std::string out = "\"";
    for (size_t i = 0; i < s.size() && i < kShown; ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    if (s.size() > kShown) out += "...";
    return out + "\"";
}

bool parseInt(std::string_view s, int64_t& out) {
    s = trim(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// A group code: digits with an optional sign, spaces around them.
bool parseCode(std::string_view s, int64_t& out) {
    const char* p = s.data();
    const char* end = p + s.size();
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    while (end > p && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r')) --end;
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
    if (p == end || end - p > 9) return parseInt(s, out);
    int64_t v = 0;
    for (; p < end; ++p) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + (*p - '0');
    }
    out = negative ? -v : v;
    return true;
}

bool parseReal(std::string_view s, double& out) {
    s = trim(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool parseHandle(std::string_view s, uint64_t& out) {
    s = trim(s);
    if (s.empty()) {
        out = 0;  // an empty reference: no object
        return true;
    }
    if (s.size() > 16) return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), out, 16);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool equalsUpper(std::string_view s, std::string_view upper) {
    if (s.size() != upper.size()) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        if (c != upper[i]) return false;
    }
    return true;
}

bool startsUpper(std::string_view s, std::string_view upper) {
    return s.size() >= upper.size() && equalsUpper(s.substr(0, upper.size()), upper);
}

ZvString upperWide(ZvStringView s) {
    ZvString out(s);
    for (char16_t& c : out)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    return out;
}

// "AC" followed by four digits: the format version a header holds.
bool isFormatVersion(std::string_view v) {
    v = trim(v);
    if (v.size() != 6 || v[0] != 'A' || v[1] != 'C') return false;
    for (size_t i = 2; i < 6; ++i)
        if (v[i] < '0' || v[i] > '9') return false;
    return true;
}

const char* typeWord(ValueType t) {
    switch (t) {
        case ValueType::kReal:
        case ValueType::kPoint:
            return "a real number";
        case ValueType::kInt16:
            return "a 16-bit integer";
        case ValueType::kInt32:
            return "a 32-bit integer";
        case ValueType::kInt64:
            return "a 64-bit integer";
        case ValueType::kBool:
            return "a 0 or 1";
        case ValueType::kHandle:
            return "a hexadecimal handle";
        default:
            return "a text";
    }
}

// The sentinel that opens a binary DXF file, after a program's name.
constexpr std::string_view kBinarySentinel("Binary DXF\r\n\x1a\0", 14);

// Where the groups of a binary DXF file begin (after its sentinel), or npos for a text.
size_t binaryStart(std::string_view bytes) {
    size_t at = bytes.substr(0, 32).find(kBinarySentinel);
    return at == std::string_view::npos ? at : at + kBinarySentinel.size();
}

// Why a file is refused before it is parsed: binary content that is no binary DXF.
std::string binaryKind(std::string_view bytes) {
    if (binaryStart(bytes) != std::string_view::npos) return {};
    size_t probe = std::min<size_t>(bytes.size(), 4096);
    for (size_t i = 0; i < probe; ++i) {
        auto c = static_cast<unsigned char>(bytes[i]);
        if (c == 0 || (c < 0x20 && c != '\n' && c != '\r' && c != '\t' && c != 0x0C)) {
            if (bytes.size() >= 6 && bytes.substr(0, 2) == "AC" &&
                isFormatVersion(bytes.substr(0, 6)))
                return "this is a binary drawing file, not a DXF file";
            return "this is a binary file, not a DXF file";
        }
    }
    return {};
}

// A file's bytes, read into one buffer of the file's size as the parse reaches the end of what
// it has. Nothing of the file is mapped, so a file that another program cuts short meanwhile
// ends the load with an error instead of a fault. The buffer's pages are recycled: a stretch
// the parse has passed is moved (mremap, its pages as they are) to where the next stretch is
// read, so a load faults in a few MB of buffer once, whatever the file's size, and reads into
// pages that are still in the cache. A buffer may begin at an offset of the file (`base`): a
// thread that parses a later part of the file reads from there on into a buffer of its own.
class FileBuffer {
public:
    enum class Status { kMore, kEnd, kShrank, kFailed };

    // Takes `fd` over: it is closed with the buffer. `stretch`: the bytes read at a time.
    FileBuffer(int fd, size_t fileSize, size_t base = 0, size_t stretch = 1u << 20,
               size_t spares = 4)
        : m_fd(fd),
          m_base(base),
          m_size(fileSize - base),
          m_stretch(stretch),
          m_spares(spares) {
        void* p = ::mmap(nullptr, m_size, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED) {
            m_errno = errno;
            return;
        }
        m_data = static_cast<char*>(p);
    }
    ~FileBuffer() {
        if (m_data) {
            // Every part of the buffer's range but those another mapping took (see recycleInto).
            size_t from = 0;
            for (const auto& [at, length] : m_lost) {
                if (at > from) ::munmap(m_data + from, at - from);
                from = at + length;
            }
            if (from < m_size) ::munmap(m_data + from, m_size - from);
        }
        ::close(m_fd);
    }
    FileBuffer(const FileBuffer&) = delete;
    FileBuffer& operator=(const FileBuffer&) = delete;

    bool valid() const { return m_data != nullptr; }
    // The buffer holds the file's bytes from base() on.
    const char* data() const { return m_data; }
    size_t size() const { return m_size; }
    size_t base() const { return m_base; }
    size_t fileSize() const { return m_base + m_size; }
    // The bytes before this offset of the buffer are in it.
    size_t filled() const { return m_filled; }
    int error() const { return m_errno; }
    int fd() const { return m_fd; }

    // Reads the next stretch of the file.
    Status more() {
        if (m_filled >= m_size) return Status::kEnd;
        size_t want = std::min(m_stretch, m_size - m_filled);
        if (!m_spare.empty()) recycleInto(m_filled, want);
        size_t got = 0;
        while (got < want) {
            ssize_t n = ::pread(m_fd, m_data + m_filled + got, want - got,
                                static_cast<off_t>(m_base + m_filled + got));
            if (n > 0) {
                got += static_cast<size_t>(n);
                continue;
            }
            if (n == 0) break;
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                pollfd p{m_fd, POLLIN, 0};
                ::poll(&p, 1, 100);
                continue;
            }
            m_errno = errno;
            m_filled += got;
            return Status::kFailed;
        }
        m_filled += got;
        return got < want ? Status::kShrank : Status::kMore;
    }

    // The bytes before `offset` are never looked at again: their whole stretches are kept for
    // recycling (a few at most; others go back to the system).
    void releaseBefore(size_t offset) {
        for (; m_passed + m_stretch <= offset; m_passed += m_stretch) {
            if (m_spare.size() < m_spares) {
                m_spare.push_back(m_passed);
            } else {
                ::madvise(m_data + m_passed, m_stretch, MADV_DONTNEED);
            }
        }
    }

    // Nothing before `offset` is looked at again and the reading goes on from there (another
    // thread has read what lies between): the bytes from the page that holds `offset` on are
    // read next; what was read and not yet passed goes back.
    void skipTo(size_t offset) {
        if (offset <= m_filled) return;
        static const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
        const size_t from = offset / page * page;
        if (from <= m_filled) return;
        if (m_filled > m_passed) {
            const size_t end = std::min(m_size, (m_filled + page - 1) / page * page);
            ::madvise(m_data + m_passed, end - m_passed, MADV_DONTNEED);
        }
        m_passed = from;
        m_filled = from;
    }

private:
    // Moves a spare stretch's pages to [at, at + bytes) (where nothing was read yet). The hole
    // the move leaves is filled with an empty mapping at once, so that no other mapping of the
    // process lands in the buffer's range; should one have taken it meanwhile (another thread's
    // allocation), that part is left to its owner.
    void recycleInto(size_t at, size_t bytes) {
        size_t from = m_spare.front();
        m_spare.erase(m_spare.begin());
        static const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
        size_t length = (bytes + page - 1) / page * page;
        if (at % page != 0 || at + length > m_size + page - 1 || length > m_stretch ||
            ::mremap(m_data + from, length, length, MREMAP_MAYMOVE | MREMAP_FIXED,
                     m_data + at) == MAP_FAILED) {
            ::madvise(m_data + from, m_stretch, MADV_DONTNEED);
            return;
        }
        void* want = m_data + from;
        void* got = ::mmap(want, length, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
        if (got != want) {
            if (got != MAP_FAILED) ::munmap(got, length);  // a kernel that took it for a hint
            m_lost.emplace_back(from, length);
        }
        if (length < m_stretch)
            ::madvise(m_data + from + length, m_stretch - length, MADV_DONTNEED);
    }

    int m_fd;
    size_t m_base;
    size_t m_size;
    size_t m_stretch;
    size_t m_spares;
    char* m_data = nullptr;
    size_t m_filled = 0;
    size_t m_passed = 0;          // stretches before this offset were released
    std::vector<size_t> m_spare;  // offsets of passed stretches whose pages can be moved
    std::vector<std::pair<size_t, size_t>> m_lost;  // parts of the range another mapping took
    int m_errno = 0;
};

// Texts made from the values of a binary file (numbers, binary chunks), so that its pairs
// carry their values as a text file would. Chunks never move, so views stay valid until
// `clear`, which the parser calls where no pair of the past is looked at any more.
class Scratch {
public:
    std::string_view keep(std::string_view text) {
        if (m_block >= m_blocks.size() || m_used + text.size() > kBlock) {
            if (m_used > 0 || m_block >= m_blocks.size()) ++m_block, m_used = 0;
            if (m_block >= m_blocks.size()) {
                m_block = m_blocks.size();
                m_blocks.push_back(std::make_unique<char[]>(kBlock));
            }
        }
        char* at = m_blocks[m_block].get() + m_used;
        std::memcpy(at, text.data(), text.size());
        m_used += text.size();
        return {at, text.size()};
    }
    void clear() {
        m_block = 0;
        m_used = 0;
    }

private:
    static constexpr size_t kBlock = 64u << 10;  // more than the longest text one value makes
    std::vector<std::unique_ptr<char[]>> m_blocks;
    size_t m_block = 0;
    size_t m_used = 0;
};

// Little-endian integers of a binary file.
uint64_t loadLittle(const char* p, int bytes) {
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
    return v;
}

class SideReading;

class Parser {
public:
    using Progress = void (*)(void* context, size_t done, size_t total);

    // `bytes`: the whole text, or, with `file`, the buffer that `file` fills as the parse
    // goes (of which `filled` bytes are there at the start).
    Parser(std::string_view bytes, size_t filled, FileBuffer* file, Drawing& drawing,
           Progress progress, void* context)
        : m_bytes(bytes),
          m_file(file),
          m_pos(bytes.data()),
          m_end(bytes.data() + filled),
          m_d(drawing),
          m_progress(progress),
          m_progressContext(context) {
        size_t binary = binaryStart(std::string_view(bytes.data(), filled));
        if (binary != std::string_view::npos) {
            m_binary = true;
            m_pos += binary;
            // "0 SECTION" comes first: its code is one byte 0 or two, then the text.
            m_codeBytes = (filled > binary + 1 && bytes[binary + 1] == 0) ? 2 : 1;
        } else if (filled >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
            m_pos += 3;
            m_bom = true;
        }
        setFallbackDecoder();
    }

    // A parser of a stretch of `main`'s ENTITIES section that begins at file offset `base`,
    // at a record's first line: `bytes` are the file's from there on (with `file`, the buffer
    // that `file` fills). It reads as `main` would from there (the same section, the same
    // decoding) into `drawing`, a part of `main`'s, and stops at the first record at or past
    // `stopAt` or at the section's end.
    Parser(std::string_view bytes, size_t filled, FileBuffer* file, Drawing& drawing, size_t base,
           size_t stopAt, const Parser& main, const std::atomic<bool>* cancel)
        : m_bytes(bytes),
          m_file(file),
          m_pos(bytes.data()),
          m_end(bytes.data() + filled),
          m_d(drawing),
          m_progress(nullptr),
          m_progressContext(nullptr),
          m_base(base),
          m_stopAt(stopAt),
          m_cancel(cancel),
          m_holdNameWarning(true) {
        m_sawSection = true;
        m_section = main.m_section;
        m_version = main.m_version;
        m_codePage = main.m_codePage;
        if (main.m_decoder.utf8())
            m_decoder.useUtf8();
        else
            m_decoderReady = m_decoder.useCodeSet(main.m_decoder.codeSet());
    }
    ~Parser();

    void run();
    bool binary() const { return m_binary; }
    // Threads that may read the ENTITIES section side by side (1: this one alone), each
    // taking `least` bytes at the least; `linesPerByte`: the file's lines for its size.
    void shareEntities(unsigned threads, size_t least, double linesPerByte) {
        m_threads = threads;
        m_leastStretch = least;
        m_linesPerByte = linesPerByte;
    }

private:
    // --- reading more of a file -----------------------------------------------------------
    // Extends the bytes there are; false at the end of the file.
    bool more() {
        if (!m_file) return false;
        switch (m_file->more()) {
            case FileBuffer::Status::kMore:
                m_end = m_file->data() + m_file->filled();
                return true;
            case FileBuffer::Status::kEnd:
                return false;
            case FileBuffer::Status::kShrank:
                fail(m_line, "the file became shorter while it was read (" +
                                 std::to_string(m_file->fileSize()) + " bytes when opened, " +
                                 std::to_string(m_file->base() + m_file->filled()) +
                                 " read): another program changed it; try again once it is " +
                                 "written");
            case FileBuffer::Status::kFailed:
                break;
        }
        fail(m_line, std::string("the file cannot be read: ") + std::strerror(m_file->error()));
    }

    // At least `n` bytes from m_pos on, or false at the end of the file.
    bool ensure(size_t n) {
        while (static_cast<size_t>(m_end - m_pos) < n)
            if (!more()) return false;
        return true;
    }

    // Where nothing before the next pair is looked at again: the bytes before it go back.
    void passedRecord() {
        m_scratch.clear();
        if (!m_file) return;
        const char* hold = m_hasPending ? m_pendingStart : m_pos;
        m_file->releaseBefore(static_cast<size_t>(hold - m_bytes.data()));
    }

    // --- pairs ----------------------------------------------------------------------------
    // The pair that begins a record of a section.
    bool nextRecord(Pair& p) {
        passedRecord();
        return next(p);
    }

    bool nextLine(std::string_view& out) {
        if (m_pos >= m_end && !more()) return false;
        const char* from = m_pos;
        const char* nl;
        while ((nl = static_cast<const char*>(std::memchr(from, '\n', m_end - from))) == nullptr) {
            from = m_end;
            if (!more()) break;
        }
        const char* e = nl ? nl : m_end;
        out = std::string_view(m_pos, e - m_pos);
        if (!out.empty() && out.back() == '\r') out.remove_suffix(1);
        m_pos = nl ? nl + 1 : m_end;
        ++m_line;
        return true;
    }

    bool next(Pair& p) {
        if (m_hasPending) {
            p = m_pending;
            m_hasPending = false;
            return true;
        }
        m_pairStart = m_pos;
        if (m_binary) {
            if (!nextBinary(p)) return false;
        } else {
            std::string_view codeLine;
            if (!nextLine(codeLine)) return false;
            p.line = m_line;
            int64_t code = 0;
            if (!parseCode(codeLine, code)) {
                if (m_line <= 2 && !m_sawSection)
                    fail(m_line, "not a DXF file: a group code (a number) was expected, found " +
                                     quoted(codeLine));
                fail(m_line, "a group code (a number) was expected, found " + quoted(codeLine));
            }
            checkCode(code);
            p.code = static_cast<int>(code);
            if (!nextLine(p.value))
                fail(m_line, "the file ends after group code " + std::to_string(code) +
                                 ": its value line is missing");
        }
        if ((++m_pairs & 0xFFFF) == 0) passedMark();
        return true;
    }

    void checkCode(int64_t code) {
        if (code < 0 || code > kMaxGroupCode)
            fail(m_line, "group code " + std::to_string(code) + " is out of range (0 to " +
                             std::to_string(kMaxGroupCode) + ")");
    }

    // A pair of a binary file: the group code in one byte (255: two more follow) or two, then
    // the value as the group's type has it: reals of 8 bytes, integers of 2, 4 or 8, flags
    // of 1, texts and handles ending in a 0, binary chunks after a byte with their length.
    // Numbers become texts, so that the rest of the reading is the same for both forms;
    // `line` is the pair's offset in the file.
    bool nextBinary(Pair& p) {
        m_line = static_cast<long>(m_pos - m_bytes.data());
        if (!ensure(1)) return false;
        p.line = m_line;
        int64_t code = 0;
        if (m_codeBytes == 1 && static_cast<unsigned char>(*m_pos) != 255) {
            code = static_cast<unsigned char>(*m_pos++);
        } else {
            if (m_codeBytes == 1) ++m_pos;
            if (!ensure(2)) fail(m_line, "the file ends inside a group code");
            code = static_cast<int16_t>(loadLittle(m_pos, 2));
            m_pos += 2;
        }
        checkCode(code);
        p.code = static_cast<int>(code);
        auto ends = [&]() -> std::string {
            return "the file ends inside the value of group " + std::to_string(code);
        };
        auto number = [&](int bytes) {
            if (!ensure(static_cast<size_t>(bytes))) fail(m_line, ends());
            uint64_t v = loadLittle(m_pos, bytes);
            m_pos += bytes;
            return v;
        };
        char buf[40];
        std::to_chars_result r{};
        switch (valueTypes()[p.code]) {
            case ValueType::kReal:
            case ValueType::kPoint: {
                uint64_t bits = number(8);
                double d;
                std::memcpy(&d, &bits, sizeof d);
                r = std::to_chars(buf, buf + sizeof buf, d);
                break;
            }
            case ValueType::kInt16:
                r = std::to_chars(buf, buf + sizeof buf, static_cast<int16_t>(number(2)));
                break;
            case ValueType::kInt32:
                r = std::to_chars(buf, buf + sizeof buf, static_cast<int32_t>(number(4)));
                break;
            case ValueType::kInt64:
                r = std::to_chars(buf, buf + sizeof buf, static_cast<int64_t>(number(8)));
                break;
            case ValueType::kBool:
                r = std::to_chars(buf, buf + sizeof buf, number(1));
                break;
            case ValueType::kBinary: {
                size_t n = number(1);
                if (!ensure(n)) fail(m_line, ends());
                static constexpr char kHex[] = "0123456789ABCDEF";
                char hex[512];
                for (size_t i = 0; i < n; ++i) {
                    auto c = static_cast<unsigned char>(m_pos[i]);
                    hex[2 * i] = kHex[c >> 4];
                    hex[2 * i + 1] = kHex[c & 15];
                }
                m_pos += n;
                p.value = m_scratch.keep(std::string_view(hex, 2 * n));
                return true;
            }
            default: {
                const char* from = m_pos;
                const char* zero;
                while ((zero = static_cast<const char*>(std::memchr(from, 0, m_end - from))) ==
                       nullptr) {
                    from = m_end;
                    if (!more()) fail(m_line, ends() + " (a text without its closing 0 byte)");
                }
                p.value = std::string_view(m_pos, zero - m_pos);
                m_pos = zero + 1;
                return true;
            }
        }
        p.value = m_scratch.keep(std::string_view(buf, r.ptr - buf));
        return true;
    }

    // Every 65536 pairs: progress.
    void passedMark() {
        size_t done = static_cast<size_t>(m_pos - m_bytes.data());
        if (m_progress) m_progress(m_progressContext, done, m_bytes.size());
    }

    // The file offset of the record (or pair) to be read next.
    size_t recordOffset() const {
        const char* at = m_hasPending ? m_pendingStart : m_pos;
        return m_base + static_cast<size_t>(at - m_bytes.data());
    }
    // The lines before it.
    long linesBefore() const { return m_hasPending ? m_pending.line - 1 : m_line; }
    // Goes on at file offset `offset` (a record's first line, `lines` lines into the file):
    // other threads have read what lies between.
    void jumpTo(size_t offset, long lines) {
        m_hasPending = false;
        m_line = lines;
        m_scratch.clear();
        const size_t at = offset - m_base;
        if (m_file) {
            m_file->skipTo(at);
            m_end = m_file->data() + m_file->filled();
        }
        m_pos = m_bytes.data() + at;
        while (m_pos > m_end && more()) {
        }
        passedMark();
    }

    void pushBack(const Pair& p) {
        m_pending = p;
        m_pendingStart = m_pairStart;
        m_hasPending = true;
    }

    [[noreturn]] void fail(long line, std::string message) {
        throw Failure{line, std::move(message)};
    }
    // The line of a pair's value (in a binary file: the pair's offset).
    long valueLine(const Pair& p) const { return m_binary ? p.line : p.line + 1; }
    // "line N", or "byte N" in a binary file, for load warnings.
    std::string place(long line) const {
        return (m_binary ? "byte " : "line ") + std::to_string(line);
    }
    [[noreturn]] void failValue(const Pair& p, ValueType t) {
        fail(valueLine(p), "group " + std::to_string(p.code) + " needs " + typeWord(t) +
                               ", found " + quoted(p.value));
    }

    // Reads the pairs of one record (up to, not including, the next group 0) into m_record.
    void readRecordPairs() {
        m_record.clear();
        Pair p;
        while (next(p)) {
            if (p.code == 0) {
                pushBack(p);
                return;
            }
            m_record.push_back(p);
        }
        fail(m_line, "the file ends inside section " + m_section + " (no ENDSEC and no EOF)");
    }

    // --- values ---------------------------------------------------------------------------
    // Short texts repeat (layer names, subclass markers, styles): a small cache by their
    // bytes saves decoding and the pool's lookup.
    StringId internText(std::string_view bytes) {
        constexpr size_t kCacheable = 40;
        if (bytes.size() > kCacheable) {
            m_decoder.decode(bytes, m_text);
            return m_d.strings().intern(m_text);
        }
        uint32_t h = 2166136261u;
        for (char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
        CachedText& slot = m_textCache[h % kTextCacheSize];
        if (slot.valid && slot.bytes == bytes) return slot.id;
        m_decoder.decode(bytes, m_text);
        StringId id = m_d.strings().intern(m_text);
        slot.bytes.assign(bytes);
        slot.id = id;
        slot.valid = true;
        return id;
    }
    void clearTextCache() {
        for (CachedText& slot : m_textCache) slot.valid = false;
    }

    int64_t intValue(const Pair& p, ValueType t) {
        int64_t v = 0;
        if (!parseInt(p.value, v)) {
            // Some writers put a real with no fraction into an integer group ("1.0").
            // Only a whole real within the 64-bit range converts (a larger one, an infinity or
            // a NaN would not convert at all).
            constexpr double kTwoTo63 = 9223372036854775808.0;
            double r = 0;
            if (!parseReal(p.value, r) || !(r >= -kTwoTo63 && r < kTwoTo63) || r != std::trunc(r))
                failValue(p, t);
            v = static_cast<int64_t>(r);
        }
        bool fits = true;
        switch (t) {
            case ValueType::kInt16:
            case ValueType::kBool:
                fits = v >= std::numeric_limits<int16_t>::min() &&
                       v <= std::numeric_limits<int16_t>::max();
                break;
            case ValueType::kInt32:
                // Flags and colours are often written unsigned.
                fits = v >= std::numeric_limits<int32_t>::min() &&
                       v <= std::numeric_limits<uint32_t>::max();
                break;
            default:
                break;
        }
        if (!fits)
            fail(valueLine(p), "group " + std::to_string(p.code) + " needs " + typeWord(t) +
                                 ", found " + quoted(p.value) + " (out of range)");
        return v;
    }

    double realValue(const Pair& p) {
        double v = 0;
        if (!parseReal(p.value, v)) failValue(p, ValueType::kReal);
        return v;
    }

    // Converts pairs [i, end) of `pairs` starting at a point X code: folds the Y and Z codes
    // that follow. Returns the index after the point.
    size_t readPoint(const std::vector<Pair>& pairs, size_t i, Point3& pt) {
        const Pair& px = pairs[i];
        pt = {realValue(px), 0, 0};
        size_t j = i + 1;
        if (j < pairs.size() && pairs[j].code == px.code + 10) {
            pt.y = realValue(pairs[j]);
            ++j;
            if (j < pairs.size() && pairs[j].code == px.code + 20) {
                pt.z = realValue(pairs[j]);
                ++j;
            }
        }
        return j;
    }

    // Appends the tags of m_record to the object being built, skipping pair `skip`.
    void appendTags(size_t skip) {
        const auto& types = valueTypes();
        const std::vector<Pair>& pairs = m_record;
        for (size_t i = 0; i < pairs.size();) {
            if (i == skip) {
                ++i;
                continue;
            }
            const Pair& p = pairs[i];
            ValueType t = types[p.code];
            switch (t) {
                case ValueType::kPoint: {
                    Point3 pt;
                    size_t j = readPoint(pairs, i, pt);
                    m_d.appendPoint(p.code, pt, static_cast<int>(j - i));
                    i = j;
                    continue;
                }
                case ValueType::kReal:
                    m_d.appendReal(p.code, realValue(p));
                    break;
                case ValueType::kInt16:
                case ValueType::kInt32:
                case ValueType::kInt64:
                case ValueType::kBool:
                    m_d.appendInteger(p.code, t, intValue(p, t));
                    break;
                case ValueType::kHandle: {
                    uint64_t h = 0;
                    if (p.code == 5 && m_handleCode != 5) {
                        // A record whose handle is another group (a dimension style's is
                        // 105) has a name in group 5 (the dimension style's arrow block).
                        m_d.appendText(p.code, internText(p.value));
                    } else if (parseHandle(p.value, h)) {
                        m_d.appendHandle(p.code, h);
                    } else {
                        // Some writers put a name where a reference belongs (a style's name
                        // in a dimension style's 340): the text is kept as it stands.
                        noteNameForReference(p);
                        m_d.appendText(p.code, internText(p.value));
                    }
                    break;
                }
                case ValueType::kBinary:
                    m_d.appendText(p.code, m_d.strings().intern(fromUtf8(trim(p.value))),
                                   ValueType::kBinary);
                    break;
                default:
                    m_d.appendText(p.code, internText(p.value));
                    break;
            }
            ++i;
        }
    }

    // Builds one object from m_record. `handleCode` is the group that holds its handle.
    ObjectIndex buildObject(StringId type, Space space, bool listed, int handleCode = 5) {
        size_t handleAt = m_record.size();
        uint64_t handle = 0;
        for (size_t i = 0; i < m_record.size(); ++i) {
            if (m_record[i].code == handleCode) {
                if (!parseHandle(m_record[i].value, handle))
                    failValue(m_record[i], ValueType::kHandle);
                handleAt = i;
                break;
            }
        }
        m_d.beginObject(type, space, handle, listed);
        m_handleCode = handleCode;
        appendTags(handleAt);
        return m_d.endObject();
    }

    // The first one of a file is told (a parser of a stretch keeps it for the main one).
    void noteNameForReference(const Pair& p) {
        if (m_namesForReferences++ != 0) return;
        std::string what = ": group " + std::to_string(p.code) + " holds " + quoted(p.value) +
                           ", not a handle; such values are kept as texts";
        if (m_holdNameWarning) {
            m_nameWarningLine = valueLine(p);
            m_nameWarning = std::move(what);
            return;
        }
        m_d.loadWarnings().push_back(place(valueLine(p)) + what);
    }

    StringId typeId(std::string_view type) { return internText(trim(type)); }

    const Pair* findInRecord(int code) const {
        for (const Pair& p : m_record)
            if (p.code == code) return &p;
        return nullptr;
    }

    // --- decoding -------------------------------------------------------------------------
    // The host's ANSI code page, for files that name none or one we do not know.
    void setFallbackDecoder() {
        clearTextCache();
        std::string set = "CP" + std::to_string(zv::ansiCodePage());
        if (!m_decoder.useCodeSet(set)) m_decoder.useCodeSet("CP1252");
    }

    void updateDecoder() {
        clearTextCache();
        if (m_version >= 1021) {
            m_decoder.useUtf8();
            return;
        }
        if (m_codePage.empty()) return;
        std::string set = codeSetOfCodePage(m_codePage);
        if (set.empty() || !m_decoder.useCodeSet(set)) {
            setFallbackDecoder();
            m_d.loadWarnings().push_back("code page \"" + m_codePage +
                                         "\" is not known; texts are read in the code page " +
                                         m_decoder.codeSet());
        }
    }

    // --- sections -------------------------------------------------------------------------
    void readHeader();
    void readTables();
    void readEntities(bool blocks);
    void readObjects();
    void skipSection();
    void resolveDictionaries();

    std::string_view m_bytes;
    FileBuffer* m_file;
    const char* m_pos;
    const char* m_end;
    long m_line = 0;
    uint64_t m_pairs = 0;
    bool m_bom = false;
    bool m_binary = false;
    int m_codeBytes = 2;  // binary files: bytes of a group code (1: the 1992 format's)
    bool m_sawSection = false;
    const char* m_pairStart = nullptr;  // where the pair read last begins
    Pair m_pending{};
    const char* m_pendingStart = nullptr;
    bool m_hasPending = false;
    Scratch m_scratch;
    Drawing& m_d;
    Progress m_progress;
    void* m_progressContext;

    std::string m_section;
    std::vector<Pair> m_record;
    struct CachedText {
        std::string bytes;
        StringId id = kNoString;
        bool valid = false;
    };
    static constexpr size_t kTextCacheSize = 1024;
    std::vector<CachedText> m_textCache = std::vector<CachedText>(kTextCacheSize);
    ZvString m_text;
    TextDecoder m_decoder;
    int m_version = 0;
    std::string m_codePage;
    std::unordered_map<ZvString, ObjectIndex> m_blockRecords;  // upper-case name -> record
    std::vector<ObjectIndex> m_dictionaries;
    long m_namesForReferences = 0;
    int m_handleCode = 5;  // the group that holds the handle of the record being built
    std::string m_lastSection;

    // Reading side by side (text files only). The main parser:
    friend class SideReading;
    unsigned m_threads = 1;
    size_t m_leastStretch = 0;
    double m_linesPerByte = 0;
    // A parser of a stretch:
    size_t m_base = 0;  // the file offset of m_bytes[0]
    size_t m_stopAt = SIZE_MAX;
    const std::atomic<bool>* m_cancel = nullptr;
    bool m_holdNameWarning = false;
    bool m_decoderReady = true;
    bool m_stopped = false;  // at m_stopAt (else at the section's end)
    long m_nameWarningLine = 0;
    std::string m_nameWarning;
    ObjectIndex m_stopParent = kNoObject;  // where it stopped, the entity whose sub-entities
    Space m_stopParentSpace = Space::kModel;  // may follow
};

Parser::~Parser() = default;

// Where a record of the ENTITIES section seems to begin at or after `offset` of the file,
// within `window` (the file's bytes from `offset` on): a line that reads as group code 0
// followed by a line that is no number (in a file that reads, a value line is followed by a
// code, always a number) and no sub-entity (VERTEX, ATTRIB, SEQEND belong to the entity
// before them) or end of the section. A guess: a stretch's reading counts only when the
// reading before it arrives exactly there.
size_t findRecordStart(std::string_view window, size_t offset) {
    size_t i = window.find('\n');  // the window may begin inside a line
    if (i == std::string_view::npos) return std::string_view::npos;
    ++i;
    for (;;) {
        const size_t codeEnd = window.find('\n', i);
        if (codeEnd == std::string_view::npos) return std::string_view::npos;
        const size_t valueEnd = window.find('\n', codeEnd + 1);
        if (valueEnd == std::string_view::npos) return std::string_view::npos;
        int64_t code = -1, number = 0;
        if (parseCode(window.substr(i, codeEnd - i), code) && code == 0) {
            std::string_view value = window.substr(codeEnd + 1, valueEnd - codeEnd - 1);
            if (!value.empty() && value.back() == '\r') value.remove_suffix(1);
            const std::string_view v = trim(value);
            if (!v.empty() && !parseCode(v, number) && v != "VERTEX" && v != "ATTRIB" &&
                v != "SEQEND" && v != "ENDSEC" && v != "SECTION" && v != "EOF")
                return offset + i;
        }
        i = codeEnd + 1;
    }
}

// The later stretches of an ENTITIES section, each read by a thread of its own into a
// drawing of its own while the main parser reads the first. The main parser, arriving at
// the first record of a stretch, takes that stretch's objects over and goes on where its
// reading stopped, which is the next stretch's first record when the guesses were right. A
// stretch whose first record the main reading does not arrive at exactly (a guess gone
// wrong) is left unused, and its bytes are read by the main parser itself; so the drawing,
// its warnings and its errors are those of one reading from the start.
class SideReading {
public:
    // Starts the threads, or gives null when the section's rest is too short to share.
    static std::unique_ptr<SideReading> start(Parser& main);
    ~SideReading() {
        m_cancel = true;
        joinAll();
    }

    // The first record of the next stretch not taken over yet.
    size_t nextBegin() const {
        return m_next < m_stretches.size() ? m_stretches[m_next]->begin : SIZE_MAX;
    }
    // At a record at or past nextBegin(): takes over the stretches from there that follow
    // each other, moves the main parser past them and gives it the entity whose sub-entities
    // may follow. True when they read to the section's end (the main parser is past ENDSEC).
    bool takeOver(Parser& main, ObjectIndex& parent, Space& parentSpace);

private:
    struct Stretch {
        size_t begin = 0;
        std::unique_ptr<Drawing> part;
        std::unique_ptr<FileBuffer> file;
        std::unique_ptr<Parser> parser;
        std::thread thread;
        bool started = false;
        // What the reading came to.
        size_t stop = 0;  // the next record's offset
        long lines = 0;   // the lines from `begin` to `stop`
        bool endedSection = false;
        bool failed = false;
        bool outOfMemory = false;
        Failure failure{};  // its line counted from `begin`

        void run() {
            try {
                parser->readEntities(false);
                stop = parser->recordOffset();
                lines = parser->linesBefore();
                endedSection = !parser->m_stopped;
            } catch (const Failure& f) {
                failed = true;
                failure = f;
            } catch (const std::bad_alloc&) {
                failed = true;
                outOfMemory = true;
            }
            parser->m_scratch.clear();
            file.reset();  // its buffer is not needed any more
        }
    };

    void joinAll() {
        for (auto& s : m_stretches)
            if (s->thread.joinable()) s->thread.join();
    }

    std::vector<std::unique_ptr<Stretch>> m_stretches;  // in file order
    size_t m_next = 0;
    std::atomic<bool> m_cancel{false};
};

std::unique_ptr<SideReading> SideReading::start(Parser& main) {
    constexpr size_t kWindow = 64u << 10;  // where a stretch's first record is looked for
    const size_t from = main.recordOffset();
    const size_t total = main.m_file ? main.m_file->fileSize() : main.m_bytes.size();
    if (from >= total) return nullptr;
    const size_t rest = total - from;
    const size_t least = std::max<size_t>(1, main.m_leastStretch);
    const size_t count = std::min<size_t>(main.m_threads, rest / least);
    if (count < 2) return nullptr;
    auto side = std::make_unique<SideReading>();
    std::vector<size_t> begins;
    std::string window;
    for (size_t k = 1; k < count; ++k) {
        const size_t nominal = from + rest / count * k;
        size_t begin = std::string_view::npos;
        if (main.m_file) {
            window.resize(std::min(kWindow, total - nominal));
            ssize_t got = ::pread(main.m_file->fd(), window.data(), window.size(),
                                  static_cast<off_t>(nominal));
            if (got > 0)
                begin = findRecordStart(std::string_view(window.data(), static_cast<size_t>(got)),
                                        nominal);
        } else {
            begin = findRecordStart(main.m_bytes.substr(nominal, kWindow), nominal);
        }
        if (begin != std::string_view::npos && begin > from &&
            (begins.empty() || begin > begins.back()))
            begins.push_back(begin);
    }
    for (size_t k = 0; k < begins.size(); ++k) {
        auto s = std::make_unique<Stretch>();
        s->begin = begins[k];
        const size_t stopAt = k + 1 < begins.size() ? begins[k + 1] : SIZE_MAX;
        const size_t bytes = (k + 1 < begins.size() ? begins[k + 1] : total) - s->begin;
        const auto lines = static_cast<size_t>(static_cast<double>(bytes) * main.m_linesPerByte);
        s->part = std::make_unique<Drawing>();
        s->part->reserve(lines / 4, lines / 2, lines / 4, lines / 16, false);
        std::string_view text;
        size_t filled = 0;
        if (main.m_file) {
            const int fd = ::dup(main.m_file->fd());
            if (fd < 0) break;
            // No pages recycled: moving them (mremap) takes the process's mapping lock for
            // writing, which a dozen threads reading side by side then wait for.
            s->file = std::make_unique<FileBuffer>(fd, total, s->begin, 256u << 10, 0);
            if (!s->file->valid()) break;
            text = std::string_view(s->file->data(), s->file->size());
        } else {
            text = main.m_bytes.substr(s->begin);
            filled = text.size();
        }
        s->parser = std::make_unique<Parser>(text, filled, s->file.get(), *s->part, s->begin,
                                             stopAt, main, &side->m_cancel);
        if (!s->parser->m_decoderReady) break;
        side->m_stretches.push_back(std::move(s));
    }
    for (auto& s : side->m_stretches) {
        try {
            s->thread = std::thread([stretch = s.get()] { stretch->run(); });
            s->started = true;
        } catch (const std::system_error&) {
            break;  // the stretches left are read by the main parser
        }
    }
    if (side->m_stretches.empty()) return nullptr;
    return side;
}

bool SideReading::takeOver(Parser& main, ObjectIndex& parent, Space& parentSpace) {
    joinAll();
    size_t at = main.recordOffset();
    long lines = main.linesBefore();
    while (m_next < m_stretches.size() && m_stretches[m_next]->begin < at) ++m_next;
    std::vector<Stretch*> chain;
    bool ended = false;
    for (; m_next < m_stretches.size() && !ended; ++m_next) {
        Stretch& s = *m_stretches[m_next];
        if (s.begin != at || !s.started) break;
        if (s.failed) {
            if (s.outOfMemory) throw std::bad_alloc();
            throw Failure{lines + s.failure.line, s.failure.message};
        }
        chain.push_back(&s);
        at = s.stop;
        lines += s.lines;
        ended = s.endedSection;
    }
    if (ended) m_next = m_stretches.size();
    while (m_next < m_stretches.size() && m_stretches[m_next]->begin <= at) ++m_next;
    if (chain.empty()) return false;

    // Warnings first: a name where a handle belongs is told once a file.
    long line = main.linesBefore();
    for (Stretch* s : chain) {
        Parser& p = *s->parser;
        if (p.m_namesForReferences > 0) {
            if (main.m_namesForReferences == 0)
                main.m_d.loadWarnings().push_back(main.place(line + p.m_nameWarningLine) +
                                                  p.m_nameWarning);
            main.m_namesForReferences += p.m_namesForReferences;
        }
        line += s->lines;
    }
    const Stretch& last = *chain.back();
    const size_t lastBase =
        main.m_d.objectCount() +
        [&] {
            size_t n = 0;
            for (Stretch* s : chain)
                if (s != &last) n += s->part->objectCount();
            return n;
        }();
    parent = last.parser->m_stopParent == kNoObject
                 ? kNoObject
                 : static_cast<ObjectIndex>(lastBase + last.parser->m_stopParent);
    parentSpace = last.parser->m_stopParentSpace;
    std::vector<std::unique_ptr<Drawing>> parts;
    for (Stretch* s : chain) parts.push_back(std::move(s->part));
    main.m_d.appendParts(parts);
    for (Stretch* s : chain) s->parser.reset();
    main.jumpTo(at, lines);
    return ended;
}

void Parser::run() {
    Pair p;
    for (;;) {
        if (!next(p))
            fail(m_line, m_sawSection ? "the file ends without \"0 EOF\""
                                      : "not a DXF file: it holds no section");
        if (p.code == 999) continue;  // a comment
        if (p.code == 9 && m_lastSection == "HEADER") {
            // Some writers close the header early and go on with its variables: they are
            // read as the header's, up to the ENDSEC that follows them.
            m_d.loadWarnings().push_back(place(p.line) +
                                         ": header variables after the header's ENDSEC");
            pushBack(p);
            m_section = "HEADER";
            readHeader();
            continue;
        }
        if (p.code != 0) {
            if (!m_sawSection)
                fail(p.line, "not a DXF file: \"0 SECTION\" was expected, found group " +
                                 std::to_string(p.code));
            fail(p.line, "\"0 SECTION\" or \"0 EOF\" was expected, found group " +
                             std::to_string(p.code) + " " + quoted(p.value));
        }
        std::string_view v = trim(p.value);
        if (v == "EOF") break;
        if (v != "SECTION") {
            if (!m_sawSection)
                fail(p.line, "not a DXF file: \"0 SECTION\" was expected, found " + quoted(v));
            fail(p.line,
                 "\"0 SECTION\" or \"0 EOF\" was expected, found \"0 " + std::string(v) + "\"");
        }
        m_sawSection = true;
        Pair name;
        do {
            if (!next(name)) fail(m_line, "the file ends after \"0 SECTION\"");
        } while (name.code == 999);
        if (name.code != 2)
            fail(name.line,
                 "a section name (group 2) was expected after \"0 SECTION\", found group " +
                     std::to_string(name.code));
        m_section = trim(name.value);
        if (m_section == "HEADER")
            readHeader();
        else if (m_section == "TABLES")
            readTables();
        else if (m_section == "BLOCKS")
            readEntities(true);
        else if (m_section == "ENTITIES")
            readEntities(false);
        else if (m_section == "OBJECTS")
            readObjects();
        else
            skipSection();  // CLASSES, the preview image and sections of other programs
        m_lastSection = m_section;
    }
    m_d.finishLoad();
    resolveDictionaries();
}

void Parser::skipSection() {
    Pair p;
    long start = m_line;
    while (nextRecord(p)) {
        if (p.code != 0) continue;
        std::string_view v = trim(p.value);
        if (v == "ENDSEC") return;
        if (v == "EOF" || v == "SECTION")
            fail(p.line,
                 "section " + m_section + " (from " + place(start) + ") has no ENDSEC");
    }
    fail(m_line, "the file ends inside section " + m_section + " (no ENDSEC)");
}

void Parser::readHeader() {
    Pair p;
    std::vector<HeaderVariable>& vars = m_d.headerVariables();
    DrawingHeader& h = m_d.header();
    std::vector<Pair> values;
    auto finishVariable = [&](std::string_view name) {
        HeaderVariable var;
        m_decoder.decode(name, var.name);
        m_record.swap(values);
        const auto& types = valueTypes();
        for (size_t i = 0; i < m_record.size();) {
            const Pair& q = m_record[i];
            GroupValue g;
            g.code = static_cast<int16_t>(q.code);
            g.type = types[q.code];
            size_t nextIndex = i + 1;
            switch (g.type) {
                case ValueType::kPoint:
                    nextIndex = readPoint(m_record, i, g.point);
                    g.axes = static_cast<uint8_t>(nextIndex - i);
                    break;
                case ValueType::kReal:
                    g.real = realValue(q);
                    break;
                case ValueType::kInt16:
                case ValueType::kInt32:
                case ValueType::kInt64:
                case ValueType::kBool:
                    g.integer = intValue(q, g.type);
                    break;
                case ValueType::kHandle:
                    if (!parseHandle(q.value, g.handle)) {
                        noteNameForReference(q);
                        g.type = ValueType::kString;
                        m_decoder.decode(q.value, g.text);
                    }
                    break;
                default:
                    m_decoder.decode(q.value, g.text);
                    break;
            }
            var.values.push_back(std::move(g));
            i = nextIndex;
        }
        m_record.swap(values);
        values.clear();
        if (var.values.empty()) {
            vars.push_back(std::move(var));
            return;
        }
        const GroupValue& first = var.values.front();
        std::string upper;
        for (char c : name) upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
        if (m_version == 0 && first.code == 1 && isFormatVersion(toUtf8(first.text))) {
            h.version = first.text;
            // "AC" and four digits, with blanks around them (isFormatVersion trims too).
            const std::string text = toUtf8(first.text);
            const std::string_view digits = trim(text).substr(2);
            m_version = 0;
            std::from_chars(digits.data(), digits.data() + digits.size(), m_version);
            updateDecoder();
        } else if (upper == "$DWGCODEPAGE" && first.code == 3) {
            h.codePage = first.text;
            m_codePage = toUtf8(first.text);
            updateDecoder();
        } else if (upper == "$LUNITS" && first.type == ValueType::kInt16) {
            h.lunits = static_cast<int16_t>(first.integer);
        } else if (upper == "$LUPREC" && first.type == ValueType::kInt16) {
            h.luprec = static_cast<int16_t>(first.integer);
        } else if (upper == "$INSUNITS" && first.type == ValueType::kInt16) {
            h.insunits = static_cast<int16_t>(first.integer);
        } else if (upper == "$CLAYER" && first.type == ValueType::kString) {
            h.clayer = first.text;
        } else if (upper == "$HANDSEED" && first.code == 5) {
            h.handseed = std::max<uint64_t>(first.handle, 1);
        } else if (upper == "$EXTMIN" && first.type == ValueType::kPoint) {
            h.extMin = first.point;
            h.hasExtents = true;
        } else if (upper == "$EXTMAX" && first.type == ValueType::kPoint) {
            h.extMax = first.point;
        }
        vars.push_back(std::move(var));
    };

    std::string_view name;
    bool inVariable = false;
    while (next(p)) {
        if (p.code == 999) continue;  // a comment
        if (p.code == 0) {
            if (inVariable) finishVariable(name);
            std::string_view v = trim(p.value);
            if (v == "ENDSEC") return;
            fail(p.line,
                 "\"0 ENDSEC\" was expected in section HEADER, found \"0 " + std::string(v) + "\"");
        }
        if (p.code == 9) {
            if (inVariable) finishVariable(name);
            name = trim(p.value);
            inVariable = true;
            continue;
        }
        if (!inVariable)
            fail(p.line, "a header variable name (group 9) was expected, found group " +
                             std::to_string(p.code));
        values.push_back(p);
    }
    fail(m_line, "the file ends inside section HEADER (no ENDSEC)");
}

void Parser::readTables() {
    static constexpr std::pair<std::string_view, TableKind> kKinds[] = {
        {"BLOCK_RECORD", TableKind::kBlock}, {"DIMSTYLE", TableKind::kDimStyle},
        {"LAYER", TableKind::kLayer},        {"LTYPE", TableKind::kLinetype},
        {"STYLE", TableKind::kTextStyle},    {"APPID", TableKind::kRegApp},
        {"VIEW", TableKind::kView},          {"UCS", TableKind::kUcs},
        {"VPORT", TableKind::kVport}};
    const StringId tableType = m_d.strings().intern(u"TABLE");
    Pair p;
    bool inTable = false;
    TableKind kind = TableKind::kCount;
    while (nextRecord(p)) {
        if (p.code == 999) continue;
        if (p.code != 0)
            fail(p.line, "a table or table record (group 0) was expected, found group " +
                             std::to_string(p.code));
        std::string_view v = trim(p.value);
        if (v == "ENDSEC") return;
        if (v == "SECTION" || v == "EOF") fail(p.line, "section TABLES has no ENDSEC");
        if (v == "TABLE") {
            readRecordPairs();
            const Pair* name = findInRecord(2);
            kind = TableKind::kCount;
            if (name) {
                std::string_view n = trim(name->value);
                for (const auto& [word, k] : kKinds)
                    if (equalsUpper(n, word)) kind = k;
            }
            buildObject(tableType, Space::kNone, false);
            inTable = true;
            continue;
        }
        if (v == "ENDTAB") {
            readRecordPairs();  // ENDTAB carries no groups of its own
            inTable = false;
            continue;
        }
        if (!inTable) fail(p.line, "\"0 TABLE\" was expected, found \"0 " + std::string(v) + "\"");
        StringId type = typeId(v);
        readRecordPairs();
        ObjectIndex rec =
            buildObject(type, Space::kNone, false, equalsUpper(v, "DIMSTYLE") ? 105 : 5);
        if (kind != TableKind::kCount) {
            m_d.listInTable(kind, rec);
            if (kind == TableKind::kBlock) {
                if (const Tag* t = m_d.findTag(rec, 2))
                    m_blockRecords.emplace(upperWide(m_d.text(t->aux)), rec);
            }
        }
    }
    fail(m_line, "the file ends inside section TABLES (no ENDSEC)");
}

void Parser::readEntities(bool blocks) {
    const StringId blockRecordType = m_d.strings().intern(u"BLOCK_RECORD");
    Pair p;
    ObjectIndex parent = kNoObject;  // a polyline or block reference whose sub-entities follow
    Space parentSpace = Space::kModel;
    ObjectIndex blockRecord = kNoObject;
    Space blockSpace = Space::kBlock;
    // Other threads read the later stretches of the section meanwhile.
    std::unique_ptr<SideReading> side;
    if (!blocks && !m_binary && m_threads > 1 && !m_cancel)
        side = SideReading::start(*this);
    for (;;) {
        if (m_cancel) {  // the parser of a stretch
            if (recordOffset() >= m_stopAt) {
                m_stopped = true;
                m_stopParent = parent;
                m_stopParentSpace = parentSpace;
                return;
            }
            if (m_cancel->load(std::memory_order_relaxed)) fail(0, "stopped");
        } else if (side && recordOffset() >= side->nextBegin()) {
            // A record at the start of a stretch another thread has read: from here on
            // that thread's reading is this one's.
            if (side->takeOver(*this, parent, parentSpace)) return;  // to the section's end
            continue;
        }
        if (!nextRecord(p)) break;
        if (p.code == 999) continue;
        if (p.code != 0)
            fail(p.line, "an entity (group 0) was expected, found group " + std::to_string(p.code));
        std::string_view v = trim(p.value);
        if (v == "ENDSEC") return;
        if (v == "SECTION" || v == "EOF")
            fail(p.line, "section " + m_section + " has no ENDSEC");
        readRecordPairs();
        StringId type = typeId(v);
        if (blocks && v == "BLOCK") {
            parent = kNoObject;
            const Pair* name = findInRecord(2);
            std::string_view n = name ? trim(name->value) : std::string_view();
            if (startsUpper(n, "*MODEL_SPACE") || startsUpper(n, "$MODEL_SPACE"))
                blockSpace = Space::kModel;
            else if (startsUpper(n, "*PAPER_SPACE") || startsUpper(n, "$PAPER_SPACE"))
                blockSpace = Space::kPaper;
            else
                blockSpace = Space::kBlock;
            ObjectIndex block = buildObject(type, Space::kBlock, false);
            ZvString key;
            if (name) m_decoder.decode(trim(name->value), key);
            key = upperWide(key);
            auto it = m_blockRecords.find(key);
            if (it != m_blockRecords.end()) {
                blockRecord = it->second;
            } else {
                // Files of the old format have no block records: the host makes one per block.
                m_d.beginObject(blockRecordType, Space::kNone, 0, false);
                if (name) m_d.appendText(2, internText(trim(name->value)));
                blockRecord = m_d.endObject();
                m_d.listInTable(TableKind::kBlock, blockRecord);
                m_blockRecords.emplace(key, blockRecord);
            }
            m_d.setOwner(block, blockRecord);
            continue;
        }
        if (blocks && v == "ENDBLK") {
            parent = kNoObject;
            ObjectIndex end = buildObject(type, Space::kBlock, false);
            m_d.setOwner(end, blockRecord);
            blockRecord = kNoObject;
            blockSpace = Space::kBlock;
            continue;
        }
        bool sub = parent != kNoObject && (v == "VERTEX" || v == "ATTRIB" || v == "SEQEND");
        if (sub) {
            ObjectIndex o = buildObject(type, parentSpace, false);
            m_d.setOwner(o, parent);
            if (v == "SEQEND") parent = kNoObject;
            continue;
        }
        Space space;
        if (blocks) {
            space = blockSpace;
        } else {
            const Pair* paper = findInRecord(67);
            int64_t flag = 0;
            space = (paper && parseInt(paper->value, flag) && flag == 1) ? Space::kPaper
                                                                         : Space::kModel;
        }
        bool listed = space != Space::kBlock;
        ObjectIndex o = buildObject(type, space, listed);
        if (space == Space::kBlock) m_d.setOwner(o, blockRecord);
        parent = kNoObject;
        if (v == "POLYLINE") {
            parent = o;
        } else if (v == "INSERT") {
            const Pair* follow = findInRecord(66);
            int64_t flag = 0;
            if (follow && parseInt(follow->value, flag) && flag != 0) parent = o;
        }
        parentSpace = space;
    }
    fail(m_line, "the file ends inside section " + m_section + " (no ENDSEC)");
}

void Parser::readObjects() {
    const StringId dictionaryType = m_d.strings().intern(u"DICTIONARY");
    Pair p;
    bool first = true;
    while (nextRecord(p)) {
        if (p.code == 999) continue;
        if (p.code != 0)
            fail(p.line, "an object (group 0) was expected, found group " + std::to_string(p.code));
        std::string_view v = trim(p.value);
        if (v == "ENDSEC") return;
        if (v == "SECTION" || v == "EOF") fail(p.line, "section OBJECTS has no ENDSEC");
        readRecordPairs();
        StringId type = typeId(v);
        ObjectIndex o = buildObject(type, Space::kNone, false);
        if (type == dictionaryType) {
            m_dictionaries.push_back(o);
            if (first) m_d.setNamedObjectDictionary(o);
        }
        first = false;
    }
    fail(m_line, "the file ends inside section OBJECTS (no ENDSEC)");
}

// The material dictionary is the dictionary whose entries are MATERIAL objects; the one that
// the named-object dictionary lists is preferred.
void Parser::resolveDictionaries() {
    if (m_dictionaries.empty()) return;
    bool found = false;
    const StringId materialType = m_d.strings().find(u"MATERIAL", &found);
    if (!found) return;
    auto entriesOf = [&](ObjectIndex dict) {
        std::vector<Drawing::DictEntry> entries;
        ZvString name;
        bool haveName = false;
        for (const Tag& t : m_d.tags(dict)) {
            if (t.code == 3 && t.type == ValueType::kString) {
                name = ZvString(m_d.text(t.aux));
                haveName = true;
            } else if ((t.code == 350 || t.code == 360) && haveName) {
                // A reference the file spelled wrongly is kept as a text: it names nothing.
                entries.push_back({name, t.type == ValueType::kHandle
                                             ? m_d.findByHandle(m_d.handle(t))
                                             : kNoObject});
                haveName = false;
            }
        }
        return entries;
    };
    auto holdsMaterials = [&](const std::vector<Drawing::DictEntry>& entries) {
        for (const auto& e : entries)
            if (e.object != kNoObject && m_d.object(e.object).type == materialType) return true;
        return false;
    };
    std::vector<ObjectIndex> candidates;
    ObjectIndex root = m_d.namedObjectDictionary();
    if (root != kNoObject)
        for (const auto& e : entriesOf(root))
            if (e.object != kNoObject) candidates.push_back(e.object);
    candidates.insert(candidates.end(), m_dictionaries.begin(), m_dictionaries.end());
    for (ObjectIndex dict : candidates) {
        if (m_d.typeName(dict) != u"DICTIONARY") continue;
        auto entries = entriesOf(dict);
        if (holdsMaterials(entries)) {
            m_d.setMaterialDictionary(dict, std::move(entries));
            return;
        }
    }
}

// Where a load's progress goes: a line on a terminal, the caller's callback, or both.
struct ProgressLine {
    std::string name;
    bool show = false;
    const std::function<void(size_t, size_t)>* callback = nullptr;
    int shown = -1;
    static void report(void* context, size_t done, size_t total) {
        auto* self = static_cast<ProgressLine*>(context);
        if (self->callback && *self->callback) (*self->callback)(done, total);
        if (!self->show) return;
        int percent = total ? static_cast<int>(done * 100 / total) : 100;
        if (percent == self->shown) return;
        self->shown = percent;
        std::fprintf(stderr, "\rReading %s: %d%%", self->name.c_str(), percent);
        std::fflush(stderr);
    }
};

// The number of lines of a text of `total` bytes, from its first megabyte (`start`), with
// room to spare.
size_t estimateLines(std::string_view start, size_t total) {
    constexpr size_t kSample = 1u << 20;
    size_t sample = std::min(start.size(), kSample);
    size_t lines = 1;
    for (const char *p = start.data(), *end = p + sample;
         (p = static_cast<const char*>(std::memchr(p, '\n', end - p))) != nullptr; ++p)
        ++lines;
    if (sample == total) return lines;
    return static_cast<size_t>(static_cast<double>(lines) * 1.25 *
                               (static_cast<double>(total) / static_cast<double>(sample)));
}

// `bytes`: the whole text, or the buffer that `file` fills, `filled` bytes of it there now.
std::unique_ptr<Drawing> readWith(std::string_view bytes, size_t filled, FileBuffer* file,
                                  const std::string& name, ReadError& error,
                                  ProgressLine* progress, const ReadOptions& options) {
    error = ReadError{name, 0, {}, false};
    if (bytes.empty()) {
        error.message = "the file is empty";
        return nullptr;
    }
    const std::string_view start(bytes.data(), filled);
    std::string binary = binaryKind(start);
    if (!binary.empty()) {
        error.message = binary;
        return nullptr;
    }
    auto drawing = std::make_unique<Drawing>();
    bool binaryFile = false;
    try {
        // Room for the most the file can hold keeps the arrays from being copied as they
        // grow: room that is never filled is never touched, so it costs no memory. The handle
        // index is filled as it is made, so it gets a closer guess. A binary file's pair
        // takes 4 bytes at least, as two lines of text do.
        binaryFile = binaryStart(start) != std::string_view::npos;
        size_t lines = binaryFile ? bytes.size() / 2 : estimateLines(start, bytes.size());
        const unsigned threads = options.threads ? options.threads : zv::processorsToRunOn();
        const size_t least = options.stretchBytes ? options.stretchBytes : kLeastStretch;
        // Threads that fill the arrays side by side would each leave a huge page partly
        // filled at once: where the file is shared, the arrays take the system's pages.
        const bool shared = !binaryFile && threads > 1 && bytes.size() / least >= 2;
        drawing->reserve(lines / 4, lines / 2, lines / 4, lines / 16, !shared);
        Parser parser(bytes, filled, file, *drawing, progress ? &ProgressLine::report : nullptr,
                      progress);
        parser.shareEntities(threads, least,
                             static_cast<double>(lines) / static_cast<double>(bytes.size()));
        parser.run();
    } catch (const Failure& f) {
        error.line = f.line;
        error.atByte = binaryFile && f.line > 0;
        error.message = f.message;
        return nullptr;
    } catch (const std::bad_alloc&) {
        error.message = "not enough memory to read the drawing";
        return nullptr;
    }
    return drawing;
}

}  // namespace

std::unique_ptr<Drawing> readDxf(std::string_view bytes, const std::string& name,
                                 ReadError& error, const ReadOptions& options) {
    return readWith(bytes, bytes.size(), nullptr, name, error, nullptr, options);
}

std::unique_ptr<Drawing> readDxfFile(const std::string& path, ReadError& error,
                                     const ReadOptions& options) {
    error = ReadError{path, 0, {}, false};
    // Non-blocking, so that opening a pipe returns at once and is refused below.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error.message = std::string("cannot open the file: ") + std::strerror(errno);
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error.message = "not a regular file";
        ::close(fd);
        return nullptr;
    }
    auto size = static_cast<size_t>(st.st_size);
    if (size == 0) {
        ::close(fd);
        error.message = "the file is empty";
        return nullptr;
    }
    FileBuffer file(fd, size);
    if (!file.valid()) {
        error.message =
            std::string("not enough memory to read the file: ") + std::strerror(file.error());
        return nullptr;
    }
    // The first stretch, for the checks of what kind of file this is.
    FileBuffer::Status first = file.more();
    if (first != FileBuffer::Status::kMore) {
        error.message = first == FileBuffer::Status::kFailed
                            ? std::string("the file cannot be read: ") + std::strerror(file.error())
                            : "the file became empty while it was opened";
        return nullptr;
    }
    ProgressLine progress;
    progress.callback = &options.progress;
    progress.show = size >= kProgressThreshold && ::isatty(STDERR_FILENO);
    if (progress.show) {
        auto slash = path.find_last_of('/');
        progress.name = slash == std::string::npos ? path : path.substr(slash + 1);
        for (char& c : progress.name)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    auto drawing = readWith(std::string_view(file.data(), size), file.filled(), &file, path,
                            error, &progress, options);
    if (progress.show) {
        std::fprintf(stderr, "\r\033[K");
        std::fflush(stderr);
    }
    return drawing;
}

}  // namespace zv::host::dxf

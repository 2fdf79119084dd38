// Operating-system services: ANSI code page conversions through iconv, temporary files,
// deletion, renaming, path joining and the running program's folder.
#include "platform/os.h"

#include <fcntl.h>
#include <iconv.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <thread>

#include "platform/file_faults.h"

namespace zv {

namespace {

// Wraps Linux calls and iconv in free functions that report failure through their return value.
// The single-character conversions read one process-wide code page setting, build a code set name
// from it and share cached iconv descriptors, so a changed setting acts from the next call on.
// Paths are held as 16-bit text and turned into UTF-8 just before a system call. Creating a
// temporary file hands back an open descriptor, which renaming can later compare with the name
// before it replaces the target.
int g_ansiCodePage = 1252;

// One open iconv descriptor per direction and code set, kept for the life of the process:
// opening one costs far more than a conversion, and the lead-byte test runs per character.
class IconvCache {
public:
    ~IconvCache() {
        for (auto& [key, cd] : m_open) {
            if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
        }
    }
    iconv_t get(const std::string& to, const std::string& from) {
        // The target stands first, so "UTF-16LE<CP1252" and "CP1252<UTF-16LE" are two entries with
        // a descriptor each.
        std::string key = to + "<" + from;
        auto it = m_open.find(key);
        if (it != m_open.end()) return it->second;
        iconv_t cd = iconv_open(to.c_str(), from.c_str());
        // A failed open is stored too: an unknown code set is tried once per direction, and the
        // destructor has to skip that entry.
        m_open.emplace(key, cd);
        return cd;
    }

private:
    std::map<std::string, iconv_t> m_open;
};

IconvCache& iconvCache() {
    static IconvCache cache;
    return cache;
}

std::string codeSetOf(int codePage) { return "CP" + std::to_string(codePage); }

bool isBad(iconv_t cd) { return cd == reinterpret_cast<iconv_t>(-1); }

// Converts the whole of `in` with `cd`; false when any byte sequence is invalid or incomplete.
bool convertAll(iconv_t cd, std::string_view in, std::string& out) {
    // The cached descriptor may still hold state from an earlier conversion that stopped halfway;
    // this call puts it back to its initial state.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    out.clear();
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char buffer[256];
    while (srcLeft > 0) {
        char* dst = buffer;
        size_t dstLeft = sizeof buffer;
        size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buffer, dst - buffer);
        // E2BIG only means that the 256-byte buffer is full. iconv has moved `src` on by then, so
        // the loop goes round again with an empty buffer.
        if (r == static_cast<size_t>(-1) && errno != E2BIG) return false;
    }
    char* dst = buffer;
    size_t dstLeft = sizeof buffer;
    // With no input, iconv writes out what a stateful code set needs to return to its initial
    // state.
    iconv(cd, nullptr, nullptr, &dst, &dstLeft);
    out.append(buffer, dst - buffer);
    return true;
}

ZvString fromUtf16Le(const std::string& bytes) {
    ZvString out;
    out.reserve(bytes.size() / 2);
    // Takes the low byte first: AC 20 gives 0x20AC. An odd last byte is left out. The casts to
    // unsigned char keep a byte such as 0xAC from being sign-extended into the high half.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        out += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                     (static_cast<unsigned char>(bytes[i + 1]) << 8));
    }
    return out;
}

bool isDoubleByteCodePage(int codePage) {
    return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950;
}

}  // namespace

int ansiCodePage() { return g_ansiCodePage; }

unsigned processorsToRunOn() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // The call can fail, for instance when the kernel's processor mask is larger than `set`. The
    // fallback may itself return 0 for "unknown", hence the lower bound of 1 there as well.
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
    return std::max(1u, std::thread::hardware_concurrency());
}

void setAnsiCodePage(int codePage) { g_ansiCodePage = codePage; }

bool isDbcsLeadByte(uint8_t byte) {
    if (byte < 0x80 || !isDoubleByteCodePage(g_ansiCodePage)) return false;
    switch (g_ansiCodePage) {
        case 932:  // Shift-JIS: 0x81-0x9F and 0xE0-0xFC lead; 0xA1-0xDF are single katakana
            return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
        default:  // 936, 949, 950: 0x81-0xFE lead
            return byte >= 0x81 && byte <= 0xFE;
    }
}

bool ansiToWide(const char* bytes, size_t count, ZvChar& out) {
    if (count == 0 || count > 2) return false;
    iconv_t cd = iconvCache().get("UTF-16LE", codeSetOf(g_ansiCodePage));
    if (isBad(cd)) return false;
    std::string wide;
    // Two bytes of UTF-16 mean exactly one unit. In code page 1252 the byte 80 gives AC 20 and
    // passes as 0x20AC, while the two bytes "AB" give four bytes and are refused. `out` is left
    // untouched on failure.
    if (!convertAll(cd, std::string_view(bytes, count), wide) || wide.size() != 2) return false;
    out = static_cast<char16_t>(static_cast<unsigned char>(wide[0]) |
                                (static_cast<unsigned char>(wide[1]) << 8));
    return true;
}

std::optional<std::string> wideToAnsi(ZvChar c) {
    // Half of a surrogate pair is no character by itself, and a single ZvChar cannot bring the
    // other half.
    if (c >= 0xD800 && c <= 0xDFFF) return std::nullopt;
    if (c < 0x80) return std::string(1, static_cast<char>(c));
    iconv_t cd = iconvCache().get(codeSetOf(g_ansiCodePage), "UTF-16LE");
    if (isBad(cd)) return std::nullopt;
    // Laid out low byte first to match "UTF-16LE", whatever the byte order of the machine: 0x20AC
    // becomes AC 20.
    char in[2] = {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
    std::string out;
    if (!convertAll(cd, std::string_view(in, 2), out) || out.empty()) return std::nullopt;
    return out;
}

bool decodeWith(const char* codeSet, std::string_view bytes, ZvString& out) {
    out.clear();
    iconv_t cd = iconvCache().get("UTF-16LE", codeSet);
    if (isBad(cd)) return false;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(bytes.data());
    size_t srcLeft = bytes.size();
    std::string wide;
    char buffer[512];
    while (srcLeft > 0) {
        char* dst = buffer;
        size_t dstLeft = sizeof buffer;
        size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        // Appended before the error check, because iconv may have converted good characters ahead
        // of the bad one in the same call.
        wide.append(buffer, dst - buffer);
        if (r == static_cast<size_t>(-1)) {
            if (errno == E2BIG) continue;
            // An invalid or cut-off sequence: one replacement character, then go on after it.
            wide.append("\xFD\xFF", 2);
            // Only one byte is skipped, so decoding can pick up again at the very next byte; three
            // bad bytes in a row give three replacement characters. The reset below drops any
            // state left by the failed sequence.
            ++src;
            --srcLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    out = fromUtf16Le(wide);
    return true;
}

ZvString tempFolder() {
    const char* env = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset, which also guarantees that `back()` below has a character
    // to look at.
    std::string folder = (env != nullptr && *env != '\0') ? env : "/tmp";
    if (folder.back() != '/') folder += '/';
    return fromUtf8(folder);
}

std::optional<TempFile> createUniqueTempFile(const ZvString& folder, const ZvString& prefix) {
    static std::mt19937_64 random{std::random_device{}()};
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    if (faults::shouldFail(faults::FileOp::Create, folder)) return std::nullopt;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string tail;
        // The -1 leaves out the string's closing NUL, so the index runs over the 36 letters and
        // digits.
        for (int i = 0; i < 6; ++i) tail += kLetters[random() % (sizeof kLetters - 1)];
        ZvString path = pathAppend(folder, prefix + fromUtf8(tail) + u".tmp");
        std::string bytes = toUtf8(path);
        // O_EXCL: the name is taken by the creation itself (a link standing there fails it),
        // and the descriptor goes back to the caller, so no step ever opens the name again.
        int fd = ::open(bytes.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            // The creation mode passes through the umask; the file must be the owner's alone.
            ::fchmod(fd, 0600);
            return TempFile{std::move(path), fd};
        }
        // Only a name already taken is worth another try with a new tail. Another error, such as a
        // missing folder, would come back each time, so it goes to the caller in errno.
        if (errno != EEXIST) return std::nullopt;
    }
    errno = EEXIST;
    return std::nullopt;
}

namespace {

void fillInfo(const struct stat& st, FileInfo& info) {
    info.device = static_cast<uint64_t>(st.st_dev);
    info.inode = static_cast<uint64_t>(st.st_ino);
    // Drops the file type bits and keeps the set-id and sticky bits with the permissions: 0100600
    // becomes 0600.
    info.mode = static_cast<unsigned>(st.st_mode & 07777);
    info.owner = static_cast<unsigned>(st.st_uid);
    info.links = static_cast<uint64_t>(st.st_nlink);
    info.size = static_cast<uint64_t>(st.st_size);
    info.regular = S_ISREG(st.st_mode);
    info.directory = S_ISDIR(st.st_mode);
    info.symlink = S_ISLNK(st.st_mode);
}

}  // namespace

bool fileInfo(int fd, FileInfo& info) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    fillInfo(st, info);
    return true;
}

bool pathInfo(const ZvString& path, FileInfo& info, bool followLinks) {
    struct stat st {};
    const std::string bytes = toUtf8(path);
    if ((followLinks ? ::stat(bytes.c_str(), &st) : ::lstat(bytes.c_str(), &st)) != 0) return false;
    fillInfo(st, info);
    return true;
}

unsigned currentUser() { return static_cast<unsigned>(::geteuid()); }

bool setFileMode(int fd, unsigned mode) {
    if (faults::shouldFail(faults::FileOp::Mode, u"")) return false;
    return ::fchmod(fd, static_cast<mode_t>(mode)) == 0;
}

bool deleteFile(const ZvString& path) {
    if (faults::shouldFail(faults::FileOp::Remove, path)) return false;
    return ::unlink(toUtf8(path).c_str()) == 0;
}

bool renameFile(const ZvString& from, const ZvString& to, int expectedFd) {
    if (faults::shouldFail(faults::FileOp::Rename, to)) return false;
    if (expectedFd >= 0) {
        FileInfo open;
        FileInfo named;
        if (!fileInfo(expectedFd, open) || !pathInfo(from, named)) return false;
        // Device and inode together identify a file; an inode number alone can repeat on another
        // device. `pathInfo` does not follow links here, so a link under the name fails the
        // `regular` test even when it leads to the same file.
        if (!named.regular || named.device != open.device || named.inode != open.inode) {
            errno = ESTALE;
            return false;
        }
    }
    std::string target = toUtf8(to);
    if (std::rename(toUtf8(from).c_str(), target.c_str()) != 0) return false;
    std::string folder = ".";
    if (auto slash = target.rfind('/'); slash != std::string::npos) {
        // The folder is what gets synced, since it holds the changed name: "/tmp/a" gives "/tmp",
        // "/a" gives "/", and a bare "a" keeps ".".
        folder = slash == 0 ? "/" : target.substr(0, slash);
    }
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);  // a folder that cannot be synced still holds the renamed file
        ::close(fd);
    }
    return true;
}

ZvString pathAppend(const ZvString& base, const ZvString& part) {
    if (base.empty()) return part;
    size_t end = base.size();
    while (end > 1 && (base[end - 1] == u'/' || base[end - 1] == u'\\')) --end;
    size_t start = 0;
    while (start < part.size() && (part[start] == u'/' || part[start] == u'\\')) ++start;
    ZvString out = base.substr(0, end);
    // The trimming above stops at one character, so the root stays "/" and needs no second
    // separator: "/" and "a" give "/a", "a//" and "/b" give "a/b".
    if (out != u"/") out += u'/';
    out += part.substr(start);
    return out;
}

// Follows links, so a link whose target is gone counts as not existing, and a folder counts as
// existing.
bool fileExists(const ZvString& path) { return ::access(toUtf8(path).c_str(), F_OK) == 0; }

ZvString programFolder() {
    std::string buffer(4096, '\0');
    ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) return u".";
    // `readlink` writes no closing NUL; its return value is the only mark of where the path ends.
    buffer.resize(static_cast<size_t>(n));
    auto slash = buffer.rfind('/');
    if (slash == std::string::npos) return u".";
    // For a program directly under the root the general case would cut the path down to an empty
    // string.
    if (slash == 0) return u"/";
    return fromUtf8(buffer.substr(0, slash));
}

}  // namespace zv

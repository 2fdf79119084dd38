// Operating-system services the module and the host use: code pages, temporary files, file
// deletion, path joining, the running program's folder, the processors to run on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/types.h"

namespace zv {

// The processors this process may run on (its affinity, so `taskset` counts; at least 1):
// how many threads work that shares itself out should use.
unsigned processorsToRunOn();

// The ANSI code page (a setting; default 1252; 932, 936, 949 and 950 are double-byte).
int ansiCodePage();
void setAnsiCodePage(int codePage);
// True when `byte` is a lead byte of the current ANSI code page's double-byte characters.
bool isDbcsLeadByte(uint8_t byte);
// One or two bytes of the ANSI code page to one 16-bit character (through iconv); false when
// the bytes are no character of the code page.
bool ansiToWide(const char* bytes, size_t count, ZvChar& out);
// The bytes of one character in the ANSI code page, or nullopt when it cannot hold it.
std::optional<std::string> wideToAnsi(ZvChar c);
// Whole texts in and out of a named iconv code set ("CP1252", "UTF-8", ...); invalid bytes
// become U+FFFD. False when iconv does not know the code set.
bool decodeWith(const char* codeSet, std::string_view bytes, ZvString& out);

// The temporary folder (TMPDIR or /tmp), with a trailing slash.
ZvString tempFolder();
// A temporary file just created: its path and the descriptor that created it.
struct TempFile {
    ZvString path;
    int fd = -1;
};
// Creates a new empty file with a unique name in `folder` that starts with `prefix`, created
// exclusively (`O_EXCL`, mode 0600, never through a symbolic link) and handed back OPEN for
// reading and writing (close-on-exec). Write through `fd`, change its mode with `setFileMode`,
// never open the name again: another process that can write in the folder may have put
// something else under it. The caller closes `fd` (or gives it to `CStdioFile::Attach`).
// nullopt with errno set when no file could be made.
std::optional<TempFile> createUniqueTempFile(const ZvString& folder, const ZvString& prefix);
// What the system says of an open file or of a path (the path itself, a link not followed).
struct FileInfo {
    uint64_t device = 0;
    uint64_t inode = 0;
    unsigned mode = 0;  // permission bits
    unsigned owner = 0;
    uint64_t links = 0;
    uint64_t size = 0;
    bool regular = false;
    bool directory = false;
    bool symlink = false;
};
// False with errno set when the system cannot tell. `pathInfo` tells of a link itself unless
// `followLinks`.
bool fileInfo(int fd, FileInfo& info);
bool pathInfo(const ZvString& path, FileInfo& info, bool followLinks = false);
// The user the process runs as.
unsigned currentUser();
// Gives the open file `fd` the permission bits `mode` (fchmod); false with errno set.
bool setFileMode(int fd, unsigned mode);
bool deleteFile(const ZvString& path);
// Puts `from` in the place of `to` in one step (an existing `to` is replaced), then makes the
// change durable by syncing the folder. With `expectedFd` given, `from` must still be that open
// file (a regular file, not a link or another file swapped in under its name), else nothing
// is renamed and errno is ESTALE. False with errno set when it fails.
bool renameFile(const ZvString& from, const ZvString& to, int expectedFd = -1);
// Joins two path parts with exactly one separator between them.
ZvString pathAppend(const ZvString& base, const ZvString& part);
bool fileExists(const ZvString& path);
// The folder of the running program, with no trailing slash.
ZvString programFolder();

}  // namespace zv

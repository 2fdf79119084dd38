// Operating-system services the module and the host use: code pages, temporary files, file
// deletion, path joining, the running program's folder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/types.h"

namespace zv {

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
// Creates a new empty file with a unique name in `folder` that starts with `prefix`, created
// exclusively (never a name chosen first and opened later). Returns the full path, or
// nullopt with errno set.
std::optional<ZvString> createUniqueTempFile(const ZvString& folder, const ZvString& prefix);
bool deleteFile(const ZvString& path);
// Puts `from` in the place of `to` in one step (an existing `to` is replaced), then makes the
// change durable by syncing the folder. False with errno set when it fails.
bool renameFile(const ZvString& from, const ZvString& to);
// Joins two path parts with exactly one separator between them.
ZvString pathAppend(const ZvString& base, const ZvString& part);
bool fileExists(const ZvString& path);
// The folder of the running program, with no trailing slash.
ZvString programFolder();

}  // namespace zv

// Reading a named-filter file with the module's own reader: a file given by path, or the one
// the filter command itself would find on the host's support path or under its root folder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "storage/named_filter_set.h"

namespace zvfilter {

struct FilterFileRead {
    // The lists read, in file order; after a fault the lists read before it (a record that
    // failed part-way keeps its items read before the fault).
    NamedFilterSet set;
    // The file as the user named it, or the path found for the command's own file.
    std::string path;
    bool complete = false;
    // The fault when the file is malformed.
    FilterFileReadFault fault;
    // A file read completely whose reading stopped before its end (an empty line, or the
    // bound of records): the line where it stopped, and why.
    std::optional<int64_t> stoppedAt;
    std::string stopReason;

    // "PATH:LINE: reason" (or "PATH: reason" when no line is concerned) for a malformed file.
    std::string faultText() const;
    // "PATH:LINE: note: ..." when reading stopped before the end of the file.
    std::string stopText() const;
};

// Reads `path`, or without it the command's own named-filter file. InputError when the file
// cannot be found, is not a regular file or cannot be opened; a malformed file is no error
// here (see `complete`).
void readFilterFile(const std::optional<std::string>& path, FilterFileRead& out);

}  // namespace zvfilter

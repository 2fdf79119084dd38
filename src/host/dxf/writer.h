// Writing the host's drawing database back as an ASCII DXF file: the format version and code
// page it was read in, every kept group in its order, handles kept, and the file replaced
// only once the new one is complete and synced.
#pragma once

#include <string>

#include "host/drawing.h"

namespace zv::host::dxf {

// Why a drawing could not be written: the file, the step that failed and the system's reason.
// The file on disk is as it was before the attempt.
struct WriteError {
    std::string file;
    std::string message;
    // "FILE: MESSAGE".
    std::string text() const { return file + ": " + message; }
};

// Where writeDxfFile put the new content.
enum class WriteMethod {
    kReplaced,  // a temporary file beside the target, synced and renamed over it
    kInPlace,   // the folder could not take a temporary file: the file was rewritten in place
};

// The DXF text of `drawing`. Erased objects are left out with their sub-entities, and so are
// the entries of dictionaries, groups, reactor lists and sort tables that name them.
std::string writeDxf(const Drawing& drawing);

// Writes `drawing` to `path` crash-safely: the whole text goes to a new temporary file in the
// target's folder (created exclusively, written through its descriptor, given the old file's
// permissions, synced) that then replaces the target in one rename. A symbolic link stays a
// link: its target is replaced. When the folder takes no new file but the target is writable,
// the target is rewritten in place after a copy of it is kept in the temporary folder; a
// failure then puts the old bytes back. On any failure false with `error` filled, and the old
// file is byte for byte what it was.
bool writeDxfFile(const Drawing& drawing, const std::string& path, WriteError& error,
                  WriteMethod* method = nullptr);

}  // namespace zv::host::dxf

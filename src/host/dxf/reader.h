// Reading ASCII DXF drawings into the host's drawing database.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "host/drawing.h"

namespace zv::host::dxf {

// Why a file could not be read: the file, the line of the file where reading stopped (1-based;
// 0 when no line is concerned, e.g. the file cannot be opened) and a message for a user. In a
// binary DXF file `line` is the offset of the group where reading stopped and `atByte` is set.
struct ReadError {
    std::string file;
    long line = 0;
    std::string message;
    bool atByte = false;
    // "FILE:LINE: MESSAGE", "FILE: byte OFFSET: MESSAGE" (or "FILE: MESSAGE" without a place).
    std::string text() const;
};

struct ReadOptions {
    // Called now and then while a file loads, with the bytes done of the file's size.
    std::function<void(size_t done, size_t total)> progress;
    // Threads that parse a text file's entities side by side, the caller's own among them:
    // 0 for one per processor the process may run on, 1 for the caller's alone. The drawing,
    // its warnings and its errors are the same whatever the number.
    unsigned threads = 0;
    // The fewest bytes of entities a thread takes on (0: the reader's own choice); small
    // values cut even a small drawing into many stretches.
    size_t stretchBytes = 0;
};

// Reads a whole DXF text. Null on failure with `error` filled; a drawing is never returned
// half read.
std::unique_ptr<Drawing> readDxf(std::string_view bytes, const std::string& name, ReadError& error,
                                 const ReadOptions& options = {});
// Reads a file. A file that another program cuts short or changes meanwhile ends the load
// with an error (it is read, not mapped).
std::unique_ptr<Drawing> readDxfFile(const std::string& path, ReadError& error,
                                     const ReadOptions& options = {});

}  // namespace zv::host::dxf

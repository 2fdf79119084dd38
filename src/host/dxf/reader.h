// Reading ASCII DXF drawings into the host's drawing database.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "host/drawing.h"

namespace zv::host::dxf {

// Why a file could not be read: the file, the line of the file where reading stopped (1-based;
// 0 when no line is concerned, e.g. the file cannot be opened) and a message for a user.
struct ReadError {
    std::string file;
    long line = 0;
    std::string message;
    // "FILE:LINE: MESSAGE" (or "FILE: MESSAGE" without a line).
    std::string text() const;
};

// Reads a whole DXF text. Null on failure with `error` filled; a drawing is never returned
// half read.
std::unique_ptr<Drawing> readDxf(std::string_view bytes, const std::string& name, ReadError& error);
std::unique_ptr<Drawing> readDxfFile(const std::string& path, ReadError& error);

}  // namespace zv::host::dxf

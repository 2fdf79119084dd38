// The class library's root object class and its exceptions.
#pragma once

#include <stdexcept>
#include <string>

#include "platform/types.h"

class CObject {
public:
    virtual ~CObject() = default;
};

// Raised for an index outside a collection (and a null path given to a file).
class CInvalidArgException : public std::invalid_argument {
public:
    explicit CInvalidArgException(const std::string& what = "invalid argument")
        : std::invalid_argument(what) {}
};

// Raised when the underlying file fails; carries the path and the system's reason.
class CFileException : public std::runtime_error {
public:
    CFileException(const ZvString& path, const std::string& reason)
        : std::runtime_error(zv::toUtf8(path) + ": " + reason), m_path(path), m_reason(reason) {}
    const ZvString& path() const { return m_path; }
    const std::string& reason() const { return m_reason; }

private:
    ZvString m_path;
    std::string m_reason;
};

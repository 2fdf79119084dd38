// Shared pieces of the fuzz targets: a scratch folder in memory, the resource module as the
// current resource handle, the host's folders, and a reader that turns the fuzzer's bytes into
// choices.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/types.h"

namespace zvfuzz {

// Loads the resource module, makes it the current resource handle, points the host's root and
// support folders into the scratch folder and resolves the catalog; only the first call acts.
// Aborts when the resource module cannot be loaded (every run would be meaningless).
void initHostAndResources();

// A folder of this process on a memory file system (removed at exit).
const std::string& scratchFolder();
// Writes `bytes` as the file `path` (replacing it).
void writeFile(const std::string& path, std::string_view bytes);
std::string readFile(const std::string& path);

// Takes the fuzzer's bytes one choice at a time; when they run out every choice is 0.
class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool empty() const { return m_at >= m_size; }
    size_t left() const { return m_at < m_size ? m_size - m_at : 0; }
    uint8_t byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    uint16_t u16() { return static_cast<uint16_t>(byte() | (byte() << 8)); }
    uint32_t u32() { return u16() | (static_cast<uint32_t>(u16()) << 16); }
    // A choice among `n` (n > 0).
    size_t pick(size_t n) { return n <= 256 ? byte() % n : u16() % n; }
    bool flag() { return (byte() & 1) != 0; }
    // Up to `maximum` raw bytes.
    std::string_view bytes(size_t maximum);
    // The rest of the input.
    std::string_view rest();

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

// Prints a disagreement with what was found and expected, then aborts (a fuzzer finding).
[[noreturn]] void fail(const std::string& what);

std::string show(ZvStringView text);  // printable UTF-8 with escapes for control characters

}  // namespace zvfuzz

// A converter of ASCII DXF texts into binary DXF, written for the tests from the format's
// description (and independent of the reader's own tables): the sentinel, then each pair as
// its group code (one byte, 255 and two more bytes for larger codes, in the 1992 format; two
// bytes later) and its value in the group's binary type, little-endian.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zv::host::dxf::testing {

enum class BinaryCodes { kOneByte, kTwoBytes };

// The sentinel, with a program's name in front as writers put it.
inline const std::string& binarySentinel() {
    static const std::string s = std::string("Drawing Binary DXF\r\n\x1a", 21) + '\0';
    return s;
}

enum class BinaryType { kText, kReal, kInt16, kInt32, kInt64, kFlag, kChunk };

// The type of each group code's value in a binary file, by the ranges of the format's
// reference; codes it leaves unassigned hold texts.
inline BinaryType binaryTypeOf(int code) {
    auto in = [code](int lo, int hi) { return code >= lo && code <= hi; };
    if (in(10, 59) || in(110, 149) || in(210, 239) || in(460, 469) || in(1010, 1059))
        return BinaryType::kReal;
    if (in(60, 79) || in(170, 179) || in(270, 289) || in(370, 389) || in(400, 409) ||
        in(1060, 1070))
        return BinaryType::kInt16;
    if (in(90, 99) || in(420, 429) || in(440, 459) || code == 1071) return BinaryType::kInt32;
    if (in(160, 169)) return BinaryType::kInt64;
    if (in(290, 299)) return BinaryType::kFlag;
    if (in(310, 319) || code == 1004) return BinaryType::kChunk;
    return BinaryType::kText;
}

inline void putLittle(std::string& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

inline void putCode(std::string& out, int code, BinaryCodes codes) {
    if (codes == BinaryCodes::kOneByte && code < 255) {
        out += static_cast<char>(code);
        return;
    }
    if (codes == BinaryCodes::kOneByte) out += '\xFF';
    putLittle(out, static_cast<uint16_t>(code), 2);
}

inline std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// One pair's value in the group's binary type.
inline void putValue(std::string& out, int code, std::string_view value) {
    const std::string number(trimmed(value));
    auto integer = [&]() -> int64_t {
        char* end = nullptr;
        long long v = std::strtoll(number.c_str(), &end, 10);
        if (*end != 0) v = static_cast<long long>(std::strtod(number.c_str(), nullptr));
        return v;
    };
    switch (binaryTypeOf(code)) {
        case BinaryType::kReal: {
            double d = std::strtod(number.c_str(), nullptr);
            uint64_t bits;
            static_assert(sizeof bits == sizeof d);
            std::memcpy(&bits, &d, sizeof d);
            putLittle(out, bits, 8);
            return;
        }
        case BinaryType::kInt16:
            putLittle(out, static_cast<uint64_t>(integer()), 2);
            return;
        case BinaryType::kInt32:
            putLittle(out, static_cast<uint64_t>(integer()), 4);
            return;
        case BinaryType::kInt64:
            putLittle(out, static_cast<uint64_t>(integer()), 8);
            return;
        case BinaryType::kFlag:
            out += static_cast<char>(integer());
            return;
        case BinaryType::kChunk: {
            if (number.size() % 2 != 0 || number.size() > 2 * 255)
                throw std::invalid_argument("a binary chunk of odd or too great length");
            out += static_cast<char>(number.size() / 2);
            for (size_t i = 0; i < number.size(); i += 2)
                out += static_cast<char>(std::stoi(number.substr(i, 2), nullptr, 16));
            return;
        }
        case BinaryType::kText:
            out.append(value);
            out += '\0';
            return;
    }
}

// The binary form of an ASCII DXF text (LF or CR LF lines).
inline std::string toBinaryDxf(std::string_view text, BinaryCodes codes) {
    std::string out = binarySentinel();
    auto nextLine = [&](std::string_view& line) {
        if (text.empty()) return false;
        size_t nl = text.find('\n');
        line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        return true;
    };
    std::string_view codeLine, value;
    while (nextLine(codeLine)) {
        if (!nextLine(value)) throw std::invalid_argument("a group code without its value");
        int code = std::stoi(std::string(trimmed(codeLine)));
        putCode(out, code, codes);
        putValue(out, code, value);
        if (code == 0 && trimmed(value) == "EOF") break;
    }
    return out;
}

}  // namespace zv::host::dxf::testing

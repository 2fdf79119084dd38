// Basic text types of the platform: 16-bit host text and conversions at the edges.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

using ZvChar = char16_t;
using ZvString = std::u16string;
using ZvStringView = std::u16string_view;

namespace zv {

// UTF-8 <-> UTF-16 at the edges (terminal, files of other formats, toolkit). Invalid input
// becomes U+FFFD; characters beyond the 16-bit range become surrogate pairs.
std::string toUtf8(ZvStringView text);
// Appends the UTF-8 bytes of one code point.
void appendUtf8(std::string& out, char32_t codePoint);
ZvString fromUtf8(std::string_view text);

// Short spelling for literals that are plain ASCII: zv::u("text").
ZvString u(std::string_view ascii);

}  // namespace zv

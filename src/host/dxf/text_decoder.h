// Turning the bytes of a drawing's texts into host text: the drawing's code page or UTF-8,
// and the \U+XXXX escapes that both may hold.
#pragma once

#include <string>
#include <string_view>

#include "platform/types.h"

namespace zv::host::dxf {

// The converter name (an iconv code set) for a code-page name as drawings spell it
// ("ANSI_1252", "dos850", "CP 1251", "iso8859-1", "BIG5", ...), or an empty text when the name
// is not in our table. Only names of the table ever reach the converter.
std::string codeSetOfCodePage(std::string_view name);

// Decodes texts of one drawing. Not thread-safe; one per load.
class TextDecoder {
public:
    TextDecoder();
    ~TextDecoder();
    TextDecoder(const TextDecoder&) = delete;
    TextDecoder& operator=(const TextDecoder&) = delete;

    // Texts are UTF-8 from now on.
    void useUtf8();
    // Texts are in `codeSet` (a name codeSetOfCodePage gave). False when the converter cannot
    // be opened; the decoder is then unchanged.
    bool useCodeSet(const std::string& codeSet);
    const std::string& codeSet() const { return m_codeSet; }
    bool utf8() const { return m_utf8; }

    // Decodes `bytes` into `out` (replacing it). Bytes that are no character become U+FFFD.
    void decode(std::string_view bytes, ZvString& out);

private:
    void decodeEscapes(ZvString& text);
    void* m_iconv = nullptr;  // iconv_t
    bool m_utf8 = false;
    std::string m_codeSet;
};

// Replaces each \U+XXXX (four hex digits) in `text` by its character.
void decodeUnicodeEscapes(ZvString& text);

}  // namespace zv::host::dxf

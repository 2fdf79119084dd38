// The wildcard matcher on arbitrary patterns and texts, checked against a plain backtracking
// matcher written from the rules: # digit, @ letter, . neither, * any run, ? any one, ~ at the
// start negates, [...] any listed, [~...] none listed, - a range in brackets, , between
// alternatives, ` the next character literally; letter case ignored or not.
#include <algorithm>
#include <vector>

#include "fuzz_support.h"
#include "host/wildcard.h"
#include "wildcard_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zvfuzz::Bytes in(data, size);
    const bool ignoreCase = in.flag();
    const bool wide = in.flag();
    // Pattern and text split at the first zero byte; each byte a character, or with `wide`
    // each pair of bytes, so that letters outside ASCII take part too.
    const std::string_view rest = in.rest();
    auto decode = [&](std::string_view part) {
        ZvString out;
        if (!wide) {
            for (char c : part) out.push_back(static_cast<uint8_t>(c));
        } else {
            for (size_t i = 0; i + 1 < part.size(); i += 2)
                out.push_back(static_cast<ZvChar>(static_cast<uint8_t>(part[i]) |
                                                  (static_cast<uint8_t>(part[i + 1]) << 8)));
        }
        std::erase(out, ZvChar(0));
        return out;
    };
    const size_t split = rest.find('\0');
    const ZvString pattern = decode(rest.substr(0, split));
    const ZvString text =
        split == std::string_view::npos ? ZvString() : decode(rest.substr(split + 1));

    const bool got = zvutWcMatchEx(text.c_str(), pattern.c_str(), ignoreCase);
    const bool compiled = zv::host::WildcardPattern(pattern, ignoreCase).matches(text);
    // The reference knows ASCII letters and their case only.
    auto ascii = [](const ZvString& s) {
        return std::all_of(s.begin(), s.end(), [](ZvChar c) { return c < 0x80; });
    };
    if (!ascii(text) && (ignoreCase || pattern.find_first_of(u"@.") != ZvString::npos)) return 0;
    if (!ascii(pattern) && ignoreCase) return 0;
    const bool want = zvfuzz::wildcardReference(text, pattern, ignoreCase);
    if (got != want || compiled != want) {
        zvfuzz::fail("pattern \"" + zvfuzz::show(pattern) + "\" on \"" + zvfuzz::show(text) +
                     "\" (case " + (ignoreCase ? "ignored" : "kept") + "): zvutWcMatchEx " +
                     std::to_string(got) + ", compiled " + std::to_string(compiled) +
                     ", reference " + std::to_string(want));
    }
    return 0;
}

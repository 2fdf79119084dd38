// The host's wildcard matching of texts (also of object types in selection filters).
#pragma once

#include "platform/types.h"

// # digit, @ letter, . neither, * any run, ? any one character, ~ at the start negates,
// [...] any listed, [~...] none listed, - a range inside brackets, , separates alternatives,
// ` takes the next character literally. `ignoreCase`: letter case ignored.
bool zvutWcMatchEx(const ZvChar* text, const ZvChar* pattern, bool ignoreCase);

namespace zv::host {
// A pattern compiled once and matched many times.
class WildcardPattern {
public:
    WildcardPattern(ZvStringView pattern, bool ignoreCase);
    bool matches(ZvStringView text) const;
    ~WildcardPattern();
    WildcardPattern(WildcardPattern&&) noexcept;
    WildcardPattern& operator=(WildcardPattern&&) noexcept;

private:
    struct Impl;
    Impl* m_impl;
};
}  // namespace zv::host

// Wildcard matching of host texts: patterns compiled into small automata and run in one pass.
#include "host/wildcard.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace zv::host {

namespace {

// Simple upper-case mapping for the scripts drawings commonly use; texts outside it compare
// as they are.
char16_t foldChar(char16_t c) {
    if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
    // 0xE9 becomes 0xC9. 0xF7 is the division sign and has no case.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 0x20);
    // The capital of this letter lies outside the block, so the fixed distance does not apply.
    if (c == 0xFF) return 0x178;
    if (c >= 0x100 && c <= 0x17F) {
        // In these two stretches the capitals have odd codes, so 0x13A becomes 0x139. In the rest
        // of the block they have even codes, and 0x101 becomes 0x100.
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
            return (c & 1) ? c : static_cast<char16_t>(c - 1);
        // These do not follow the pairing: 0x149, for one, would turn into the unrelated 0x148.
        if (c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F || c == 0x130 || c == 0x178)
            return c;
        return (c & 1) ? static_cast<char16_t>(c - 1) : c;
    }
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return static_cast<char16_t>(c - 0x20);
    // Final sigma folds to the same capital as 0x3C3; the fixed distance would give 0x3A2, which
    // is no letter.
    if (c == 0x3C2) return 0x3A3;
    if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 0x20);
    if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 0x50);
    return c;
}

// ASCII digits only. Digits of other scripts do not match "#".
bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Works on whole stretches of code points, so it is coarse. The excluded codes are signs in the
// middle of letters, such as the multiplication sign 0xD7.
bool isLetter(char16_t c) {
    if (c < 0x80) return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
    if (c >= 0xC0 && c <= 0x24F) return c != 0xD7 && c != 0xF7;
    return (c >= 0x370 && c <= 0x3FF && c != 0x37E && c != 0x387) ||  // Greek
           (c >= 0x400 && c <= 0x52F) ||                              // Cyrillic
           (c >= 0x5D0 && c <= 0x5EA) ||                              // Hebrew
           (c >= 0x620 && c <= 0x64A) ||                              // Arabic
           (c >= 0x1E00 && c <= 0x1FFF) ||                            // Latin and Greek extended
           (c >= 0x3040 && c <= 0x30FF) ||                            // Kana
           (c >= 0x3400 && c <= 0x9FFF) ||                            // CJK
           (c >= 0xAC00 && c <= 0xD7A3);                              // Hangul
}

// kStar takes any number of characters, none included. Each other kind takes exactly one.
enum class ElemKind : uint8_t { kLiteral, kDigit, kLetter, kNonAlnum, kAnyOne, kStar, kClass };

// Both ends belong to the range, and compileClass keeps lo at or below hi.
struct Range {
    char16_t lo, hi;
};

// One step of a compiled pattern. Classes refer to their members by index, not by pointer, because
// the shared vectors still grow while later classes are compiled.
struct Elem {
    ElemKind kind;
    char16_t literal = 0;     // folded when the pattern ignores case
    bool negated = false;     // [~...]
    uint32_t firstRange = 0;  // into Alternative::ranges
    uint32_t rangeCount = 0;
    // Case ignored: the upper-case forms of the members that have another case, sorted (into
    // Alternative::folded).
    uint32_t firstFolded = 0;
    uint32_t foldedCount = 0;
};

// One comma-separated alternative: an element sequence, matched by a set of positions.
struct Alternative {
    // Not looked at by matchAlternative; WildcardPattern::matches applies it to the result.
    bool negated = false;
    // Stays true for an empty alternative, which then matches just the empty text.
    bool literalOnly = true;  // no wildcard: a plain comparison is enough
    std::vector<Elem> elems;
    std::vector<Range> ranges;
    std::vector<char16_t> folded;
    ZvString literal;  // literalOnly: the (folded) text
    // Single-word automaton (elements < 64): bit i = "the first i elements are matched".
    uint64_t starMask = 0;
    // For an ASCII character, bit k is set when element k takes it. Stars have no bit here; they
    // are handled through starMask.
    uint64_t asciiMask[128] = {};
    bool singleWord = false;
};

}  // namespace

struct WildcardPattern::Impl {
    bool ignoreCase;
    std::vector<Alternative> alternatives;

    // Applied to pattern literals when compiling and to the text when matching; both sides must
    // use the same folding.
    char16_t norm(char16_t c) const { return ignoreCase ? foldChar(c) : c; }

    // Takes the character as it stands in the text. Folding happens inside, where the kind needs
    // it, so callers must not fold first.
    bool elemMatches(const Alternative& alt, const Elem& e, char16_t raw) const {
        switch (e.kind) {
            case ElemKind::kLiteral:
                return norm(raw) == e.literal;
            case ElemKind::kDigit:
                return isDigit(raw);
            case ElemKind::kLetter:
                return isLetter(raw);
            case ElemKind::kNonAlnum:
                return !isDigit(raw) && !isLetter(raw);
            case ElemKind::kAnyOne:
            case ElemKind::kStar:
                // Both matching loops deal with stars before they would ask here.
                return true;
            case ElemKind::kClass: {
                // With case ignored a character is in the class when a member has its folded
                // form: the folded form itself (folding leaves an upper-case letter and every
                // character without case as it is), or the folded form of a member with case.
                const char16_t folded = norm(raw);
                auto inRanges = [&](char16_t c) {
                    for (uint32_t k = 0; k < e.rangeCount; ++k) {
                        const Range& r = alt.ranges[e.firstRange + k];
                        if (c >= r.lo && c <= r.hi) return true;
                    }
                    return false;
                };
                // Three tests in turn. With case ignored, "q" is in [A-Z] because its folded form
                // lies in the range, and "Q" is in [a-z] because the folded list holds it.
                bool in = inRanges(raw);
                if (!in && ignoreCase) {
                    const auto first = alt.folded.begin() + e.firstFolded;
                    in = inRanges(folded) ||
                         std::binary_search(first, first + e.foldedCount, folded);
                }
                // Negation comes after all the tests, so [~a] with case ignored refuses both "a"
                // and "A".
                return in != e.negated;
            }
        }
        return false;
    }

    // Expects a fresh alternative. Parses the text between two commas into elements, then picks
    // the cheapest way to match them: plain comparison, one machine word, or a vector of
    // positions.
    void compileAlternative(ZvStringView src, Alternative& alt) const {
        size_t i = 0;
        // Only a leading tilde negates; an escaped or later one is a literal. A lone "~" negates
        // the empty alternative and so matches each text that is not empty.
        if (!src.empty() && src[0] == u'~') {
            alt.negated = true;
            i = 1;
        }
        auto addLiteral = [&](char16_t c) {
            Elem e{ElemKind::kLiteral};
            e.literal = norm(c);
            alt.elems.push_back(e);
        };
        while (i < src.size()) {
            char16_t c = src[i];
            if (c == u'`') {
                // A back quote at the very end stands for itself.
                addLiteral(i + 1 < src.size() ? src[i + 1] : c);
                // This may step past the end after a final back quote, so the loop tests with
                // less-than.
                i += 2;
                continue;
            }
            if (c == u'[') {
                size_t close = findClose(src, i + 1);
                if (close == ZvStringView::npos) {  // an unclosed bracket is an ordinary character
                    addLiteral(c);
                    ++i;
                    continue;
                }
                // The body comes without its brackets. "[]" has no members and matches nothing,
                // while "[~]" matches any one character.
                compileClass(src.substr(i + 1, close - i - 1), alt);
                i = close + 1;
                continue;
            }
            switch (c) {
                case u'#':
                    alt.elems.push_back({ElemKind::kDigit});
                    break;
                case u'@':
                    alt.elems.push_back({ElemKind::kLetter});
                    break;
                case u'.':
                    alt.elems.push_back({ElemKind::kNonAlnum});
                    break;
                case u'?':
                    alt.elems.push_back({ElemKind::kAnyOne});
                    break;
                case u'*':
                    // A run of stars is one star: the automaton then needs a single closure step.
                    if (alt.elems.empty() || alt.elems.back().kind != ElemKind::kStar)
                        alt.elems.push_back({ElemKind::kStar});
                    break;
                default:
                    addLiteral(c);
                    break;
            }
            ++i;
        }
        // Escaped wildcards are literals by now, so "A`*" still counts as plain text.
        for (const Elem& e : alt.elems)
            if (e.kind != ElemKind::kLiteral) alt.literalOnly = false;
        if (alt.literalOnly) {
            for (const Elem& e : alt.elems) alt.literal.push_back(e.literal);
            return;
        }
        // The automaton needs one bit more than there are elements. With 63 elements the accepting
        // bit is bit 63; 64 elements would need a shift by 64, which is undefined.
        if (alt.elems.size() < 64) {
            alt.singleWord = true;
            for (size_t k = 0; k < alt.elems.size(); ++k)
                if (alt.elems[k].kind == ElemKind::kStar) alt.starMask |= uint64_t{1} << k;
            // Computed once here so that ASCII text costs one table lookup per character. The
            // classes must be complete by now, since elemMatches reads their ranges and folded
            // forms.
            for (char16_t ch = 0; ch < 128; ++ch) {
                uint64_t m = 0;
                for (size_t k = 0; k < alt.elems.size(); ++k)
                    if (alt.elems[k].kind != ElemKind::kStar && elemMatches(alt, alt.elems[k], ch))
                        m |= uint64_t{1} << k;
                alt.asciiMask[ch] = m;
            }
        }
    }

    // The closing bracket of a class that starts at `from`, skipping escaped characters.
    static size_t findClose(ZvStringView src, size_t from) {
        // The constructor uses this function too, so splitting at commas and compiling agree on
        // where a class ends. A bracket right after the opening one closes the class.
        for (size_t k = from; k < src.size(); ++k) {
            if (src[k] == u'`') {
                ++k;
                continue;
            }
            if (src[k] == u']') return k;
        }
        return ZvStringView::npos;
    }

    void compileClass(ZvStringView body, Alternative& alt) const {
        Elem e{ElemKind::kClass};
        // The classes of an alternative share one vector; each owns the stretch from here up to
        // its count.
        e.firstRange = static_cast<uint32_t>(alt.ranges.size());
        size_t k = 0;
        if (!body.empty() && body[0] == u'~') {
            e.negated = true;
            k = 1;
        }
        std::vector<char16_t> chars;  // members, with escapes resolved; a '-' kept apart
        // Runs parallel to chars. An escaped dash is stored as false, so "[a`-z]" has the three
        // members "a", "-" and "z".
        std::vector<bool> isDash;
        for (; k < body.size(); ++k) {
            if (body[k] == u'`' && k + 1 < body.size()) {
                chars.push_back(body[++k]);
                isDash.push_back(false);
            } else {
                chars.push_back(body[k]);
                isDash.push_back(body[k] == u'-');
            }
        }
        for (size_t m = 0; m < chars.size(); ++m) {
            // A dash between two members makes a range; at either end it is a member itself.
            if (m + 2 < chars.size() && isDash[m + 1]) {
                char16_t lo = chars[m], hi = chars[m + 2];
                // A range written backwards, like z-a, means the same as a-z.
                if (lo > hi) std::swap(lo, hi);
                alt.ranges.push_back({lo, hi});
                // Together with the loop's own step this passes all three characters. "[a-c-e]"
                // thus gives the range a to c, then a plain dash, then "e".
                m += 2;
            } else {
                alt.ranges.push_back({chars[m], chars[m]});
            }
        }
        e.rangeCount = static_cast<uint32_t>(alt.ranges.size()) - e.firstRange;
        if (ignoreCase) {
            // Folding changes characters of a few blocks only; their members are folded here.
            static constexpr Range kCased[] = {
                {0x61, 0x7A}, {0xE0, 0x17F}, {0x3B1, 0x3C9}, {0x430, 0x45F}};
            std::vector<char16_t> folded;
            for (uint32_t k = e.firstRange; k < alt.ranges.size(); ++k) {
                for (const Range& block : kCased) {
                    // Cuts the range down to the block. When they do not overlap, lo is above hi
                    // and the loop below does not run. Even the widest range visits at most the
                    // 259 characters of the four blocks.
                    const unsigned lo = std::max(alt.ranges[k].lo, block.lo);
                    const unsigned hi = std::min(alt.ranges[k].hi, block.hi);
                    for (unsigned c = lo; c <= hi; ++c) {
                        const char16_t f = foldChar(static_cast<char16_t>(c));
                        // Characters that fold to themselves are covered by the ranges already.
                        // "[a-c]" adds "A", "B" and "C".
                        if (f != c) folded.push_back(f);
                    }
                }
            }
            // elemMatches searches this stretch by halving, which needs it sorted. Duplicates come
            // from overlapping ranges or from two letters with one capital, such as the two small
            // sigmas.
            std::sort(folded.begin(), folded.end());
            folded.erase(std::unique(folded.begin(), folded.end()), folded.end());
            // Must be taken before the insertion below, which moves the end.
            e.firstFolded = static_cast<uint32_t>(alt.folded.size());
            e.foldedCount = static_cast<uint32_t>(folded.size());
            alt.folded.insert(alt.folded.end(), folded.begin(), folded.end());
        }
        alt.elems.push_back(e);
    }

    // Tells whether the whole text fits the alternative, leaving its negation aside. The automaton
    // follows all possible positions at once, so a star needs no backtracking and the time grows
    // with text length times element count at worst.
    bool matchAlternative(const Alternative& alt, ZvStringView text) const {
        if (alt.literalOnly) {
            // Folding maps one character to one character, so different lengths cannot match.
            if (text.size() != alt.literal.size()) return false;
            for (size_t k = 0; k < text.size(); ++k)
                if (norm(text[k]) != alt.literal[k]) return false;
            return true;
        }
        const size_t n = alt.elems.size();
        if (alt.singleWord) {
            const uint64_t accept = uint64_t{1} << n;
            uint64_t s = 1;
            // A star may match nothing, so a position before a star also counts as the one behind
            // it. One step is enough because the compiler merges neighbouring stars.
            s |= (s & alt.starMask) << 1;
            for (char16_t c : text) {
                uint64_t m;
                if (c < 128) {
                    m = alt.asciiMask[c];
                } else {
                    // Characters outside the table are tested against each element here.
                    m = 0;
                    for (size_t k = 0; k < n; ++k)
                        if (alt.elems[k].kind != ElemKind::kStar &&
                            elemMatches(alt, alt.elems[k], c))
                            m |= uint64_t{1} << k;
                }
                // Elements that take the character move on by one; stars stay where they are. For
                // "A*B", starMask is 2 and accept is 8. On "AXB", s starts at 1 and, with the
                // closure on the next line, becomes 6 after "A", stays 6 after "X" and is 14 after
                // "B". Bit 3 is then set, so the text matches.
                s = ((s & m) << 1) | (s & alt.starMask);
                s |= (s & alt.starMask) << 1;
                // No position is left, and no later character can bring one back.
                if (s == 0) return false;
            }
            // Reaching the last position earlier is not enough; it must be held after the last
            // character.
            return (s & accept) != 0;
        }
        // Long patterns: the same automaton over a vector of positions.
        std::vector<uint8_t> cur(n + 1, 0), next(n + 1, 0);
        // The same step over stars as in the single-word form, again relying on stars not being
        // neighbours.
        auto close = [&](std::vector<uint8_t>& set) {
            for (size_t k = 0; k < n; ++k)
                if (set[k] && alt.elems[k].kind == ElemKind::kStar) set[k + 1] = 1;
        };
        cur[0] = 1;
        close(cur);
        for (char16_t c : text) {
            std::fill(next.begin(), next.end(), 0);
            bool any = false;
            for (size_t k = 0; k < n; ++k) {
                if (!cur[k]) continue;
                if (alt.elems[k].kind == ElemKind::kStar) {
                    // The star takes this character and stays; close() adds the position behind
                    // it.
                    next[k] = 1;
                    any = true;
                } else if (elemMatches(alt, alt.elems[k], c)) {
                    next[k + 1] = 1;
                    any = true;
                }
            }
            if (!any) return false;
            close(next);
            // Swapping reuses both buffers; the old set is cleared at the top of the next round.
            cur.swap(next);
        }
        return cur[n] != 0;
    }
};

WildcardPattern::WildcardPattern(ZvStringView pattern, bool ignoreCase)
    : m_impl(new Impl{ignoreCase, {}}) {
    // Alternatives are split at commas outside brackets and not escaped.
    size_t start = 0;
    // k scans ahead, and start marks where the current alternative begins.
    size_t k = 0;
    for (;;) {
        const bool end = k >= pattern.size();
        if (!end) {
            char16_t c = pattern[k];
            if (c == u'`') {
                // An escaped comma does not split: "A`,B" is one alternative. At the end of the
                // pattern k may pass the size, which the end test and the std::min below allow
                // for.
                k += 2;
                continue;
            }
            if (c == u'[') {
                size_t close = Impl::findClose(pattern, k + 1);
                // An unclosed bracket is an ordinary character, so commas after it still split:
                // "[A,B" gives "[A" and "B".
                k = close == ZvStringView::npos ? k + 1 : close + 1;
                continue;
            }
            if (c != u',') {
                ++k;
                continue;
            }
        }
        // Empty pieces count too. An empty pattern has one empty alternative, and "A," also
        // matches the empty text.
        m_impl->alternatives.emplace_back();
        m_impl->compileAlternative(pattern.substr(start, std::min(k, pattern.size()) - start),
                                   m_impl->alternatives.back());
        if (end) break;
        start = ++k;
    }
}

// One fitting alternative is enough, so a negated one does not veto the others: "~A*,AB" matches
// "AB" through its second part.
bool WildcardPattern::matches(ZvStringView text) const {
    // A pattern that has been moved from matches nothing.
    if (m_impl == nullptr) return false;
    for (const Alternative& alt : m_impl->alternatives)
        if (m_impl->matchAlternative(alt, text) != alt.negated) return true;
    return false;
}

WildcardPattern::~WildcardPattern() { delete m_impl; }

// The implementation has one owner. The source is set to null so that its destructor deletes
// nothing.
WildcardPattern::WildcardPattern(WildcardPattern&& other) noexcept : m_impl(other.m_impl) {
    other.m_impl = nullptr;
}

WildcardPattern& WildcardPattern::operator=(WildcardPattern&& other) noexcept {
    // Without this test, assigning a pattern to itself would delete the implementation it is about
    // to take over.
    if (this != &other) {
        delete m_impl;
        m_impl = other.m_impl;
        other.m_impl = nullptr;
    }
    return *this;
}

}  // namespace zv::host

bool zvutWcMatchEx(const ZvChar* text, const ZvChar* pattern, bool ignoreCase) {
    if (pattern == nullptr) return false;
    // A null text is matched as the empty text, so "*" accepts it, while a null pattern matches
    // nothing.
    ZvStringView t = text ? ZvStringView(text) : ZvStringView();
    // The pattern is compiled anew on each call; to test many texts against one pattern, keep a
    // WildcardPattern instead.
    return zv::host::WildcardPattern(pattern, ignoreCase).matches(t);
}

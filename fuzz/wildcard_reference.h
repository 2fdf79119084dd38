// A deliberately plain wildcard matcher for the fuzzer to compare against: the pattern is cut
// into alternatives and each is matched by backtracking over the text (remembering what it tried).
// It is plain on purpose and knows letters and letter case of ASCII only; the fuzz target compares
// only where that is enough.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/types.h"

namespace zvfuzz {

inline bool refIsDigit(ZvChar c) { return c >= u'0' && c <= u'9'; }
inline bool refIsLetter(ZvChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
inline ZvChar refUpper(ZvChar c) { return c >= u'a' && c <= u'z' ? ZvChar(c - 32) : c; }
inline ZvChar refLower(ZvChar c) { return c >= u'A' && c <= u'Z' ? ZvChar(c + 32) : c; }

// One element of an alternative.
struct RefElem {
    enum Kind { kChar, kDigit, kLetter, kOther, kOne, kRun, kSet } kind = kChar;
    ZvChar c = 0;
    bool negated = false;
    std::vector<std::pair<ZvChar, ZvChar>> ranges;
};

// The index of the `]` that closes a bracket opened before `from` (a back quote hides the next
// character), or npos: an unclosed bracket is an ordinary character.
inline size_t refClose(const ZvString& p, size_t from) {
    for (size_t k = from; k < p.size(); ++k) {
        if (p[k] == u'`') {
            ++k;
        } else if (p[k] == u']') {
            return k;
        }
    }
    return ZvString::npos;
}

inline std::vector<RefElem> refParse(const ZvString& p) {
    std::vector<RefElem> out;
    for (size_t i = 0; i < p.size(); ++i) {
        const ZvChar c = p[i];
        RefElem e;
        e.kind = RefElem::kChar;
        if (c == u'`') {
            e.c = i + 1 < p.size() ? p[++i] : c;
        } else if (c == u'#') {
            e.kind = RefElem::kDigit;
        } else if (c == u'@') {
            e.kind = RefElem::kLetter;
        } else if (c == u'.') {
            e.kind = RefElem::kOther;
        } else if (c == u'?') {
            e.kind = RefElem::kOne;
        } else if (c == u'*') {
            e.kind = RefElem::kRun;
        } else if (c == u'[' && refClose(p, i + 1) != ZvString::npos) {
            const size_t close = refClose(p, i + 1);
            e.kind = RefElem::kSet;
            size_t k = i + 1;
            if (k < close && p[k] == u'~') {
                e.negated = true;
                ++k;
            }
            std::vector<ZvChar> members;
            std::vector<bool> dash;
            for (; k < close; ++k) {
                if (p[k] == u'`' && k + 1 < close) {
                    members.push_back(p[++k]);
                    dash.push_back(false);
                } else {
                    members.push_back(p[k]);
                    dash.push_back(p[k] == u'-');
                }
            }
            for (size_t m = 0; m < members.size(); ++m) {
                if (m + 2 < members.size() && dash[m + 1]) {
                    ZvChar lo = members[m], hi = members[m + 2];
                    if (lo > hi) std::swap(lo, hi);
                    e.ranges.push_back({lo, hi});
                    m += 2;
                } else {
                    e.ranges.push_back({members[m], members[m]});
                }
            }
            i = close;
        } else {
            e.c = c;
        }
        out.push_back(std::move(e));
    }
    return out;
}

inline bool refOne(const RefElem& e, ZvChar t, bool ignoreCase) {
    switch (e.kind) {
        case RefElem::kChar:
            return ignoreCase ? refUpper(e.c) == refUpper(t) : e.c == t;
        case RefElem::kDigit:
            return refIsDigit(t);
        case RefElem::kLetter:
            return refIsLetter(t);
        case RefElem::kOther:
            return !refIsDigit(t) && !refIsLetter(t);
        case RefElem::kOne:
        case RefElem::kRun:
            return true;
        case RefElem::kSet: {
            // With letter case ignored a text character is in the set when it, or it in the
            // other case, is.
            const ZvChar forms[3] = {t, refUpper(t), refLower(t)};
            bool in = false;
            for (const auto& r : e.ranges)
                for (int f = 0; f < (ignoreCase ? 3 : 1); ++f)
                    in = in || (forms[f] >= r.first && forms[f] <= r.second);
            return in != e.negated;
        }
    }
    return false;
}

// Whether elements from `e` on match the text from `t` on; `memo` remembers each pair (0 not
// known, 1 no, 2 yes), so that runs of stars stay polynomial.
inline bool refMatchFrom(const std::vector<RefElem>& elems, size_t e, const ZvString& text,
                         size_t t, bool ignoreCase, std::vector<uint8_t>& memo) {
    uint8_t& known = memo[e * (text.size() + 1) + t];
    if (known != 0) return known == 2;
    bool result = false;
    if (e == elems.size()) {
        result = t == text.size();
    } else if (elems[e].kind == RefElem::kRun) {
        for (size_t k = t; k <= text.size() && !result; ++k)
            result = refMatchFrom(elems, e + 1, text, k, ignoreCase, memo);
    } else {
        result = t < text.size() && refOne(elems[e], text[t], ignoreCase) &&
                 refMatchFrom(elems, e + 1, text, t + 1, ignoreCase, memo);
    }
    known = result ? 2 : 1;
    return result;
}

inline bool wildcardReference(const ZvString& text, const ZvString& pattern, bool ignoreCase) {
    // Alternatives: split at commas outside brackets and not hidden by a back quote.
    std::vector<ZvString> alternatives(1);
    for (size_t i = 0; i < pattern.size(); ++i) {
        const ZvChar c = pattern[i];
        if (c == u',') {
            alternatives.emplace_back();
            continue;
        }
        if (c == u'`') {
            alternatives.back().push_back(c);
            if (i + 1 < pattern.size()) alternatives.back().push_back(pattern[++i]);
            continue;
        }
        if (c == u'[') {
            const size_t close = refClose(pattern, i + 1);
            if (close != ZvString::npos) {
                alternatives.back() += pattern.substr(i, close - i + 1);
                i = close;
                continue;
            }
        }
        alternatives.back().push_back(c);
    }
    for (ZvString& alt : alternatives) {
        bool negated = !alt.empty() && alt[0] == u'~';
        if (negated) alt.erase(0, 1);
        const std::vector<RefElem> elems = refParse(alt);
        std::vector<uint8_t> memo((elems.size() + 1) * (text.size() + 1), 0);
        if (refMatchFrom(elems, 0, text, 0, ignoreCase, memo) != negated) return true;
    }
    return false;
}

}  // namespace zvfuzz

// The host's character formatter: the bytes of one 16-bit character in the ANSI code page or
// in UTF-8, for text files written a character at a time.
#pragma once

#include "platform/types.h"

class QmCharFormatter {
public:
    // Writes the bytes of `c` into `out` (room for `outSize` bytes) and returns their count;
    // 0 when `out` is null or too small (nothing written). `ansi`: the platform's ANSI code
    // page (platform/os.h); otherwise UTF-8. `crlf`: a line feed becomes CR LF. `escapes`: a
    // character the ANSI code page cannot hold is written as "\U+" and four upper-case hex
    // digits; without escapes it becomes '?'. In UTF-8 every character is written as it is;
    // a lone surrogate half (a pair split over two calls) is written in its three-byte form.
    static int wcharToAnsiOrUtf8(ZvChar c, char* out, int outSize, bool ansi, bool escapes,
                                 bool crlf);
};

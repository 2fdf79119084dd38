// JSON text of host strings: UTF-8, quoted and escaped as JSON requires.
#pragma once

#include <string>

#include "platform/types.h"

namespace zvfilter {

// `text` as a JSON string literal with its quotes. Quotes, backslashes and control characters
// (C0, DEL and the C1 controls U+0080 to U+009F, which a terminal may obey) are escaped; a lone surrogate half (which UTF-8 cannot hold) is written as its \u escape, so
// no text is lost or turned into invalid UTF-8.
std::string jsonString(ZvStringView text);

}  // namespace zvfilter

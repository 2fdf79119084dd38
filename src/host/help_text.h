// The host's help file as text for the command line: the section of a topic of an HTML help
// page, with headings underlined, lists indented, paragraphs wrapped and entities decoded.
#pragma once

#include <string>
#include <string_view>

namespace zv::host {

// The text of the section of `html` whose heading holds the anchor `topic` (<a name="...">,
// letter case ignored), up to the next heading of the same or a higher level; the whole page
// when no heading holds that anchor. Lines are wrapped at `width` columns, except in <pre>.
// Any input gives some text: unknown tags are left out, a broken tag ends the text.
std::string helpText(std::string_view html, std::string_view topic, size_t width = 78);

// The help file the host ships, for a help file name the support path did not hold: the
// file of that name in the host's own help folder (share/zvhost/help beside the program's
// folder), or empty when there is none.
std::string shippedHelpFile(std::string_view fileName);

}  // namespace zv::host

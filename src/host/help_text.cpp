// HTML help as command-line text: a small reader of the tags the help file uses.
#include "host/help_text.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/os.h"
#include "platform/types.h"

namespace zv::host {

namespace {

// The cast to unsigned char comes first because tolower is undefined for a negative char, which a
// UTF-8 byte can be where char is signed. One byte in gives one byte out, so positions in the
// result match positions in the input; attribute() relies on that.
std::string lowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Zero, surrogates and values above 0x10FFFF are written as '?', so a numeric entity cannot put a
// NUL or malformed UTF-8 into the text. The other values take one to four bytes by range: 0xD7
// becomes C3 97, and 0x2013 becomes E2 80 93.
void appendUtf8(std::string& out, uint32_t c) {
    if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = '?';
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// The character of an entity between '&' and ';', or nullopt for one this reader does not know.
std::optional<uint32_t> entity(std::string_view name) {
    if (name.size() > 1 && name[0] == '#') {
        uint32_t v = 0;
        const bool hex = name[1] == 'x' || name[1] == 'X';
        std::string_view digits = name.substr(hex ? 2 : 1);
        // Seven digits at most keep the sum below within 32 bits, even for hexadecimal FFFFFFF.
        // Values past the Unicode range still get through here and are replaced in appendUtf8.
        if (digits.empty() || digits.size() > 7) return std::nullopt;
        for (char c : digits) {
            const int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                          : hex && std::isxdigit(static_cast<unsigned char>(c))
                              ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
                              : -1;
            // One wrong digit rejects the whole entity, and splitPage then leaves it in the text
            // as written. A hexadecimal letter counts as a digit only after "#x".
            if (d < 0) return std::nullopt;
            // For "#x2013" the value runs 2, 32, 513, 8211, which is 0x2013.
            v = v * (hex ? 16 : 10) + static_cast<uint32_t>(d);
        }
        return v;
    }
    static constexpr struct {
        std::string_view name;
        uint32_t c;
    } kNamed[] = {{"lt", '<'},        {"gt", '>'},     {"amp", '&'},      {"quot", '"'},
                  {"apos", '\''},     {"nbsp", ' '},   {"ndash", 0x2013}, {"mdash", 0x2014},
                  {"hellip", 0x2026}, {"times", 0xD7}, {"deg", 0xB0}};
    // Names match with their letter case, so "LT" is unknown. A non-breaking space comes out as a
    // plain space, so lines may wrap at it.
    for (const auto& e : kNamed)
        if (e.name == name) return e.c;
    return std::nullopt;
}

// One piece of the page: a tag (name lower-cased, '/' first for an end tag, with its
// attributes' text) or a run of text.
struct Piece {
    bool tag = false;
    std::string name;
    std::string attributes;
    std::string text;
    size_t at = 0;  // where it starts in the page
};

// Cuts the page in one pass into tags and text runs, in page order. Nothing is nested or matched
// here: helpText keeps track of what is open. Entities are decoded only into a run's text, which
// is not scanned again, so "&lt;b&gt;" shows as "<b>" and does not become a tag.
std::vector<Piece> splitPage(std::string_view html) {
    std::vector<Piece> out;
    size_t i = 0;
    while (i < html.size()) {
        if (html[i] == '<') {
            if (html.substr(i, 4) == "<!--") {
                const size_t end = html.find("-->", i + 4);
                // An unclosed comment drops the rest of the page, while the pieces found before it
                // are kept.
                if (end == std::string_view::npos) break;
                i = end + 3;
                continue;
            }
            const size_t end = html.find('>', i + 1);
            if (end == std::string_view::npos) break;  // a broken tag ends the text
            std::string_view inside = html.substr(i + 1, end - i - 1);
            Piece p;
            p.tag = true;
            p.at = i;
            size_t n = 0;
            // The slash stays part of the name, so helpText tells "/p" from "p" by name alone. The
            // name ends at the first character that is not a letter, digit or '!', so "<br/>" has
            // the name "br" and the attribute text "/".
            if (n < inside.size() && inside[n] == '/') ++n;
            while (n < inside.size() &&
                   (std::isalnum(static_cast<unsigned char>(inside[n])) || inside[n] == '!'))
                ++n;
            p.name = lowerAscii(inside.substr(0, n));
            p.attributes = std::string(inside.substr(n));
            out.push_back(std::move(p));
            i = end + 1;
            continue;
        }
        Piece p;
        p.at = i;
        while (i < html.size() && html[i] != '<') {
            if (html[i] == '&') {
                const size_t semi = html.find(';', i + 1);
                // Ten characters from '&' to ';' are just enough for "&#x" and seven digits. A
                // longer gap means a bare '&' in prose, which is kept as it stands, as is an
                // entity that is not known.
                if (semi != std::string_view::npos && semi - i <= 10) {
                    if (std::optional<uint32_t> c = entity(html.substr(i + 1, semi - i - 1))) {
                        appendUtf8(p.text, *c);
                        i = semi + 1;
                        continue;
                    }
                }
            }
            p.text.push_back(html[i++]);
        }
        out.push_back(std::move(p));
    }
    return out;
}

// Gives 1 to 6 for "h1" to "h6" and 0 for everything else, "hr" and end tags included. Callers
// strip the '/' themselves to test an end tag.
int headingLevel(const std::string& name) {
    if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6')
        return name[1] - '0';
    return 0;
}

// The value of attribute `name` in a tag's attribute text ("" when absent).
std::string attribute(std::string_view attributes, std::string_view name) {
    // The search runs on the lower-cased copy, but the value is cut from the original text and
    // keeps its letter case. `name` must therefore be given in lower case.
    const std::string lower = lowerAscii(attributes);
    size_t at = 0;
    while ((at = lower.find(name, at)) != std::string::npos) {
        // A hit counts only at the start or after white space, and only with '=' following;
        // otherwise "name" would also match inside "classname" or inside another attribute's
        // value.
        const bool starts = at == 0 || std::isspace(static_cast<unsigned char>(lower[at - 1]));
        size_t k = at + name.size();
        while (k < lower.size() && lower[k] == ' ') ++k;
        if (!starts || k >= lower.size() || lower[k] != '=') {
            at += name.size();
            continue;
        }
        ++k;
        while (k < lower.size() && lower[k] == ' ') ++k;
        if (k < lower.size() && (lower[k] == '"' || lower[k] == '\'')) {
            const char q = lower[k];
            const size_t end = lower.find(q, k + 1);
            // For ` name="Line"` the hit is at 1, the opening quote at 6 and the closing one at
            // 11, so four characters from 7 are taken. Without a closing quote the value runs to
            // the end of the tag.
            return std::string(attributes.substr(
                k + 1, end == std::string::npos ? std::string::npos : end - k - 1));
        }
        size_t end = k;
        while (end < lower.size() && !std::isspace(static_cast<unsigned char>(lower[end]))) ++end;
        return std::string(attributes.substr(k, end - k));
    }
    return {};
}

// Counts the characters of UTF-8 text (for wrapping).
size_t columns(std::string_view s) {
    // A byte of the form 10xxxxxx continues a character and is not counted, so a two-byte letter
    // takes one column.
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// Writes the pieces as text: blocks on lines of their own, paragraphs wrapped.
class TextWriter {
public:
    // Widths below 20 are raised to 20, which leaves room for text beside indents and list marks.
    explicit TextWriter(size_t width) : m_width(std::max<size_t>(width, 20)) {}

    // Adds one word to the line being filled. White space is only noted by space() and written
    // here once another word follows, so runs of it shrink to one space and none is left at either
    // end of a line. A word longer than the width is not split; it goes on a line of its own and
    // overruns.
    void word(const std::string& w) {
        if (w.empty()) return;
        // A word glued to the one before (text after a closing tag) is never moved alone.
        if (m_space && !m_line.empty() && m_line.find_first_not_of(' ') != std::string::npos &&
            columns(m_line) + 1 + columns(w) > m_width) {
            // With a width of 20, a line of 15 columns and a word of 5 need 21 with the space
            // between, so the word moves to the next line. The flush also clears the pending
            // space, so the new line starts right after its indent.
            flushLine();
        }
        if (m_line.empty()) {
            // A list item's mark starts its first line; the lines it wraps onto stay under
            // its text.
            m_line = m_indent + (m_hanging.empty() ? m_continued : m_hanging);
            // The mark is used once. For "2. " the lines that follow get three spaces after the
            // indent, until breakLine ends the item's text.
            if (!m_hanging.empty()) m_continued.assign(columns(m_hanging), ' ');
        }
        m_hanging.clear();
        // A line that holds only its indent, or that ends in the space of a list mark, takes no
        // further space.
        if (m_line.find_first_not_of(' ') != std::string::npos && m_line.back() != ' ' && m_space)
            m_line += ' ';
        m_line += w;
        m_space = false;
    }
    void space() { m_space = true; }
    // Copies text with its spaces and line ends and without wrapping. The indent is added only
    // when a line gets its first character, so empty lines stay empty. A last line without a
    // newline waits in m_line for the next breakLine.
    void preformatted(const std::string& text) {
        for (char c : text) {
            if (c == '\n') {
                m_out += m_line;
                m_out += '\n';
                m_line.clear();
            } else if (c != '\r') {
                if (m_line.empty()) m_line = m_indent;
                m_line += c;
            }
        }
    }
    // Ends the line being filled; `blank` leaves one empty line after it.
    void breakLine(bool blank = false) {
        // Calling this twice in a row is harmless: an empty line is not flushed, and the blank
        // line is added only if the output does not already end with one. So "</p><p>" leaves one
        // blank line, and the output never starts with one.
        flushLine();
        m_continued.clear();
        if (blank && !m_out.empty() && !endsWithBlank()) m_out += '\n';
    }
    // Draws under the line flushed last, so it must come after a breakLine that ended the heading
    // and before any other output.
    void underline(char c) {
        const size_t n = m_lastLength;
        if (n == 0) return;
        m_out += std::string(n, c);
        m_out += '\n';
    }
    // Takes effect on the next line that is started, not on the one being filled; helpText
    // therefore ends the line before it changes the indent.
    void setIndent(size_t n) { m_indent.assign(n, ' '); }
    void hanging(const std::string& mark) { m_hanging = mark; }
    std::string finish() {
        flushLine();
        // However many blank lines the last blocks asked for, the text ends in a single newline.
        while (m_out.size() > 1 && m_out[m_out.size() - 1] == '\n' &&
               m_out[m_out.size() - 2] == '\n')
            m_out.pop_back();
        return m_out;
    }

private:
    bool endsWithBlank() const { return m_out.size() >= 2 && m_out.ends_with("\n\n"); }
    void flushLine() {
        m_space = false;
        if (m_line.empty() || m_line.find_first_not_of(' ') == std::string::npos) {
            m_line.clear();
            return;
        }
        while (!m_line.empty() && m_line.back() == ' ') m_line.pop_back();
        // The length without the indent, in characters rather than bytes, so that an underline is
        // as long as the heading it belongs to.
        m_lastLength = columns(m_line) - m_indent.size();
        m_out += m_line;
        m_out += '\n';
        m_line.clear();
    }
    size_t m_width;
    std::string m_out;
    std::string m_line;
    std::string m_indent;
    std::string m_hanging;
    std::string m_continued;
    bool m_space = false;
    size_t m_lastLength = 0;
};

}  // namespace

std::string helpText(std::string_view html, std::string_view topic, size_t width) {
    const std::vector<Piece> pieces = splitPage(html);
    // The section: from the heading that holds the topic's anchor to the next heading of its
    // level or above.
    size_t from = 0, to = pieces.size();
    const std::string wanted = lowerAscii(topic);
    int openHeading = 0;
    size_t headingStart = 0;
    // An empty topic skips the search, and `from` and `to` keep their first values, which cover
    // the whole page.
    for (size_t k = 0; k < pieces.size() && !wanted.empty(); ++k) {
        const Piece& p = pieces[k];
        if (!p.tag) continue;
        if (int level = headingLevel(p.name)) {
            openHeading = level;
            headingStart = k;
            continue;
        }
        if (p.name.size() == 3 && p.name[0] == '/' && headingLevel(p.name.substr(1)) != 0) {
            // Past its end tag the heading is closed, so an anchor in the body text does not
            // select a section.
            openHeading = 0;
            continue;
        }
        if (p.name == "a" && openHeading != 0 &&
            lowerAscii(attribute(p.attributes, "name")) == wanted) {
            // The section starts at the heading's own tag rather than at the anchor, so the
            // heading is printed and underlined as well.
            from = headingStart;
            for (size_t e = k + 1; e < pieces.size(); ++e) {
                const int level = pieces[e].tag ? headingLevel(pieces[e].name) : 0;
                // For an anchor in an h2, an h3 that follows stays inside the section, and the
                // next h2 or h1 ends it. With no such heading the section runs to the end of the
                // page.
                if (level != 0 && level <= openHeading) {
                    to = e;
                    break;
                }
            }
            break;
        }
    }

    TextWriter out(width);
    int pre = 0;
    bool skip = false;       // inside <head>, <script> or <style>
    std::vector<int> lists;  // per open list: 0 unordered, else the next number
    int cells = 0;           // cells of the table row so far
    for (size_t k = from; k < to; ++k) {
        const Piece& p = pieces[k];
        if (!p.tag) {
            if (skip) continue;
            if (pre > 0) {
                out.preformatted(p.text);
                continue;
            }
            std::string w;
            for (char c : p.text) {
                if (std::isspace(static_cast<unsigned char>(c))) {
                    // Every white space character, line ends included, only separates words here.
                    // A run of several passes empty words, which word() ignores.
                    out.word(w);
                    w.clear();
                    out.space();
                } else {
                    w.push_back(c);
                }
            }
            // No space() follows the last word, so text split by an inline tag stays joined:
            // "bo</b>ld" comes out as "bold".
            out.word(w);
            continue;
        }
        const std::string& n = p.name;
        if (n == "head" || n == "script" || n == "style" || n == "title") {
            skip = true;
        } else if (n == "/head" || n == "/script" || n == "/style" || n == "/title") {
            skip = false;
        } else if (int level = headingLevel(n)) {
            out.breakLine(true);
            (void)level;
        } else if (n.size() == 3 && n[0] == '/' && headingLevel(n.substr(1)) != 0) {
            // The heading must be flushed before underline() can measure it, and the blank line
            // comes after the underline. Levels 3 to 6 get no underline.
            out.breakLine();
            const int level = headingLevel(n.substr(1));
            if (level <= 2) out.underline(level == 1 ? '=' : '-');
            out.breakLine(true);
        } else if (n == "p" || n == "/p" || n == "table" || n == "/table" || n == "div" ||
                   n == "/div") {
            out.breakLine(true);
        } else if (n == "br" || n == "br/" || n == "tr" || n == "dt") {
            out.breakLine();
            cells = 0;
        } else if (n == "pre") {
            out.breakLine(true);
            // Four columns more than the surrounding lists: inside one open list the indent is 6,
            // and "/pre" sets it back to 2.
            out.setIndent(4 + 2 * lists.size());
            ++pre;
        } else if (n == "/pre") {
            out.breakLine(true);
            out.setIndent(2 * lists.size());
            pre = std::max(0, pre - 1);
        } else if (n == "ul" || n == "ol") {
            // Only an outermost list is set off by blank lines; a nested one follows its item
            // directly.
            out.breakLine(lists.empty());
            lists.push_back(n == "ol" ? 1 : 0);
            out.setIndent(2 * lists.size());
        } else if (n == "/ul" || n == "/ol") {
            out.breakLine();
            // A stray end tag finds the stack empty and changes nothing, so the indent cannot go
            // below zero.
            if (!lists.empty()) lists.pop_back();
            out.setIndent(2 * lists.size());
            if (lists.empty()) out.breakLine(true);
        } else if (n == "li") {
            out.breakLine();
            // The number goes up as it is used, and each open list has its own: an inner list
            // counts from 1 and the outer one then carries on. An item outside any list gets a
            // dash.
            if (!lists.empty() && lists.back() > 0)
                out.hanging(std::to_string(lists.back()++) + ". ");
            else
                out.hanging("- ");
        } else if (n == "dd") {
            out.breakLine();
            out.setIndent(4 + 2 * lists.size());
        } else if (n == "/dd") {
            out.breakLine();
            out.setIndent(2 * lists.size());
        } else if (n == "td" || n == "th") {
            // The bar goes before every cell but the first, so three cells read "a | b | c". The
            // count starts again with each row.
            if (cells++ > 0) {
                out.space();
                out.word("|");
            }
            out.space();
        } else if (n == "/tr") {
            out.breakLine();
            cells = 0;
        }
    }
    return out.finish();
}

std::string shippedHelpFile(std::string_view fileName) {
    namespace fs = std::filesystem;
    // A name with a slash is refused, so the result can only be an entry of the help folder
    // itself.
    if (fileName.empty() || fileName.find('/') != std::string_view::npos) return {};
    const fs::path folder = fs::path(toUtf8(programFolder())) / ".." / "share" / "zvhost" / "help";
    std::error_code ec;
    const fs::path file = folder / std::string(fileName);
    // With the error code passed in, a missing or unreadable path gives false instead of an
    // exception. A folder is not a regular file, so a name such as ".." also gives an empty
    // result.
    if (!fs::is_regular_file(file, ec)) return {};
    return file.string();
}

}  // namespace zv::host

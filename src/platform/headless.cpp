// The headless backend: runs a dialog from action lines and prints what a user would see.
#include "platform/headless.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "platform/dialog_internal.h"

namespace zv::dlg {

namespace {

// Drives a dialog from text lines instead of a window. The modal loop asks the input source for a
// line, and the executor splits off the action word and parses its arguments with the helpers
// above it. It then calls the matching user-action function, which changes the model. The helpers
// and the actions report bad input by throwing UserActionError, which the loop prints before it
// reads on. The scripted input source at the end can serve as the loop's input and records each
// prompt it is given.
std::string_view trim(std::string_view s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string_view::npos) return {};
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// Splits off the first word (up to a blank); `rest` gets what follows the one blank after it.
std::string_view firstWord(std::string_view s, std::string_view& rest) {
    // Only one separator is dropped, so further blanks stay in `rest`: "5  ab" gives "5" and "
    // ab". Typed text relies on this; other callers trim.
    size_t sp = s.find_first_of(" \t");
    if (sp == std::string_view::npos) {
        rest = {};
        return s;
    }
    rest = s.substr(sp + 1);
    return s.substr(0, sp);
}

// The whole trimmed text must be one decimal int. "12x" fails because parsing stops before the
// end, and a value too large for int fails through `ec`. A minus sign is accepted, so range checks
// are left to the action.
int parseNumber(std::string_view text, const char* what) {
    text = trim(text);
    int v = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || p != text.data() + text.size()) {
        throw UserActionError(std::string("expected ") + what + ", got \"" + std::string(text) +
                              "\"");
    }
    return v;
}

std::vector<int> parseRows(std::string_view text) {
    std::vector<int> rows;
    text = trim(text);
    // No rows, or a lone "-", is a valid request that clears the selection.
    if (text.empty() || text == "-") return rows;
    while (!text.empty()) {
        size_t comma = text.find(',');
        // Without a comma `comma` is npos, so substr takes the whole remainder. "3, 5" yields 3
        // and 5 in that order, which matters because the last row gets the focus mark.
        rows.push_back(parseNumber(text.substr(0, comma), "a row number"));
        if (comma == std::string_view::npos) break;
        text = text.substr(comma + 1);
    }
    return rows;
}

std::string lower(std::string_view s) {
    std::string out(s);
    // tolower is undefined for negative values other than EOF, and bytes of UTF-8 text may be
    // negative as char, hence the cast.
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

HeadlessBackend::HeadlessBackend(Input input, Output output)
    : m_input(std::move(input)), m_output(std::move(output)) {}

ZvString HeadlessBackend::promptFor(const CDialog& dialog) {
    return zv::u("Dialog " + std::to_string(dialog.GetTemplateID()) + "> ");
}

void HeadlessBackend::write(const std::string& text) {
    if (m_output) m_output(zv::fromUtf8(text));
}

void HeadlessBackend::runModal(CDialog& dialog) {
    while (!dialog.IsEnded()) {
        std::optional<ZvString> line;
        // An empty input function leaves `line` unset, which counts as the end of input.
        if (m_input) line = m_input(promptFor(dialog));
        if (!line) {
            userEndOfInput(dialog);
            return;
        }
        try {
            execute(dialog, *line);
        } catch (const UserActionError& e) {
            write(std::string("*** ") + e.what() + "\n");
        }
    }
}

void HeadlessBackend::execute(CDialog& dialog, ZvStringView lineText) {
    // This string owns the bytes; every view below points into it, so it must outlive them all.
    const std::string utf8 = zv::toUtf8(lineText);
    // Leading blanks and the line end go; trailing blanks stay (a typed text may end in one).
    std::string_view line = utf8;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    // On an all-blank line the search returns npos, and min turns that into removing the whole
    // line.
    line.remove_prefix(std::min(line.size(), line.find_first_not_of(" \t")));
    // The emptiness test must come first, as it guards the access to line[0].
    if (trim(line).empty() || line[0] == '#' || line[0] == ';') return;
    std::string_view rest;
    const std::string action = lower(firstWord(line, rest));
    auto needId = [&](std::string_view& after) {
        std::string_view idText = firstWord(trim(rest), after);
        return parseNumber(idText, "a control id");
    };
    std::string_view after;
    if (action == "click") {
        userClick(dialog, needId(after));
    } else if (action == "type") {
        // The text is everything after the one blank that follows the id, blanks included.
        std::string_view text;
        // `rest` is deliberately not trimmed here: "type 5  ab " types " ab " with both blanks.
        // With nothing after the id the text is empty, which empties the field.
        int id = parseNumber(firstWord(rest, text), "a control id");
        userType(dialog, id, zv::fromUtf8(text));
    } else if (action == "choose") {
        int id = needId(after);
        std::string_view what = trim(after);
        if (what.empty()) throw UserActionError("choose needs an entry text or #index");
        int index = 0;
        // "#3" means index 3, while "#" alone or "#3a" is looked up as an entry text. An entry
        // whose text is itself "#3" can therefore be chosen only by its index.
        if (what.size() > 1 && what[0] == '#' &&
            what.find_first_not_of("0123456789", 1) == std::string_view::npos) {
            index = parseNumber(what.substr(1), "an entry index");
        } else {
            index = entryByText(dialog, id, zv::fromUtf8(what));
        }
        userChoose(dialog, id, index);
    } else if (action == "select") {
        int id = needId(after);
        std::vector<int> rows = parseRows(after);
        userSelect(dialog, id, rows);
    } else if (action == "dblclick") {
        // The id is read in its own statement because needId fills `after`; the evaluation order
        // of call arguments is not fixed.
        int id = needId(after);
        userDoubleClick(dialog, id, parseNumber(after, "a row number"));
    } else if (action == "key") {
        std::string_view a = trim(rest);
        std::string_view keyName;
        int id = 0;
        std::string_view first = firstWord(a, keyName);
        // A leading digit marks a control id, as in "key 12 enter". Otherwise the whole remainder
        // is the key name, as in "key f4", and id 0 leaves the focus where it is.
        if (!first.empty() && std::isdigit(static_cast<unsigned char>(first[0]))) {
            id = parseNumber(first, "a control id");
            keyName = trim(keyName);
        } else {
            keyName = a;
        }
        auto vk = virtualKeyByName(keyName);
        if (!vk) throw UserActionError("unknown key \"" + std::string(keyName) + "\"");
        userKey(dialog, id, *vk);
    } else if (action == "focus") {
        userFocus(dialog, needId(after));
    } else if (action == "drop") {
        int id = needId(after);
        std::string state = lower(trim(after));
        if (!state.empty() && state != "open" && state != "close") {
            throw UserActionError("drop takes open or close, not \"" + state + "\"");
        }
        // Without a state word the list is opened.
        userDropDown(dialog, id, state != "close");
    } else if (action == "resize") {
        std::string_view cyText;
        std::string_view cxText = firstWord(trim(rest), cyText);
        SIZE s =
            userResize(dialog, parseNumber(cxText, "a width"), parseNumber(cyText, "a height"));
        // Prints the size the dialog got, which its size limits may have made different from the
        // one requested.
        write("Dialog " + std::to_string(dialog.GetTemplateID()) + " is " + std::to_string(s.cx) +
              " x " + std::to_string(s.cy) + "\n");
    } else if (action == "print") {
        write(describeDialog(dialog));
    } else if (action == "ok") {
        userCommand(dialog, IDOK);
    } else if (action == "cancel") {
        userCommand(dialog, IDCANCEL);
    } else {
        throw UserActionError("unknown dialog action \"" + std::string(action) +
                              "\" (click, type, choose, select, dblclick, key, focus, drop, "
                              "resize, print, ok, cancel)");
    }
}

std::optional<ZvString> ScriptInput::operator()(ZvStringView prompt) {
    // The prompt is recorded before the end check, so a script of two lines read to its end has
    // three prompts.
    m_prompts.emplace_back(prompt);
    if (m_next >= m_lines.size()) return std::nullopt;
    return zv::fromUtf8(m_lines[m_next++]);
}

}  // namespace zv::dlg

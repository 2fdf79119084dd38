// Dialogs drawn as text in a terminal and driven by action lines from the host's input.
#include "terminal_dialogs.h"

#include <algorithm>
#include <map>

#include "host/host.h"
#include "host/session.h"
#include "host/ui/console_dialogs.h"
#include "platform/dialog.h"
#include "platform/headless.h"

namespace zv::app {

namespace {

using zv::dlg::WindowState;

// Rows of controls: controls whose tops lie this close (dialog units) share a line.
constexpr int kRowTolerance = 6;
// A combo box with at most this many entries shows them beside it while it is enabled.
constexpr size_t kInlineEntries = 16;
// Prefix of the rows inside a dialog's frame. The caption and the closing line start with "+--"
// instead, so the frame's edges stand out from its content.
constexpr const char* kIndent = "| ";

std::string clean(ZvStringView text) { return zv::toUtf8(zv::host::sanitizeForConsole(text)); }

// The text one line of the terminal shows: line ends inside a text are shown as '?' too.
std::string cleanLine(ZvStringView text) {
    // Cleaning leaves line ends and tabs in place, so they are dealt with below: one control or
    // list entry must stay one row. A tab has no fixed width and would throw off the columns that
    // width() and pad() work out.
    std::string s = clean(text);
    std::replace(s.begin(), s.end(), '\n', '?');
    std::replace(s.begin(), s.end(), '\t', ' ');
    return s;
}

// Columns a text takes (code points; the terminals in use show these one column wide).
size_t width(const std::string& utf8) {
    size_t n = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so only the first byte of
    // each code point counts: "é" is C3 A9, two bytes but one column.
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::string pad(const std::string& s, size_t w, bool right) {
    // A text that is already wide enough comes back whole, never cut. The early return also keeps
    // the unsigned `w - have` from wrapping round. pad("7", 3, true) gives "  7".
    const size_t have = width(s);
    if (have >= w) return s;
    return right ? std::string(w - have, ' ') + s : s + std::string(w - have, ' ');
}

std::string windowText(const WindowState& w) {
    ZvString text;
    CWnd::FromHandle(const_cast<WindowState*>(&w))->GetWindowText(text);
    return cleanLine(text);
}

// Whether drawings mark the focus (off for comparing two drawings: a move of the focus alone
// is not worth drawing lines again).
bool g_markFocus = true;

// Each mark brings its own leading blank, so the result can be appended to any text and is empty
// for a plain control. Any non-zero check value shows as checked.
std::string marks(const WindowState& w) {
    std::string out;
    if (!w.enabled) out += " (disabled)";
    if (g_markFocus && zv::dlg::focusWindow() == &w) out += " (focus)";
    if (w.readOnly) out += " (read-only)";
    if (w.check != 0) out += " (checked)";
    return out;
}

// These controls take several lines, so they never share a row with other controls.
bool isBlock(const WindowState& w) { return w.is(kCtlListView) || w.is(kCtlListBox); }

// Left, right and top must lie within the outer rectangle, but the inner bottom is not tested: a
// control that starts in a group and reaches below it still belongs to it. With an outer bottom of
// 50, a top of 49 is inside and a top of 50 is not.
bool inside(const CRect& inner, const CRect& outer) {
    return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
           inner.top + 1 <= outer.bottom;
}

// One control on a line of controls.
std::string token(const WindowState& w, bool aloneOnLine) {
    // Ids of zero or less are not shown.
    const std::string id = w.id > 0 ? std::to_string(w.id) + " " : std::string();
    if (w.is(kCtlStatic)) {
        // A text with an id that has a line to itself is drawn like a field, with id and quotes.
        // Beside other controls it is drawn as a bare label.
        if (aloneOnLine && w.id > 0) return id + "\"" + windowText(w) + "\"" + marks(w);
        return windowText(w) + marks(w);
    }
    if (w.is(kCtlButton)) return id + "[" + windowText(w) + "]" + marks(w);
    if (w.is(kCtlEdit)) return id + "\"" + windowText(w) + "\"" + marks(w);
    if (w.is(kCtlComboBox)) {
        std::string out = id + "[" + windowText(w) + " v]" + marks(w);
        if (w.dropped) {
            // The order of these cases matters. An open list is printed under the row by
            // droppedEntries(), so it is not repeated here. A short list shows inline only while
            // enabled, as in `101 [Red v] {Red | Blue}`; one above the limit shows just its count,
            // enabled or not.
            out += " (open)";
        } else if (w.enabled && w.entries.size() > 1 && w.entries.size() <= kInlineEntries) {
            out += " {";
            for (size_t i = 0; i < w.entries.size(); ++i)
                out += (i ? " | " : "") + cleanLine(w.entries[i].text);
            out += "}";
        } else if (w.entries.size() > kInlineEntries) {
            out += " (" + std::to_string(w.entries.size()) + " entries)";
        }
        return out;
    }
    return id + zv::dlg::controlClassName(w.controlClass) + marks(w);
}

// The entries of an open drop-down list, under its line.
std::string droppedEntries(const WindowState& w, const std::string& indent) {
    std::string out;
    for (size_t i = 0; i < w.entries.size(); ++i) {
        // The printed index counts from 0, as curSel does; a curSel of -1 matches no entry.
        const bool selected = static_cast<int>(i) == w.curSel;
        out += kIndent + indent + "    " + (selected ? "> " : "  ") +
               pad(std::to_string(i), 3, true) + "  " + cleanLine(w.entries[i].text) + "\n";
    }
    return out;
}

std::string listViewBlock(const WindowState& w, const std::string& indent) {
    std::string out = kIndent + indent + std::to_string(w.id) + " list view" + marks(w) + "\n";
    // At least one column, so a list view without declared columns still shows the first cell of
    // each row. Cells beyond the last column are not drawn.
    const size_t columns = std::max<size_t>(w.columns.size(), 1);
    std::vector<size_t> widths(columns, 0);
    bool headings = false;
    for (size_t c = 0; c < w.columns.size(); ++c) {
        widths[c] = width(cleanLine(w.columns[c].heading));
        headings = headings || !w.columns[c].heading.empty();
    }
    // Widths start at the headings and grow to the widest cell. They are measured on the cleaned
    // text because that is what gets printed.
    for (const auto& row : w.rows)
        for (size_t c = 0; c < columns && c < row.cells.size(); ++c)
            widths[c] = std::max(widths[c], width(cleanLine(row.cells[c])));
    auto right = [&](size_t c) { return c < w.columns.size() && w.columns[c].format == 1; };
    // Builds a heading or data row; `cell` supplies the text of a column. A left-aligned last
    // column is not padded, and blanks left by empty cells are trimmed. With widths 4 and 3, the
    // cells "ab" and "x" give "ab   | x".
    auto line = [&](const std::string& lead, auto cell) {
        std::string s = kIndent + indent + lead;
        for (size_t c = 0; c < columns; ++c) {
            s += (c ? " | " : "") +
                 (c + 1 == columns && !right(c) ? cell(c) : pad(cell(c), widths[c], right(c)));
        }
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s + "\n";
    };
    if (headings) {
        // Seven blanks match the lead of a data row: 2 blanks, 2 for the selection mark, 2 for the
        // row number and 1 blank.
        out += line("       ", [&](size_t c) {
            return c < w.columns.size() ? cleanLine(w.columns[c].heading) : std::string();
        });
    }
    for (size_t r = 0; r < w.rows.size(); ++r) {
        const auto& row = w.rows[r];
        const std::string lead = std::string("  ") + ((row.state & LVIS_SELECTED) ? "> " : "  ") +
                                 pad(std::to_string(r), 2, true) + " ";
        out += line(lead, [&](size_t c) {
            // A row may have fewer cells than there are columns; the rest stay blank.
            return c < row.cells.size() ? cleanLine(row.cells[c]) : std::string();
        });
    }
    if (w.rows.empty()) out += kIndent + indent + "    (no rows)\n";
    return out;
}

std::string listBoxBlock(const WindowState& w, const std::string& indent) {
    std::string out = kIndent + indent + std::to_string(w.id) + " list box" + marks(w) + "\n";
    const bool multi = w.hasStyle(kStyleMultiSel);
    for (size_t i = 0; i < w.entries.size(); ++i) {
        // With multiple selection each entry carries its own flag; otherwise curSel alone names
        // the selected one.
        const bool selected = multi ? w.entries[i].selected : static_cast<int>(i) == w.curSel;
        out += kIndent + indent + "  " + (selected ? "> " : "  ") +
               pad(std::to_string(i), 3, true) + "  " + cleanLine(w.entries[i].text) + "\n";
    }
    if (w.entries.empty()) out += kIndent + indent + "    (empty)\n";
    return out;
}

}  // namespace

// Splits the visible children into group boxes and other controls, gathers the latter into rows,
// sorts everything from top to bottom and renders each line as a piece with a key. A dialog that
// is not running gives no pieces, which also guards the use of m_hWnd. `markFocus` reaches marks()
// through g_markFocus, which keeps its value until the next call.
std::vector<DialogPiece> drawDialog(const CDialog& dialog, bool markFocus) {
    g_markFocus = markFocus;
    std::vector<DialogPiece> pieces;
    if (!dialog.IsRunning()) return pieces;
    const WindowState& top = *dialog.m_hWnd;

    std::vector<const WindowState*> groups, items;
    for (const auto& c : top.children) {
        if (!c->visible) continue;  // a hidden control is not seen
        (c->is(kCtlGroupBox) ? groups : items).push_back(c.get());
    }
    // The indent is a single step, however many group boxes enclose the control.
    auto indentOf = [&](const WindowState& w) {
        for (const WindowState* g : groups)
            if (inside(w.rect, g->rect)) return std::string("  ");
        return std::string();
    };

    // Lines top to bottom: group headings, blocks and rows of controls.
    struct Line {
        int top;
        int left;
        std::vector<const WindowState*> members;
        bool heading = false;
    };
    std::vector<Line> lines;
    for (const WindowState* g : groups) lines.push_back({g->rect.top, g->rect.left, {g}, true});
    std::vector<const WindowState*> sorted = items;
    // The row building below relies on this order: the first unplaced control is the topmost one
    // left, and tops only grow from there.
    std::stable_sort(sorted.begin(), sorted.end(), [](const WindowState* a, const WindowState* b) {
        return a->rect.top != b->rect.top ? a->rect.top < b->rect.top : a->rect.left < b->rect.left;
    });
    std::vector<bool> placed(sorted.size(), false);
    for (size_t i = 0; i < sorted.size(); ++i) {
        if (placed[i]) continue;
        Line line{sorted[i]->rect.top, sorted[i]->rect.left, {sorted[i]}};
        placed[i] = true;
        if (!isBlock(*sorted[i])) {
            for (size_t j = i + 1; j < sorted.size(); ++j) {
                if (placed[j] || isBlock(*sorted[j])) continue;
                // The distance is measured from the row's first control, not from its neighbour.
                // Tops 10, 14 and 17 give a row of 10 and 14; 17 is 7 away and starts the next.
                // Later controls lie lower still, so the search can stop.
                if (sorted[j]->rect.top - line.top > kRowTolerance) break;
                // Controls of different groups (or in and out of one) keep their own lines.
                if (indentOf(*sorted[j]) != indentOf(*sorted[i])) continue;
                line.members.push_back(sorted[j]);
                placed[j] = true;
            }
            // Members were collected by top, so one that sits slightly lower but further left
            // would come too late without this sort.
            std::stable_sort(line.members.begin(), line.members.end(),
                             [](const WindowState* a, const WindowState* b) {
                                 return a->rect.left < b->rect.left;
                             });
        }
        lines.push_back(std::move(line));
    }
    // At the same top a group's heading goes before the controls. Other ties keep the order they
    // were added in.
    std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
        return a.top != b.top ? a.top < b.top : (a.heading && !b.heading);
    });

    for (const Line& line : lines) {
        const WindowState& first = *line.members.front();
        // Identifies a piece from one drawing to the next, so it holds no text that may change.
        // The position tells apart controls that share an id: the leftmost control of a row, with
        // id 101, top 20 and left 7, gives "101@20,7".
        const std::string key = (line.heading ? "group " : "") + std::to_string(first.id) + "@" +
                                std::to_string(first.rect.top) + "," +
                                std::to_string(first.rect.left);
        if (line.heading) {
            pieces.push_back({key, kIndent + std::string("-- ") + windowText(first) + " --\n"});
            continue;
        }
        const std::string indent = indentOf(first);
        if (first.is(kCtlListView)) {
            pieces.push_back({key, listViewBlock(first, indent)});
            continue;
        }
        if (first.is(kCtlListBox)) {
            pieces.push_back({key, listBoxBlock(first, indent)});
            continue;
        }
        std::string text = kIndent + indent;
        // Entries of open lists are held until the row is complete, since they must appear beneath
        // all of it.
        std::string below;
        for (size_t k = 0; k < line.members.size(); ++k) {
            const WindowState& w = *line.members[k];
            // A label and the control after it stay together; other controls are apart.
            if (k > 0) text += line.members[k - 1]->is(kCtlStatic) ? " " : "   ";
            text += token(w, line.members.size() == 1);
            if (w.is(kCtlComboBox) && w.dropped) below += droppedEntries(w, indent);
        }
        while (!text.empty() && text.back() == ' ') text.pop_back();
        pieces.push_back({key, text + "\n" + below});
    }
    return pieces;
}

std::string drawDialogText(const CDialog& dialog) {
    if (!dialog.IsRunning()) return {};
    std::string out = "+-- " + cleanLine(dialog.m_hWnd->text) + " (dialog " +
                      std::to_string(dialog.GetTemplateID()) + ") --\n";
    for (const DialogPiece& p : drawDialog(dialog)) out += p.text;
    out += "+--\n";
    return out;
}

// Draws the whole dialog once, then reads and executes one action line at a time and prints just
// the pieces whose text changed, until the dialog ends or input runs out.
void TerminalDialogs::runModal(CDialog& dialog) {
    zv::host::Console& con = zv::host::console();
    auto write = [&](const std::string& text) { con.write(zv::fromUtf8(text)); };
    write(drawDialogText(dialog));
    // What was drawn last, without focus marks.
    std::map<std::string, std::string> shown;
    for (const DialogPiece& p : drawDialog(dialog, false)) shown[p.key] = p.text;
    std::string caption = cleanLine(dialog.m_hWnd->text);

    const ZvString prompt = zv::dlg::HeadlessBackend::promptFor(dialog);
    zv::dlg::HeadlessBackend& actions = zv::host::consoleDialogBackend();
    while (!dialog.IsEnded()) {
        bool cancelled = false;
        std::optional<ZvString> line = con.readLine(prompt, &cancelled);
        // A cancelled prompt also yields no line, but it acts as a typed "cancel". Only a missing
        // line without that flag is the end of input, where reading on would bring nothing more.
        if (!line && cancelled) line = u"cancel";
        if (!line) {
            zv::dlg::userEndOfInput(dialog);
            break;
        }
        // This trimmed, lower-case copy serves only to recognise "show"; the action gets the line
        // as typed, so the case of entered text survives. A blank line becomes empty here, as npos
        // + 1 wraps to 0.
        std::string word = zv::toUtf8(*line);
        word.erase(0, word.find_first_not_of(" \t"));
        word.erase(word.find_last_not_of(" \t\r") + 1);
        std::transform(word.begin(), word.end(), word.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (word == "show") {
            write(drawDialogText(dialog));
            continue;
        }
        // A refused action is reported and the dialog goes on. The comparison below still runs, so
        // anything the action changed before it failed is drawn.
        try {
            actions.execute(dialog, *line);
        } catch (const zv::dlg::UserActionError& e) {
            write(std::string("*** ") + e.what() + "\n");
        }
        // The action may have closed the dialog, so this must come before m_hWnd is used again.
        if (dialog.IsEnded() || !dialog.IsRunning()) break;
        // What changed since it was last drawn.
        std::string changes;
        const std::string nowCaption = cleanLine(dialog.m_hWnd->text);
        if (nowCaption != caption) changes += "+-- " + nowCaption + " --\n";
        caption = nowCaption;
        // Both drawings show the same state and differ only in focus marks, so their pieces pair
        // up by index. The plain text decides whether a piece changed and the marked text is
        // printed: moving the focus alone prints nothing, while editing a field prints its row
        // with "(focus)".
        const std::vector<DialogPiece> plain = drawDialog(dialog, false);
        const std::vector<DialogPiece> marked = drawDialog(dialog, true);
        for (size_t k = 0; k < plain.size() && k < marked.size(); ++k) {
            auto it = shown.find(plain[k].key);
            if (it == shown.end() || it->second != plain[k].text) changes += marked[k].text;
            shown[plain[k].key] = plain[k].text;
        }
        write(changes);
    }
    // Uses the saved caption, because the window may be gone by now.
    write("+-- " + caption + " closed --\n");
}

}  // namespace zv::app

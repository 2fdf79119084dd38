// The host's task dialogs: definitions found by resource and task name, texts filled in from
// key/value pairs, shown by the active dialog backend or asked on the command line.
#include "host/ui/task_dialog.h"

#include <algorithm>
#include <string>

#include "host/session.h"
#include "host/ui/ui_dialog.h"
#include "platform/dialog_backend.h"

namespace {

// Puts a question with a few commands to the user. A task is looked up in a built-in table by
// resource and task name, and its texts are filled from key/value pairs and copied into the dialog
// object. Showing it first offers the task to the active dialog backend; when that gives no
// answer, the question is asked on the host's command line. LoadFromFile must succeed before
// ShowDialog, which otherwise answers IDCANCEL without asking.
struct CommandDefinition {
    int id;
    const ZvChar* keyword;
    const ZvChar* label;
};

struct TaskDefinition {
    const ZvChar* resource;
    const ZvChar* name;
    const ZvChar* title;
    const ZvChar* instruction;
    const ZvChar* content;
    std::vector<CommandDefinition> commands;
    // Answers a cancel, the end of input, a blank line and a backend result that is none of the
    // commands.
    int cancelId;
};

// The table is built on the first call and lives until the process ends, so references into it
// stay valid.
const std::vector<TaskDefinition>& definitions() {
    static const std::vector<TaskDefinition> all = {
        {kZvTaskDialogsResource,
         kZvTaskDuplicateName,
         u"Duplicate Name",
         u"A {ObjectName} named \"{NewlyCreatedName}\" already exists.",
         u"Save under another name, replace the existing one, or go back.",
         {{kZvTaskCommandCopy, u"copy", u"Save it as \"{NewlyCreatedNameCopyString}\""},
          {kZvTaskCommandOverwrite, u"overwrite", u"Replace the existing {ObjectName}"},
          {IDCANCEL, u"cancel", u"Cancel"}},
         IDCANCEL},
    };
    return all;
}

// Pairs are applied in order, so a later pair also replaces its placeholder inside a value an
// earlier pair put in. A placeholder without a pair stays in the text as written.
ZvString fill(const ZvChar* text, const TASKDIALOG_KEYVALUE* pairs, int count) {
    ZvString out = text != nullptr ? text : u"";
    for (int i = 0; i < count; ++i) {
        const ZvString placeholder = u"{" + pairs[i].key + u"}";
        // The search goes on behind the inserted value. A value that holds its own placeholder,
        // such as "{A}" for key A, would otherwise be replaced forever.
        for (size_t at = out.find(placeholder); at != ZvString::npos;
             at = out.find(placeholder, at + pairs[i].value.size())) {
            out.replace(at, placeholder.size(), pairs[i].value);
        }
    }
    return out;
}

// Texts typed by a user or read from a drawing never reach the terminal with control
// characters in them.
ZvString clean(ZvStringView text) {
    // Each control character becomes one question mark, line ends included: "A\nB" is shown as
    // "A?B", so a name cannot start a line of its own.
    ZvString out(text);
    for (auto& c : out) {
        if (c < 0x20 || c == 0x7F) c = u'?';
    }
    return out;
}

ZvChar lower(ZvChar c) { return c >= u'A' && c <= u'Z' ? static_cast<ZvChar>(c + 32) : c; }

bool sameWord(ZvStringView a, ZvStringView b) {
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](ZvChar x, ZvChar y) { return lower(x) == lower(y); });
}

// The result is a view into the argument, which must outlive it. Text of blanks alone gives an
// empty view.
ZvStringView trim(ZvStringView s) {
    size_t b = s.find_first_not_of(u" \t");
    if (b == ZvStringView::npos) return {};
    size_t e = s.find_last_not_of(u" \t");
    return s.substr(b, e - b + 1);
}

}  // namespace

QmTaskDialog::QmTaskDialog() = default;
QmTaskDialog::~QmTaskDialog() = default;

BOOL QmTaskDialog::LoadFromFile(const ZvChar* definition, const ZvChar* taskName,
                                const TASKDIALOG_KEYVALUE* pairs, int count) {
    // Reset first, so a failed load leaves the dialog unloaded even when an earlier load
    // succeeded.
    m_loaded = false;
    m_commands.clear();
    // Checked before the pointers are compared or read. Null pairs are fine when count is 0.
    if (definition == nullptr || taskName == nullptr || count < 0 ||
        (count > 0 && pairs == nullptr)) {
        return FALSE;
    }
    for (const TaskDefinition& d : definitions()) {
        // The views compare the characters, not the pointers, and case matters.
        if (ZvStringView(d.resource) != definition || ZvStringView(d.name) != taskName) continue;
        m_title = fill(d.title, pairs, count);
        m_instruction = fill(d.instruction, pairs, count);
        m_content = fill(d.content, pairs, count);
        for (const CommandDefinition& c : d.commands) {
            // The keyword is copied unfilled, so the accepted answers do not depend on the pairs.
            m_commands.push_back(Command{c.id, c.keyword, fill(c.label, pairs, count)});
        }
        m_cancelId = d.cancelId;
        m_loaded = true;
        return TRUE;
    }
    return FALSE;
}

int QmTaskDialog::ShowDialog(CWnd*) {
    if (!m_loaded) return IDCANCEL;
    zv::dlg::TaskDialogView view{m_title, m_instruction, m_content, {}, m_cancelId};
    for (const Command& c : m_commands) view.commands.push_back({c.id, c.label});
    auto isCommand = [&](int id) {
        return std::any_of(m_commands.begin(), m_commands.end(),
                           [&](const Command& c) { return c.id == id; });
    };
    // An empty result means the backend did not take the question, and the command line asks it
    // instead.
    if (std::optional<int> chosen = zv::dlg::dialogBackend().runTaskDialog(view)) {
        return isCommand(*chosen) ? *chosen : m_cancelId;
    }

    // On the command line, with the dialog bit of CMDACTIVE set while the question is open.
    const int oldCmdActive = zv::host::sysVarInt(u"CMDACTIVE").value_or(0);
    zv::host::setSysVarInt(u"CMDACTIVE", oldCmdActive | kZvCmdActiveDialog);
    // The destructor puts the old value back on each return from the loop below and when an
    // exception passes.
    struct Restore {
        int value;
        ~Restore() { zv::host::setSysVarInt(u"CMDACTIVE", value); }
    } restore{oldCmdActive};

    zv::host::Console& console = zv::host::console();
    console.writeLine(clean(m_title));
    if (!m_instruction.empty()) console.writeLine(clean(m_instruction));
    if (!m_content.empty()) console.writeLine(clean(m_content));
    ZvString choices;
    for (const Command& c : m_commands) {
        console.writeLine(u"  " + zv::u(std::to_string(c.id)) + u" " + c.keyword + u": " +
                          clean(c.label));
        if (!choices.empty()) choices += u"/";
        choices += c.keyword;
    }
    // For the duplicate-name task this reads "Choose [copy/overwrite/cancel]: ".
    const ZvString prompt = u"Choose [" + choices + u"]: ";
    for (;;) {
        bool cancelled = false;
        std::optional<ZvString> answer = console.readLine(prompt, &cancelled);
        // The end of input must leave the loop too, or a script that has run out would be asked
        // forever.
        if (!answer || cancelled) return m_cancelId;
        ZvStringView a = trim(*answer);
        if (a.empty()) return m_cancelId;
        for (const Command& c : m_commands) {
            // With the duplicate-name task "1002", "overwrite" and "Overwrite" all choose 1002.
            // The number is compared as text, so "01002" is asked again.
            if (sameWord(a, c.keyword) || a == zv::u(std::to_string(c.id))) return c.id;
        }
        console.writeLine(u"Answer with one of: " + choices + u" (or a command's number).");
    }
}

// The host's task dialog: a question with a few commands, loaded by task name from a
// definition resource of the host, with texts filled in from key/value pairs.
#pragma once

#include <vector>

#include "platform/wnd.h"

// One key/value pair handed to a task definition: "{Key}" in its texts becomes the value.
struct TASKDIALOG_KEYVALUE {
    ZvString key;
    ZvString value;
};

// The definition resource and task the host provides for a name that exists already; its
// commands are 1001 (use the copy name), 1002 (overwrite) and IDCANCEL.
constexpr const ZvChar* kZvTaskDialogsResource = u"/ZvTaskDialogs;component/TaskDialogs.xaml";
constexpr const ZvChar* kZvTaskDuplicateName = u"Standard.DuplicateName.CopyOverwrite";
constexpr int kZvTaskCommandCopy = 1001;
constexpr int kZvTaskCommandOverwrite = 1002;

class QmTaskDialog {
public:
    QmTaskDialog();
    ~QmTaskDialog();
    QmTaskDialog(const QmTaskDialog&) = delete;
    QmTaskDialog& operator=(const QmTaskDialog&) = delete;

    // Finds task `taskName` in the definition resource `definition` and fills its texts from
    // the `count` pairs. Nonzero when the task was found and loaded; 0 for an unknown
    // resource or task, a null argument or a negative count.
    BOOL LoadFromFile(const ZvChar* definition, const ZvChar* taskName,
                      const TASKDIALOG_KEYVALUE* pairs, int count);

    // Shows the loaded task (the active dialog backend, or else the host's command line:
    // the texts and commands are written there and the answer, a command id or keyword, is
    // read; the end of input or a cancel answers the cancel command). Returns the chosen
    // command's id; IDCANCEL when nothing is loaded.
    int ShowDialog(CWnd* owner);

    // The loaded texts (for tests and front ends).
    struct Command {
        int id;
        ZvString keyword;  // what the command line accepts besides the id
        ZvString label;
    };
    const ZvString& Title() const { return m_title; }
    const ZvString& Instruction() const { return m_instruction; }
    const ZvString& Content() const { return m_content; }
    const std::vector<Command>& Commands() const { return m_commands; }
    bool IsLoaded() const { return m_loaded; }

private:
    bool m_loaded = false;
    ZvString m_title;
    ZvString m_instruction;
    ZvString m_content;
    std::vector<Command> m_commands;
    int m_cancelId = IDCANCEL;
};

// The headless backend of the dialog model: no window; each modal dialog reads action lines
// from an input source (a test's script, the host's command line) and writes what a user
// would see to an output sink. The syntax of the actions is in platform/README.md.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/dialog_backend.h"

namespace zv::dlg {

class HeadlessBackend : public DialogBackend {
public:
    // Asked for one action line with a prompt; nullopt is the end of input.
    using Input = std::function<std::optional<ZvString>(ZvStringView prompt)>;
    // Receives output lines (each ends with a line feed).
    using Output = std::function<void(ZvStringView text)>;

    HeadlessBackend(Input input, Output output);

    // Reads and runs actions until the dialog ends; the end of input cancels it. An action
    // that cannot be done writes "*** <reason>" and the loop goes on; exceptions from the
    // dialog's handlers leave runModal.
    void runModal(CDialog& dialog) override;

    // Runs one action line on a running dialog. Throws UserActionError for a line it cannot
    // run (unknown action, bad arguments, an impossible action).
    void execute(CDialog& dialog, ZvStringView line);

    // The prompt shown for each action: "Dialog <template id>> ".
    static ZvString promptFor(const CDialog& dialog);

private:
    void write(const std::string& text);
    Input m_input;
    Output m_output;
};

// An input source of fixed lines, for tests: each call returns the next line, then nullopt.
class ScriptInput {
public:
    explicit ScriptInput(std::vector<std::string> lines) : m_lines(std::move(lines)) {}
    std::optional<ZvString> operator()(ZvStringView prompt);
    // Lines not read yet.
    size_t remaining() const { return m_lines.size() - m_next; }
    // The prompts seen so far, in order.
    const std::vector<ZvString>& prompts() const { return m_prompts; }

private:
    std::vector<std::string> m_lines;
    size_t m_next = 0;
    std::vector<ZvString> m_prompts;
};

}  // namespace zv::dlg

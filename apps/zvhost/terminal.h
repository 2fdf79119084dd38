// The host program's terminal: output to standard output with control characters replaced,
// and input from GNU readline on a terminal (history, Ctrl-C or Escape to cancel) or
// line by line from standard input that is not a terminal.
#pragma once

#include <optional>
#include <string>

#include "platform/types.h"

namespace zv::app {

class Terminal {
public:
    // `interactive`: standard input is a terminal and readline reads it; the host's echo of
    // what was typed is then left out, since the terminal shows it already.
    explicit Terminal(bool interactive);
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // The host's output listener.
    void write(ZvStringView text);
    // The host's reader: one line, or nullopt at the end of input (which stays ended).
    std::optional<ZvString> read(ZvStringView prompt);
    // Writes what is held back (a prompt without its line end).
    void flush();

    // Keeps the history in `file` (read now, written when the terminal goes).
    void useHistoryFile(const std::string& file);

private:
    void emit(const std::string& utf8);
    bool m_interactive;
    bool m_ended = false;
    std::string m_partial;  // the unfinished last line (interactive: held for readline)
    // The line just read, whose echo by the host is left out (interactive only).
    std::optional<std::string> m_echo;
    bool m_echoMatched = false;
    std::string m_historyFile;
};

}  // namespace zv::app

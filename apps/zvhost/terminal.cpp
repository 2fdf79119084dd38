// Standard output and input of the host program, with GNU readline on a terminal.
#include "terminal.h"

#include <poll.h>
#include <readline/history.h>
#include <readline/readline.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "host/host.h"

namespace zv::app {

namespace {

volatile std::sig_atomic_t g_interrupted = 0;
volatile std::sig_atomic_t g_resized = 0;

void onInterrupt(int) { g_interrupted = 1; }
void onResize(int) { g_resized = 1; }

// What the line handler of readline's callback interface hands back.
struct PendingLine {
    bool done = false;
    bool ended = false;
    std::string text;
};
PendingLine g_line;

void lineHandler(char* line) {
    g_line.done = true;
    g_line.ended = line == nullptr;
    if (line) {
        g_line.text = line;
        std::free(line);
    }
    rl_callback_handler_remove();
}

// How long a terminal may take between the bytes of one key's sequence.
constexpr int kEscapeWaitMs = 40;

// Bytes read from the terminal that readline has not taken yet: the loop reads them itself, so
// that it can tell the Escape key (a lone ESC) from a key's escape sequence.
std::string g_input;

bool readAvailable();

int queuedGetc(FILE*) {
    while (g_input.empty())
        if (!readAvailable()) return EOF;
    const unsigned char c = static_cast<unsigned char>(g_input.front());
    g_input.erase(0, 1);
    return c;
}

int inputQueued() { return g_input.empty() ? 0 : 1; }

// poll() on standard input: >0 readable, 0 timed out, <0 error or a signal.
int waitForInput(int timeoutMs) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    return poll(&p, 1, timeoutMs);
}

// Appends what can be read now; false at the end of input.
bool readAvailable() {
    char buf[256];
    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n > 0) g_input.append(buf, static_cast<size_t>(n));
    return n > 0 || (n < 0 && errno == EINTR);
}

}  // namespace

Terminal::Terminal(bool interactive) : m_interactive(interactive) {
    if (!m_interactive) return;
    rl_catch_signals = 0;
    rl_catch_sigwinch = 0;
    rl_getc_function = queuedGetc;
    rl_input_available_hook = inputQueued;
    struct sigaction sa {};
    sa.sa_handler = onInterrupt;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no restart: poll returns so the prompt can be cancelled
    sigaction(SIGINT, &sa, nullptr);
    sa.sa_handler = onResize;
    sigaction(SIGWINCH, &sa, nullptr);
}

Terminal::~Terminal() {
    flush();
    if (m_interactive && !m_historyFile.empty()) {
        write_history(m_historyFile.c_str());
        history_truncate_file(m_historyFile.c_str(), 500);
    }
}

void Terminal::useHistoryFile(const std::string& file) {
    if (!m_interactive) return;
    m_historyFile = file;
    read_history(file.c_str());
}

void Terminal::emit(const std::string& utf8) { std::fwrite(utf8.data(), 1, utf8.size(), stdout); }

void Terminal::write(ZvStringView text) {
    if (text.empty()) return;
    if (m_echo) {
        // The host echoes the answer it took from the line (all of it, or its first word)
        // and then a line end; the terminal has shown both already.
        const std::string t = zv::toUtf8(text);
        if (t == "\n") {
            m_echo.reset();
            return;
        }
        if (!m_echoMatched && m_echo->compare(0, t.size(), t) == 0) {
            m_echoMatched = true;
            return;
        }
        m_echo.reset();
    }
    std::string out = zv::toUtf8(zv::host::sanitizeForConsole(text));
    if (!m_interactive) {
        emit(out);
        return;
    }
    // The last unfinished line is held back: it is the prompt readline shows.
    m_partial += out;
    size_t end = m_partial.rfind('\n');
    if (end == std::string::npos) return;
    emit(m_partial.substr(0, end + 1));
    m_partial.erase(0, end + 1);
    std::fflush(stdout);
}

void Terminal::flush() {
    emit(m_partial);
    m_partial.clear();
    std::fflush(stdout);
}

std::optional<ZvString> Terminal::read(ZvStringView prompt) {
    if (m_ended) return std::nullopt;
    if (!m_interactive) {
        std::fflush(stdout);
        std::string line;
        for (;;) {
            if (!std::getline(std::cin, line)) {
                m_ended = true;
                return std::nullopt;
            }
            // Lines that begin with ';' are comments, as in a script.
            const size_t first = line.find_first_not_of(" \t");
            if (first == std::string::npos || line[first] != ';') break;
        }
        return zv::fromUtf8(line);
    }
    std::string shownPrompt = m_partial;
    m_partial.clear();
    std::fflush(stdout);
    g_line = PendingLine{};
    g_interrupted = 0;
    g_input.clear();
    rl_callback_handler_install(shownPrompt.c_str(), lineHandler);
    while (!g_line.done) {
        if (g_input.empty() && !g_interrupted) {
            const int r = waitForInput(-1);
            const int error = errno;
            if (g_resized) {
                g_resized = 0;
                rl_resize_terminal();
            }
            if (r < 0 && error != EINTR) {
                rl_callback_handler_remove();
                g_line.done = g_line.ended = true;
                break;
            }
            if (r > 0 && !readAvailable()) {
                rl_callback_handler_remove();
                g_line.done = g_line.ended = true;
                break;
            }
            // A lone Escape (no sequence follows it at once) is the Escape key: a cancel.
            if (g_input == "\x1b") {
                const int w = waitForInput(kEscapeWaitMs);
                if (w == 0) g_interrupted = 1;
                if (w > 0) readAvailable();
            }
        }
        if (g_interrupted) {
            // Ctrl-C or Escape: the prompt is cancelled, as a typed ^C would be.
            g_interrupted = 0;
            g_input.clear();
            rl_free_line_state();
            rl_callback_sigcleanup();
            rl_callback_handler_remove();
            std::fputs("^C\n", stdout);
            m_echo.reset();  // the host's "*Cancel*" is shown
            return ZvString(u"^C");
        }
        while (!g_input.empty() && !g_line.done) rl_callback_read_char();
    }
    if (g_line.ended) {
        m_ended = true;  // the host ends the prompt's line
        return std::nullopt;
    }
    // Blanks typed before an answer would each end an empty one at a token prompt.
    const size_t first = g_line.text.find_first_not_of(" \t");
    const std::string line = first == std::string::npos ? std::string() : g_line.text.substr(first);
    const HIST_ENTRY* last =
        history_length > 0 ? history_get(history_base + history_length - 1) : nullptr;
    if (!line.empty() && (last == nullptr || line != last->line)) add_history(line.c_str());
    m_echo = line;
    m_echoMatched = false;
    return zv::fromUtf8(line);
}

}  // namespace zv::app

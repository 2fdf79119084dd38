// Armed faults of the file layer: one per operation, counted over matching paths.
#include "platform/file_faults.h"

#include <signal.h>
#include <unistd.h>

#include <array>

namespace zv::faults {

namespace {

struct Fault {
    bool armed = false;
    unsigned remaining = 0;  // matching calls still to pass before the failing one
    int error = EIO;
    ZvString pathPart;
};

constexpr size_t kOpCount = static_cast<size_t>(FileOp::Mode) + 1;
std::array<Fault, kOpCount> g_faults;
bool g_anyArmed = false;
unsigned g_crashStep = 0;  // 0: no crash armed
unsigned g_steps = 0;

void updateAnyArmed() {
    g_anyArmed = g_crashStep != 0;
    for (const Fault& f : g_faults) g_anyArmed = g_anyArmed || f.armed;
}

}  // namespace

void failNth(FileOp op, unsigned nth, int error, const ZvString& pathPart) {
    Fault& f = g_faults[static_cast<size_t>(op)];
    f.armed = nth > 0;
    f.remaining = nth > 0 ? nth - 1 : 0;
    f.error = error;
    f.pathPart = pathPart;
    updateAnyArmed();
}

void clearAll() {
    g_faults = {};
    g_crashStep = 0;
    g_anyArmed = false;
}

void crashAtStep(unsigned step) {
    g_crashStep = step;
    g_steps = 0;
    updateAnyArmed();
}

unsigned stepsCounted() { return g_steps; }

bool isArmed(FileOp op) { return g_faults[static_cast<size_t>(op)].armed; }

bool shouldFail(FileOp op, const ZvString& path) {
    if (!g_anyArmed) return false;
    // Reads change nothing on disk: a crash before one is no other case than before the next
    // operation that does, so they are not counted.
    const bool reading = op == FileOp::Read || op == FileOp::Length;
    if (g_crashStep != 0 && !reading && ++g_steps == g_crashStep) kill(getpid(), SIGKILL);
    Fault& f = g_faults[static_cast<size_t>(op)];
    if (!f.armed) return false;
    if (!f.pathPart.empty() && path.find(f.pathPart) == ZvString::npos) return false;
    if (f.remaining > 0) {
        --f.remaining;
        return false;
    }
    f.armed = false;
    updateAnyArmed();
    errno = f.error;
    return true;
}

}  // namespace zv::faults

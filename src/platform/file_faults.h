// Fault injection for the file layer, for tests: makes a chosen call of an operation of
// CStdioFile (or of the file services of os.h) fail as if the system had refused it, so that
// tests can prove that no failure loses or half-writes a file. Disarmed, it costs one check.
#pragma once

#include <cerrno>

#include "platform/types.h"

namespace zv::faults {

enum class FileOp {
    Open,    // CStdioFile::Open returns false
    Write,   // CStdioFile::Write raises CFileException
    Flush,   // CStdioFile::Flush raises CFileException, Sync returns false
    Sync,    // CStdioFile::Sync returns false
    Close,   // CStdioFile::Close raises CFileException (the file is closed all the same)
    Rename,  // zv::renameFile returns false
    Remove,  // zv::deleteFile returns false
    Read,    // CStdioFile::Read raises CFileException
    Length,  // CStdioFile::GetLength raises CFileException
    Create,  // zv::createUniqueTempFile returns nullopt (the path is the folder's)
    Mode,    // zv::setFileMode returns false (it has no path: arm it with an empty pathPart)
};

// Arms one fault: the `nth` call (1 = the next one) of `op`, counted from now and only over
// files whose path contains `pathPart` (empty: every file), fails with `error` (an errno
// value). Later calls succeed again. Arming the same operation again replaces the fault.
void failNth(FileOp op, unsigned nth, int error = EIO, const ZvString& pathPart = {});
// Disarms every fault.
void clearAll();
// True when a fault is armed for `op` and has not fired yet.
bool isArmed(FileOp op);

// Simulated crashes, for tests that run an operation in a child process: the process is
// killed (SIGKILL, so nothing is flushed or cleaned up) just before the `step`th operation of
// the file layer from now, of any kind but a read (Read, Length) and on any file. 0 disarms.
// clearAll disarms it too.
void crashAtStep(unsigned step);
// The operations of the file layer counted since crashAtStep was last armed.
unsigned stepsCounted();

// Called by the file layer before it performs `op` on `path`: true (with errno set) when this
// call is the one to fail.
bool shouldFail(FileOp op, const ZvString& path);

// Disarms every fault when the scope ends.
class FaultScope {
public:
    FaultScope() = default;
    ~FaultScope() { clearAll(); }
    FaultScope(const FaultScope&) = delete;
    FaultScope& operator=(const FaultScope&) = delete;
};

}  // namespace zv::faults

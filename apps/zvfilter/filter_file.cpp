// Opening and reading a named-filter file for the batch tool, and the texts of its faults.
#include "filter_file.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

#include "cli.h"
#include "platform/object.h"

namespace zvfilter {
namespace {

// The file's bytes, for placing lines in messages; empty when they cannot be read.
std::string fileBytes(const std::string& path) {
    // Binary mode keeps carriage returns, so offsets in the result match byte positions in the
    // file. A failed open needs no check, since reading from an unopened stream ends at once.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int64_t lineCount(const std::string& bytes) {
    // Counts newlines, plus one for a last line that lacks its own: "a\nb" gives 1 + 1 = 2, "a\n"
    // gives 1, and empty text gives 0.
    int64_t lines = std::count(bytes.begin(), bytes.end(), '\n');
    if (!bytes.empty() && bytes.back() != '\n') ++lines;
    return lines;
}

// The record that failed part-way is the last list of the set.
std::string listNameText(const NamedFilterSet& set) {
    // A fault can come before the first list exists, and back() on an empty set would be
    // undefined, so the message then goes without a name.
    if (set.lists.empty()) return {};
    return "list \"" + consoleText(set.lists.back()->m_name) + "\": ";
}

}  // namespace

// Each message starts with path:line when the fault has a line above 0, else with the bare path.
// The switch has no default, so a fault without a case of its own gets the general text at the
// end.
std::string FilterFileRead::faultText() const {
    const std::string where =
        fault.line > 0 ? path + ":" + std::to_string(fault.line) + ": " : path + ": ";
    switch (fault.fault) {
        case FilterFileFault::kNone:
            return {};
        case FilterFileFault::kSecondLineNotName:
            return where +
                   "the line after the header is not a list's name line (\":ai_lisp|NAME\")";
        case FilterFileFault::kSectionCutOff: {
            const bool atEnd = fault.line > lineCount(fileBytes(path));
            return where + (atEnd ? "the file ends" : "an empty line stands") +
                   " inside a list's value section, before its \":ai_str|\" line";
        }
        case FilterFileFault::kSectionTooLong:
            return where + "a section of more than " + std::to_string(kMaxSectionLines) + " lines";
        case FilterFileFault::kOperatorWithoutValue:
            return where + listNameText(set) +
                   "a relational operator line without a value line after it";
        case FilterFileFault::kOperatorBeforeNonValue:
            return where + listNameText(set) +
                   "a relational operator stands before a value that is not a number, a point "
                   "or a colour";
        case FilterFileFault::kMissingTextLine:
            return where + listNameText(set) +
                   "the text section has no line for an item whose row its label names";
        case FilterFileFault::kStreamError:
            return where + "the file could not be read to its end";
        case FilterFileFault::kLineTooLong:
            return where + "a line longer than " + std::to_string(kMaxLineLength) +
                   " characters (a named filter file's lines are a few thousand at most)";
    }
    return where + "the file is malformed";
}

std::string FilterFileRead::stopText() const {
    if (!stoppedAt) return {};
    return path + ":" + std::to_string(*stoppedAt) + ": note: " + stopReason;
}

void readFilterFile(const std::optional<std::string>& path, FilterFileRead& out) {
    NamedFilterSet& set = out.set;
    if (path) {
        out.path = *path;
        if (std::string reason = fileProblem(*path); !reason.empty()) {
            throw InputError(*path + ": " + reason);
        }
        // Opened as the command opens its own file: read only, text mode, the ANSI code page
        // with escapes.
        set.filePath = hostPath(*path);
        CFileException error(set.filePath, "");
        const bool opened = set.file.Open(set.filePath.c_str(), CStdioFile::modeRead, &error);
        // Both settings must stand before ReadNamedFilters reads its first line.
        set.file.m_encoding = kAnsi;
        set.file.m_bUseEscapes = true;
        if (!opened) throw InputError(*path + ": cannot be opened: " + error.reason());
    } else {
        const bool opened = set.OpenFilterFile(false);
        // An empty path means there is no place for the file; a path with a failed open means the
        // place is known, so the two get different messages.
        if (set.filePath.empty()) {
            throw InputError(
                "no named-filter file: " + zv::toUtf8(Environment::text(kStrFilterFileName)) +
                " is in no folder of the host's support path, and the host's root folder "
                "gives no place for it");
        }
        out.path = zv::toUtf8(set.filePath);
        if (!opened) {
            // fileProblem may find nothing wrong with a file that still did not open, hence the
            // general text.
            std::string reason = fileProblem(out.path);
            throw InputError(out.path + ": " + (reason.empty() ? "cannot be opened" : reason));
        }
    }

    out.complete = set.ReadNamedFilters();
    out.fault = set.readFault;
    if (out.complete) {
        // Reading ends at an empty line (or after the bound of records); say so when more of
        // the file follows, since those lines are not read.
        uint64_t position = 0;
        uint64_t length = 0;
        // If either call throws, length is still 0, so the comparison below fails and no note is
        // made.
        try {
            position = set.file.GetPosition();
            length = set.file.GetLength();
        } catch (const CFileException&) {
        }
        if (position < length) {
            const std::string bytes = fileBytes(out.path);
            // The file is read a second time here and may now be shorter than the position.
            const size_t end = std::min<size_t>(position, bytes.size());
            const int64_t line = std::count(bytes.begin(), bytes.begin() + end, '\n');
            // The line read last ends just before `end`.
            const size_t before = end >= 2 ? bytes.rfind('\n', end - 2) : std::string::npos;
            const size_t start = before == std::string::npos ? 0 : before + 1;
            std::string last = bytes.substr(start, end - start);
            while (!last.empty() && (last.back() == '\n' || last.back() == '\r')) last.pop_back();
            out.stoppedAt = std::max<int64_t>(line, 1);
            out.stopReason = last.empty()
                                 ? "reading stopped at this empty line; the lines after it "
                                   "are not read"
                                 : "reading stopped after " + std::to_string(kMaxNamedRecords) +
                                       " lists; this line and the lines after it are not read";
        }
    }
    try {
        // The lists are already in out, so a failed close does not change the result.
        set.file.Close();
    } catch (const CFileException&) {
    }
}

}  // namespace zvfilter

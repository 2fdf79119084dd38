// zvfilter lists: every named list of a named-filter file with its items' three columns as
// the filter dialog shows them.
#include <algorithm>
#include <string>
#include <vector>

#include "cli.h"
#include "filter_file.h"
#include "json.h"
#include "verbs.h"

namespace zvfilter {

// Prints the named lists of a filter file as aligned text or as JSON. runLists checks the
// arguments, sets up the host environment, has readFilterFile fill a FilterFileRead, and passes
// its set to one of two layout functions. Both take their cells from rowsOf, so the two formats
// show the same columns. The whole output is built as one string before it is written, and a fault
// in the file is reported after the lists that could be read.
const char* const kListsUsage =
    "Usage: zvfilter lists [FILE] [--format text|json] [--root DIR] [--support DIRS]\n"
    "\n"
    "Prints each named list of the named-filter file FILE in file order, with its items'\n"
    "three columns (label, operator, value) as the filter dialog shows them. Without FILE the\n"
    "tool reads the file the filter command would find: on the host's support path, else in\n"
    "the Support folder under the host's root folder.\n"
    "\n"
    "  --format text   a layout for people (the default)\n"
    "  --format json   an array of {\"name\", \"items\": [{\"label\", \"operator\", \"value\"}]}\n"
    "  --root DIR      the host's root folder (else ZVHOST_ROOT, else the default)\n"
    "  --support DIRS  the host's support path, ':'-separated (else ZVHOST_SUPPORT)\n"
    "\n"
    "A malformed file: the lists read before the fault are printed, the fault goes to stderr\n"
    "as FILE:LINE: reason, and the exit code is 1.\n";

namespace {

struct Row {
    ZvString label, op, value;
};

// GetItemColumns fills the three strings of a fresh Row per item, so no text carries over from the
// item before.
std::vector<Row> rowsOf(const CFilter& list) {
    std::vector<Row> rows;
    for (int32_t i = 0; i < list.itemCount(); ++i) {
        Row row;
        list.GetItemColumns(i, row.label, row.op, row.value);
        rows.push_back(std::move(row));
    }
    return rows;
}

// Blanks are added after the text up to width: "ab" at width 5 gets three. The comparison comes
// first because the sizes are unsigned, and a text longer than width would otherwise ask for a
// huge number of blanks.
std::string pad(ZvStringView text, size_t width) {
    return consoleText(text) + std::string(width > text.size() ? width - text.size() : 0, ' ');
}

// The name, then one indented line per item with the columns lined up; lists apart by an
// empty line.
std::string textLayout(const NamedFilterSet& set) {
    std::string out;
    for (size_t n = 0; n < set.lists.size(); ++n) {
        const CFilter& list = *set.lists[n];
        if (n > 0) out += '\n';
        out += consoleText(list.DisplayName()) + '\n';
        const std::vector<Row> rows = rowsOf(list);
        // The widths must be known before the first row is laid out, hence two passes over the
        // rows. They start at 0 for each list, so lists are aligned independently.
        size_t labelWidth = 0;
        size_t opWidth = 0;
        for (const Row& row : rows) {
            labelWidth = std::max(labelWidth, row.label.size());
            opWidth = std::max(opWidth, row.op.size());
        }
        for (const Row& row : rows) {
            // Padding only where a column follows, so a column's own blanks stay as they are.
            std::string line = "    " + consoleText(row.label);
            // An empty operator with a value still takes its padded column, which keeps the value
            // under the others.
            if (!row.op.empty() || !row.value.empty()) {
                line = "    " + pad(row.label, labelWidth) + "  " + consoleText(row.op);
                if (!row.value.empty()) {
                    line = "    " + pad(row.label, labelWidth) + "  " + pad(row.op, opWidth) +
                           "  " + consoleText(row.value);
                }
            }
            out += line + '\n';
        }
    }
    return out;
}

std::string jsonLayout(const NamedFilterSet& set) {
    std::string out = "[";
    for (size_t n = 0; n < set.lists.size(); ++n) {
        const CFilter& list = *set.lists[n];
        // The separator goes before an element, so no comma follows the last one.
        out += n == 0 ? "\n  " : ",\n  ";
        out += "{\"name\": " + jsonString(list.DisplayName()) + ", \"items\": [";
        const std::vector<Row> rows = rowsOf(list);
        for (size_t i = 0; i < rows.size(); ++i) {
            out += i == 0 ? "\n    " : ",\n    ";
            out += "{\"label\": " + jsonString(rows[i].label) +
                   ", \"operator\": " + jsonString(rows[i].op) +
                   ", \"value\": " + jsonString(rows[i].value) + "}";
        }
        // A list without items closes on the same line, as "items": []}.
        out += rows.empty() ? "]}" : "\n  ]}";
    }
    out += set.lists.empty() ? "]\n" : "\n]\n";
    return out;
}

}  // namespace

int runLists(const std::vector<std::string>& argv) {
    Arguments args(argv, {"--format", "--root", "--support"}, {"--help"});
    if (args.flag("--help")) {
        writeOut(kListsUsage);
        return kExitDone;
    }
    if (args.operands().size() > 1) throw UsageError("lists takes one FILE at most");
    // Checked before the file is opened, so a wrong format is a usage error even when the file is
    // bad too.
    const std::string format = args.value("--format").value_or("text");
    if (format != "text" && format != "json") {
        throw UsageError("--format must be text or json, not '" + format + "'");
    }
    std::optional<std::string> path;
    if (!args.operands().empty()) path = args.operands().front();

    // Must come before readFilterFile, which relies on Environment when it looks for the command's
    // own file.
    Environment env(folderOptions(args));
    FilterFileRead read;
    readFilterFile(path, read);
    // Written before complete is looked at, so the lists ahead of a fault still reach stdout.
    writeOut(format == "json" ? jsonLayout(read.set) : textLayout(read.set));
    if (!read.complete) {
        std::fprintf(stderr, "%s\n", messageText(read.faultText()).c_str());
        return kExitBadInput;
    }
    return kExitDone;
}

}  // namespace zvfilter

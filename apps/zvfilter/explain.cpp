// zvfilter explain: why objects of a drawing pass or fail a named list, item by item, computed
// by the host's selection evaluator on the chain the module builds from the list.
#include "host/selection/explain.h"

#include <algorithm>
#include <string>
#include <vector>

#include "apply_list.h"
#include "cli.h"
#include "filter_file.h"
#include "host/session.h"
#include "json.h"
#include "selection/selection_filter.h"
#include "verbs.h"

namespace zvfilter {

// Shows, item by item, why chosen objects pass or fail a named list. runExplain reads the list,
// opens the drawing and prepares two views of the list: the chain from buildSelectionFilter, which
// explainObject evaluates, and the rows from rowsOf, which hold the columns to display. The two
// are joined by chain position alone, so rowsOf has to count records just as the chain builder
// lays them out. Each handle gives one text or JSON block, and the blocks are printed together at
// the end, so a rejected chain leaves stdout empty.
const char* const kExplainUsage =
    "Usage: zvfilter explain DRAWING.dxf --list NAME HANDLE... [--filters FILE]\n"
    "                        [--format text|json] [--root DIR] [--support DIRS]\n"
    "\n"
    "For each object named by its HANDLE (hexadecimal), shows every item of the named list\n"
    "NAME in order, indented by its grouping: the item, the object's value of the item's\n"
    "group (or the default the host compares when the object lacks the group), and whether\n"
    "it passes; each group's result; and the verdict, which is the selection's.\n"
    "\n"
    "  --list NAME      the named list (its name exactly, letter case counts)\n"
    "  --filters FILE   the named-filter file (else the one the filter command would find)\n"
    "  --format text    lines for people (the default)\n"
    "  --format json    an array of {\"handle\", \"type\", \"layer\", \"passes\", \"items\": "
    "[...]}\n"
    "  --root DIR       the host's root folder (else ZVHOST_ROOT, else the default)\n"
    "  --support DIRS   the host's support path, ':'-separated (else ZVHOST_SUPPORT)\n"
    "\n"
    "A handle the drawing does not hold is reported on stderr, the others are explained, and\n"
    "the exit code is 1. A list whose chain the host rejects is an error (exit 1).\n";

namespace {

using zv::host::Drawing;
using zv::host::ObjectIndex;
using zv::host::selection::ExplainedNode;
using zv::host::selection::Explanation;
using zv::host::selection::NodeTrace;

struct Row {
    ZvString label, op, value;
    uint32_t firstRecord = 0;  // the chain position of the item's first record
};

// Each item's columns and where its records start in the chain buildSelectionFilter makes:
// an operator record when the item has one, its value record, and a 1001 record after -3.
std::vector<Row> rowsOf(const CFilter& list) {
    std::vector<Row> rows;
    uint32_t at = 0;
    for (int32_t i = 0; i < list.itemCount(); ++i) {
        Row row;
        list.GetItemColumns(i, row.label, row.op, row.value);
        row.firstRecord = at;
        const CFilterItem& item = *list.m_items[static_cast<size_t>(i)];
        // An item with an operator and a plain value takes 2 records, one without an operator
        // takes 1, and one with an operator and xdata takes 3. Three such items in this order
        // start at 0, 2 and 3, and a fourth would start at 6. If the builder's layout changes,
        // this sum must change with it, or results appear beside the wrong item.
        at += (item.m_opCode != -1 ? 1 : 0) + 1 + (item.m_value.restype == kGroupXdata ? 1 : 0);
        rows.push_back(std::move(row));
    }
    return rows;
}

// The item whose records hold chain position `record`.
const Row* rowAt(const std::vector<Row>& rows, uint32_t record) {
    // Rows rise by firstRecord, so the last one starting at or before the record owns it: with
    // starts 0, 2, 3 and 6, record 4 belongs to the row at 3. A position past the end gives the
    // last row, and null comes back only when there are no rows.
    const Row* found = nullptr;
    for (const Row& row : rows) {
        if (row.firstRecord > record) break;
        found = &row;
    }
    return found;
}

// The columns of an item as one caption: blank runs of the dialog's columns become one space.
ZvString caption(const Row& row) {
    // A blank is copied only after a non-blank, and one space is put after each column that does
    // not already end in one. The columns "Color  ", "=" and " 1" thus give "Color = 1", once the
    // space at the end is removed.
    ZvString out;
    for (const ZvString* column : {&row.label, &row.op, &row.value}) {
        for (char16_t c : *column) {
            const bool blank = c == u' ' || c == u'\t';
            if (blank && (out.empty() || out.back() == u' ')) continue;
            out += blank ? u' ' : c;
        }
        if (!out.empty() && out.back() != u' ') out += u' ';
    }
    while (!out.empty() && out.back() == u' ') out.pop_back();
    return out;
}

// A group covers the records from its opening item to its closing item, so its last record leads
// to the row of the closing item.
const Row* rowOf(const std::vector<Row>& rows, const ExplainedNode& node, bool closing) {
    return rowAt(rows, closing ? node.lastRecord : node.firstRecord);
}

std::string textLayout(const Explanation& e, const std::vector<Row>& rows) {
    std::string out = "Object " + consoleText(e.handle) + " (" + consoleText(e.type) +
                      " on layer " + consoleText(e.layer) + ")\n";
    // The host lays out the tree and calls back for captions, telling through closing which end of
    // a group it is writing.
    const ZvString body =
        zv::host::selection::explanationText(e, [&rows](const ExplainedNode& node, bool closing) {
            const Row* row = rowOf(rows, node, closing);
            return row ? caption(*row) : ZvString(u"?");
        });
    // Every line of the body under the object's line.
    std::string text = consoleText(body);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        out += "  " + text.substr(start, end - start) + "\n";
        // Stepping over the line feed means that a body ending in one gives no extra empty line.
        start = end + 1;
    }
    return out;
}

// Leaves the JSON object open, so the caller can add members of its own and must write the closing
// brace.
std::string jsonItem(const Row& row, int depth, const char* kind) {
    return std::string("{\"kind\": \"") + kind + "\", \"depth\": " + std::to_string(depth) +
           ", \"label\": " + jsonString(row.label) + ", \"operator\": " + jsonString(row.op) +
           ", \"value\": " + jsonString(row.value);
}

// The nodes come as a flat list with depths, while the output also marks where each group ends, so
// open holds the groups not yet closed. A group at depth 0, a test at depth 1 and a test at depth
// 0 give the items begin, test, end, test. The group's result stands on its begin item, not on the
// end item.
std::string jsonLayout(const Explanation& e, const std::vector<Row>& rows) {
    std::string out = "{\"handle\": " + jsonString(e.handle) + ", \"type\": " + jsonString(e.type) +
                      ", \"layer\": " + jsonString(e.layer) +
                      ", \"passes\": " + (e.passes ? "true" : "false") + ", \"items\": [";
    bool first = true;
    auto add = [&](const std::string& item) {
        out += first ? "\n    " : ",\n    ";
        out += item;
        first = false;
    };
    // Holds pointers into e.nodes, which stay valid because the vector is not changed while this
    // runs.
    std::vector<const ExplainedNode*> open;
    const Row unknown{};
    auto closeGroup = [&]() {
        const ExplainedNode& g = *open.back();
        const Row* row = rowOf(rows, g, true);
        add(jsonItem(row ? *row : unknown, g.depth, "end") + "}");
        open.pop_back();
    };
    for (const ExplainedNode& node : e.nodes) {
        while (!open.empty() && open.back()->depth >= node.depth) closeGroup();
        const Row* row = rowOf(rows, node, false);
        const std::string result = node.result ? "true" : "false";
        if (node.kind != NodeTrace::Kind::kTest) {
            add(jsonItem(row ? *row : unknown, node.depth, "begin") + ", \"result\": " + result +
                "}");
            open.push_back(&node);
            continue;
        }
        std::string item = jsonItem(row ? *row : unknown, node.depth, "test") +
                           ", \"group\": " + std::to_string(node.code) + ", \"values\": [";
        for (size_t k = 0; k < node.values.size(); ++k) {
            item += (k > 0 ? ", " : "") + jsonString(node.values[k]);
        }
        // null says that no default applied, which keeps that case apart from a default whose text
        // is empty.
        item += "], \"default\": " + (node.defaultApplies ? jsonString(node.defaultText) : "null");
        item += ", \"result\": " + result + "}";
        add(item);
    }
    while (!open.empty()) closeGroup();
    // first is still true when no item was added, and the list then closes on the same line.
    out += first ? "]}" : "\n  ]}";
    return out;
}

// The object of `drawing` with the handle written as `text`, when it is one that a
// selection can take; otherwise why not.
ObjectIndex objectByHandle(const Drawing& drawing, const std::string& text, std::string& why) {
    // Reads the digits from the left, so "1F" becomes 1 * 16 + 15 = 31. Sixteen digits fill the 64
    // bits, which is why longer text is refused. A bad character counts as 0 in the sum but marks
    // the text as unsound, so the sum is then not used.
    uint64_t handle = 0;
    bool sound = !text.empty() && text.size() <= 16;
    for (char c : text) {
        int digit = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
        if (digit < 0) sound = false;
        handle = handle * 16 + static_cast<uint64_t>(digit < 0 ? 0 : digit);
    }
    if (!sound) {
        why = "\"" + text + "\" is not a handle (hexadecimal digits)";
        return zv::host::kNoObject;
    }
    const ObjectIndex index = drawing.findByHandle(handle);
    if (index == zv::host::kNoObject || index >= drawing.objectCount()) {
        why = "no object has the handle " + text;
        return zv::host::kNoObject;
    }
    const zv::host::ObjectRecord& record = drawing.object(index);
    if (record.erased ||
        (record.space != zv::host::Space::kModel && record.space != zv::host::Space::kPaper)) {
        why = "object " + text +
              " is not an object of model or paper space (a selection never "
              "takes it)";
        return zv::host::kNoObject;
    }
    return index;
}

// A chain released on every path.
struct Chain {
    resbuf* records = nullptr;
    ~Chain() { releaseSelectionFilter(records); }
};

}  // namespace

// A handle that cannot be used is reported and skipped, the remaining ones are still explained,
// and exitCode remembers the failure. A list that is malformed, absent or rejected ends the run by
// exception instead.
int runExplain(const std::vector<std::string>& argv) {
    Arguments args(argv, {"--filters", "--list", "--format", "--root", "--support"}, {"--help"});
    if (args.flag("--help")) {
        writeOut(kExplainUsage);
        return kExitDone;
    }
    const std::optional<std::string> listName = args.value("--list");
    if (!listName) throw UsageError("explain needs --list NAME");
    if (args.operands().size() < 2) throw UsageError("explain needs a DRAWING.dxf and a HANDLE");
    const std::string format = args.value("--format").value_or("text");
    if (format != "text" && format != "json") {
        throw UsageError("--format must be text or json, not '" + format + "'");
    }
    const std::string path = args.operands().front();
    const std::vector<std::string> handles(args.operands().begin() + 1, args.operands().end());

    Environment env(folderOptions(args));
    FilterFileRead read;
    readFilterFile(args.value("--filters"), read);
    if (!read.complete) throw InputError(read.faultText());
    const CFilter& list = findList(read, *listName);
    std::vector<std::string> warnings;
    const Drawing& drawing = openDrawingChecked(path, warnings);
    for (const std::string& warning : warnings) writeErr(path + ": note: " + warning);

    const std::vector<Row> rows = rowsOf(list);
    // Declared after env, so the chain is released before the Environment is undone, also when an
    // exception leaves the loop below.
    Chain chain;
    chain.records = buildSelectionFilter(list);
    int exitCode = kExitDone;
    std::vector<std::string> explained;
    for (const std::string& handle : handles) {
        std::string why;
        const ObjectIndex index = objectByHandle(drawing, handle, why);
        if (index == zv::host::kNoObject) {
            writeErr(path + ": " + why);
            exitCode = kExitBadInput;
            continue;
        }
        const Explanation e = zv::host::selection::explainObject(chain.records, drawing, index);
        // The error concerns the list's chain rather than this one object, so it ends the run
        // instead of moving on to the next handle.
        if (e.error != 0) {
            throw InputError(path + ": list \"" + consoleText(list.m_name) +
                             "\" cannot be applied: " + rejectionText(e.error) + " (ERRNO " +
                             std::to_string(e.error) + ")");
        }
        explained.push_back(format == "json" ? jsonLayout(e, rows) : textLayout(e, rows));
    }
    std::string out;
    if (format == "json") {
        // When no handle could be explained, the output is still a complete empty array, "[]".
        out = "[";
        for (size_t n = 0; n < explained.size(); ++n)
            out += (n == 0 ? "\n  " : ",\n  ") + explained[n];
        out += explained.empty() ? "]\n" : "\n]\n";
    } else {
        // Each text block already ends in a line feed, so the one put between two blocks shows as
        // an empty line.
        for (size_t n = 0; n < explained.size(); ++n) out += (n == 0 ? "" : "\n") + explained[n];
    }
    writeOut(out);
    return exitCode;
}

}  // namespace zvfilter

// zvfilter select: the objects of a drawing that a named list passes, selected as the filter
// command selects them (the module's chain builder, the host's "_X" selection).
#include <cstdio>
#include <string>
#include <vector>

#include "cli.h"
#include "filter_file.h"
#include "host/api.h"
#include "host/host.h"
#include "host/selection_api.h"
#include "host/session.h"
#include "json.h"
#include "selection/selection_filter.h"
#include "svg.h"
#include "verbs.h"

namespace zvfilter {

const char* const kSelectUsage =
    "Usage: zvfilter select DRAWING.dxf --list NAME [--filters FILE]\n"
    "                       [--format handles|json] [--svg OUT.svg] [--root DIR] [--support DIRS]\n"
    "\n"
    "Selects the objects of DRAWING.dxf that the named list NAME passes and prints them in\n"
    "drawing order (model space in the file's order, then paper space). The lists come from\n"
    "the named-filter file FILE, or without --filters from the file the filter command would\n"
    "find (the host's support path, else the Support folder under the host's root folder).\n"
    "\n"
    "  --list NAME       the named list to apply (its name exactly, letter case counts)\n"
    "  --format handles  one handle per line, upper-case hexadecimal (the default)\n"
    "  --format json     an array of {\"handle\", \"type\", \"layer\", \"space\"}\n"
    "  --svg OUT.svg     also writes a picture: selected objects highlighted, the rest grey\n"
    "  --root DIR        the host's root folder (else ZVHOST_ROOT, else the default)\n"
    "  --support DIRS    the host's support path, ':'-separated (else ZVHOST_SUPPORT)\n"
    "\n"
    "An unknown list, an unreadable drawing or named-filter file, and a list whose chain the\n"
    "host rejects are errors: a message on stderr and exit 1.\n";

void writeOut(const std::string& text) {
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) {
        throw InputError("the output cannot be written");
    }
    if (std::fflush(stdout) != 0) throw InputError("the output cannot be written");
}

namespace {

using zv::host::Drawing;
using zv::host::ObjectIndex;

std::string handleText(uint64_t handle) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(handle));
    return buf;
}

// The objects of the selection set in drawing order.
std::vector<ObjectIndex> selectedInDrawingOrder(const Drawing& drawing, const zv_ss set) {
    std::vector<bool> chosen(drawing.objectCount(), false);
    int32_t length = 0;
    zvedSSLength(set, &length);
    for (int32_t i = 0; i < length; ++i) {
        zv_name name = {0, 0};
        if (zvedSSName(set, i, name) != kZvNormal) continue;
        Drawing* owner = nullptr;
        ObjectIndex index = zv::host::kNoObject;
        if (zv::host::resolveEntityName(name, owner, index) && owner == &drawing) {
            chosen[index] = true;
        }
    }
    std::vector<ObjectIndex> objects;
    for (ObjectIndex index : drawing.entities()) {
        if (chosen[index]) objects.push_back(index);
    }
    return objects;
}

std::string handlesLayout(const Drawing& drawing, const std::vector<ObjectIndex>& objects) {
    std::string out;
    for (ObjectIndex index : objects) out += handleText(drawing.object(index).handle) + '\n';
    return out;
}

std::string jsonLayout(const Drawing& drawing, const std::vector<ObjectIndex>& objects) {
    std::string out = "[";
    for (size_t n = 0; n < objects.size(); ++n) {
        const ObjectIndex index = objects[n];
        const zv::host::ObjectRecord& record = drawing.object(index);
        out += n == 0 ? "\n  " : ",\n  ";
        out += "{\"handle\": \"" + handleText(record.handle) + "\"";
        out += ", \"type\": " + jsonString(drawing.typeName(index));
        out += ", \"layer\": " + jsonString(drawing.layerName(index));
        out += std::string(", \"space\": \"") +
               (record.space == zv::host::Space::kPaper ? "paper" : "model") + "\"}";
    }
    out += objects.empty() ? "]\n" : "\n]\n";
    return out;
}

// A selection set freed on every path.
struct SelectionSet {
    zv_ss set = {0, 0};
    bool made = false;
    ~SelectionSet() {
        if (made) zvedSSFree(set);
    }
};

}  // namespace

int runSelect(const std::vector<std::string>& argv) {
    Arguments args(argv, {"--filters", "--list", "--format", "--svg", "--root", "--support"},
                   {"--help"});
    if (args.flag("--help")) {
        writeOut(kSelectUsage);
        return kExitDone;
    }
    if (args.operands().empty()) throw UsageError("select needs a DRAWING.dxf");
    if (args.operands().size() > 1) throw UsageError("select takes one DRAWING.dxf");
    const std::optional<std::string> listName = args.value("--list");
    if (!listName) throw UsageError("select needs --list NAME");
    const std::string format = args.value("--format").value_or("handles");
    if (format != "handles" && format != "json") {
        throw UsageError("--format must be handles or json, not '" + format + "'");
    }
    const std::optional<std::string> svgPath = args.value("--svg");
    if (svgPath && svgPath->empty()) throw UsageError("--svg needs a file name");
    const std::string drawingPath = args.operands().front();

    Environment env(folderOptions(args));
    FilterFileRead read;
    readFilterFile(args.value("--filters"), read);
    if (!read.complete) throw InputError(read.faultText());
    const ZvString name = zv::fromUtf8(*listName);
    const int64_t found = read.set.FindList(name);
    if (found < 0) {
        throw InputError(read.path + ": no list is named \"" + consoleText(name) + "\" (" +
                         std::to_string(read.set.lists.size()) + " lists in the file)");
    }
    const CFilter& list = *read.set.lists[static_cast<size_t>(found)];

    // Only a regular file is opened: opening a pipe would wait for a writer.
    if (std::string problem = fileProblem(drawingPath); !problem.empty()) {
        throw InputError(drawingPath + ": " + problem);
    }
    zv::host::dxf::ReadError error;
    if (zv::host::openDrawingFile(drawingPath, error) == nullptr) {
        throw InputError(error.text());
    }
    const Drawing* drawing = zv::host::currentDrawing();
    if (drawing == nullptr) throw InputError(drawingPath + ": the drawing did not open");
    for (const std::string& warning : drawing->loadWarnings()) {
        std::fprintf(stderr, "zvfilter: %s: note: %s\n", drawingPath.c_str(), warning.c_str());
    }

    // The chain is built against the open drawing (materials and transparencies are resolved
    // on the way) and released whatever the selection gives.
    resbuf* chain = buildSelectionFilter(list);
    SelectionSet selection;
    const int result = zvedSSGet(u"_X", nullptr, nullptr, chain, selection.set);
    releaseSelectionFilter(chain);
    selection.made = result == kZvNormal;
    std::vector<ObjectIndex> objects;
    if (result == kZvNormal) {
        objects = selectedInDrawingOrder(*drawing, selection.set);
    } else {
        resbuf errnoValue{};
        zvedGetVar(u"ERRNO", &errnoValue);
        const int code =
            errnoValue.restype == kZvRtLong ? errnoValue.resval.rlong : errnoValue.resval.rint;
        if (code != 0) {
            const int32_t message = validationMessageForErrno(code);
            std::string text =
                message != 0 ? zv::toUtf8(Environment::text(message)) : "the host rejects it";
            throw InputError(drawingPath + ": list \"" + consoleText(name) +
                             "\" cannot be applied: " + text + " (ERRNO " + std::to_string(code) +
                             ")");
        }
        // ERRNO 0: the chain is sound and no object passes.
    }

    if (svgPath) {
        std::vector<bool> highlighted(drawing->objectCount(), false);
        for (ObjectIndex index : objects) highlighted[index] = true;
        writeSvg(*drawing, highlighted, *svgPath);
    }
    writeOut(format == "json" ? jsonLayout(*drawing, objects) : handlesLayout(*drawing, objects));
    return kExitDone;
}

}  // namespace zvfilter

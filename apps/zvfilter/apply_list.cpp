// Applying a named list to a drawing with the module's chain builder and the host's selection.
#include "apply_list.h"

#include <cstdio>

#include "cli.h"
#include "host/api.h"
#include "host/host.h"
#include "host/selection_api.h"
#include "host/session.h"
#include "json.h"
#include "selection/selection_filter.h"

namespace zvfilter {

using zv::host::Drawing;
using zv::host::ObjectIndex;

namespace {

// A selection set freed on every path.
struct SelectionSet {
    zv_ss set = {0, 0};
    bool made = false;
    ~SelectionSet() {
        if (made) zvedSSFree(set);
    }
};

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

}  // namespace

const CFilter& findList(const FilterFileRead& read, const std::string& name) {
    const int64_t found = read.set.FindList(zv::fromUtf8(name));
    if (found < 0) {
        throw InputError(read.path + ": no list is named \"" + consoleText(zv::fromUtf8(name)) +
                         "\" (" + std::to_string(read.set.lists.size()) + " lists in the file)");
    }
    return *read.set.lists[static_cast<size_t>(found)];
}

const Drawing& openDrawingChecked(const std::string& path, std::vector<std::string>& warnings) {
    // Only a regular file is opened: opening a pipe would wait for a writer.
    if (std::string problem = fileProblem(path); !problem.empty()) {
        throw InputError(path + ": " + problem);
    }
    zv::host::dxf::ReadError error;
    if (zv::host::openDrawingFile(path, error) == nullptr) throw InputError(error.text());
    const Drawing* drawing = zv::host::currentDrawing();
    if (drawing == nullptr) throw InputError(path + ": the drawing did not open");
    for (const std::string& warning : drawing->loadWarnings()) warnings.push_back(warning);
    return *drawing;
}

std::string rejectionText(int errnoValue) {
    const int32_t message = validationMessageForErrno(errnoValue);
    return message != 0 ? zv::toUtf8(Environment::text(message)) : "the host rejects it";
}

std::vector<ObjectIndex> selectWithList(const Drawing& drawing, const CFilter& list,
                                        const std::string& path) {
    // The chain is built against the open drawing (materials and transparencies are resolved
    // on the way) and released whatever the selection gives.
    resbuf* chain = buildSelectionFilter(list);
    SelectionSet selection;
    const int result = zvedSSGet(u"_X", nullptr, nullptr, chain, selection.set);
    releaseSelectionFilter(chain);
    selection.made = result == kZvNormal;
    if (result == kZvNormal) return selectedInDrawingOrder(drawing, selection.set);
    resbuf errnoValue{};
    zvedGetVar(u"ERRNO", &errnoValue);
    const int code =
        errnoValue.restype == kZvRtLong ? errnoValue.resval.rlong : errnoValue.resval.rint;
    if (code != 0) {
        throw InputError(path + ": list \"" + consoleText(list.m_name) + "\" cannot be applied: " +
                         rejectionText(code) + " (ERRNO " + std::to_string(code) + ")");
    }
    return {};  // ERRNO 0: the chain is sound and no object passes
}

std::string handleText(uint64_t handle) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(handle));
    return buf;
}

std::string objectJson(const Drawing& drawing, ObjectIndex index) {
    const zv::host::ObjectRecord& record = drawing.object(index);
    std::string out = "{\"handle\": \"" + handleText(record.handle) + "\"";
    out += ", \"type\": " + jsonString(drawing.typeName(index));
    out += ", \"layer\": " + jsonString(drawing.layerName(index));
    out += std::string(", \"space\": \"") +
           (record.space == zv::host::Space::kPaper ? "paper" : "model") + "\"}";
    return out;
}

}  // namespace zvfilter

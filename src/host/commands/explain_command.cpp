// EXPLAIN: why the picked object passes or fails the list the drawing's last filter run
// applied, computed by the selection's own evaluator.
#include "host/commands/command_support.h"
#include "host/host.h"
#include "host/selection/explain.h"
#include "host/selection/selection_sets.h"
#include "host/selection_api.h"
#include "host/session.h"

namespace zv::host::commands {

void explainCommand() {
    if (!needDrawing()) return;
    const Drawing& drawing = *currentDrawing();
    if (!selection::withAppliedFilter(drawing, [](const resbuf*) {})) {
        say(u"No filter list has been applied to this drawing yet: apply one with FILTER first.");
        return;
    }
    zv_name entity = {0, 0};
    zv_point point = {0, 0, 0};
    const int rc = zvedEntSel(selection::kSelectObjectPrompt, entity, point);
    if (rc == kZvCancel) return;
    Drawing* owner = nullptr;
    ObjectIndex object = kNoObject;
    if (rc != kZvNormal || !resolveEntityName(entity, owner, object) || owner != &drawing) {
        say(u"Nothing selected.");
        return;
    }
    selection::withAppliedFilter(drawing, [&](const resbuf* chain) {
        const selection::Explanation e = selection::explainObject(chain, drawing, object);
        if (e.error != 0) {
            // The selection took the chain once; a drawing changed since may make it refuse it.
            say(u"The list of the last filter run cannot be applied now (ERRNO " +
                fromUtf8(std::to_string(e.error)) + u").");
            return;
        }
        say(u"Object " + e.handle + u" (" + shown(e.type) + u" on layer " + shown(e.layer) + u"):");
        const ZvString text = selection::explanationText(e);
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find(u'\n', start);
            if (end == ZvString::npos) end = text.size();
            say(u"  " + shown(ZvStringView(text).substr(start, end - start)));
            start = end + 1;
        }
    });
}

}  // namespace zv::host::commands

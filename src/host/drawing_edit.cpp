// Editing the drawing's storage and the undo history of its edits.
#include <algorithm>
#include <unordered_set>

#include "host/drawing.h"

namespace zv::host {

namespace {

// Records edits to the drawing's objects as named steps that can be undone and redone. Editing
// methods note an object's record and tag end before they change it, while a step is open; endStep
// then takes the state afterwards and puts the step on the undo stack. Undo and redo move steps
// between two stacks and write the kept records back. Only records and tag ranges are kept, not
// tags, so the tags an old record points to must stay in place in m_tags.
struct ObjectChange {
    ObjectIndex index;
    ObjectRecord before;
    uint32_t endBefore;
    ObjectRecord after;
    uint32_t endAfter;
};

struct Step {
    ZvString name;
    uint64_t id = 0;
    std::vector<ObjectChange> changes;
    std::unordered_set<ObjectIndex> touched;  // while the step is open: objects noted
};

}  // namespace

struct Drawing::EditHistory {
    std::vector<Step> undo;
    std::vector<Step> redo;
    std::optional<Step> open;
    // Ids are given once and stay with a step through undo and redo. Saved at 2, undo gives state
    // 1 and redo gives 2 again; undoing and making a new edit gives 3, so the same depth still
    // counts as modified.
    uint64_t nextId = 1;
    uint64_t savedState = 0;  // the id of the last step applied when saved (0: as read)

    uint64_t state() const { return undo.empty() ? 0 : undo.back().id; }
};

// Defined here because delete needs the complete type.
void Drawing::HistoryDeleter::operator()(EditHistory* history) const { delete history; }

// Derives each end from the next object's start: starts 0, 5, 9 with 12 tags give ends 5, 9, 12.
// This holds only while tags lie in object order, so it must run before the first edit moves a
// range.
void Drawing::ensureTagEnds() {
    if (!m_tagEnds.empty() || m_objects.empty()) return;
    m_tagEnds.resize(m_objects.size());
    for (size_t i = 0; i < m_objects.size(); ++i)
        m_tagEnds[i] = i + 1 < m_objects.size() ? m_objects[i + 1].firstTag
                                                : static_cast<uint32_t>(m_tags.size());
}

void Drawing::beginStep(ZvStringView name) {
    if (!m_history) m_history.reset(new EditHistory);
    if (m_history->open) endStep();
    m_history->open = Step{ZvString(name), 0, {}, {}};
}

// Keeps the object's record as it is before the open step first changes it.
void Drawing::noteChange(ObjectIndex i) {
    // Needed even with no step open, since replaceGroups writes m_tagEnds afterwards.
    ensureTagEnds();
    if (!m_history || !m_history->open) return;
    Step& step = *m_history->open;
    if (!step.touched.insert(i).second) return;
    // The second record and end are placeholders until endStep fills them.
    step.changes.push_back({i, m_objects[i], m_tagEnds[i], m_objects[i], m_tagEnds[i]});
}

bool Drawing::endStep() {
    if (!m_history || !m_history->open) return false;
    Step step = std::move(*m_history->open);
    m_history->open.reset();
    std::unordered_set<ObjectIndex>().swap(step.touched);
    bool changed = false;
    for (ObjectChange& c : step.changes) {
        c.after = m_objects[c.index];
        c.endAfter = m_tagEnds[c.index];
        const ObjectRecord& a = c.after;
        const ObjectRecord& b = c.before;
        if (a.firstTag != b.firstTag || a.tagCount != b.tagCount || a.erased != b.erased ||
            a.layer != b.layer || a.colour != b.colour || c.endAfter != c.endBefore)
            changed = true;
    }
    // A step that changed nothing is dropped before the redo stack is cleared, so redo stays
    // possible.
    if (!changed) return false;
    step.id = m_history->nextId++;
    m_history->undo.push_back(std::move(step));
    m_history->redo.clear();
    return true;
}

void Drawing::replaceGroups(ObjectIndex i, std::span<const GroupValue> groups) {
    noteChange(i);
    ObjectRecord& rec = m_objects[i];
    const bool entity = rec.space != Space::kNone;
    // Reset first, so that what storeTags leaves unset does not keep the old groups' values.
    rec.tagCount = 0;
    rec.colour = 256;
    if (entity) rec.layer = m_layerZero;
    storeTags(rec, groups, entity);
    m_tagEnds[i] = static_cast<uint32_t>(m_tags.size());
    changed(i);
}

std::vector<GroupValue> Drawing::groupValues(ObjectIndex i) const {
    std::vector<GroupValue> out;
    const ObjectRecord& rec = m_objects[i];
    const uint32_t end = tagsEnd(i);
    out.reserve(end - rec.firstTag);
    for (uint32_t k = rec.firstTag; k < end; ++k) out.push_back(value(m_tags[k]));
    return out;
}

void Drawing::eraseObject(ObjectIndex i, bool erased) {
    if (m_objects[i].erased == erased) return;
    noteChange(i);
    // Only the flag changes; the record keeps its place, so object indices stay valid.
    m_objects[i].erased = erased;
    changed(i);
}

ObjectIndex Drawing::createTableRecord(TableKind table, ZvStringView type,
                                       std::span<const GroupValue> groups) {
    ensureTagEnds();
    ObjectIndex i = addObject(type, Space::kNone, groups);
    m_tables[static_cast<size_t>(table)].push_back(i);
    if (m_history && m_history->open) {
        // Added directly because noteChange would keep the new record as present, not erased.
        ObjectRecord before = m_objects[i];
        before.erased = true;  // undoing the step takes the record away again
        m_history->open->changes.push_back({i, before, m_tagEnds[i], m_objects[i], m_tagEnds[i]});
        m_history->open->touched.insert(i);
    }
    return i;
}

bool Drawing::canUndo() const { return m_history && !m_history->undo.empty(); }
bool Drawing::canRedo() const { return m_history && !m_history->redo.empty(); }

std::optional<ZvString> Drawing::undo() {
    if (!canUndo()) return std::nullopt;
    // An open step that changed something lands on top of the stack and is the one undone.
    if (m_history->open) endStep();
    Step step = std::move(m_history->undo.back());
    m_history->undo.pop_back();
    for (auto c = step.changes.rbegin(); c != step.changes.rend(); ++c) {
        m_objects[c->index] = c->before;
        m_tagEnds[c->index] = c->endBefore;
        changed(c->index);
    }
    ZvString name = step.name;
    m_history->redo.push_back(std::move(step));
    return name;
}

std::optional<ZvString> Drawing::redo() {
    if (!canRedo()) return std::nullopt;
    Step step = std::move(m_history->redo.back());
    m_history->redo.pop_back();
    for (const ObjectChange& c : step.changes) {
        m_objects[c.index] = c.after;
        m_tagEnds[c.index] = c.endAfter;
        changed(c.index);
    }
    ZvString name = step.name;
    m_history->undo.push_back(std::move(step));
    return name;
}

bool Drawing::modified() const { return m_history && m_history->state() != m_history->savedState; }

void Drawing::markSaved() {
    if (!m_history) m_history.reset(new EditHistory);
    m_history->savedState = m_history->state();
}

}  // namespace zv::host

// Per-drawing filter records, their release with the drawing, and the start and end of a run.
#include "module/filter_data.h"

#include "host/api.h"
#include "model/catalog.h"
#include "platform/module.h"
#include "platform/object.h"

namespace {
// Keeps one filter record per document, keyed by the document's address, and exchanges it with the
// dialog's set around each run. beginFilterRun copies the record into the set and adds the lists
// from the file; endFilterRun copies the working list back if it was applied and then empties the
// set. This pointer is how both the command and endFilterRun reach the manager.
FilterDataManager* g_instance = nullptr;
}  // namespace

FilterDataManager::FilterDataManager() : m_previousInstance(g_instance) {
    g_instance = this;
    zvDocManagerPtr()->addReactor(this);
}

FilterDataManager::~FilterDataManager() {
    // Leaving the document manager first ensures that no document notification arrives while the
    // records are being deleted.
    zvDocManagerPtr()->removeReactor(this);
    for (auto& [key, record] : m_records) record->RemoveAllItems();
    m_records.clear();
    // If A and then B were constructed, destroying B makes A current again.
    if (g_instance == this) g_instance = m_previousInstance;
}

FilterDataManager* FilterDataManager::instance() { return g_instance; }

uint64_t FilterDataManager::keyOf(const ZvApDocument* doc) {
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(doc));
}

DrawingFilterRecord& FilterDataManager::recordForDocument(ZvApDocument* doc) {
    // The map lookup inserts an empty slot for an unknown document, filled on the next line. The
    // record lives on the heap, so the returned reference survives later insertions and ends with
    // the document.
    std::unique_ptr<DrawingFilterRecord>& slot = m_records[keyOf(doc)];
    if (!slot) slot = std::make_unique<DrawingFilterRecord>();
    return *slot;
}

void FilterDataManager::documentToBeDestroyed(ZvApDocument* doc) {
    auto it = m_records.find(keyOf(doc));
    if (it == m_records.end()) return;
    it->second->RemoveAllItems();
    // The entry must go with the document, because a later document may be allocated at the same
    // address and would inherit its filter.
    m_records.erase(it);
}

const DrawingFilterRecord* FilterDataManager::findRecord(const ZvApDocument* doc) const {
    auto it = m_records.find(keyOf(doc));
    return it == m_records.end() ? nullptr : it->second.get();
}

int32_t beginFilterRun(NamedFilterSet& set, DrawingFilterRecord& record) {
    AppendFilterCopy(set.lists, record);
    if (set.OpenFilterFile(false)) {
        if (!set.ReadNamedFilters()) {
            ZvString message;
            if (AfxLoadString(kStrFilterFileMalformed, message)) zvutPrintf(u"%s", message.c_str());
        }
        try {
            set.file.Close();
        } catch (const CFileException&) {
            // A file that was only read: nothing of it can be lost by a failing close.
        }
    }
    const int64_t last = static_cast<int64_t>(set.lists.size()) - 1;
    int64_t index = record.savedIndex;
    // The upper bound is applied before the lower one: a saved index of 5 with three lists becomes
    // 2, and with no lists last is -1, which the next test raises to 0.
    if (index > last) index = last;
    if (index < 0) index = 0;
    set.currentIndex = index;
    return 1;
}

int32_t endFilterRun(NamedFilterSet& set, uint8_t applied) {
    FilterDataManager* manager = FilterDataManager::instance();
    if (applied != 0 && manager != nullptr && !set.lists.empty()) {
        DrawingFilterRecord& record = manager->recordForDocument(zvDocManagerPtr()->curDocument());
        record.savedIndex = set.currentIndex;
        record.RemoveAllItems();
        const CFilter& working = *set.lists.front();
        for (const auto& item : working.m_items) {
            // The items are copied because clearing the set below deletes the originals.
            record.m_items.push_back(std::make_unique<CFilterItem>(*item));
            if (item->m_kind == kObjectType) record.AddTypeName(item->m_defIndex);
        }
    }
    set.lists.clear();
    return 1;
}

// The filter state each open drawing keeps between runs of the command: its working list and
// the index of the list that was current when a list was last applied, owned by one reactor of
// the document manager, and the two steps that move it into and out of the dialog's set.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "host/runtime.h"
#include "model/filter.h"
#include "storage/named_filter_set.h"

// A drawing's working list (named " ", items owned by the record) and the saved index.
class DrawingFilterRecord : public CFilter {
public:
    DrawingFilterRecord() : CFilter(kWorkingListName) {}

    // Index, in the dialog's set, of the list current at the last Apply; 0 for a new record.
    int64_t savedIndex = 0;
};

// Owns one record per open document. Registers itself with the document manager when it is
// constructed and leaves it when it is destroyed, releasing every record still held.
class FilterDataManager : public ZvApDocManagerReactor {
public:
    FilterDataManager();
    ~FilterDataManager() override;
    FilterDataManager(const FilterDataManager&) = delete;
    FilterDataManager& operator=(const FilterDataManager&) = delete;

    // The document's record, made (empty, saved index 0) on first use.
    DrawingFilterRecord& recordForDocument(ZvApDocument* doc);
    // Releases the document's record, if it has one.
    void documentToBeDestroyed(ZvApDocument* doc) override;

    // The record of `doc` when there is one (for tests and diagnostics), else null.
    const DrawingFilterRecord* findRecord(const ZvApDocument* doc) const;
    size_t recordCount() const { return m_records.size(); }

    // The manager of the loaded module (the last one constructed and not yet destroyed).
    static FilterDataManager* instance();

private:
    static uint64_t keyOf(const ZvApDocument* doc);
    std::map<uint64_t, std::unique_ptr<DrawingFilterRecord>> m_records;
    FilterDataManager* m_previousInstance = nullptr;
};

// Fills the empty `set` for one run: a copy of the record's list as list 0, then every named
// list of the named-filter file (resource string 84 on the command line when the file is
// malformed; a file that cannot be opened is passed over), and the record's saved index,
// clamped to the set, as the current index. Returns 1.
int32_t beginFilterRun(NamedFilterSet& set, DrawingFilterRecord& record);

// Ends a run: when `applied` is set, the current document's record takes the set's current
// index and deep copies of the working list's items (its object-type names rebuilt). In every
// case every list of the set is deleted. Returns 1.
int32_t endFilterRun(NamedFilterSet& set, uint8_t applied);

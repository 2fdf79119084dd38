// Filter lists and their items: ownership of the items' host strings, insertion, replacement,
// removal and deep copies of whole lists.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "host/resbuf.h"
#include "platform/object.h"
#include "platform/types.h"

// One condition of a filter list. Owns the host string of its value record (when the group code
// carries one); copies are deep, so two items never share a string.
class CFilterItem {
public:
    // m_opCode -1, no operator, a zeroed value record (null next link, null string).
    CFilterItem();
    ~CFilterItem();
    // Copies all five fields; the copy gets its own string and a null next link.
    CFilterItem(const CFilterItem& other);
    CFilterItem& operator=(const CFilterItem& other);
    // A move hands the string over; the source keeps no string afterwards.
    CFilterItem(CFilterItem&& other) noexcept;
    CFilterItem& operator=(CFilterItem&& other) noexcept;

    // The value record's text, or null when the group code holds no string or none is set.
    const ZvChar* valueString() const;
    // Replaces the value record's text by a host copy of `text` (null clears it). Set the group
    // code first: a group code that holds no string leaves the record as it is and gives false.
    bool setValueString(const ZvChar* text);

    // -4 when the item carries a relational operator (emitted before the value record), -1 not.
    int16_t m_opCode = -1;
    ZvString m_operator;
    // Group code and value; the next link stays null while the item is in a list.
    resbuf m_value;
    int32_t m_kind = 0;
    int64_t m_defIndex = 0;
};

// m_opCode of an item with and without a relational operator.
constexpr int16_t kOpCodeOperator = -4;
constexpr int16_t kOpCodeNone = -1;

// The name of the unnamed working list.
inline constexpr const ZvChar* kWorkingListName = u" ";

// One filter list: its name, its conditions in order and the object types it tests.
class CFilter : public CObject {
public:
    explicit CFilter(ZvString name);
    ~CFilter() override;
    // Deep copies: name, items (each with its own strings) and type names as they stand.
    CFilter(const CFilter& other);
    CFilter& operator=(const CFilter& other);

    // The name, except that the unnamed working list " " shows resource string 203.
    ZvString DisplayName() const;

    // Type names are the DXF names of the catalog rows of the list's object-type items.
    int HasTypeName(int64_t row) const;
    void AddTypeName(int64_t row);
    void RemoveTypeName(int64_t row);

    // Stores a deep copy of `item` (the caller keeps it). Position -1 or at/after the end
    // appends; otherwise the copy goes before the item at `position`, or replaces it when
    // `replace` is set (the old item leaves through RemoveItemAt). Type names are left to the
    // caller. A negative position other than -1 also appends.
    void InsertItem(const CFilterItem& item, int32_t position, bool replace);
    // Removes and destroys the item at `position` and its type name. An empty list ignores the
    // call; a position outside a non-empty list raises CInvalidArgException.
    void RemoveItemAt(int32_t position);
    // Destroys every item and empties the type names.
    void RemoveAllItems();

    // The three list-view texts of the item at `position`: label, operator, value. The label
    // is always set; the other two as the item's kind requires (left as passed otherwise).
    // A position outside the list raises CInvalidArgException. Defined in item_text.cpp.
    void GetItemColumns(int32_t position, ZvString& label, ZvString& op, ZvString& value) const;

    int32_t itemCount() const { return static_cast<int32_t>(m_items.size()); }
    // The item at `position`; CInvalidArgException outside the list.
    const CFilterItem& itemAt(int32_t position) const;
    CFilterItem& itemAt(int32_t position);

    ZvString m_name;
    // The list owns its items; readers that build items on the heap push them here directly.
    std::vector<std::unique_ptr<CFilterItem>> m_items;
    std::list<ZvString> m_typeNames;
};

// Releases the host strings of a chain's string-valued records (group codes -440, -347, -4,
// -3, 0, 1, 2, 3, 6, 7, 8) and clears their pointers; the records stay. Null does nothing.
void FreeValueStrings(resbuf* record);

// Copies the whole record (next link included) and gives the target its own copy of a string
// value. The target's previous contents are overwritten, not released. Null does nothing.
void CopyValue(const resbuf* source, resbuf* target);

// True when group code `code` holds a host string owned by its record or item.
bool IsValueStringGroup(int code);

// Appends a deep copy of `source` to `lists`, named by its DisplayName, with its type names
// rebuilt from its object-type items. Returns the new list.
CFilter& AppendFilterCopy(std::vector<std::unique_ptr<CFilter>>& lists, const CFilter& source);

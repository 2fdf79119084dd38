// Filter lists and items: value ownership, insertion and removal, deep copies.
#include "model/filter.h"

#include <algorithm>
#include <utility>

#include "model/catalog.h"
#include "platform/module.h"

namespace {

// Keeps ordered lists of filter conditions in which an item owns the host string of its value
// record. The group code in the record decides whether there is a string at all, so copying,
// moving and releasing first ask IsValueStringGroup. Items enter a list as deep copies through
// InsertItem and leave through RemoveItemAt or RemoveAllItems. The list's type names live beside
// the items: removal updates them, while insertion leaves them to the caller.
constexpr uint32_t kWorkingListDisplayNameId = 203;

// Releases the string of one record, leaving any records linked after it alone.
void FreeOwnString(resbuf& record) {
    // The group code is tested before the pointer because resval is a union: under code 40 the
    // same bytes hold a real, not an address.
    if (IsValueStringGroup(record.restype) && record.resval.rstring != nullptr) {
        zvutDelBuffer(record.resval.rstring);
        // Clearing the pointer makes a second release of the same record do nothing.
        record.resval.rstring = nullptr;
    }
}

// Null means a row outside 0 to 89. Property rows such as row 1 give an empty but non-null name.
const ZvChar* DxfNameOf(int64_t row) {
    if (row < 0 || row >= kFilterItemCount) {
        return nullptr;
    }
    return FilterItemCatalog[row].dxfName;
}

}  // namespace

bool IsValueStringGroup(int code) {
    switch (ValueKindOf(code)) {
        case kObjectType:
        case kText:
        case kNamed:
        case kGrouping:
            return true;
        default:
            return false;
    }
}

void FreeValueStrings(resbuf* record) {
    for (resbuf* rb = record; rb != nullptr; rb = rb->rbnext) {
        FreeOwnString(*rb);
    }
}

void CopyValue(const resbuf* source, resbuf* target) {
    if (source == nullptr || target == nullptr) {
        return;
    }
    *target = *source;
    if (IsValueStringGroup(source->restype) && source->resval.rstring != nullptr) {
        // The record assignment left both records pointing at one buffer. Clearing the target
        // first keeps it from sharing the source's string should no new one be stored.
        target->resval.rstring = nullptr;
        zvutNewString(source->resval.rstring, target->resval.rstring);
    }
}

// --- CFilterItem -----------------------------------------------------------------------------

CFilterItem::CFilterItem() : m_value{} {}

CFilterItem::~CFilterItem() { FreeOwnString(m_value); }

CFilterItem::CFilterItem(const CFilterItem& other)
    : m_opCode(other.m_opCode),
      m_operator(other.m_operator),
      m_value{},
      m_kind(other.m_kind),
      m_defIndex(other.m_defIndex) {
    CopyValue(&other.m_value, &m_value);
    // CopyValue also takes over the next link, which would tie this item to the source's chain.
    m_value.rbnext = nullptr;
}

CFilterItem& CFilterItem::operator=(const CFilterItem& other) {
    if (this != &other) {
        CFilterItem copy(other);
        *this = std::move(copy);
    }
    return *this;
}

CFilterItem::CFilterItem(CFilterItem&& other) noexcept
    : m_opCode(other.m_opCode),
      m_operator(std::move(other.m_operator)),
      m_value(other.m_value),
      m_kind(other.m_kind),
      m_defIndex(other.m_defIndex) {
    m_value.rbnext = nullptr;
    // Only a string changes owner; for other kinds the source keeps its numbers, since clearing
    // the pointer would overwrite part of them.
    if (IsValueStringGroup(other.m_value.restype)) {
        other.m_value.resval.rstring = nullptr;
    }
}

CFilterItem& CFilterItem::operator=(CFilterItem&& other) noexcept {
    if (this != &other) {
        // The old string must go while the old group code is still in the record, as that code
        // tells whether there is one.
        FreeOwnString(m_value);
        m_opCode = other.m_opCode;
        m_operator = std::move(other.m_operator);
        m_value = other.m_value;
        m_value.rbnext = nullptr;
        m_kind = other.m_kind;
        m_defIndex = other.m_defIndex;
        if (IsValueStringGroup(other.m_value.restype)) {
            other.m_value.resval.rstring = nullptr;
        }
    }
    return *this;
}

const ZvChar* CFilterItem::valueString() const {
    return IsValueStringGroup(m_value.restype) ? m_value.resval.rstring : nullptr;
}

bool CFilterItem::setValueString(const ZvChar* text) {
    if (!IsValueStringGroup(m_value.restype)) {
        return false;
    }
    ZvChar* fresh = nullptr;
    if (text != nullptr) {
        zvutNewString(text, fresh);
    }
    // Released only after the new copy exists, so `text` may point into the item's present string.
    FreeOwnString(m_value);
    m_value.resval.rstring = fresh;
    return true;
}

// --- CFilter ---------------------------------------------------------------------------------

CFilter::CFilter(ZvString name) : m_name(std::move(name)) {}

CFilter::~CFilter() { RemoveAllItems(); }

CFilter::CFilter(const CFilter& other)
    : CObject(), m_name(other.m_name), m_typeNames(other.m_typeNames) {
    m_items.reserve(other.m_items.size());
    for (const auto& item : other.m_items) {
        m_items.push_back(std::make_unique<CFilterItem>(*item));
    }
}

CFilter& CFilter::operator=(const CFilter& other) {
    if (this != &other) {
        // Copying first means an exception during the copy leaves this list as it was.
        CFilter copy(other);
        RemoveAllItems();
        m_name = std::move(copy.m_name);
        m_items = std::move(copy.m_items);
        m_typeNames = std::move(copy.m_typeNames);
    }
    return *this;
}

ZvString CFilter::DisplayName() const {
    if (m_name == kWorkingListName) {
        ZvString text;
        AfxLoadString(kWorkingListDisplayNameId, text);
        return text;
    }
    return m_name;
}

int CFilter::HasTypeName(int64_t row) const {
    const ZvChar* name = DxfNameOf(row);
    if (name == nullptr) {
        return 0;
    }
    // Names are compared by content, so rows sharing one count as the same type: after row 72 is
    // added, rows 73 and 74 (also LOFTEDSURFACE) are found too.
    return std::find(m_typeNames.begin(), m_typeNames.end(), name) != m_typeNames.end() ? 1 : 0;
}

// A property row would add an empty name, so check the item's kind first, as AppendFilterCopy
// does.
void CFilter::AddTypeName(int64_t row) {
    if (DxfNameOf(row) != nullptr && !HasTypeName(row)) {
        m_typeNames.emplace_back(DxfNameOf(row));
    }
}

void CFilter::RemoveTypeName(int64_t row) {
    const ZvChar* name = DxfNameOf(row);
    if (name == nullptr) {
        return;
    }
    auto found = std::find(m_typeNames.begin(), m_typeNames.end(), name);
    if (found != m_typeNames.end()) {
        m_typeNames.erase(found);
    }
}

void CFilter::InsertItem(const CFilterItem& item, int32_t position, bool replace) {
    // Copied before the list changes, so `item` may itself belong to this list.
    auto copy = std::make_unique<CFilterItem>(item);
    if (position < 0 || position >= itemCount()) {
        m_items.push_back(std::move(copy));
        return;
    }
    if (!replace) {
        m_items.insert(m_items.begin() + position, std::move(copy));
        return;
    }
    // Replacing B in A, B, C at position 1 first gives A, B, X, C; removing position 1 then leaves
    // A, X, C.
    m_items.insert(m_items.begin() + position + 1, std::move(copy));
    RemoveItemAt(position);
}

void CFilter::RemoveItemAt(int32_t position) {
    if (m_items.empty()) {
        return;
    }
    if (position < 0 || position >= itemCount()) {
        throw CInvalidArgException("filter item position out of range");
    }
    // Must precede the erase, which destroys the item holding the row index.
    RemoveTypeName(m_items[position]->m_defIndex);
    m_items.erase(m_items.begin() + position);
}

void CFilter::RemoveAllItems() {
    // Destroyed first to last, as the items stand.
    for (auto& item : m_items) {
        item.reset();
    }
    m_items.clear();
    m_typeNames.clear();
}

const CFilterItem& CFilter::itemAt(int32_t position) const {
    if (position < 0 || position >= itemCount()) {
        throw CInvalidArgException("filter item position out of range");
    }
    return *m_items[position];
}

CFilterItem& CFilter::itemAt(int32_t position) {
    // as_const selects the const overload with its range check; without it this method would call
    // itself endlessly.
    return const_cast<CFilterItem&>(std::as_const(*this).itemAt(position));
}

CFilter& AppendFilterCopy(std::vector<std::unique_ptr<CFilter>>& lists, const CFilter& source) {
    // A copy of the working list takes the display text as its real name, so it is an ordinary
    // named list from then on.
    auto copy = std::make_unique<CFilter>(source.DisplayName());
    copy->m_items.reserve(source.m_items.size());
    for (const auto& item : source.m_items) {
        copy->m_items.push_back(std::make_unique<CFilterItem>(*item));
    }
    for (const auto& item : copy->m_items) {
        if (item->m_kind == kObjectType) {
            copy->AddTypeName(item->m_defIndex);
        }
    }
    lists.push_back(std::move(copy));
    // The reference is to the heap object, so it stays valid when `lists` grows, until that list
    // is removed.
    return *lists.back();
}

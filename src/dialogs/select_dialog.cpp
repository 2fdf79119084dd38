// The value picker: gathering the names of one source when the dialog opens, the sorted list,
// the pattern applied with Enter in the pattern box, and the result of OK.
#include "dialogs/select_dialog.h"

#include <algorithm>
#include <array>
#include <memory>

#include "host/api.h"
#include "host/database.h"
#include "platform/ddx.h"
#include "platform/module.h"

using namespace select_dialog_ids;
using namespace select_dialog_sources;

namespace {

// Characters that keep a name out of every list.
constexpr ZvStringView kExcludedCharacters = u"<>/\\:?*|\",=`";

// Reserved-name numbers of zvdbGetReservedString.
constexpr int kReservedByLayer = 0;
constexpr int kReservedByBlock = 1;

// Where the names of one catalog resource id come from.
enum class Source { kNone, kTable, kMaterials, kTransparency };

// The table field counts only when source is kTable; the rows for materials and transparency fill
// it with kCount, which GatherNames does not read.
struct SourceRow {
    int32_t resId;
    Source source;
    zv::host::TableKind table;
    UINT caption;
};

constexpr SourceRow kSources[] = {
    {kBlockName, Source::kTable, zv::host::TableKind::kBlock, 101},
    {kDimStyleName, Source::kTable, zv::host::TableKind::kDimStyle, 102},
    {kLayer, Source::kTable, zv::host::TableKind::kLayer, 103},
    {kLinetype, Source::kTable, zv::host::TableKind::kLinetype, 202},
    {kTextStyle, Source::kTable, zv::host::TableKind::kTextStyle, 104},
    {kApplication, Source::kTable, zv::host::TableKind::kRegApp, 105},
    {kMaterial, Source::kMaterials, zv::host::TableKind::kCount, 105},
    {kTransparency, Source::kTransparency, zv::host::TableKind::kCount, 230},
};

// An id without a row gives nullptr, and GatherNames then leaves both the caption and the list
// alone. That is the case for m_itemResId at its default 0.
const SourceRow* FindSource(int32_t resId) {
    for (const SourceRow& row : kSources) {
        if (row.resId == resId) return &row;
    }
    return nullptr;
}

// Closes an opened database object when it goes out of scope.
struct CloseObject {
    // The deleter ends the open with close() instead of deleting, so each early return in
    // GatherNames still closes what it opened.
    void operator()(ZvDbObject* object) const { object->close(); }
};
template <class T>
using Opened = std::unique_ptr<T, CloseObject>;

}  // namespace

BEGIN_MESSAGE_MAP(CSelectDialog, CZvUiDialog)
ON_LBN_DBLCLK(kNameList, &CSelectDialog::OnOK)
END_MESSAGE_MAP()

CSelectDialog::CSelectDialog() : CZvUiDialog(kSelectDialogTemplate) {}

CSelectDialog::~CSelectDialog() = default;

// One refused character anywhere is enough: "A|B" fails, "A-B" passes. An empty string passes too,
// which is why AddName tests for it separately.
bool CSelectDialog::IsListableName(const ZvChar* name) {
    if (name == nullptr) return false;
    return ZvStringView(name).find_first_of(kExcludedCharacters) == ZvStringView::npos;
}

void CSelectDialog::AddName(const ZvChar* name) {
    if (name == nullptr || name[0] == u'\0' || !IsListableName(name)) return;
    // The check above runs on the stored name, before translation. When the translation gives
    // nullptr the stored name itself is listed.
    const ZvChar* translated = zvdbXlateReservedString(name, true);
    ZvString text = translated != nullptr ? ZvString(translated) : ZvString(name);
    m_allNames.push_back(text);
    m_shownNames.push_back(text);
    // Before the first exchange the list box is not attached yet; the exchange fills it.
    if (m_nameList.IsWindow()) m_nameList.AddString(text.c_str());
}

void CSelectDialog::GatherNames() {
    const SourceRow* row = FindSource(m_itemResId);
    if (row == nullptr) return;

    ZvString caption;
    if (AfxLoadString(row->caption, caption)) SetWindowText(caption);

    switch (row->source) {
        case Source::kNone:
            return;
        // These two names come from the reserved-name call, so this branch works without an open
        // database. Their order here does not matter because DoDataExchange sorts, and AddName
        // skips a null one.
        case Source::kTransparency: {
            const std::array<const ZvChar*, 2> names = {
                zvdbGetReservedString(kReservedByBlock, true),
                zvdbGetReservedString(kReservedByLayer, true),
            };
            for (const ZvChar* name : names) AddName(name);
            return;
        }
        case Source::kTable:
        case Source::kMaterials:
            break;
    }

    ZvDbHostApplicationServices* services = zvdbHostApplicationServices();
    ZvDbDatabase* database = services != nullptr ? services->workingDatabase() : nullptr;
    // Without a working database the dialog still opens, with its caption set and an empty list.
    if (database == nullptr) return;

    if (row->source == Source::kTable) {
        ZvDbSymbolTable* rawTable = nullptr;
        if (database->getSymbolTable(rawTable, row->table, ZvDb::kForRead) != kZvOk ||
            rawTable == nullptr) {
            return;
        }
        Opened<ZvDbSymbolTable> table(rawTable);
        ZvDbSymbolTableIterator* rawIterator = nullptr;
        if (table->newIterator(rawIterator, true, true) != kZvOk || rawIterator == nullptr) return;
        // Declared after table, so it is destroyed first: the iterator is gone before the table it
        // walks is closed.
        std::unique_ptr<ZvDbSymbolTableIterator> iterator(rawIterator);
        for (iterator->start(true, true); !iterator->done(); iterator->step(true, true)) {
            ZvDbSymbolTableRecord* rawRecord = nullptr;
            // A record that cannot be opened is skipped, and continue still runs the loop's step,
            // so one bad record does not end the walk.
            if (iterator->getRecord(rawRecord, ZvDb::kForRead, false) != kZvOk ||
                rawRecord == nullptr) {
                continue;
            }
            // Closes the record at the end of each pass. AddName has copied the name into its own
            // strings by then, so the pointer from getName is not used after the close.
            Opened<ZvDbSymbolTableRecord> record(rawRecord);
            const ZvChar* name = nullptr;
            if (record->getName(name) == kZvOk) AddName(name);
        }
        return;
    }

    ZvDbDictionary* rawDictionary = nullptr;
    if (database->getMaterialDictionary(rawDictionary, ZvDb::kForRead) != kZvOk ||
        rawDictionary == nullptr) {
        return;
    }
    Opened<ZvDbDictionary> dictionary(rawDictionary);
    std::unique_ptr<ZvDbDictionaryIterator> iterator(dictionary->newIterator());
    if (iterator == nullptr) return;
    for (; !iterator->done(); iterator->next()) AddName(iterator->name());
}

BOOL CSelectDialog::OnInitDialog() {
    // A second run of the same object starts from the drawing again, not from the last run.
    m_allNames.clear();
    m_shownNames.clear();
    m_result.clear();

    SetDlgItemText(kPattern, u"*");
    // Gathering comes before the base OnInitDialog, so that the names already wait in m_shownNames
    // when the first exchange fills the list box.
    GatherNames();
    return CZvUiDialog::OnInitDialog();
}

void CSelectDialog::DoDataExchange(CDataExchange* pDX) {
    // Attaches the list box first, since the calls below need its window. The rest ignores the
    // direction of the exchange: every run sorts m_shownNames and rebuilds the list from it, while
    // m_allNames keeps the order of gathering.
    DDX_Control(pDX, kNameList, m_nameList);
    zvedSortLayerNameArrayNatural(m_shownNames.data(), static_cast<int>(m_shownNames.size()));
    m_nameList.ResetContent();
    for (const ZvString& name : m_shownNames) m_nameList.AddString(name.c_str());
    CZvUiDialog::DoDataExchange(pDX);
}

// Each run filters m_allNames afresh, not the names now shown, so a wider pattern brings names
// back. With Door and Wall gathered, "W*" leaves Wall and a following "*" shows both again.
void CSelectDialog::ApplyPattern() {
    ZvString pattern;
    GetDlgItemText(kPattern, pattern);
    m_shownNames.clear();
    if (!pattern.empty()) {
        for (const ZvString& name : m_allNames) {
            if (zvutWcMatchEx(name.c_str(), pattern.c_str(), true)) m_shownNames.push_back(name);
        }
    }
    // Nothing is read from the controls here; the call serves to run DoDataExchange, which sorts
    // the matches and refills the list.
    UpdateData(TRUE);
}

BOOL CSelectDialog::PreTranslateMessage(MSG* pMsg) {
    if (CWnd::PreTranslateMessage(pMsg)) return TRUE;
    CFrameWnd* frame = GetTopLevelFrame();
    if (frame != nullptr && frame->m_bHelpMode) return FALSE;
    // Enter must be caught before PreTranslateInput, where dialog key handling would take it as
    // the default button and close the dialog instead of filtering.
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN) {
        CWnd* focus = GetFocus();
        CWnd* patternBox = GetDlgItem(kPattern);
        // Compares window handles, not CWnd pointers, because GetFocus and GetDlgItem may return
        // different wrapper objects for the same window.
        if (focus != nullptr && patternBox != nullptr && focus->m_hWnd == patternBox->m_hWnd) {
            ApplyPattern();
            return TRUE;
        }
    }
    return PreTranslateInput(pMsg);
}

void CSelectDialog::OnOK() {
    const int count = m_nameList.GetSelCount();
    // Covers the negative error value of GetSelCount as well as an empty selection. m_result then
    // stays empty, as OnInitDialog left it.
    if (count <= 0) {
        OnCancel();
        return;
    }
    std::vector<int> indices(static_cast<size_t>(count));
    const int fetched = m_nameList.GetSelItems(count, indices.data());
    m_result.clear();
    // Runs to the number of entries really fetched, which may differ from count; a negative error
    // value skips the loop.
    for (int i = 0; i < fetched; ++i) {
        // The comma goes before every entry but the first: Door and Wall give "Door,Wall".
        // IsListableName refuses stored names with a comma, so that such a name does not look like
        // two entries.
        if (i > 0) m_result += u',';
        m_result += m_nameList.GetText(indices[static_cast<size_t>(i)]);
    }
    CZvUiDialog::OnOK();
}

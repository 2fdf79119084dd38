// The filter dialog's named-list commands: the name check of Save As with its duplicate-name
// question, Save As, Delete Current Filter List and the choice of a list in the combo box.
#include <algorithm>

#include "dialogs/filter_dialog.h"
#include "host/ui/task_dialog.h"
#include "platform/module.h"
#include "selection/selection_filter.h"

using namespace filter_dialog_ids;

namespace {

constexpr int32_t kNameAccepted = 1;
constexpr int32_t kNameCancelled = 2;
constexpr int32_t kNameEmpty = 78;
constexpr int32_t kNameRefused = 85;

constexpr UINT kStrWorkingListNotDeleted = 117;
constexpr UINT kStrCopyPrefix = 219;
constexpr UINT kStrListObjectName = 220;

// Characters a list name may not hold: they have meanings in wildcard patterns, in the
// named-filter file's lines or in file names.
constexpr ZvStringView kRefusedCharacters = u"*[]`#@.?~,'!%^&()+={}|\\:;\"<>/";
static_assert(kRefusedCharacters.size() == 29);

// Every white-space character of Unicode (all of them lie in the 16-bit range), so that a name
// pasted with a no-break or an ideographic space at an end is trimmed like one with a blank.
bool IsBlank(ZvChar c) {
    switch (c) {
        case u' ':
        case u'\u0085':  // next line
        case u'\u00A0':  // no-break space
        case u'\u1680':  // ogham space mark
        case u'\u2028':  // line separator
        case u'\u2029':  // paragraph separator
        case u'\u202F':  // narrow no-break space
        case u'\u205F':  // medium mathematical space
        case u'\u3000':  // ideographic space
            return true;
        default:
            return (c >= u'\t' && c <= u'\r') || (c >= u'\u2000' && c <= u'\u200A');
    }
}

void Trim(ZvString& text) {
    size_t end = text.size();
    while (end > 0 && IsBlank(text[end - 1])) --end;
    size_t begin = 0;
    while (begin < end && IsBlank(text[begin])) ++begin;
    text = text.substr(begin, end - begin);
}

ZvString LoadText(UINT id) {
    ZvString text;
    AfxLoadString(id, text);
    return text;
}

int64_t Clamp(int64_t index, size_t count) {
    const int64_t last = std::max<int64_t>(static_cast<int64_t>(count) - 1, 0);
    return std::clamp<int64_t>(index, 0, last);
}

}  // namespace

int32_t CFilterDialog::CheckListName(ZvString& name, int32_t& overwrite) {
    Trim(name);
    if (name.empty()) return kNameEmpty;
    if (name.find_first_of(kRefusedCharacters) != ZvString::npos) return kNameRefused;

    // The working list at index 0 is never compared.
    for (int64_t i = 1; i < static_cast<int64_t>(m_namedFilters.lists.size()); ++i) {
        if (name != m_namedFilters.ListName(i)) continue;
        const ZvString copyName = LoadText(kStrCopyPrefix) + name;
        const TASKDIALOG_KEYVALUE pairs[3] = {
            {u"ObjectName", LoadText(kStrListObjectName)},
            {u"NewlyCreatedName", name},
            {u"NewlyCreatedNameCopyString", copyName},
        };
        QmTaskDialog question;
        if (!question.LoadFromFile(kZvTaskDialogsResource, kZvTaskDuplicateName, pairs, 3)) {
            continue;
        }
        const int answer = question.ShowDialog(AfxGetMainWnd());
        if (answer == kZvTaskCommandOverwrite) {
            overwrite = 1;
        } else if (answer == kZvTaskCommandCopy) {
            // The copy name may be taken too: every list is compared with it again.
            overwrite = 0;
            name = copyName;
            i = 0;
        } else {
            return kNameCancelled;
        }
    }
    return kNameAccepted;
}

void CFilterDialog::OnSaveAs() {
    m_bKeepStatus = 0;
    int32_t overwrite = 0;
    ZvString name;
    GetDlgItemText(kSaveName, name);

    const int32_t checked = CheckListName(name, overwrite);
    if (checked == kNameCancelled) return;
    if (checked != kNameAccepted) {
        ClearStatus();
        ShowMessage(static_cast<UINT>(checked), kSaveName);
        return;
    }

    const int32_t message = validateSelectionFilter(m_namedFilters.GetCurrentList());
    if (message != 0) {
        ShowStatusText(static_cast<UINT>(message));
        return;
    }
    if (!m_namedFilters.AppendRecord(name, overwrite)) return;
    // The record of the name has left the file and its first list the set; a second list of
    // the same name goes too.
    if (overwrite == 1) m_namedFilters.RemoveList(name);

    CFilter saved(name);
    for (const auto& item : m_namedFilters.GetCurrentList().m_items) {
        saved.InsertItem(*item, -1, false);
    }
    AppendFilterCopy(m_namedFilters.lists, saved);
    m_namedFilters.currentIndex =
        Clamp(static_cast<int64_t>(m_namedFilters.lists.size()) - 1, m_namedFilters.lists.size());
    m_bKeepStatus = 0;
    Refresh();
}

void CFilterDialog::OnDeleteList() {
    m_bKeepStatus = 0;
    const int index = m_namedListCombo.GetCurSel();
    if (index < 0) return;
    if (index == 0) {
        ShowStatusText(kStrWorkingListNotDeleted);
        return;
    }
    const ZvString name = m_namedListCombo.GetLBText(index);
    // The combo's entry is the current list, so the list before it becomes current.
    m_namedFilters.currentIndex =
        Clamp(m_namedFilters.currentIndex - 1, m_namedFilters.lists.size());
    if (m_namedFilters.OpenFilterFile(true)) m_namedFilters.RemoveRecord(name);
    Refresh();
}

void CFilterDialog::OnSelChangeNamedList() {
    m_bKeepStatus = 0;
    const int index = m_namedListCombo.GetCurSel();
    const ZvString name = index >= 0 ? m_namedListCombo.GetLBText(index) : ZvString();
    m_namedFilters.currentIndex = Clamp(m_namedFilters.FindList(name), m_namedFilters.lists.size());
    Refresh();
}

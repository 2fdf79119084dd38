// The filter dialog's Add Selected Object command: the dialog hides, the user picks an object
// in the drawing, and the object's type and properties become items after the selected row.
#include "dialogs/filter_dialog.h"
#include "host/api.h"
#include "host/database.h"
#include "platform/module.h"
#include "selection/picked_object.h"

namespace {

constexpr UINT kStrUnsupportedObject = 80;

// Shows the dialog again however the pick loop ends.
class EditorCommandScope {
public:
    explicit EditorCommandScope(CQmUiBaseDialog& dialog) : m_dialog(dialog) {
        m_dialog.BeginEditorCommand();
    }
    ~EditorCommandScope() { m_dialog.CompleteEditorCommand(TRUE); }
    EditorCommandScope(const EditorCommandScope&) = delete;
    EditorCommandScope& operator=(const EditorCommandScope&) = delete;

private:
    CQmUiBaseDialog& m_dialog;
};

}  // namespace

void CFilterDialog::OnAddSelectedObject() {
    m_bKeepStatus = 0;
    m_namedFilters.selectedRow = GetSelectedRow();
    {
        EditorCommandScope hidden(*this);
        bool unsupportedSeen = false;
        for (;;) {
            zv_name entity = {0, 0};
            zv_point point = {0, 0, 0};
            const int picked = zvedEntSel(nullptr, entity, point);
            if (picked == kZvNormal) {
                m_namedFilters.PrepareWorkingList();
                resbuf* chain = zvdbEntGet(entity);
                const int supported = ReduceObjectRecord(&chain);
                if (supported == 1) {
                    m_bKeepStatus = 0;
                    m_namedFilters.AppendObjectItems(
                        chain, static_cast<int32_t>(m_namedFilters.selectedRow));
                } else {
                    ZvString message;
                    AfxLoadString(kStrUnsupportedObject, message);
                    zvutPrintf(u"%s", message.c_str());
                    unsupportedSeen = true;
                }
                if (chain != nullptr) zvutRelRb(chain);
                if (supported == 1) break;
                continue;
            }
            if (picked == kZvCancel) break;
            // Nothing hit: the first try ends the command, after an unsupported object the
            // user is asked again.
            if (!unsupportedSeen) break;
        }
    }
    Refresh();
}

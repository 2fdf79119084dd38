// Registration of the command, the host's application entry point and one run of the command.
#include "module/filter_command.h"

#include "dialogs/filter_dialog.h"
#include "host/api.h"
#include "host/runtime.h"
#include "host/selection_api.h"
#include "module/filter_data.h"
#include "module/resource_module.h"
#include "platform/module.h"
#include "selection/selection_filter.h"

namespace {

// The registry entry `key` when its class derives from T, else null.
template <class T>
T* registryEntry(const ZvChar* key) {
    ZvRxObject* object = zvrxSysRegistry()->at(key);
    // The kind test must come before the static_cast, which checks nothing itself. Callers see the
    // same null for a missing entry and for one of another class.
    if (object == nullptr || !object->isKindOf(T::desc())) return nullptr;
    return static_cast<T*>(object);
}

void printResourceString(uint32_t id) {
    ZvString text;
    // The text is passed as an argument to "%s", so a percent sign in a resource string is printed
    // and not read as a format. A string that fails to load prints nothing.
    if (AfxLoadString(id, text)) zvutPrintf(u"%s", text.c_str());
}

// The filter chain of one run, released however the run ends.
class ChainGuard {
public:
    explicit ChainGuard(resbuf* chain) : m_chain(chain) {}
    ~ChainGuard() { release(); }
    ChainGuard(const ChainGuard&) = delete;
    ChainGuard& operator=(const ChainGuard&) = delete;
    const resbuf* get() const { return m_chain; }
    void release() {
        releaseSelectionFilter(m_chain);
        // Clearing the pointer keeps the destructor from releasing the same chain again after an
        // early release(). The destructor then passes null to releaseSelectionFilter, which
        // therefore has to accept it.
        m_chain = nullptr;
    }

private:
    resbuf* m_chain;
};

// The selection set of one run, freed however the run ends once the host made one.
class SelectionSetGuard {
public:
    SelectionSetGuard() = default;
    ~SelectionSetGuard() { release(); }
    SelectionSetGuard(const SelectionSetGuard&) = delete;
    SelectionSetGuard& operator=(const SelectionSetGuard&) = delete;
    // Until this is called, release() leaves the set alone, so a failed or cancelled selection
    // never frees a set that was not made.
    void keep() { m_made = true; }
    void release() {
        if (m_made) zvedSSFree(set);
        m_made = false;
    }
    zv_ss set = {0, 0};

private:
    bool m_made = false;
};

// Runs the host's selection with `chain`: the implied selection first, the prompt when there
// was none. The set is kept when the last selection succeeded.
int selectWith(const resbuf* chain, SelectionSetGuard& selection) {
    int result = zvedSSGet(u"_I", nullptr, nullptr, chain, selection.set);
    // An error from the implied selection is ambiguous, and ERRNO decides. A nonzero value is a
    // real failure and goes back to the caller; zero means there was nothing preselected, so the
    // user is prompted with the same chain.
    if (result == kZvError) {
        resbuf errnoValue{};
        zvedGetVar(u"ERRNO", &errnoValue);
        if (errnoValue.resval.rint != 0) return result;
        result = zvedSSGet(nullptr, nullptr, nullptr, chain, selection.set);
    }
    if (result == kZvNormal) selection.keep();
    return result;
}

}  // namespace

void registerFilterCommand() {
    // The local name is a string of the resource module, so the scope must be open before
    // AfxLoadString runs.
    ResourceModuleScope scope;
    ZvString localName;
    if (!AfxLoadString(kStrFilterCommandLocalName, localName)) return;
    if (auto* commands = registryEntry<ZvEdCommandStack>(kZvRegisteredCommands)) {
        commands->addCommand(kFilterCommandGroup, kFilterCommandName, localName.c_str(),
                             kFilterCommandFlags, filterCommand, nullptr, -1, nullptr, nullptr);
    }
}

void unregisterFilterCommand() {
    if (auto* commands = registryEntry<ZvEdCommandStack>(kZvRegisteredCommands)) {
        commands->removeGroup(kFilterCommandGroup);
    }
}

void filterCommand() {
    // Declared before the dialog, so the dialog is destroyed while the module's resources are
    // still current.
    ResourceModuleScope scope;
    CFilterDialog dialog;
    FilterDataManager* manager = FilterDataManager::instance();
    if (manager == nullptr) return;
    DrawingFilterRecord& record = manager->recordForDocument(zvDocManagerPtr()->curDocument());
    // Cleared before the dialog runs, because endFilterRun stores the lists only when this flag is
    // set.
    dialog.m_bApplied = 0;
    SelectionSetGuard selection;
    // The order of the two conditions matters: beginFilterRun fills the set that the dialog then
    // shows.
    if (beginFilterRun(dialog.m_namedFilters, record) == 1 &&
        dialog.DoModal() == kFilterDialogApplied) {
        ChainGuard chain(buildSelectionFilter(dialog.m_namedFilters.GetCurrentList()));
        printResourceString(kStrSelectionStarts);
        if (selectWith(chain.get(), selection) == kZvNormal) {
            resbuf cmdActive{};
            if (zvedGetVar(u"CMDACTIVE", &cmdActive) == kZvNormal) {
                // A transparent run has interrupted a command that is waiting for input, so that
                // command is sent the previous-selection answer. Otherwise the set is handed to
                // the host directly.
                if (cmdActive.resval.rint & kZvCmdActiveTransparent) {
                    ZvApDocManager* docs = zvDocManagerPtr();
                    docs->executeInDocument(docs->curDocument(), kPreviousSelectionAnswer, true,
                                            false, false);
                } else {
                    zvedSSSetFirst(selection.set, selection.set);
                }
            }
        }
        // Printed after a failed or cancelled selection too, so the opening message always gets
        // its closing one.
        printResourceString(kStrSelectionEnds);
        chain.release();
    }
    // Also reached when the dialog was cancelled, since the set's lists have to be deleted then as
    // well. The chain built from them has already been released.
    endFilterRun(dialog.m_namedFilters, dialog.m_bApplied);
    // Freed last, after the host has been given the set or the answer that refers to it.
    selection.release();
}

extern "C" __attribute__((visibility("default"))) int zvrxEntryPoint(int message, void* appPacket) {
    if (message == kZvInitAppMsg) {
        // A registry without the linker entry only skips the unlocking; the command is still
        // registered.
        if (auto* linker = registryEntry<ZvRxDynamicLinker>(kZvDynamicLinker)) {
            linker->unlockApplication(appPacket);
        }
        zvrxRegisterAppMDIAware(appPacket);
        registerFilterCommand();
    } else if (message == kZvUnloadAppMsg) {
        unregisterFilterCommand();
    }
    return 0;
}

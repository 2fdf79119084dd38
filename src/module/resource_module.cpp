// Loading and freeing the resource module, and the resource scope guard.
#include "module/resource_module.h"

#include "platform/message_box.h"

namespace {
FilterModuleState g_state;
}  // namespace

FilterModuleState& filterModuleState() { return g_state; }

int32_t loadResourceModule(AFX_EXTENSION_MODULE& record, HINSTANCE instance) {
    FilterModuleState& s = g_state;
    s.instance = instance;
    s.extension = &record;
    if (s.initialised != 0) return s.initialised;
    s.initialised = AfxInitExtensionModule(record, instance) ? 1 : 0;
    if (s.initialised == 0) return 0;

    HINSTANCE resources = AfxLoadLibrary(kResourceModuleFile);
    if (resources != nullptr) {
        s.resourceModule = resources;
        s.resourceLoaded = 1;
        record.hResource = resources;
    } else {
        // The message names the file the loader looked for, with the platform's suffix.
        const ZvString file = AfxPlatformLibraryName(kResourceModuleFile);
        ZvString text(kResourceModuleMissingFormat);
        text.replace(text.find(u"%s"), 2, file);
        AfxMessageBox(text.c_str(), MB_OK);
        s.initialised = 0;
    }
    AfxAddExtensionLibrary(record);
    return s.initialised;
}

void freeResourceModule() {
    FilterModuleState& s = g_state;
    if (s.initialised != 0) {
        if (s.resourceLoaded != 0) {
            AfxFreeLibrary(s.resourceModule);
            s.resourceModule = nullptr;
            s.resourceLoaded = 0;
        }
        if (s.extension != nullptr) AfxTermExtensionModule(*s.extension);
        s.initialised = 0;
    } else if (s.extension != nullptr && s.extension->bInitialized) {
        // Initialised as an extension library but without its resources: the record still
        // has to leave the platform's search before the module's memory goes.
        AfxTermExtensionModule(*s.extension);
    }
    s.extension = nullptr;
}

HINSTANCE filterResourceHandle() {
    return g_state.resourceLoaded ? g_state.resourceModule : nullptr;
}

ResourceModuleScope::ResourceModuleScope() : m_previous(AfxGetResourceHandle()) {
    AfxSetResourceHandle(filterResourceHandle());
}

ResourceModuleScope::~ResourceModuleScope() { AfxSetResourceHandle(m_previous); }

// The module's hold on its resource module: loading it when the module attaches, freeing it at
// detach, the state both keep, and the scope guard that makes it the current resource source.
#pragma once

#include <cstdint>

#include "platform/module.h"
#include "platform/types.h"

// The resource module's file name as the module asks for it; the platform's loader replaces
// the suffix by its own.
inline constexpr const ZvChar* kResourceModuleFile = u"zvfilterres.dll";
// The text shown, once, when the resource module cannot be loaded; the only text of the
// module that does not come from the resource module.
inline constexpr const ZvChar* kResourceModuleMissingFormat = u"%s not found";

// Module-wide state of the loaded module.
struct FilterModuleState {
    // The instance handle given at attach (null when the module was loaded by the host's own
    // loader, which gives the platform no handle for it).
    HINSTANCE instance = nullptr;
    // The extension-module record given at attach; null before the first attach.
    AFX_EXTENSION_MODULE* extension = nullptr;
    // Nonzero once the extension library was initialised and the resource module loaded.
    int32_t initialised = 0;
    // The resource module, null when loading it failed.
    HINSTANCE resourceModule = nullptr;
    uint8_t resourceLoaded = 0;
};

// The one state of this module.
FilterModuleState& filterModuleState();

// Process attach: keeps `instance`, initialises `record` as an extension library and loads the
// resource module by the system's search order. When the resource module is missing the
// message box "%s not found" (with the file name looked for) is shown and the initialised flag
// stays clear. In both cases the record joins the platform's resource search. Returns the
// initialised flag.
int32_t loadResourceModule(AFX_EXTENSION_MODULE& record, HINSTANCE instance);

// Process detach: frees the resource module when it was loaded and terminates the extension
// library. The record also leaves the resource search when the resource module was missing,
// so the platform never keeps a record of a module that is gone.
void freeResourceModule();

// The resource module's handle, or null when it is not loaded.
HINSTANCE filterResourceHandle();

// Makes the resource module the platform's current resource handle for the life of the scope
// and puts the previous handle back afterwards, also when an exception leaves the scope.
class ResourceModuleScope {
public:
    ResourceModuleScope();
    ~ResourceModuleScope();
    ResourceModuleScope(const ResourceModuleScope&) = delete;
    ResourceModuleScope& operator=(const ResourceModuleScope&) = delete;

private:
    HINSTANCE m_previous;
};

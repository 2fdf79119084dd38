// Shared-object loading, the current resource handle, and loading strings and dialog
// templates from a resource module.
#pragma once

#include <optional>
#include <string>

#include "platform/resource_table.h"
#include "platform/types.h"

// An opaque handle of a loaded shared object (resource module or plug-in).
struct ZvModule;
using HINSTANCE = ZvModule*;

// Loads a shared object. A bare file name (no slash) is looked for first in the folder of the
// running program, then in the folder the platform library was loaded from, then in the
// system's search order; a path is used as it is. The platform's
// shared-object suffix (".so") replaces a ".dll" suffix. Returns null on failure; then
// AfxLastLoadError() says why.
HINSTANCE AfxLoadLibrary(const ZvChar* name);
// Unloads a module. A module that is the current resource handle or an extension library's
// resource is first taken out of the resource search, so nothing keeps a dangling handle.
// False for a handle that AfxLoadLibrary did not return (or that was freed already).
bool AfxFreeLibrary(HINSTANCE module);
std::string AfxLastLoadError();
// The file name after suffix replacement, as AfxLoadLibrary looks for it ("zvfilterres.so").
ZvString AfxPlatformLibraryName(const ZvChar* name);
// Makes a resource table that lives in the calling program (a test's own templates) a module
// handle of its own, without any shared object; AfxFreeLibrary releases it. `name` is what
// diagnostics call it. Null when the table is unusable (wrong version, strings not sorted).
HINSTANCE AfxRegisterResourceTable(const ZvResourceTable* table, const char* name);
// The path a module was loaded from (or the name it was registered under).
std::string AfxModulePath(HINSTANCE module);
// A symbol of a loaded module, or null.
void* AfxGetProcAddress(HINSTANCE module, const char* symbol);
// The resource table of a module, or null when it exports none.
const ZvResourceTable* AfxGetResourceTable(HINSTANCE module);

// The current resource handle, from which strings and dialog templates are loaded.
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE module);

// Loads string `id` from the resource search: the current resource handle first, then the
// extension libraries in the order they were added. Returns false (and leaves `out` empty)
// when no module of the search has such a string: a missing string is never reported as an
// empty text. Each module finds a string through an index built when it was loaded: cheap.
bool AfxLoadString(uint32_t id, ZvString& out);
std::optional<ZvString> AfxLoadString(uint32_t id);
// The same search, giving the text where it stands in the module's table instead of a copy
// (as the platform's string loading does when given no buffer). The view is valid while the
// module stays loaded; false (and an empty view) when no module has the string.
bool AfxLoadStringView(uint32_t id, ZvStringView& out);
// Loads string `id` from a given module.
bool AfxLoadStringFrom(HINSTANCE module, uint32_t id, ZvString& out);

// The dialog template `id` of the resource search (current handle, then the extension
// libraries), or null.
const ZvDialogTemplate* AfxLoadDialogTemplate(uint32_t id);

// Extension-library records: modules whose resources take part in the resource search
// (AfxFindResourceHandle), in the order they were added.
struct AFX_EXTENSION_MODULE {
    bool bInitialized = false;
    HINSTANCE hModule = nullptr;
    HINSTANCE hResource = nullptr;
};
bool AfxInitExtensionModule(AFX_EXTENSION_MODULE& record, HINSTANCE module);
void AfxTermExtensionModule(AFX_EXTENSION_MODULE& record);
// Adds the record's resource module to the resource search (the library record).
void AfxAddExtensionLibrary(AFX_EXTENSION_MODULE& record);
// The first module of the search (current handle, then the extension libraries) that holds
// string `id`, or null.
HINSTANCE AfxFindStringResourceHandle(uint32_t id);

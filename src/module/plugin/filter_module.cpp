// The plug-in zvfilter.so: the module's global objects in the order they must be built, and
// last the object whose construction attaches the module (loads the resource module) and whose
// destruction detaches it. Loading the shared object attaches; unloading it detaches, and then
// the objects go in reverse order.
#include "model/catalog.h"
#include "module/filter_command.h"
#include "module/filter_data.h"
#include "module/resource_module.h"
#include "platform/module.h"

namespace {

// The extension-module record, cleared before anything else runs.
AFX_EXTENSION_MODULE g_extensionModule = {};

// The item catalog is constant data of the model layer, in place before any object here is
// built; the manager comes after it and registers with the document manager.
FilterDataManager g_filterDataManager;

// Process attach and detach.
class ModuleAttachment {
public:
    // The platform gives no instance handle for a module the host loaded itself.
    ModuleAttachment() { loadResourceModule(g_extensionModule, nullptr); }
    ~ModuleAttachment() { freeResourceModule(); }
    ModuleAttachment(const ModuleAttachment&) = delete;
    ModuleAttachment& operator=(const ModuleAttachment&) = delete;
};

ModuleAttachment g_attachment;

}  // namespace

// The two entry points live in the module library; these references make the plug-in carry
// them (the link keeps only what is referenced, and exports only these two names).
extern "C" {
[[gnu::used]] const void* const zvKeepEntryPoints[] = {
    reinterpret_cast<const void*>(&zvrxEntryPoint),
    reinterpret_cast<const void*>(&zvrxGetApiVersion)};
}

// Shared-object loading with the program folder first, the current resource handle, the
// extension-library chain and string/template lookup in resource tables.
#include "platform/module.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <vector>

#include "platform/os.h"

struct ZvModule {
    void* dl = nullptr;  // null for a registered in-process table
    std::string path;
    const ZvResourceTable* table = nullptr;
    // The table's strings by id, built when the module is loaded, as a module's resource
    // directory finds a string without searching; empty when the ids are too sparse, and then
    // the sorted table is searched.
    std::vector<const ZvResourceString*> stringById;
};

namespace {

struct ExtensionEntry {
    const AFX_EXTENSION_MODULE* record;
    HINSTANCE module;
    HINSTANCE resource;
};

struct ModuleState {
    std::vector<std::unique_ptr<ZvModule>> live;
    HINSTANCE resourceHandle = nullptr;
    std::vector<ExtensionEntry> extensions;
    std::string lastError;
};

ModuleState& state() {
    static ModuleState s;
    return s;
}

bool isLive(HINSTANCE module) {
    if (module == nullptr) return false;
    for (const auto& m : state().live) {
        if (m.get() == module) return true;
    }
    return false;
}

bool endsWithDll(const std::string& name) {
    if (name.size() < 4) return false;
    std::string tail = name.substr(name.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return tail == ".dll";
}

// Checks the promises a table makes (version, strings sorted by unique id) so that lookups can
// rely on them; a table that breaks one is not used at all.
bool tableUsable(const ZvResourceTable* table, std::string& why) {
    if (table == nullptr) {
        why = "no resource table";
        return false;
    }
    if (table->abiVersion != kZvResourceAbiVersion) {
        why = "resource table version " + std::to_string(table->abiVersion) + ", expected " +
              std::to_string(kZvResourceAbiVersion);
        return false;
    }
    if ((table->stringCount > 0 && table->strings == nullptr) ||
        (table->dialogCount > 0 && table->dialogs == nullptr)) {
        why = "resource table without its arrays";
        return false;
    }
    for (size_t i = 1; i < table->stringCount; ++i) {
        if (table->strings[i - 1].id >= table->strings[i].id) {
            why = "resource strings not sorted by unique id at string " +
                  std::to_string(table->strings[i].id);
            return false;
        }
    }
    return true;
}

// Ids up to this bound get the direct index; string ids are small numbers in practice.
constexpr uint32_t kMaxIndexedStringId = 65535;

void indexStrings(ZvModule& module) {
    module.stringById.clear();
    const ZvResourceTable* t = module.table;
    if (t == nullptr || t->stringCount == 0) return;
    const uint32_t highest = t->strings[t->stringCount - 1].id;  // sorted: the last is highest
    if (highest > kMaxIndexedStringId) return;
    module.stringById.assign(static_cast<size_t>(highest) + 1, nullptr);
    for (size_t i = 0; i < t->stringCount; ++i) {
        if (t->strings[i].text != nullptr) module.stringById[t->strings[i].id] = &t->strings[i];
    }
}

const ZvResourceString* findString(HINSTANCE module, uint32_t id) {
    if (!isLive(module) || module->table == nullptr) return nullptr;
    if (!module->stringById.empty()) {
        return id < module->stringById.size() ? module->stringById[id] : nullptr;
    }
    const ZvResourceTable& t = *module->table;
    const ZvResourceString* end = t.strings + t.stringCount;
    const ZvResourceString* it = std::lower_bound(
        t.strings, end, id, [](const ZvResourceString& s, uint32_t key) { return s.id < key; });
    if (it == end || it->id != id || it->text == nullptr) return nullptr;
    return it;
}

const ZvDialogTemplate* findDialog(HINSTANCE module, uint32_t id) {
    if (!isLive(module) || module->table == nullptr) return nullptr;
    const ZvResourceTable& t = *module->table;
    for (size_t i = 0; i < t.dialogCount; ++i) {
        if (t.dialogs[i].id == id) return &t.dialogs[i];
    }
    return nullptr;
}

// Calls `visit` with the modules of the resource search in order (the current handle, then
// every extension library's resource module, each once) until it returns true; returns that
// module or null. Strings are loaded on every call, so the walk allocates nothing.
template <typename Visit>
HINSTANCE searchResources(Visit visit) {
    const ModuleState& s = state();
    if (s.resourceHandle != nullptr && visit(s.resourceHandle)) return s.resourceHandle;
    for (size_t i = 0; i < s.extensions.size(); ++i) {
        const ExtensionEntry& e = s.extensions[i];
        HINSTANCE m = e.resource != nullptr ? e.resource : e.module;
        if (m == nullptr || m == s.resourceHandle) continue;
        bool seen = false;
        for (size_t j = 0; j < i && !seen; ++j) {
            const ExtensionEntry& before = s.extensions[j];
            seen = (before.resource != nullptr ? before.resource : before.module) == m;
        }
        if (!seen && visit(m)) return m;
    }
    return nullptr;
}

HINSTANCE adopt(std::unique_ptr<ZvModule> module) {
    HINSTANCE handle = module.get();
    state().live.push_back(std::move(module));
    return handle;
}

HINSTANCE openShared(const std::string& path) {
    dlerror();
    void* dl = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (dl == nullptr) {
        const char* why = dlerror();
        state().lastError = why != nullptr ? why : path + ": cannot be loaded";
        return nullptr;
    }
    auto module = std::make_unique<ZvModule>();
    module->dl = dl;
    module->path = path;
    if (auto fn = reinterpret_cast<ZvGetResourceTableFn>(dlsym(dl, kZvResourceTableSymbol))) {
        const ZvResourceTable* table = fn();
        std::string why;
        if (tableUsable(table, why)) {
            module->table = table;
            indexStrings(*module);
        } else {
            state().lastError = path + ": " + why;
        }
    }
    return adopt(std::move(module));
}

}  // namespace

ZvString AfxPlatformLibraryName(const ZvChar* name) {
    if (name == nullptr) return {};
    std::string file = zv::toUtf8(name);
    if (endsWithDll(file)) file = file.substr(0, file.size() - 4) + ".so";
    return zv::fromUtf8(file);
}

// The folder of the shared object that holds this code; empty when the loader cannot say.
static ZvString platformLibraryFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&platformLibraryFolder), &info) == 0 ||
        info.dli_fname == nullptr)
        return {};
    std::string path = info.dli_fname;
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return zv::fromUtf8(path.substr(0, slash));
}

HINSTANCE AfxLoadLibrary(const ZvChar* name) {
    state().lastError.clear();
    if (name == nullptr || *name == 0) {
        state().lastError = "no library name given";
        return nullptr;
    }
    ZvString file = AfxPlatformLibraryName(name);
    if (file.find(u'/') != ZvString::npos) return openShared(zv::toUtf8(file));
    // A bare name: the running program's folder first, then the folder this library was
    // loaded from (where an installed host keeps its libraries and modules), then the
    // system's search order. The second step is explicit because the dynamic loader's own
    // use of the caller's run path is lost when a sanitizer intercepts dlopen.
    ZvString local = zv::pathAppend(zv::programFolder(), file);
    if (zv::fileExists(local)) return openShared(zv::toUtf8(local));
    ZvString own = platformLibraryFolder();
    if (!own.empty() && own != zv::programFolder()) {
        ZvString beside = zv::pathAppend(own, file);
        if (zv::fileExists(beside)) return openShared(zv::toUtf8(beside));
    }
    return openShared(zv::toUtf8(file));
}

bool AfxFreeLibrary(HINSTANCE module) {
    auto& live = state().live;
    auto it = std::find_if(live.begin(), live.end(),
                           [module](const auto& m) { return m.get() == module; });
    if (it == live.end()) return false;
    if (state().resourceHandle == module) state().resourceHandle = nullptr;
    auto& ext = state().extensions;
    for (ExtensionEntry& e : ext) {
        if (e.resource == module) e.resource = nullptr;
        if (e.module == module) e.module = nullptr;
    }
    std::unique_ptr<ZvModule> owned = std::move(*it);
    live.erase(it);
    if (owned->dl != nullptr && dlclose(owned->dl) != 0) {
        const char* why = dlerror();
        state().lastError = why != nullptr ? why : "cannot unload " + owned->path;
        return false;
    }
    return true;
}

std::string AfxLastLoadError() { return state().lastError; }

HINSTANCE AfxRegisterResourceTable(const ZvResourceTable* table, const char* name) {
    std::string why;
    if (!tableUsable(table, why)) {
        state().lastError = std::string(name != nullptr ? name : "resource table") + ": " + why;
        return nullptr;
    }
    auto module = std::make_unique<ZvModule>();
    module->path = name != nullptr ? name : "";
    module->table = table;
    indexStrings(*module);
    return adopt(std::move(module));
}

std::string AfxModulePath(HINSTANCE module) { return isLive(module) ? module->path : ""; }

void* AfxGetProcAddress(HINSTANCE module, const char* symbol) {
    if (!isLive(module) || module->dl == nullptr || symbol == nullptr) return nullptr;
    return dlsym(module->dl, symbol);
}

const ZvResourceTable* AfxGetResourceTable(HINSTANCE module) {
    return isLive(module) ? module->table : nullptr;
}

HINSTANCE AfxGetResourceHandle() { return state().resourceHandle; }

void AfxSetResourceHandle(HINSTANCE module) { state().resourceHandle = module; }

bool AfxLoadStringFrom(HINSTANCE module, uint32_t id, ZvString& out) {
    out.clear();
    const ZvResourceString* s = findString(module, id);
    if (s == nullptr) return false;
    out = s->text;
    return true;
}

HINSTANCE AfxFindStringResourceHandle(uint32_t id) {
    return searchResources([id](HINSTANCE m) { return findString(m, id) != nullptr; });
}

bool AfxLoadString(uint32_t id, ZvString& out) {
    ZvStringView text;
    if (!AfxLoadStringView(id, text)) {
        out.clear();
        return false;
    }
    out.assign(text);
    return true;
}

bool AfxLoadStringView(uint32_t id, ZvStringView& out) {
    const ZvResourceString* found = nullptr;
    searchResources([&](HINSTANCE m) {
        found = findString(m, id);
        return found != nullptr;
    });
    out = found != nullptr ? ZvStringView(found->text) : ZvStringView();
    return found != nullptr;
}

std::optional<ZvString> AfxLoadString(uint32_t id) {
    ZvString text;
    if (!AfxLoadString(id, text)) return std::nullopt;
    return text;
}

const ZvDialogTemplate* AfxLoadDialogTemplate(uint32_t id) {
    const ZvDialogTemplate* found = nullptr;
    searchResources([&](HINSTANCE m) {
        found = findDialog(m, id);
        return found != nullptr;
    });
    return found;
}

bool AfxInitExtensionModule(AFX_EXTENSION_MODULE& record, HINSTANCE module) {
    if (record.bInitialized) return true;
    record.hModule = module;
    record.hResource = module;
    record.bInitialized = true;
    return true;
}

void AfxTermExtensionModule(AFX_EXTENSION_MODULE& record) {
    auto& ext = state().extensions;
    ext.erase(std::remove_if(ext.begin(), ext.end(),
                             [&record](const ExtensionEntry& e) { return e.record == &record; }),
              ext.end());
    record.bInitialized = false;
}

void AfxAddExtensionLibrary(AFX_EXTENSION_MODULE& record) {
    auto& ext = state().extensions;
    for (const ExtensionEntry& e : ext) {
        if (e.record == &record) return;
    }
    HINSTANCE resource = isLive(record.hResource) ? record.hResource : nullptr;
    HINSTANCE module = isLive(record.hModule) ? record.hModule : nullptr;
    ext.push_back({&record, module, resource});
}

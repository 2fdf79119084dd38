// The host's runtime: class descriptions, the system registry, the command stack, the dynamic
// linker and the document manager.
#include "host/runtime.h"

#include <dlfcn.h>

#include <algorithm>
#include <exception>
#include <filesystem>

#include "host/database.h"
#include "host/session.h"
#include "platform/os.h"

// Defines the pair desc() and isA() for a class that declares both. The description is a
// function-local static, so it is built on first use, and calling Parent::desc() in its
// initializer ensures the parent's exists first, whatever the order of the source files. There is
// one description per class, which lets classes be compared by address.
#define ZVRX_DEFINE_CLASS(Name, Parent)                  \
    const ZvRxClass* Name::desc() {                      \
        static const ZvRxClass c(#Name, Parent::desc()); \
        return &c;                                       \
    }                                                    \
    const ZvRxClass* Name::isA() const { return Name::desc(); }

using zv::host::console;

// Walks up the parent links comparing addresses. A class counts as derived from itself, and null
// gives false.
bool ZvRxClass::isDerivedFrom(const ZvRxClass* other) const {
    if (!other) return false;
    for (const ZvRxClass* c = this; c; c = c->m_parent)
        if (c == other) return true;
    return false;
}

// Written out by hand because the root has no parent; its null link is what ends the walk in
// isDerivedFrom.
const ZvRxClass* ZvRxObject::desc() {
    static const ZvRxClass c("ZvRxObject", nullptr);
    return &c;
}
const ZvRxClass* ZvRxObject::isA() const { return ZvRxObject::desc(); }

ZVRX_DEFINE_CLASS(ZvRxDictionary, ZvRxObject)
ZVRX_DEFINE_CLASS(ZvEdCommandStack, ZvRxObject)
ZVRX_DEFINE_CLASS(ZvRxDynamicLinker, ZvRxObject)
ZVRX_DEFINE_CLASS(ZvApDocument, ZvRxObject)
ZVRX_DEFINE_CLASS(ZvApDocManagerReactor, ZvRxObject)
ZVRX_DEFINE_CLASS(ZvApDocManager, ZvRxObject)

namespace {

// Folds only a to z: 'a' is 97 and becomes 65, 'A'. Other letters stay as they are, so names that
// differ in the case of an accented letter count as different.
ZvString upper(ZvStringView text) {
    ZvString out(text);
    for (ZvChar& c : out)
        if (c >= u'a' && c <= u'z') c = static_cast<ZvChar>(c - 32);
    return out;
}

bool sameName(ZvStringView a, ZvStringView b) { return upper(a) == upper(b); }

bool emptyText(const ZvChar* t) { return !t || !*t; }

}  // namespace

// --- registry ------------------------------------------------------------------------------

ZvRxObject* ZvRxDictionary::at(const ZvChar* key) const {
    // A null key must not reach the map lookup, where it would be turned into a string. The result
    // is null both for a missing key and for an entry stored with a null object.
    if (!key) return nullptr;
    auto it = m_entries.find(key);
    return it == m_entries.end() ? nullptr : it->second;
}

void ZvRxDictionary::atPut(const ZvChar* key, ZvRxObject* object) {
    // Replaces an existing entry without deleting the object it pointed to.
    if (key) m_entries[key] = object;
}

void ZvRxDictionary::remove(const ZvChar* key) {
    if (key) m_entries.erase(key);
}

namespace {

// The host's own dynamic linker. The registry publishes it, but the host's functions use it
// directly, so an entry a module replaced or removed cannot send them to another object.
ZvRxDynamicLinker* hostLinker() {
    static ZvRxDynamicLinker* const instance = new ZvRxDynamicLinker;
    return instance;
}

}  // namespace

ZvRxDictionary* zvrxSysRegistry() {
    // Never destroyed: modules unloaded at process exit still look their entries up.
    static ZvRxDictionary* registry = [] {
        // Both entries are in place before the pointer is returned, so even the first caller finds
        // the command stack and the linker.
        auto* r = new ZvRxDictionary;
        r->atPut(kZvRegisteredCommands, new ZvEdCommandStack);
        r->atPut(kZvDynamicLinker, hostLinker());
        return r;
    }();
    return registry;
}

// --- command stack -------------------------------------------------------------------------

int ZvEdCommandStack::addCommand(const ZvChar* groupName, const ZvChar* globalName,
                                 const ZvChar* localName, int32_t flags, ZvRxFunctionPtr function,
                                 ZvEdUIContext* context, int functionCode, ZvModule* resourceHandle,
                                 const ZvEdCommand** commandOut) {
    // Cleared before any check, so every failing return leaves the caller with null.
    if (commandOut) *commandOut = nullptr;
    if (emptyText(groupName) || emptyText(globalName) || !function) return kZvInvalidInput;
    // A command without a local name answers to its global name in local lookups as well.
    ZvStringView local = emptyText(localName) ? ZvStringView(globalName) : ZvStringView(localName);
    // Global names are compared with global names and local with local. A new local name may
    // therefore equal another command's global name; lookupCmd then prefers the local match.
    for (const auto& c : m_commands) {
        if (sameName(c->globalName, globalName) || sameName(c->localName, local))
            return kZvDuplicateKey;
    }
    auto cmd = std::make_unique<ZvEdCommand>();
    cmd->group = groupName;
    cmd->globalName = globalName;
    cmd->localName = ZvString(local);
    cmd->flags = flags;
    cmd->function = function;
    cmd->functionCode = functionCode;
    cmd->resourceHandle = resourceHandle;
    // The command lives on the heap, so this pointer stays good while the vector grows, until
    // removeGroup deletes the command.
    if (commandOut) *commandOut = cmd.get();
    m_commands.push_back(std::move(cmd));
    return kZvOk;
}

int ZvEdCommandStack::removeGroup(const ZvChar* groupName) {
    if (emptyText(groupName)) return kZvError;
    // The size before and after tells whether a command matched; a group with no commands gives
    // kZvError. Pointers to the removed commands, from lookups or commands(), are dead afterwards.
    auto before = m_commands.size();
    std::erase_if(m_commands, [&](const auto& c) { return sameName(c->group, groupName); });
    return m_commands.size() == before ? kZvError : kZvOk;
}

const ZvEdCommand* ZvEdCommandStack::lookupGlobalCmd(const ZvChar* name) const {
    if (emptyText(name)) return nullptr;
    ZvStringView n(name);
    // Only one underscore is dropped: "_LINE" looks for "LINE". A lone "_" leaves an empty name,
    // which matches nothing because addCommand refuses empty global names.
    if (n.front() == u'_') n.remove_prefix(1);
    for (const auto& c : m_commands)
        if (sameName(c->globalName, n)) return c.get();
    return nullptr;
}

const ZvEdCommand* ZvEdCommandStack::lookupLocalCmd(const ZvChar* name) const {
    if (emptyText(name)) return nullptr;
    for (const auto& c : m_commands)
        if (sameName(c->localName, name)) return c.get();
    return nullptr;
}

// A leading '_' forces the global name. Otherwise local names are searched first over all
// commands, and global names only when none of them fits.
const ZvEdCommand* ZvEdCommandStack::lookupCmd(const ZvChar* name) const {
    if (emptyText(name)) return nullptr;
    if (name[0] == u'_') return lookupGlobalCmd(name);
    if (const ZvEdCommand* c = lookupLocalCmd(name)) return c;
    return lookupGlobalCmd(name);
}

// Gives the commands in the order they were added. The pointers are borrowed and end with the
// command's group, so a caller that removes groups must not go on using this list.
std::vector<const ZvEdCommand*> ZvEdCommandStack::commands() const {
    std::vector<const ZvEdCommand*> out;
    for (const auto& c : m_commands) out.push_back(c.get());
    return out;
}

bool ZvEdCommandStack::run(const ZvEdCommand& command, bool transparent) {
    // The old value is kept in this call's own frame and put back at the end, so a command run
    // from inside another one leaves the outer one's flags as they were. An unset variable counts
    // as 0.
    int before = zv::host::sysVarInt(u"CMDACTIVE").value_or(0);
    // The flags are added to those already set, so the outer command's bits stay on during a
    // nested run.
    int during = before | kZvCmdActiveCommand | (transparent ? kZvCmdActiveTransparent : 0);
    zv::host::setSysVarInt(u"CMDACTIVE", during);
    bool ok = true;
    try {
        command.function();
    } catch (const std::exception& e) {
        // Neither handler rethrows, so control reaches the line that restores CMDACTIVE after a
        // failure too.
        console().writeLine(u"; error: " + zv::fromUtf8(e.what()));
        ok = false;
    } catch (...) {
        console().writeLine(u"; error: an unknown exception left the command " +
                            command.globalName);
        ok = false;
    }
    zv::host::setSysVarInt(u"CMDACTIVE", before);
    return ok;
}

// --- dynamic linker ------------------------------------------------------------------------

struct ZvRxDynamicLinker::LoadedModule {
    ZvString path;  // as the module was found (a full path when it was found on disk)
    void* handle = nullptr;
    ZvRxEntryPointFn entry = nullptr;
    // Locked from the start: unloadModule refuses until unlockApplication has been called with the
    // module's packet or unloadAll clears the flag.
    bool locked = true;
    bool mdiAware = false;
};

// Constructor and destructor are defined here because LoadedModule is complete only from this
// point on, and deleting the list's elements needs the complete type.
ZvRxDynamicLinker::ZvRxDynamicLinker() = default;
ZvRxDynamicLinker::~ZvRxDynamicLinker() = default;

namespace {

// The file a module name stands for: a path as it is; a bare name beside the program when it
// is there, else left to the system's search order.
std::string resolveModulePath(const ZvString& name) {
    std::string n = zv::toUtf8(name);
    if (n.find('/') != std::string::npos) {
        std::error_code ec;
        // Brings different spellings of one file to the same text, so find() recognises it:
        // "/a/../b/x.so" becomes "/b/x.so" when /a is a plain folder. If that fails, the name is
        // used as given.
        auto canon = std::filesystem::weakly_canonical(n, ec);
        return ec ? n : canon.string();
    }
    std::string beside = zv::toUtf8(zv::programFolder()) + "/" + n;
    if (std::filesystem::exists(beside)) return beside;
    // Without a slash in the name, dlopen searches the system's library folders itself.
    return n;
}

ZvRxDynamicLinker* linker() { return hostLinker(); }

}  // namespace

ZvRxDynamicLinker::LoadedModule* ZvRxDynamicLinker::find(const ZvChar* path) const {
    if (emptyText(path)) return nullptr;
    ZvString key = zv::fromUtf8(resolveModulePath(path));
    // The plain comparison with `path` is needed for a module the system's search found: it is
    // stored under its bare name, and the resolved key would differ if a file of that name later
    // appeared beside the program.
    for (const auto& m : m_modules)
        if (m->path == key || m->path == path) return m.get();
    return nullptr;
}

bool ZvRxDynamicLinker::loadModule(const ZvChar* path, bool printIt, bool asCmd) {
    if (emptyText(path)) {
        console().writeLine(u"Cannot load a module without a name.");
        return false;
    }
    // A module that is already loaded counts as success; its entry point is not called a second
    // time and nothing is printed.
    if (find(path)) return true;
    std::string file = resolveModulePath(path);
    // RTLD_NOW makes missing functions fail here, with a message, and not at some later call.
    // RTLD_LOCAL keeps the module's symbols from being used to resolve those of modules loaded
    // later.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // Read once and kept, since dlerror clears its message when it is called.
        const char* why = dlerror();
        console().writeLine(u"Cannot load " + ZvString(path) + u": " +
                            zv::fromUtf8(why ? why : "unknown reason"));
        return false;
    }
    auto entry = reinterpret_cast<ZvRxEntryPointFn>(dlsym(handle, "zvrxEntryPoint"));
    auto version = reinterpret_cast<ZvRxGetApiVersionFn>(dlsym(handle, "zvrxGetApiVersion"));
    if (!entry || !version) {
        console().writeLine(u"Cannot load " + ZvString(path) +
                            u": it does not export zvrxEntryPoint and zvrxGetApiVersion.");
        dlclose(handle);
        return false;
    }
    uint32_t v = version(0);
    // Checked before the entry point runs, so a module built for another interface gets no further
    // than reporting its version.
    if (v != kZvApiVersion) {
        char buf[96];
        std::snprintf(buf, sizeof buf, ": it was built for interface version 0x%X, not 0x%X.",
                      static_cast<unsigned>(v), static_cast<unsigned>(kZvApiVersion));
        console().writeLine(u"Cannot load " + ZvString(path) + zv::fromUtf8(buf));
        dlclose(handle);
        return false;
    }
    auto m = std::make_unique<LoadedModule>();
    m->path = zv::fromUtf8(file);
    m->handle = handle;
    m->entry = entry;
    LoadedModule* loaded = m.get();
    // The record joins the list before the entry point is called, because during kZvInitAppMsg the
    // module may already unlock itself or register as MDI aware, and byPacket finds only listed
    // modules.
    m_modules.push_back(std::move(m));
    try {
        // An exception here is reported but does not undo the load: the module stays in the list
        // and the result is still true.
        entry(kZvInitAppMsg, loaded);
    } catch (const std::exception& e) {
        console().writeLine(u"; error: " + zv::fromUtf8(e.what()) + u" (while loading " +
                            ZvString(path) + u")");
    } catch (...) {
        console().writeLine(u"; error: an exception left " + ZvString(path) +
                            u" while it was loaded");
    }
    if (printIt) console().writeLine(ZvString(path) + u" loaded.");
    return true;
}

namespace {

// Commands whose function lives in the module at `base`: left behind, they would call into
// unmapped code.
void dropCommandsOf(const void* base, const ZvString& path) {
    // Taken from the registry, where a module may have removed the entry; then there is nothing to
    // clean up.
    auto* stack = static_cast<ZvEdCommandStack*>(zvrxSysRegistry()->at(kZvRegisteredCommands));
    if (!stack || !base) return;
    // Names are collected first and groups removed afterwards, since removeGroup deletes commands
    // that the loop above it still points to.
    std::vector<ZvString> groups;
    for (const ZvEdCommand* c : stack->commands()) {
        Dl_info info{};
        // dladdr finds the loaded file that contains the function's address; an equal base means
        // that the code belongs to this module. One such command is enough to mark its group, and
        // the whole group is then removed.
        if (dladdr(reinterpret_cast<void*>(c->function), &info) && info.dli_fbase == base &&
            std::find(groups.begin(), groups.end(), c->group) == groups.end())
            groups.push_back(c->group);
    }
    for (const ZvString& g : groups) {
        console().writeLine(u"The commands of group " + g + u" were left behind by " + path +
                            u" and are removed.");
        stack->removeGroup(g.c_str());
    }
}

}  // namespace

// The order matters: the module is told first, while its code is still mapped, then its leftover
// commands are removed, then its record goes, and dlclose comes last. A module that is unknown or
// locked is left alone.
bool ZvRxDynamicLinker::unloadModule(const ZvChar* path, bool asCmd) {
    LoadedModule* m = find(path);
    if (!m) {
        console().writeLine(ZvString(path ? path : u"") + u" is not loaded.");
        return false;
    }
    if (m->locked) {
        console().writeLine(u"Cannot unload " + m->path + u": the module is locked.");
        return false;
    }
    try {
        // The module's chance to remove its own commands and reactors. An exception is reported
        // and the unloading goes on.
        m->entry(kZvUnloadAppMsg, m);
    } catch (...) {
        console().writeLine(u"; error: an exception left " + m->path + u" while it was unloaded");
    }
    Dl_info info{};
    // The base address has to be found while the module is still mapped. If dladdr fails it is
    // null, and dropCommandsOf does nothing.
    const void* base = dladdr(reinterpret_cast<void*>(m->entry), &info) ? info.dli_fbase : nullptr;
    dropCommandsOf(base, m->path);
    // Copied out because erasing the list entry deletes `m`, and the handle is needed after that.
    void* handle = m->handle;
    std::erase_if(m_modules, [&](const auto& p) { return p.get() == m; });
    dlclose(handle);
    return true;
}

void ZvRxDynamicLinker::unloadAll() {
    // Takes the modules from the back, the last loaded first, so one that relies on an earlier
    // module goes before it.
    while (!m_modules.empty()) {
        LoadedModule* m = m_modules.back().get();
        // Without this a locked module would be refused by unloadModule, stay in the list and keep
        // the loop running for ever.
        m->locked = false;
        ZvString path = m->path;
        unloadModule(path.c_str());
    }
}

// Being const does not protect the module records: they are reached through pointers and can be
// changed here. A packet that is not in the list gives false.
bool ZvRxDynamicLinker::unlockApplication(void* appPacket) const {
    LoadedModule* m = byPacket(appPacket);
    if (m) m->locked = false;
    return m != nullptr;
}

bool ZvRxDynamicLinker::lockApplication(void* appPacket) const {
    LoadedModule* m = byPacket(appPacket);
    if (m) m->locked = true;
    return m != nullptr;
}

// False means either unlocked or not loaded; the two cases are not told apart.
bool ZvRxDynamicLinker::isApplicationLocked(const ZvChar* path) const {
    LoadedModule* m = find(path);
    return m && m->locked;
}

std::vector<ZvString> ZvRxDynamicLinker::loadedModules() const {
    std::vector<ZvString> out;
    for (const auto& m : m_modules) out.push_back(m->path);
    return out;
}

// Compares addresses without following the packet, so a stale or foreign pointer simply gives
// null.
ZvRxDynamicLinker::LoadedModule* ZvRxDynamicLinker::byPacket(const void* appPacket) const {
    for (const auto& m : m_modules)
        if (m.get() == appPacket) return m.get();
    return nullptr;
}

bool ZvRxDynamicLinker::registerMDIAware(void* appPacket) {
    LoadedModule* m = byPacket(appPacket);
    if (!m) return false;
    m->mdiAware = true;
    return true;
}

bool ZvRxDynamicLinker::isMDIAware(const void* appPacket) const {
    LoadedModule* m = byPacket(appPacket);
    return m && m->mdiAware;
}

bool zvrxRegisterAppMDIAware(void* appPacket) { return linker()->registerMDIAware(appPacket); }

bool zvrxIsAppMDIAware(void* appPacket) { return linker()->isMDIAware(appPacket); }

// --- documents -----------------------------------------------------------------------------

ZvApDocument::ZvApDocument(std::unique_ptr<zv::host::Drawing> drawing, ZvString fileName)
    : m_drawing(std::move(drawing)),
      m_database(std::make_unique<ZvDbDatabase>(*m_drawing)),
      m_selections(std::make_unique<zv::host::SelectionState>()),
      m_fileName(std::move(fileName)) {}

ZvApDocument::~ZvApDocument() = default;

ZvApDocument* ZvApDocManager::document(int i) const {
    // The lower bound must be tested before the cast, which would turn -1 into a huge index.
    if (i < 0 || i >= documentCount()) return nullptr;
    return m_documents[static_cast<size_t>(i)].get();
}

// Only compares the pointer and does not follow it, so callers can use it to test a document that
// may have been closed already.
bool ZvApDocManager::isOpen(const ZvApDocument* doc) const {
    if (!doc) return false;
    for (const auto& d : m_documents)
        if (d.get() == doc) return true;
    return false;
}

void ZvApDocManager::addReactor(ZvApDocManagerReactor* reactor) {
    // A reactor is listed once, so adding it twice does not make it hear each event twice. The
    // list holds plain pointers: a reactor must be removed before it is destroyed, or the next
    // event calls into freed memory.
    if (!reactor || std::find(m_reactors.begin(), m_reactors.end(), reactor) != m_reactors.end())
        return;
    m_reactors.push_back(reactor);
}

void ZvApDocManager::removeReactor(ZvApDocManagerReactor* reactor) {
    std::erase(m_reactors, reactor);
}

// Calls `f` for the reactors in the order they were added. One that is added during the round is
// not in the copy and hears only later events.
template <class F>
void ZvApDocManager::tell(F&& f) {
    // A copy, so that reactors may add or remove reactors while they are told; one removed
    // meanwhile is skipped.
    std::vector<ZvApDocManagerReactor*> snapshot = m_reactors;
    for (ZvApDocManagerReactor* r : snapshot)
        if (std::find(m_reactors.begin(), m_reactors.end(), r) != m_reactors.end()) f(r);
}

ZvApDocument* ZvApDocManager::createDocument(std::unique_ptr<zv::host::Drawing> drawing,
                                             ZvStringView fileName) {
    if (!drawing) return nullptr;
    std::unique_ptr<ZvApDocument> owned(new ZvApDocument(std::move(drawing), ZvString(fileName)));
    ZvApDocument* doc = owned.get();
    // Listed before the reactors are told, so isOpen already accepts the document inside their
    // callbacks. It is not current yet; that follows only with setCurDocument below.
    m_documents.push_back(std::move(owned));
    tell([&](ZvApDocManagerReactor* r) { r->documentCreateStarted(doc); });
    tell([&](ZvApDocManagerReactor* r) { r->documentCreated(doc); });
    setCurDocument(doc, true);
    return doc;
}

int ZvApDocManager::setCurDocument(ZvApDocument* doc, bool activate) {
    if (!isOpen(doc)) return kZvError;
    // Choosing the current document again succeeds without telling the reactors.
    if (doc == m_current) return kZvOk;
    ZvApDocument* old = m_current;
    if (old) tell([&](ZvApDocManagerReactor* r) { r->documentToBeDeactivated(old); });
    if (activate) tell([&](ZvApDocManagerReactor* r) { r->documentToBeActivated(doc); });
    // Changed between the two pairs of events: in the "to be" callbacks the old document is still
    // the current one, and in the later two the new one is.
    m_current = doc;
    tell([&](ZvApDocManagerReactor* r) { r->documentBecameCurrent(doc); });
    if (activate) tell([&](ZvApDocManagerReactor* r) { r->documentActivated(doc); });
    // Text that executeInDocument kept for this document while it was inactive goes to the console
    // now, and is cleared so that the next switch does not send it again.
    if (!doc->m_pendingInput.empty()) {
        console().pushFront(doc->m_pendingInput);
        doc->m_pendingInput.clear();
    }
    return kZvOk;
}

int ZvApDocManager::closeDocument(ZvApDocument* doc) {
    if (!isOpen(doc)) return kZvError;
    tell([&](ZvApDocManagerReactor* r) { r->documentToBeDestroyed(doc); });
    // Only the pointer is compared here, as the document may be gone by now.
    if (!isOpen(doc)) return kZvOk;  // a reactor closed it meanwhile
    // The last event needs the name after the document has been destroyed.
    ZvString fileName = doc->m_fileName;
    bool wasCurrent = doc == m_current;
    if (wasCurrent) {
        tell([&](ZvApDocManagerReactor* r) { r->documentToBeDeactivated(doc); });
        // Cleared before the document is destroyed, so m_current does not point to a dead document
        // during the events that follow.
        m_current = nullptr;
    }
    std::unique_ptr<ZvApDocument> owned;
    for (auto it = m_documents.begin(); it != m_documents.end(); ++it)
        if (it->get() == doc) {
            // Taken out of the list first and destroyed after it, so isOpen gives false for the
            // document while its destructor runs.
            owned = std::move(*it);
            m_documents.erase(it);
            break;
        }
    owned.reset();
    tell([&](ZvApDocManagerReactor* r) { r->documentDestroyed(fileName.c_str()); });
    // The last document in the list takes over: with A, B and C open and C current, closing C
    // activates B. Closing a document that is not current leaves the current one as it is.
    if (wasCurrent && !m_documents.empty()) setCurDocument(m_documents.back().get(), true);
    return kZvOk;
}

int ZvApDocManager::executeInDocument(ZvApDocument* doc, const ZvChar* text, bool activate,
                                      bool wrapUpInactiveDoc, bool echo) {
    if (!isOpen(doc) || !text) return kZvError;
    // Activation comes first, so the text below goes straight to the console. Without `activate`,
    // text for an inactive document waits until setCurDocument makes it current.
    if (doc != m_current && activate) setCurDocument(doc, true);
    if (doc == m_current)
        console().pushFront(text);
    else
        doc->m_pendingInput.insert(0, text);
    return kZvOk;
}

ZvApDocManager* zvDocManagerPtr() {
    static ZvApDocManager* manager = new ZvApDocManager;  // outlives unloading modules
    return manager;
}

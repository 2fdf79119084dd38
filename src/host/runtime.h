// The host's runtime: classes with run-time descriptions, the system registry, the command
// stack, the dynamic linker of modules, and the document manager with its reactors.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/resbuf.h"
#include "platform/types.h"

struct ZvModule;  // platform/module.h
class ZvDbDatabase;
namespace zv::host {
class Drawing;
struct SelectionState;
}  // namespace zv::host

// A run-time class description: a name and the class it derives from.
class ZvRxClass {
public:
    ZvRxClass(const char* name, const ZvRxClass* parent) : m_name(name), m_parent(parent) {}
    const char* name() const { return m_name; }
    const ZvRxClass* myParent() const { return m_parent; }
    // True when this class is `other` or derives from it (null: false).
    bool isDerivedFrom(const ZvRxClass* other) const;

private:
    const char* m_name;
    const ZvRxClass* m_parent;
};

// The root of the host's classes. Every class has a static desc() and an isA() that returns it.
class ZvRxObject {
public:
    virtual ~ZvRxObject() = default;
    static const ZvRxClass* desc();
    virtual const ZvRxClass* isA() const;
    virtual ZvRxObject* clone() const { return nullptr; }
    virtual int copyFrom(const ZvRxObject* other) { return kZvError; }
    virtual bool isEqualTo(const ZvRxObject* other) const { return other == this; }
    virtual int comparedTo(const ZvRxObject* other) const { return other == this ? 0 : 1; }
    virtual ZvRxObject* subQueryX(const ZvRxClass* cls) const { return nullptr; }

    bool isKindOf(const ZvRxClass* cls) const { return isA()->isDerivedFrom(cls); }
};

// Declares desc() and isA() of a class (the definitions use ZVRX_DEFINE_CLASS in a .cpp).
#define ZVRX_DECLARE_CLASS(Name)    \
    static const ZvRxClass* desc(); \
    const ZvRxClass* isA() const override

// The system registry: named objects of the host.
class ZvRxDictionary : public ZvRxObject {
public:
    ZVRX_DECLARE_CLASS(ZvRxDictionary);
    // The entry `key`, or null. Keys are compared exactly.
    ZvRxObject* at(const ZvChar* key) const;
    // Adds or replaces an entry (the registry does not own it).
    void atPut(const ZvChar* key, ZvRxObject* object);
    void remove(const ZvChar* key);

private:
    std::map<ZvString, ZvRxObject*> m_entries;
};

ZvRxDictionary* zvrxSysRegistry();

// Registry keys of the command stack and the dynamic linker.
inline constexpr const ZvChar* kZvRegisteredCommands = u"ZEVO_REGISTERED_COMMANDS";
inline constexpr const ZvChar* kZvDynamicLinker = u"DynamicLinker";

// --- commands ------------------------------------------------------------------------------

// Command flag bits.
constexpr int32_t kZvCmdTransparent = 1;  // may run inside another command ('NAME)
constexpr int32_t kZvCmdUsePickSet = 2;   // uses the pickfirst selection
constexpr int32_t kZvCmdRedraw = 4;       // keeps pickfirst and grips

// CMDACTIVE bits.
constexpr int kZvCmdActiveCommand = 1;
constexpr int kZvCmdActiveTransparent = 2;
constexpr int kZvCmdActiveScript = 4;
// Bit 8 (a dialog is open) is kZvCmdActiveDialog of host/ui/ui_dialog.h.

using ZvRxFunctionPtr = void (*)();
class ZvEdUIContext;  // not used by this host; always null

struct ZvEdCommand {
    ZvString group;
    ZvString globalName;
    ZvString localName;
    int32_t flags = 0;
    ZvRxFunctionPtr function = nullptr;
    int functionCode = -1;
    ZvModule* resourceHandle = nullptr;
};

// Command stack status values.
constexpr int kZvDuplicateKey = 1;  // the global or local name is taken in another group
constexpr int kZvInvalidInput = 2;  // a null or empty name, a null function

class ZvEdCommandStack : public ZvRxObject {
public:
    ZVRX_DECLARE_CLASS(ZvEdCommandStack);
    // Adds a command (names compared ignoring letter case). kZvOk, kZvDuplicateKey (a name is
    // taken; nothing added) or kZvInvalidInput. `commandOut` receives the command when given.
    int addCommand(const ZvChar* groupName, const ZvChar* globalName, const ZvChar* localName,
                   int32_t flags, ZvRxFunctionPtr function, ZvEdUIContext* context = nullptr,
                   int functionCode = -1, ZvModule* resourceHandle = nullptr,
                   const ZvEdCommand** commandOut = nullptr);
    // Removes every command of a group. kZvOk, or kZvError when the group has none.
    int removeGroup(const ZvChar* groupName);
    // A command by global name (one leading '_' allowed) or local name; null when none.
    const ZvEdCommand* lookupCmd(const ZvChar* name) const;
    const ZvEdCommand* lookupGlobalCmd(const ZvChar* name) const;
    const ZvEdCommand* lookupLocalCmd(const ZvChar* name) const;
    // Every command, in the order they were added.
    std::vector<const ZvEdCommand*> commands() const;

    // Runs a command: CMDACTIVE gets bit 1, and bit 2 when `transparent`, for the run; an
    // exception leaving the command is reported on the command line ("; error: ...") and the
    // host goes on. Returns false when the command threw.
    bool run(const ZvEdCommand& command, bool transparent);

private:
    std::vector<std::unique_ptr<ZvEdCommand>> m_commands;
};

// --- modules -------------------------------------------------------------------------------

// Application messages sent to zvrxEntryPoint.
constexpr int kZvInitAppMsg = 1;
constexpr int kZvUnloadAppMsg = 2;
// The programming interface version modules are built for.
constexpr uint32_t kZvApiVersion = 0x150000;

// The two entry points a module exports (extern "C").
using ZvRxEntryPointFn = int (*)(int message, void* appPacket);
using ZvRxGetApiVersionFn = uint32_t (*)(uint32_t handshake);

class ZvRxDynamicLinker : public ZvRxObject {
public:
    ZVRX_DECLARE_CLASS(ZvRxDynamicLinker);
    ZvRxDynamicLinker();
    // Defined where LoadedModule is complete (every compiler then sees its destructor).
    ~ZvRxDynamicLinker() override;
    // Loads a module (a path, or a bare name found beside the program and then on the system's
    // search path): checks that it exports both entry points and that zvrxGetApiVersion(0)
    // answers kZvApiVersion, then sends kZvInitAppMsg with its packet. A module that is
    // loaded already is not loaded twice (true). False, with one line on the command line
    // saying why, when it cannot be loaded. A loaded module is locked until it unlocks itself.
    bool loadModule(const ZvChar* path, bool printIt = false, bool asCmd = false);
    // Sends kZvUnloadAppMsg and unloads the module. False (and a line on the command line) when
    // it is not loaded or still locked.
    bool unloadModule(const ZvChar* path, bool asCmd = false);
    // Unloads every module (locked ones too), last loaded first: the host's shut-down.
    void unloadAll();
    // `appPacket` is what zvrxEntryPoint receives. False for a packet of no loaded module.
    bool unlockApplication(void* appPacket) const;
    bool lockApplication(void* appPacket) const;
    bool isApplicationLocked(const ZvChar* path) const;
    // Paths of the loaded modules, in load order.
    std::vector<ZvString> loadedModules() const;
    // zvrxRegisterAppMDIAware's record.
    bool registerMDIAware(void* appPacket);
    bool isMDIAware(const void* appPacket) const;

    struct LoadedModule;

private:
    LoadedModule* find(const ZvChar* path) const;
    LoadedModule* byPacket(const void* appPacket) const;
    std::vector<std::unique_ptr<LoadedModule>> m_modules;
};

// A module declares that it works with several open drawings.
bool zvrxRegisterAppMDIAware(void* appPacket);
// Whether the module of `appPacket` has done so (for the host and tests).
bool zvrxIsAppMDIAware(void* appPacket);

// --- documents -----------------------------------------------------------------------------

// An open drawing: its database, its selections and its name.
class ZvApDocument : public ZvRxObject {
public:
    ZVRX_DECLARE_CLASS(ZvApDocument);
    ~ZvApDocument() override;
    ZvDbDatabase* database() const { return m_database.get(); }
    const ZvChar* fileName() const { return m_fileName.c_str(); }
    // A document saved under another name (SAVEAS) takes that name.
    void setFileName(ZvStringView fileName) { m_fileName = ZvString(fileName); }
    zv::host::Drawing& drawing() const { return *m_drawing; }
    zv::host::SelectionState& selections() const { return *m_selections; }

private:
    friend class ZvApDocManager;
    ZvApDocument(std::unique_ptr<zv::host::Drawing> drawing, ZvString fileName);
    std::unique_ptr<zv::host::Drawing> m_drawing;
    std::unique_ptr<ZvDbDatabase> m_database;
    std::unique_ptr<zv::host::SelectionState> m_selections;
    ZvString m_fileName;
    ZvString m_pendingInput;  // executed text waiting for the document to become current
};

// Notifications of the document manager; every one does nothing unless overridden.
class ZvApDocManagerReactor : public ZvRxObject {
public:
    ZVRX_DECLARE_CLASS(ZvApDocManagerReactor);
    virtual void documentCreateStarted(ZvApDocument* doc) {}
    virtual void documentCreated(ZvApDocument* doc) {}
    // Sent while the document and its database still exist.
    virtual void documentToBeDestroyed(ZvApDocument* doc) {}
    // Sent after it is gone: only its file name remains.
    virtual void documentDestroyed(const ZvChar* fileName) {}
    virtual void documentCreateCanceled(ZvApDocument* doc) {}
    virtual void documentLockModeWillChange(ZvApDocument* doc, int currentMode, int newMode) {}
    virtual void documentLockModeChangeVetoed(ZvApDocument* doc, int mode) {}
    virtual void documentLockModeChanged(ZvApDocument* doc, int mode) {}
    virtual void documentBecameCurrent(ZvApDocument* doc) {}
    virtual void documentToBeActivated(ZvApDocument* doc) {}
    virtual void documentToBeDeactivated(ZvApDocument* doc) {}
    virtual void documentActivationModified(bool activated) {}
    virtual void documentActivated(ZvApDocument* doc) {}
};

class ZvApDocManager : public ZvRxObject {
public:
    ZVRX_DECLARE_CLASS(ZvApDocManager);
    // The current document (null when none is open).
    ZvApDocument* curDocument() const { return m_current; }
    int documentCount() const { return static_cast<int>(m_documents.size()); }
    ZvApDocument* document(int i) const;
    // True when `doc` is an open document (a stale pointer is not dereferenced).
    bool isOpen(const ZvApDocument* doc) const;

    // Reactors are told in the order they were added; a reactor removed during a
    // notification is not told again. Adding one twice adds it once.
    void addReactor(ZvApDocManagerReactor* reactor);
    void removeReactor(ZvApDocManagerReactor* reactor);

    // Opens a document for a drawing (create-started, created, to-be-deactivated of the old
    // current one, became-current, to-be-activated, activated) and makes it current.
    ZvApDocument* createDocument(std::unique_ptr<zv::host::Drawing> drawing, ZvStringView fileName);
    // Closes a document: reactors hear documentToBeDestroyed first, then the document goes,
    // then documentDestroyed. Another open document becomes current. kZvOk or kZvError.
    int closeDocument(ZvApDocument* doc);
    int setCurDocument(ZvApDocument* doc, bool activate = true);

    // Executes `text` in `doc` ahead of its pending input. In the current document (or when
    // `activate` makes it current) the text goes in front of the host's input now; otherwise
    // it waits until the document becomes current. `wrapUpInactiveDoc` and `echo` are
    // accepted for the module's sake (answers always show in the transcript). kZvOk, or
    // kZvError for a document that is not open.
    int executeInDocument(ZvApDocument* doc, const ZvChar* text, bool activate = true,
                          bool wrapUpInactiveDoc = false, bool echo = true);

private:
    template <class F>
    void tell(F&& f);
    std::vector<std::unique_ptr<ZvApDocument>> m_documents;
    ZvApDocument* m_current = nullptr;
    std::vector<ZvApDocManagerReactor*> m_reactors;
    size_t m_reactorsVersion = 0;
};

ZvApDocManager* zvDocManagerPtr();

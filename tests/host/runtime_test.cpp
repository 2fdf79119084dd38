// The runtime: class tests, the registry, the command stack, the dynamic linker with a test
// module, and the document manager's reactors and executed text.
#include "host/runtime.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "host/api.h"
#include "host/database.h"
#include "host/host.h"
#include "host/session.h"
#include "support/host_fixture.h"

namespace {

using zv::test::DrawingBuilder;
using zv::test::HostFixture;

// Exercises the runtime through the calls a loaded module uses: registry lookups, the command
// stack, the dynamic linker and the document manager. The accessors here fetch their registry
// entry at each call and downcast it unchecked. Command functions leave their traces in two
// globals, which the first fixture resets before each test. The linker tests build on that fixture
// and load a real module, judging it by the text the host captured. The document tests use a
// separate fixture whose reactor logs notifications, so whole sequences can be compared.
ZvEdCommandStack* stack() {
    return static_cast<ZvEdCommandStack*>(zvrxSysRegistry()->at(kZvRegisteredCommands));
}
// The cast is unchecked and relies on the entry having this class, which
// RegistryEntriesHaveTheirClasses asserts through isA().
ZvRxDynamicLinker* linker() {
    return static_cast<ZvRxDynamicLinker*>(zvrxSysRegistry()->at(kZvDynamicLinker));
}

// A command function takes no arguments and returns nothing, so a run can be seen only through
// globals like these.
int g_runs = 0;
// The tests expect CMDACTIVE to be 0, 1 or 3, so -1 marks a command that has not run or a variable
// that could not be read.
int g_cmdActive = -1;
void countingCommand() {
    ++g_runs;
    g_cmdActive = zv::host::sysVarInt(u"CMDACTIVE").value_or(-1);
}
// The message matters: the command loop test expects it word for word in the error line.
void throwingCommand() { throw std::runtime_error("the command failed"); }
void otherCommand() {}

// Tests register their commands under T_GROUP or T_OTHER, because TearDown removes just these two
// groups. A command put in another group needs its own removal.
class RuntimeTest : public HostFixture {
protected:
    // The globals outlive a test, so a count left by an earlier one would spoil the next without
    // this reset.
    void SetUp() override {
        HostFixture::SetUp();
        g_runs = 0;
        g_cmdActive = -1;
    }
    // Tests may have filled both groups, one or none. Removing a group that is not there answers
    // kZvError, which is ignored here.
    void TearDown() override {
        stack()->removeGroup(u"T_GROUP");
        stack()->removeGroup(u"T_OTHER");
        HostFixture::TearDown();
    }
};

TEST_F(RuntimeTest, RegistryEntriesHaveTheirClasses) {
    // The names are spelled out, unlike the constants the accessors use, so renaming an entry
    // fails here even if the constant and the registry change together.
    ZvRxObject* commands = zvrxSysRegistry()->at(u"ZEVO_REGISTERED_COMMANDS");
    ZvRxObject* dyn = zvrxSysRegistry()->at(u"DynamicLinker");
    // Both pointers are dereferenced below, so a missing entry has to end the test here.
    ASSERT_NE(commands, nullptr);
    ASSERT_NE(dyn, nullptr);
    EXPECT_TRUE(commands->isA()->isDerivedFrom(ZvEdCommandStack::desc()));
    EXPECT_FALSE(commands->isA()->isDerivedFrom(ZvRxDynamicLinker::desc()));
    EXPECT_TRUE(dyn->isA()->isDerivedFrom(ZvRxDynamicLinker::desc()));
    EXPECT_TRUE(dyn->isA()->isDerivedFrom(ZvRxObject::desc()));
    // Derivation runs one way only: the linker's class derives from ZvRxObject, not the reverse.
    EXPECT_FALSE(ZvRxObject::desc()->isDerivedFrom(ZvRxDynamicLinker::desc()));
    EXPECT_FALSE(dyn->isA()->isDerivedFrom(nullptr));
    // Registry keys are matched by exact case, whereas command names below are not.
    EXPECT_EQ(zvrxSysRegistry()->at(u"zevo_registered_commands"), nullptr);
    EXPECT_EQ(zvrxSysRegistry()->at(u"NoSuchEntry"), nullptr);
    EXPECT_TRUE(ZvDbLayerTableRecord::desc()->isDerivedFrom(ZvDbSymbolTableRecord::desc()));
    EXPECT_TRUE(ZvDbDictionary::desc()->isDerivedFrom(ZvDbObject::desc()));
    EXPECT_FALSE(ZvDbDictionary::desc()->isDerivedFrom(ZvDbSymbolTable::desc()));
}

// A name is found in any case as a global name, with or without one leading underscore, or as a
// local name without an underscore.
TEST_F(RuntimeTest, CommandsAreFoundByGlobalUnderscoredOrLocalName) {
    ASSERT_EQ(stack()->addCommand(u"T_GROUP", u"filter", u"filtre", 7, countingCommand), kZvOk);
    // The second command sits in another group to show that a lookup is not limited to one group.
    ASSERT_EQ(stack()->addCommand(u"T_OTHER", u"other", u"autre", 0, otherCommand), kZvOk);
    // One underscore restricts the lookup to global names: "_filtre" finds nothing because
    // "filtre" is local, and "__filter" still has an underscore after the first is taken off.
    // Prefixes such as "filt" do not match.
    struct Case {
        const char16_t* name;
        const char16_t* global;  // null: none
    } cases[] = {{u"filter", u"filter"},  {u"FILTER", u"filter"}, {u"_filter", u"filter"},
                 {u"_FiLtEr", u"filter"}, {u"filtre", u"filter"}, {u"autre", u"other"},
                 {u"_filtre", nullptr},   {u"__filter", nullptr}, {u"filt", nullptr},
                 {u"", nullptr},          {u"_", nullptr}};
    for (const Case& c : cases) {
        const ZvEdCommand* cmd = stack()->lookupCmd(c.name);
        if (c.global) {
            ASSERT_NE(cmd, nullptr) << zv::toUtf8(c.name);
            EXPECT_EQ(cmd->globalName, c.global) << zv::toUtf8(c.name);
        } else {
            EXPECT_EQ(cmd, nullptr) << zv::toUtf8(c.name);
        }
    }
    const ZvEdCommand* f = stack()->lookupGlobalCmd(u"filter");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->group, u"T_GROUP");
    EXPECT_EQ(f->localName, u"filtre");
    EXPECT_EQ(f->flags, 7);
    EXPECT_EQ(f->function, &countingCommand);
    // The two narrower lookups each keep to their own kind of name, so neither finds the command
    // by the other one.
    EXPECT_EQ(stack()->lookupGlobalCmd(u"filtre"), nullptr);
    EXPECT_EQ(stack()->lookupLocalCmd(u"filter"), nullptr);
}

TEST_F(RuntimeTest, AddingRefusesTakenNamesAndBadInput) {
    ASSERT_EQ(stack()->addCommand(u"T_GROUP", u"filter", u"filtre", 7, countingCommand), kZvOk);
    // Names are unique across groups and regardless of case: FILTER in T_OTHER collides with
    // filter in T_GROUP. The next line does the same with a taken local name.
    EXPECT_EQ(stack()->addCommand(u"T_OTHER", u"FILTER", u"x", 0, otherCommand), kZvDuplicateKey);
    EXPECT_EQ(stack()->addCommand(u"T_OTHER", u"y", u"filtre", 0, otherCommand), kZvDuplicateKey);
    EXPECT_EQ(stack()->addCommand(u"T_OTHER", u"", u"x", 0, otherCommand), kZvInvalidInput);
    EXPECT_EQ(stack()->addCommand(u"T_OTHER", u"z", u"z", 0, nullptr), kZvInvalidInput);
    EXPECT_EQ(stack()->addCommand(nullptr, u"z", u"z", 0, otherCommand), kZvInvalidInput);
    // A refused command must leave nothing behind, not even the half of its names that was free: x
    // was free when FILTER was refused, y when filtre was.
    EXPECT_EQ(stack()->lookupCmd(u"x"), nullptr);
    EXPECT_EQ(stack()->lookupCmd(u"y"), nullptr);
    const ZvEdCommand* out = nullptr;
    // The name z was refused twice above for a null function and a null group, yet it is still
    // free. The last argument receives the new command.
    EXPECT_EQ(
        stack()->addCommand(u"T_OTHER", u"z", nullptr, 0, otherCommand, nullptr, -1, nullptr, &out),
        kZvOk);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->localName, u"z");  // no local name: the global one serves
}

TEST_F(RuntimeTest, RemovingAGroupRemovesOnlyItsCommands) {
    stack()->addCommand(u"T_GROUP", u"a1", u"a1", 0, countingCommand);
    stack()->addCommand(u"T_GROUP", u"a2", u"a2", 0, countingCommand);
    stack()->addCommand(u"T_OTHER", u"b1", u"b1", 0, otherCommand);
    EXPECT_EQ(stack()->removeGroup(u"T_GROUP"), kZvOk);
    EXPECT_EQ(stack()->lookupCmd(u"a1"), nullptr);
    EXPECT_EQ(stack()->lookupCmd(u"a2"), nullptr);
    // The other group is the control: its command must survive the removal.
    EXPECT_NE(stack()->lookupCmd(u"b1"), nullptr);
    // The group is gone after the first removal, so a second one reports an error instead of
    // success.
    EXPECT_EQ(stack()->removeGroup(u"T_GROUP"), kZvError);
}

TEST_F(RuntimeTest, RunningSetsCmdActiveAndTransparentOnlyWithFlagOne) {
    stack()->addCommand(u"T_GROUP", u"tr", u"tr", kZvCmdTransparent, countingCommand);
    // The flags 6 are binary 110, so bits are set but not the lowest, which a transparent run
    // requires.
    stack()->addCommand(u"T_GROUP", u"plain", u"plain", 6, countingCommand);
    EXPECT_TRUE(zv::host::runCommand(u"_tr"));
    EXPECT_EQ(g_cmdActive, kZvCmdActiveCommand);
    EXPECT_TRUE(zv::host::runTransparentCommand(u"tr"));
    // The transparent run adds its bit to the command's bit, as the module test below also shows
    // with CMDACTIVE 3.
    EXPECT_EQ(g_cmdActive, kZvCmdActiveCommand | kZvCmdActiveTransparent);
    EXPECT_FALSE(zv::host::runTransparentCommand(u"plain"));
    EXPECT_FALSE(zv::host::runTransparentCommand(u"nosuch"));
    // Only the normal and the transparent run of tr count; the refusal of plain happened before
    // its function was called.
    EXPECT_EQ(g_runs, 2);
    EXPECT_EQ(zv::host::sysVarInt(u"CMDACTIVE"), 0);  // restored after each run
    EXPECT_FALSE(zv::host::runCommand(u"nosuch"));
}

TEST_F(RuntimeTest, AnExceptionLeavingACommandIsReportedAndTheHostGoesOn) {
    stack()->addCommand(u"T_GROUP", u"boom", u"boom", 0, throwingCommand);
    stack()->addCommand(u"T_GROUP", u"count", u"count", 0, countingCommand);
    // Both lines are queued before the loop starts, so count can run only if the loop survives the
    // exception from boom.
    zv::host::feedInput(std::string_view("boom\ncount\n"));
    // The exception does not change the loop's result, while an unknown command makes it 1 in the
    // next test.
    EXPECT_EQ(zv::host::commandLoop(), 0);
    EXPECT_EQ(g_runs, 1);
    // Each prompt is followed by the name read. The last prompt has none because the input has run
    // out there, and the loop ends.
    EXPECT_EQ(out(), "Command: boom\n; error: the command failed\nCommand: count\nCommand: \n");
    // CMDACTIVE must be restored even when the function is left by an exception, or later commands
    // would see one still active.
    EXPECT_EQ(zv::host::sysVarInt(u"CMDACTIVE"), 0);
}

TEST_F(RuntimeTest, CommandLoopReportsUnknownCommands) {
    // The array ends in 0 because the view is made from it as a terminated string. The control
    // character 0x07 becomes part of the command name.
    const ZvChar input[] = {u'b', u'a', u'd', 0x07, u'\n', 0};
    zv::host::feedInput(ZvStringView(input));
    EXPECT_EQ(zv::host::commandLoop(), 1);
    // The control character is shown as a question mark and not passed on to the output raw.
    EXPECT_NE(out().find("Unknown command \"bad?\""), std::string::npos);
}

// --- dynamic linker ------------------------------------------------------------------------

class LinkerTest : public RuntimeTest {
protected:
    // Unloading comes before the variables are reset, since the module reads TESTMOD_KEEP when it
    // is told to unload. Zeroing them afterwards gives the next test a module that stays locked
    // and removes its own command, unless it asks otherwise.
    void TearDown() override {
        linker()->unloadAll();
        zv::host::setSysVarInt(u"TESTMOD_UNLOCK", 0);
        zv::host::setSysVarInt(u"TESTMOD_KEEP", 0);
        RuntimeTest::TearDown();
    }
    // Builds the path only and does not look for the file, so it serves for the missing module as
    // well.
    static ZvString module(const char* name) {
        return zv::fromUtf8(std::string(ZV_BIN_DIR) + "/" + name + ".so");
    }
};

TEST_F(LinkerTest, AModuleReceivesInitAndUnloadAndItsCommandWorks) {
    // This has to be set before loading, because the module reads it while handling its init
    // message.
    zv::host::setSysVarInt(u"TESTMOD_UNLOCK", 1);
    ZvString path = module("zvtestmodule");
    ASSERT_TRUE(linker()->loadModule(path.c_str()));
    // The module prints its MDI awareness before and after registering it, hence 0->1. Reading
    // with out() leaves the text in place for the check after the second load.
    EXPECT_EQ(out(), "module: init (mdi 0->1)\n");
    EXPECT_EQ(linker()->loadedModules().size(), 1u);
    EXPECT_FALSE(linker()->isApplicationLocked(path.c_str()));
    EXPECT_TRUE(linker()->loadModule(path.c_str()));  // loaded once only
    // Still a single init line, so the second load sent the module no message. Passing true
    // empties the captured text for the next check.
    EXPECT_EQ(out(true), "module: init (mdi 0->1)\n");

    EXPECT_TRUE(zv::host::runCommand(u"testlocal"));
    EXPECT_TRUE(zv::host::runTransparentCommand(u"_testcmd"));
    // The first run is a plain command, 1; the second is transparent as well, 1 + 2 = 3.
    EXPECT_EQ(out(true), "test command ran (CMDACTIVE 1)\ntest command ran (CMDACTIVE 3)\n");

    ASSERT_TRUE(linker()->unloadModule(path.c_str()));
    EXPECT_EQ(out(true), "module: unload\n");
    // TESTMOD_KEEP is 0 here, so the module removed its group itself while unloading.
    EXPECT_EQ(stack()->lookupCmd(u"testcmd"), nullptr);
    EXPECT_TRUE(linker()->loadedModules().empty());

    ASSERT_TRUE(linker()->loadModule(path.c_str()));  // a second load starts afresh
    // The awareness registered by the first load is forgotten, otherwise this would read 1->1.
    EXPECT_EQ(out(true), "module: init (mdi 0->1)\n");
    EXPECT_NE(stack()->lookupCmd(u"testcmd"), nullptr);
}

TEST_F(LinkerTest, ALockedModuleStaysLoaded) {
    ZvString path = module("zvtestmodule");
    // TESTMOD_UNLOCK is 0, so the module does not unlock itself and keeps the lock it is loaded
    // with.
    ASSERT_TRUE(linker()->loadModule(path.c_str()));
    EXPECT_TRUE(linker()->isApplicationLocked(path.c_str()));
    out(true);
    EXPECT_FALSE(linker()->unloadModule(path.c_str()));
    // The refusal is the only output: the module was not sent its unload message.
    EXPECT_EQ(out(true), "Cannot unload " + zv::toUtf8(path) + ": the module is locked.\n");
    EXPECT_EQ(linker()->loadedModules().size(), 1u);
}

TEST_F(LinkerTest, MissingModulesAndWrongVersionsAreRefusedWithOneLine) {
    ZvString missing = module("no_such_module");
    EXPECT_FALSE(linker()->loadModule(missing.c_str()));
    std::string first = out(true);
    // Searching backwards from position 0 can match only at the start, so this tests a prefix. The
    // reason after it is left open.
    EXPECT_EQ(first.rfind("Cannot load " + zv::toUtf8(missing) + ": ", 0), 0u) << first;
    EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 1);

    ZvString wrong = module("zvtestmodule_wrongversion");
    EXPECT_FALSE(linker()->loadModule(wrong.c_str()));
    // The module would print a line if its entry point were called, so this text also shows that
    // the version is checked first.
    EXPECT_EQ(out(true), "Cannot load " + zv::toUtf8(wrong) +
                             ": it was built for interface version 0x140000, not 0x150000.\n");
    EXPECT_TRUE(linker()->loadedModules().empty());
    EXPECT_FALSE(linker()->unloadModule(missing.c_str()));
}

TEST_F(LinkerTest, CommandsLeftBehindByAnUnloadedModuleAreRemoved) {
    zv::host::setSysVarInt(u"TESTMOD_UNLOCK", 1);
    // With this set the module skips removeGroup, leaving the removal to the linker. The unlock
    // above is needed too, as a locked module would refuse to unload.
    zv::host::setSysVarInt(u"TESTMOD_KEEP", 1);
    ZvString path = module("zvtestmodule");
    ASSERT_TRUE(linker()->loadModule(path.c_str()));
    ASSERT_TRUE(linker()->unloadModule(path.c_str()));
    EXPECT_EQ(stack()->lookupCmd(u"testcmd"), nullptr);  // would call into unmapped code
    EXPECT_NE(out().find("TESTMOD_COMMANDS were left behind"), std::string::npos);
}

TEST_F(LinkerTest, MdiAwarenessNeedsAPacketOfALoadedModule) {
    // A valid address that the linker never gave to a module: each call must answer false.
    int notAPacket = 0;
    EXPECT_FALSE(zvrxRegisterAppMDIAware(&notAPacket));
    EXPECT_FALSE(zvrxIsAppMDIAware(&notAPacket));
    EXPECT_FALSE(linker()->unlockApplication(&notAPacket));
}

// --- documents -----------------------------------------------------------------------------

// Records every notification with the document's file name.
class RecordingReactor : public ZvApDocManagerReactor {
public:
    std::vector<std::string> log;
    // A notification without a document is logged as "null" instead of crashing the test.
    std::string name(ZvApDocument* d) { return d ? zv::toUtf8(d->fileName()) : "null"; }
    void documentCreateStarted(ZvApDocument* d) override {
        log.push_back("createStarted " + name(d));
    }
    void documentCreated(ZvApDocument* d) override { log.push_back("created " + name(d)); }
    void documentToBeDestroyed(ZvApDocument* d) override {
        // The drawing is still there while reactors hear of it.
        log.push_back("toBeDestroyed " + name(d) + " objects " +
                      std::to_string(d->drawing().objectCount() > 0));
    }
    // This one receives a file name and not a document, since the document is already gone.
    void documentDestroyed(const ZvChar* f) override {
        log.push_back("destroyed " + zv::toUtf8(f));
    }
    void documentBecameCurrent(ZvApDocument* d) override { log.push_back("current " + name(d)); }
    void documentToBeActivated(ZvApDocument* d) override {
        log.push_back("toBeActivated " + name(d));
    }
    void documentToBeDeactivated(ZvApDocument* d) override {
        log.push_back("toBeDeactivated " + name(d));
    }
    void documentActivated(ZvApDocument* d) override { log.push_back("activated " + name(d)); }
};

class DocumentTest : public HostFixture {
protected:
    // The manager holds the address of a member of this fixture, so it must be taken out before
    // the fixture dies. Tests that never added it come through here too.
    void TearDown() override {
        zvDocManagerPtr()->removeReactor(&m_reactor);
        HostFixture::TearDown();
    }
    RecordingReactor m_reactor;
};

TEST_F(DocumentTest, ReactorsHearOpeningSwitchingAndClosingInOrder) {
    zvDocManagerPtr()->addReactor(&m_reactor);
    zvDocManagerPtr()->addReactor(&m_reactor);  // once only
    DrawingBuilder a, b;
    ZvApDocument* da = open(a, "a.dxf");
    ZvApDocument* db = open(b, "b.dxf");
    EXPECT_EQ(zvDocManagerPtr()->curDocument(), db);
    EXPECT_TRUE(zv::host::switchDocument(da));
    EXPECT_TRUE(zv::host::closeDocument(da));
    EXPECT_EQ(zvDocManagerPtr()->curDocument(), db);
    EXPECT_FALSE(zv::host::closeDocument(da));  // not open any more: refused, not touched
    // Opening or switching first deactivates the current document, if there is one, then activates
    // the new one. Closing the current document announces the destruction, deactivates it, reports
    // it destroyed, and only then activates b.dxf.
    std::vector<std::string> want = {"createStarted a.dxf",   "created a.dxf",
                                     "toBeActivated a.dxf",   "current a.dxf",
                                     "activated a.dxf",       "createStarted b.dxf",
                                     "created b.dxf",         "toBeDeactivated a.dxf",
                                     "toBeActivated b.dxf",   "current b.dxf",
                                     "activated b.dxf",       "toBeDeactivated b.dxf",
                                     "toBeActivated a.dxf",   "current a.dxf",
                                     "activated a.dxf",       "toBeDestroyed a.dxf objects 1",
                                     "toBeDeactivated a.dxf", "destroyed a.dxf",
                                     "toBeActivated b.dxf",   "current b.dxf",
                                     "activated b.dxf"};
    EXPECT_EQ(m_reactor.log, want);
}

// Removes itself while it is told, and closes nothing twice.
class SelfRemovingReactor : public ZvApDocManagerReactor {
public:
    int told = 0;
    // Removal happens in the middle of the notification, so the manager has to cope with its list
    // changing under it.
    void documentToBeDestroyed(ZvApDocument*) override {
        ++told;
        zvDocManagerPtr()->removeReactor(this);
    }
};

TEST_F(DocumentTest, AReactorMayRemoveItselfWhileItIsTold) {
    SelfRemovingReactor self;
    zvDocManagerPtr()->addReactor(&self);
    // Added after the self-removing reactor, so it is the one that would be skipped if the removal
    // shifted the list during the walk.
    zvDocManagerPtr()->addReactor(&m_reactor);
    DrawingBuilder a, b;
    open(a, "a.dxf");
    open(b, "b.dxf");
    zv::host::closeAllDocuments();
    EXPECT_EQ(self.told, 1);
    // Only entries that begin with "destroyed" count, which leaves out "toBeDestroyed"; two
    // documents give two.
    EXPECT_EQ(std::count_if(m_reactor.log.begin(), m_reactor.log.end(),
                            [](const std::string& s) { return s.rfind("destroyed", 0) == 0; }),
              2);
    EXPECT_EQ(zvDocManagerPtr()->curDocument(), nullptr);
}

TEST_F(DocumentTest, ExecutedTextGoesAheadOfPendingInput) {
    DrawingBuilder b;
    ZvApDocument* doc = open(b);
    zv::host::feedInput(std::string_view("second\n"));
    // The trailing space ends the token just as a newline would, so "_p" is not joined to
    // "second".
    ASSERT_EQ(zvDocManagerPtr()->executeInDocument(doc, u"_p ", true, false, false), kZvOk);
    zv::host::Console& con = zv::host::console();
    EXPECT_EQ(con.readToken(u""), u"_p");
    EXPECT_EQ(con.readToken(u""), u"second");
    EXPECT_EQ(con.readToken(u""), std::nullopt);
}

TEST_F(DocumentTest, TextForAnInactiveDocumentWaitsUntilItBecomesCurrent) {
    DrawingBuilder a, b;
    ZvApDocument* da = open(a, "a.dxf");
    ZvApDocument* db = open(b, "b.dxf");
    // The document da is not current, since b.dxf was opened after it, so both texts are held back
    // until the switch.
    ASSERT_EQ(zvDocManagerPtr()->executeInDocument(da, u"later\n", false), kZvOk);
    ASSERT_EQ(zvDocManagerPtr()->executeInDocument(da, u"first\n", false), kZvOk);
    zv::host::feedInput(std::string_view("pending\n"));
    EXPECT_EQ(zvDocManagerPtr()->curDocument(), db);
    zv::host::switchDocument(da);
    zv::host::Console& con = zv::host::console();
    // The text given last is read first, and both come before the input that was already pending
    // at the switch: first, later, pending.
    EXPECT_EQ(con.readLine(u""), u"first");
    EXPECT_EQ(con.readLine(u""), u"later");
    EXPECT_EQ(con.readLine(u""), u"pending");
    EXPECT_EQ(zvDocManagerPtr()->executeInDocument(nullptr, u"x", true), kZvError);
}

TEST_F(DocumentTest, ServicesAnswerForTheCurrentDocument) {
    // With no document open there is no working database, and the answer is null.
    EXPECT_EQ(zvdbHostApplicationServices()->workingDatabase(), nullptr);
    DrawingBuilder a;
    ZvApDocument* da = open(a);
    EXPECT_EQ(zvdbHostApplicationServices()->workingDatabase(), da->database());
    EXPECT_EQ(zvdbHostApplicationServices()->getHelpFileBaseName(), u"zvhost");
    EXPECT_EQ(zv::host::currentDrawing(), &da->drawing());
}

}  // namespace

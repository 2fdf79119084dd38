// Loading and unloading the plug-in: the command's registration, the version handshake, the
// release of every drawing's record at unload, and a missing resource module.
#include <dlfcn.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/host.h"
#include "module_fixture.h"

namespace module_test {
namespace {

using EntryPointFn = int (*)(int, void*);
using VersionFn = uint32_t (*)(uint32_t);

// A symbol of the loaded plug-in (the reference taken here is given back at once; the host's
// linker keeps the plug-in loaded).
void* pluginSymbol(const char* name) {
    void* handle = dlopen(pluginPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return nullptr;
    void* symbol = dlsym(handle, name);
    dlclose(handle);
    return symbol;
}

TEST_F(ModuleTest, LoadingRegistersFilterUnderEveryNameAndUnloadingRemovesIt) {
    const std::string local = res(10);
    for (const std::string& name :
         {std::string("filter"), std::string("_filter"), std::string("FILTER"), local}) {
        const ZvEdCommand* cmd = commandStack()->lookupCmd(zv::fromUtf8(name).c_str());
        ASSERT_NE(cmd, nullptr) << name;
        EXPECT_EQ(cmd->group, u"ZVFILTER_COMMANDS");
        EXPECT_EQ(cmd->globalName, u"filter");
        EXPECT_EQ(zv::toUtf8(cmd->localName), local);
        EXPECT_EQ(cmd->flags, 7);
        EXPECT_EQ(cmd->functionCode, -1);
        EXPECT_EQ(cmd->resourceHandle, nullptr);
    }
    // The module unlocked itself at load, so the host may unload it.
    EXPECT_FALSE(linker()->isApplicationLocked(zv::fromUtf8(pluginPath()).c_str()));
    EXPECT_EQ(out(), "");

    ASSERT_TRUE(unloadPlugin());
    EXPECT_EQ(commandStack()->lookupCmd(u"filter"), nullptr);
    EXPECT_EQ(dlopen(pluginPath().c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr)
        << "the shared object stayed mapped after the unload";

    // A second load starts afresh and registers again.
    ASSERT_TRUE(loadPlugin());
    EXPECT_NE(commandStack()->lookupCmd(u"filter"), nullptr);
}

TEST_F(ModuleTest, EntryPointMessagesRegisterAndRemoveTheCommandGroup) {
    auto entry = reinterpret_cast<EntryPointFn>(pluginSymbol("zvrxEntryPoint"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry(2, nullptr), 0);
    EXPECT_EQ(commandStack()->lookupCmd(u"filter"), nullptr);
    EXPECT_EQ(entry(7, nullptr), 0);  // any other message does nothing
    EXPECT_EQ(commandStack()->lookupCmd(u"filter"), nullptr);
    EXPECT_EQ(entry(1, nullptr), 0);
    EXPECT_NE(commandStack()->lookupCmd(u"filter"), nullptr);
    // A second message 1 leaves the one registration there is (the host refuses the names).
    EXPECT_EQ(entry(1, nullptr), 0);
    int count = 0;
    for (const ZvEdCommand* c : commandStack()->commands())
        count += c->group == u"ZVFILTER_COMMANDS";
    EXPECT_EQ(count, 1);
}

TEST_F(ModuleTest, ARegistryEntryMissingOrOfAnotherClassIsPassedOver) {
    auto entry = reinterpret_cast<EntryPointFn>(pluginSymbol("zvrxEntryPoint"));
    ASSERT_NE(entry, nullptr);
    ZvRxObject* stack = zvrxSysRegistry()->at(kZvRegisteredCommands);
    ZvRxDictionary notAStack;
    struct Case {
        const char* name;
        ZvRxObject* entry;
    };
    for (const Case& c : {Case{"missing", nullptr}, Case{"another class", &notAStack}}) {
        SCOPED_TRACE(c.name);
        if (c.entry == nullptr)
            zvrxSysRegistry()->remove(kZvRegisteredCommands);
        else
            zvrxSysRegistry()->atPut(kZvRegisteredCommands, c.entry);
        EXPECT_EQ(entry(2, nullptr), 0);
        EXPECT_EQ(entry(1, nullptr), 0);
        zvrxSysRegistry()->atPut(kZvRegisteredCommands, stack);
        // Neither message reached the command stack: the registration of the load is there,
        // once.
        int count = 0;
        for (const ZvEdCommand* cmd : commandStack()->commands())
            count += cmd->group == u"ZVFILTER_COMMANDS";
        EXPECT_EQ(count, 1);
    }
}

// Message 1 unlocks the module only through a registry entry that is a dynamic linker; a
// missing entry or one of another class is passed over and the command is still registered.
TEST_F(ModuleTest, ADynamicLinkerEntryMissingOrOfAnotherClassIsPassedOver) {
    auto entry = reinterpret_cast<EntryPointFn>(pluginSymbol("zvrxEntryPoint"));
    ASSERT_NE(entry, nullptr);
    ZvRxObject* realLinker = zvrxSysRegistry()->at(kZvDynamicLinker);
    ASSERT_NE(realLinker, nullptr);
    ZvRxDictionary notALinker;
    struct Case {
        const char* name;
        ZvRxObject* entry;
    };
    for (const Case& c : {Case{"missing", nullptr}, Case{"another class", &notALinker}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(entry(2, nullptr), 0);
        ASSERT_EQ(commandStack()->lookupCmd(u"filter"), nullptr);
        if (c.entry == nullptr)
            zvrxSysRegistry()->remove(kZvDynamicLinker);
        else
            zvrxSysRegistry()->atPut(kZvDynamicLinker, c.entry);
        EXPECT_EQ(entry(1, nullptr), 0);
        zvrxSysRegistry()->atPut(kZvDynamicLinker, realLinker);
        EXPECT_NE(commandStack()->lookupCmd(u"filter"), nullptr);
    }
    EXPECT_EQ(out(), "");
}

TEST_F(ModuleTest, VersionHandshake) {
    auto version = reinterpret_cast<VersionFn>(pluginSymbol("zvrxGetApiVersion"));
    ASSERT_NE(version, nullptr);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(version(0), 0x150000u) << "call " << i;

    // A nonzero value seeds the word; later calls combine their value with it by
    // exclusive-or and keep the result.
    EXPECT_EQ(version(0x1234u), 0x150000u);
    const uint32_t first = version(0xABCDu);
    EXPECT_EQ(version(0x5555u), 0x5555u ^ first);
    EXPECT_EQ(version(0x00FFu), 0x00FFu ^ 0x5555u ^ first);
    // 0 answers with the word and resets it, so the next 0 gets the version again.
    EXPECT_EQ(version(0), 0x00FFu ^ 0x5555u ^ first);
    EXPECT_EQ(version(0), 0x150000u);
    EXPECT_EQ(version(0), 0x150000u);
}

TEST_F(ModuleTest, UnloadReleasesTheRecordsOfDrawingsStillOpen) {
    const zv::host::LedgerCounts before = zv::host::ledgerCounts();
    auto a = sampleDrawing();
    open(a, "a.dxf");
    runFilter({"choose 1003 Line", "click 1012", "click 1022", "ALL", ""});
    auto b = sampleDrawing();
    open(b, "b.dxf");
    runFilter({"choose 1003 Circle", "click 1012", "choose 1003 Text", "click 1012", "click 1022",
               "ALL", ""});
    // Each record keeps one host string per item.
    EXPECT_EQ(zv::host::ledgerCounts().strings, before.strings + 3);
    ASSERT_TRUE(unloadPlugin());
    EXPECT_EQ(zv::host::ledgerCounts(), before);
}

// Runs the probe program in `folder`, which is also its working folder (the build's run paths
// may hold empty entries, which the system's loader reads as the working folder, so a test
// started beside the resource module would otherwise find it there); its standard output.
std::string runProbe(const std::filesystem::path& folder) {
    const std::filesystem::path output = folder / "probe.out";
    const std::string command =
        "cd '" + folder.string() + "' && env -u LD_LIBRARY_PATH -u LD_PRELOAD ZVHOST_ROOT='" +
        (folder / "root").string() + "' '" + (folder / "module_probe").string() + "' > '" +
        output.string() + "'";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    std::ifstream in(output);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(ModuleTest, WithTheResourceModuleMissingOneMessageBoxPerLoadAndNoCommand) {
    // The loader looks beside the program and then by the system's search, so the program,
    // the platform and the host go along to a folder without the resource module.
    const std::filesystem::path bin = ZV_BIN_DIR;
    const std::filesystem::path hidden = m_dir / "hidden";
    std::filesystem::create_directories(hidden);
    for (const char* file : {"module_probe", "zvfilter.so", "libzvplatform.so", "libzvhost.so"})
        std::filesystem::copy_file(bin / file, hidden / file);
    ASSERT_FALSE(std::filesystem::exists(hidden / "zvfilterres.so"));

    EXPECT_EQ(runProbe(hidden),
              "message box: \"zvfilterres.so not found\" type 0\n"
              "load 1: yes\n"
              "commands:\n"
              "filter found: no\n"
              "loaded: module mapped, resources not mapped\n"
              "unload 1: yes\n"
              "unloaded: module not mapped, resources not mapped\n"
              "message box: \"zvfilterres.so not found\" type 0\n"
              "load 2: yes\n"
              "commands:\n"
              "filter found: no\n"
              "loaded: module mapped, resources not mapped\n"
              "unload 2: yes\n"
              "unloaded: module not mapped, resources not mapped\n"
              "transcript: \"\"\n");

    // The same program beside the resource module: no box, and the command is there.
    const std::filesystem::path beside = m_dir / "beside";
    std::filesystem::create_directories(beside);
    for (const char* file :
         {"module_probe", "zvfilter.so", "libzvplatform.so", "libzvhost.so", "zvfilterres.so"})
        std::filesystem::copy_file(bin / file, beside / file);
    EXPECT_EQ(runProbe(beside),
              "load 1: yes\n"
              "commands: filter\n"
              "filter found: yes\n"
              "loaded: module mapped, resources mapped\n"
              "unload 1: yes\n"
              "unloaded: module not mapped, resources not mapped\n"
              "load 2: yes\n"
              "commands: filter\n"
              "filter found: yes\n"
              "loaded: module mapped, resources mapped\n"
              "unload 2: yes\n"
              "unloaded: module not mapped, resources not mapped\n"
              "transcript: \"\"\n");
}

}  // namespace
}  // namespace module_test

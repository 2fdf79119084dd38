// The command started transparently at another command's "Select objects:" prompt: the
// filtered objects go to that command as its previous selection.
#include "host/host.h"
#include "host/selection_api.h"
#include "host/session.h"
#include "module_fixture.h"

namespace module_test {
namespace {

// What the host command below received.
std::vector<std::string> g_received;
int g_result = 0;

// A host command that asks for objects, as the host's own editing commands do.
void collectObjects() {
    g_received.clear();
    zv_ss ss = {0, 0};
    g_result = zvedSSGet(nullptr, nullptr, nullptr, nullptr, ss);
    if (g_result != kZvNormal) return;
    int32_t length = 0;
    zvedSSLength(ss, &length);
    for (int32_t i = 0; i < length; ++i) {
        zv_name name;
        zvedSSName(ss, i, name);
        zv::host::Drawing* d = nullptr;
        zv::host::ObjectIndex index = 0;
        if (zv::host::resolveEntityName(name, d, index)) {
            char buffer[24];
            std::snprintf(buffer, sizeof buffer, "%llX",
                          static_cast<unsigned long long>(d->object(index).handle));
            g_received.emplace_back(buffer);
        }
    }
    zvedSSFree(ss);
}

class TransparentTest : public ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        ASSERT_EQ(
            commandStack()->addCommand(u"TEST_COMMANDS", u"COLLECT", u"COLLECT", 0, collectObjects),
            kZvOk);
        auto b = sampleDrawing();
        ASSERT_NE(open(b), nullptr);
    }
    void TearDown() override {
        commandStack()->removeGroup(u"TEST_COMMANDS");
        ModuleTest::TearDown();
    }
};

TEST_F(TransparentTest, TheInterruptedCommandReceivesTheFilteredObjectsAndPickfirstStays) {
    const zv::host::Drawing& d = *zv::host::currentDrawing();
    zv::host::ObjectIndex circle = zv::host::kNoObject;
    for (zv::host::ObjectIndex i : d.entities())
        if (d.object(i).handle == 0x1C1) circle = i;
    zv::host::setPickfirst({circle});

    // The circle in pickfirst does not pass, so the filter prompts; ALL gives both lines.
    runCommands(
        {"COLLECT", "'filter", "choose 1003 Line", "click 1012", "click 1022", "ALL", "", ""});
    const std::string t = out();
    EXPECT_EQ(g_result, kZvNormal) << t;
    EXPECT_EQ(g_received, (std::vector<std::string>{"1A1", "1A2"})) << t;
    EXPECT_EQ(pickfirstHandles(), (std::vector<std::string>{"1C1"}));
    // The answer the interrupted prompt got, right after the run.
    EXPECT_NE(t.find(res(122) + "Select objects: _p\n"), std::string::npos) << t;
    EXPECT_EQ(occurrences(t, res(121)), 1) << t;
    EXPECT_EQ(occurrences(t, res(122)), 1) << t;
}

TEST_F(TransparentTest, ACancelledTransparentRunLeavesTheInterruptedPromptWaiting) {
    runCommands({"COLLECT", "'filter", "choose 1003 Line", "click 1012", "click 2", "1C2", ""});
    const std::string t = out();
    EXPECT_EQ(g_result, kZvNormal) << t;
    EXPECT_EQ(g_received, (std::vector<std::string>{"1C2"})) << t;
    EXPECT_EQ(t.find(res(121)), std::string::npos) << t;
    EXPECT_TRUE(pickfirstHandles().empty());
}

TEST_F(TransparentTest, AStartAtTheCommandPromptIsNotTransparent) {
    // Started as a command of its own, the result becomes pickfirst and nothing is sent on.
    runCommands({"filter", "choose 1003 Circle", "click 1012", "click 1022", "ALL", "", "COLLECT",
                 "P", ""});
    EXPECT_EQ(pickfirstHandles(), (std::vector<std::string>{"1C1", "1C2"}));
    // The previous selection the host keeps is the filter's.
    EXPECT_EQ(g_received, (std::vector<std::string>{"1C1", "1C2"}));
    EXPECT_EQ(out().find("_p"), std::string::npos) << out();
}

}  // namespace
}  // namespace module_test

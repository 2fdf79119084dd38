// The message box: the hook, its scope, string ids and the default on stderr.
#include "platform/message_box.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/module.h"

namespace {

// Checks where AfxMessageBox sends a box and where its answer comes from. Inside a
// MessageBoxHookScope the hook gets the text and type, and its return value is the answer; with no
// scope the text goes to stderr and the answer is fixed by the type. The first test keeps what its
// hook saw in Shown records and compares them after the scope has ended.
struct Shown {
    ZvString text;
    unsigned type;
};

constexpr ZvResourceString kStrings[] = {{7, u"from the table"}};
constexpr ZvResourceTable kTable = {kZvResourceAbiVersion, kStrings, 1, nullptr, 0};

TEST(MessageBox, HookReceivesTheBoxAndAnswers) {
    std::vector<Shown> shown;
    {
        zv::MessageBoxHookScope scope([&](const ZvString& text, const ZvString&, unsigned type) {
            shown.push_back({text, type});
            return zv::kMessageBoxNo;
        });
        EXPECT_EQ(AfxMessageBox(u"zvfilterres.so not found", MB_OK), zv::kMessageBoxNo);
        EXPECT_EQ(AfxMessageBox(u"second", MB_YESNO | MB_ICONQUESTION), zv::kMessageBoxNo);

        // The ids are looked up through the current resource handle, so it is saved here and put
        // back before the table is freed. The table holds 7 but not 8, which brings out the
        // fallback text.
        HINSTANCE saved = AfxGetResourceHandle();
        HINSTANCE table = AfxRegisterResourceTable(&kTable, "box strings");
        AfxSetResourceHandle(table);
        AfxMessageBox(7u);
        AfxMessageBox(8u);
        AfxSetResourceHandle(saved);
        AfxFreeLibrary(table);
    }
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0].text, u"zvfilterres.so not found");
    EXPECT_EQ(shown[0].type, MB_OK);
    EXPECT_EQ(shown[1].type, MB_YESNO | MB_ICONQUESTION);
    EXPECT_EQ(shown[2].text, u"from the table");
    EXPECT_EQ(shown[3].text, u"(message 8)") << "a missing string still says something";
}

TEST(MessageBox, ScopesNestAndRestore) {
    std::vector<int> order;
    zv::MessageBoxHookScope outer([&](const ZvString&, const ZvString&, unsigned) {
        order.push_back(1);
        return 1;
    });
    {
        zv::MessageBoxHookScope inner([&](const ZvString&, const ZvString&, unsigned) {
            order.push_back(2);
            return 1;
        });
        AfxMessageBox(u"a");
    }
    // The inner scope is gone, so the outer hook answers this box. Box a reached the inner hook
    // alone, which is why 2 stands once before 1.
    AfxMessageBox(u"b");
    EXPECT_EQ(order, (std::vector<int>{2, 1}));
}

TEST(MessageBox, DefaultWritesToStderrAndTakesTheFirstButton) {
    struct Case {
        unsigned type;
        int answer;
    };
    const Case cases[] = {{MB_OK, zv::kMessageBoxOk},
                          {MB_OKCANCEL, zv::kMessageBoxOk},
                          {MB_YESNO | MB_ICONWARNING, zv::kMessageBoxYes},
                          {MB_YESNOCANCEL, zv::kMessageBoxYes}};
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        // The captured bytes C3 A9 are U+00E9 in UTF-8, followed by a newline the box adds.
        int answer = AfxMessageBox(u"caf\u00e9 not found", c.type);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "caf\xC3\xA9 not found\n");
        EXPECT_EQ(answer, c.answer);
    }
}

}  // namespace

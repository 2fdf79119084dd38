// The filter dialog's live count: after every change of the list it says how many objects the
// list would select, of the pickfirst set or of model space, or why the host rejects the list;
// it never changes what the user selected or ERRNO.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dialog_fixture.h"
#include "host/host.h"
#include "host/session.h"
#include "platform/dialog_model.h"

using namespace dialogs_test;
using namespace filter_dialog_ids;
using namespace zv::dlg;
using zv::host::ObjectIndex;

namespace {

using zv::test::pt;
using zv::test::real;

constexpr int32_t kRowTextType = 52;

// Model space: three lines (two on WALLS), two circles (one on WALLS), a text; besides them a
// circle in paper space and an erased line, which model space does not count.
class LiveCountTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        zv::test::DrawingBuilder b;
        b.layer("WALLS", 3);
        m_line0 = b.entity("LINE", {zv::test::text(8, "0"), pt(10, 0, 0), pt(11, 1, 0)},
                           zv::test::Space::kModel, 0x2A1);
        m_line1 = b.entity("LINE", {zv::test::text(8, "WALLS"), pt(10, 0, 1), pt(11, 1, 1)},
                           zv::test::Space::kModel, 0x2A2);
        m_line2 = b.entity("LINE", {zv::test::text(8, "WALLS"), pt(10, 0, 2), pt(11, 1, 2)},
                           zv::test::Space::kModel, 0x2A3);
        m_circle0 = b.entity("CIRCLE", {zv::test::text(8, "0"), pt(10, 5, 5), real(40, 1)},
                             zv::test::Space::kModel, 0x2B1);
        m_circle1 = b.entity("CIRCLE", {zv::test::text(8, "WALLS"), pt(10, 9, 9), real(40, 3)},
                             zv::test::Space::kModel, 0x2B2);
        m_text = b.entity(
            "TEXT", {zv::test::text(8, "0"), pt(10, 2, 2), real(40, 1), zv::test::text(1, "note")},
            zv::test::Space::kModel, 0x2C1);
        b.entity("CIRCLE", {zv::test::text(8, "0"), pt(10, 1, 1), real(40, 2)},
                 zv::test::Space::kPaper, 0x2D1);
        const ObjectIndex erased =
            b.entity("LINE", {zv::test::text(8, "WALLS"), pt(10, 0, 3), pt(11, 1, 3)},
                     zv::test::Space::kModel, 0x2E1);
        b.erase(erased);
        ASSERT_NE(open(b, "Count.dxf"), nullptr);
        saveNamed(u"Texts", {objectType(kRowTextType)});
    }

    ObjectIndex m_line0 = 0, m_line1 = 0, m_line2 = 0, m_circle0 = 0, m_circle1 = 0, m_text = 0;
};

std::string passText(int passed, int tested) {
    return std::to_string(passed) + " of " + std::to_string(tested) + " objects pass";
}

struct Step {
    const char* what;
    std::function<void(CFilterDialog&)> act;
    int plainPassed;      // of the 6 model-space objects
    int pickfirstPassed;  // of the 4 objects of the pickfirst set (a line, both circles, the text)
};

// One change of each kind; the count follows every one of them.
std::vector<Step> steps() {
    return {
        {"the dialog opens with an empty list", [](CFilterDialog&) {}, 6, 4},
        {"Add of an object type",
         [](CFilterDialog& d) {
             chooseKind(d, "Circle");
             click(d, kAdd);
         },
         2, 2},
        {"Add of a layer",
         [](CFilterDialog& d) {
             chooseKind(d, "Layer");
             type(d, kXValue, "WALLS");
             click(d, kAdd);
         },
         1, 1},
        {"Edit Item, then Substitute of another type",
         [](CFilterDialog& d) {
             selectRow(d, 0);
             click(d, kEditItem);
             chooseKind(d, "Line");
             click(d, kSubstitute);
         },
         2, 0},
        {"Delete of the layer",
         [](CFilterDialog& d) {
             selectRow(d, 1);
             click(d, kDelete);
         },
         3, 1},
        {"Clear List", [](CFilterDialog& d) { click(d, kClearList); }, 6, 4},
        {"choosing a named list", [](CFilterDialog& d) { choose(d, kNamedList, "Texts"); }, 1, 1},
        {"Add Selected Object",
         [](CFilterDialog& d) {
             zv::host::feedInput("2B2\n");
             click(d, kAddSelectedObject);
         },
         0, 0},
    };
}

TEST_F(LiveCountTest, CountFollowsEveryChangeOfTheList) {
    for (bool withPickfirst : {false, true}) {
        SCOPED_TRACE(withPickfirst ? "pickfirst start" : "plain start");
        zv::host::setPickfirst(withPickfirst
                                   ? std::vector<ObjectIndex>{m_line0, m_circle0, m_circle1, m_text}
                                   : std::vector<ObjectIndex>{});
        const int tested = withPickfirst ? 4 : 6;
        CFilterDialog dialog;
        loadSet(dialog);
        run(dialog, [&](CFilterDialog& d) {
            for (const Step& step : steps()) {
                step.act(d);
                const int passed = withPickfirst ? step.pickfirstPassed : step.plainPassed;
                EXPECT_EQ(text(d, kPassCount), passText(passed, tested)) << step.what;
            }
        });
    }
    zv::host::setPickfirst({});
}

// A list the host rejects shows the message Apply would show, and the count comes back once
// the list is whole again.
TEST_F(LiveCountTest, RejectedListShowsTheMessageApplyWouldShow) {
    CFilterDialog dialog;
    loadSet(dialog);
    run(dialog, [&](CFilterDialog& d) {
        chooseKind(d, "** Begin XOR");
        click(d, kAdd);
        EXPECT_EQ(text(d, kPassCount), res(99)) << "a group opened and never closed";
        chooseKind(d, "Line");
        click(d, kAdd);
        chooseKind(d, "** End XOR");
        click(d, kAdd);
        EXPECT_EQ(text(d, kPassCount), res(107)) << "an XOR of one condition";
        // The status line keeps its own text until Apply.
        EXPECT_EQ(text(d, kStatus), res(120));
        click(d, kApply);
        EXPECT_EQ(text(d, kStatus), res(107));
        EXPECT_FALSE(d.IsEnded());

        selectRow(d, 2);
        chooseKind(d, "Circle");
        click(d, kAdd);
        EXPECT_EQ(text(d, kPassCount), passText(5, 6)) << "lines and circles, not both";
    });
}

// Counting selects nothing: the previous selection, the pickfirst set and ERRNO are what they
// were, after counts of accepted and of rejected lists alike; no selection set is left over
// (the fixture checks the ledger).
TEST_F(LiveCountTest, CountingLeavesTheUsersSelectionsAndErrnoAlone) {
    zv::host::SelectionState* selections = zv::host::currentSelections();
    ASSERT_NE(selections, nullptr);
    for (bool withPickfirst : {false, true}) {
        SCOPED_TRACE(withPickfirst ? "pickfirst start" : "plain start");
        const std::vector<ObjectIndex> first = withPickfirst
                                                   ? std::vector<ObjectIndex>{m_line1, m_circle0}
                                                   : std::vector<ObjectIndex>{};
        zv::host::setPickfirst(first);
        selections->previous = {m_text};
        zv::host::setSysVarInt(u"ERRNO", 7);
        CFilterDialog dialog;
        loadSet(dialog);
        run(dialog, [&](CFilterDialog& d) {
            chooseKind(d, "Line");
            click(d, kAdd);
            EXPECT_EQ(text(d, kPassCount), withPickfirst ? passText(1, 2) : passText(3, 6));
            chooseKind(d, "** Begin NOT");
            click(d, kAdd);
            EXPECT_EQ(text(d, kPassCount), res(99));
        });
        EXPECT_EQ(selections->previous, std::vector<ObjectIndex>{m_text});
        EXPECT_EQ(zv::host::pickfirst(), first);
        EXPECT_EQ(zv::host::sysVarInt(u"ERRNO"), 7);
    }
    zv::host::setPickfirst({});
}

}  // namespace

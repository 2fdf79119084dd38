// Add Selected Object driven as a user would: the dialog hides, an object is picked on the
// command line, and its properties land after the selected row; unsupported objects, misses
// and Escape.
#include <gtest/gtest.h>

#include "dialog_fixture.h"
#include "host/host.h"
#include "host/session.h"
#include "platform/dialog_model.h"

using namespace dialogs_test;
using namespace filter_dialog_ids;
using namespace zv::dlg;

namespace {

class AddSelectedObjectTest : public DialogTest {};

using Rows = std::vector<std::string>;

std::vector<std::string> labels(CDialog& d) {
    std::vector<std::string> out;
    for (const std::string& row : rows(d)) out.push_back(row.substr(0, row.find('|')));
    return out;
}

size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// What a picked line on layer WALLS with linetype and colour by layer gives, in record order.
const Rows kLineRows = {"Object Type|=|Line", "Layer|=|WALLS", "Linetype|=|ByLayer"};

TEST_F(AddSelectedObjectTest, PickedLineAppendsItsTypeAndPropertiesAtTheEnd) {
    CFilterDialog dialog;
    loadSet(dialog);
    bool hiddenWhilePicking = false;
    int cmdActiveWhilePicking = -1;
    zv::host::console().setReader([&](ZvStringView) -> std::optional<ZvString> {
        hiddenWhilePicking = !dialog.IsWindowVisible();
        cmdActiveWhilePicking = zv::host::sysVarInt(u"CMDACTIVE").value_or(-1);
        return u"1A0";
    });
    run(dialog, [&](CFilterDialog& d) {
        const int cmdActive = zv::host::sysVarInt(u"CMDACTIVE").value_or(-1);
        click(d, kAddSelectedObject);
        zv::host::console().setReader(nullptr);
        const Rows shown = rows(d);
        ASSERT_GE(shown.size(), 7u);
        EXPECT_EQ(Rows(shown.begin(), shown.begin() + 3), kLineRows);
        EXPECT_EQ(shown[3].substr(0, 19), "Line Start Point|X ");
        EXPECT_EQ(shown[4].substr(0, 17), "Line End Point|X ");
        EXPECT_EQ(shown[shown.size() - 2], "Color|=|" + res(94));
        EXPECT_EQ(shown.back(), "||");
        const CFilter& list = d.m_namedFilters.GetCurrentList();
        EXPECT_EQ(list.itemAt(3).m_operator, u"=,=,=");
        EXPECT_EQ(list.itemAt(list.itemCount() - 1).m_operator, u"=");
        EXPECT_EQ(list.m_typeNames, std::list<ZvString>{u"LINE"});
        EXPECT_TRUE(d.IsWindowVisible());
        EXPECT_EQ(zv::host::sysVarInt(u"CMDACTIVE").value_or(-1), cmdActive);
        EXPECT_EQ(selectedRows(d), std::vector<int>{static_cast<int>(shown.size()) - 1})
            << "the blank row stays selected";

        // A second line adds its properties again but no second type item.
        zv::host::feedInput("1A0\n");
        click(d, kAddSelectedObject);
        const Rows twice = rows(d);
        EXPECT_EQ(twice.size(), 2 * shown.size() - 2);
        EXPECT_EQ(twice[shown.size() - 1], "Layer|=|WALLS");
        EXPECT_EQ(count(zv::host::transcriptUtf8(), "Object Type"), 0u);
    });
    EXPECT_TRUE(hiddenWhilePicking);
    EXPECT_EQ(cmdActiveWhilePicking & kZvCmdActiveDialog, 0);
}

TEST_F(AddSelectedObjectTest, ItemsGoAfterTheSelectedRowAndTheSelectionFollowsThem) {
    CFilterDialog dialog;
    loadSet(dialog, listOf(kWorkingListName,
                           {objectType(kRowCircle), textItem(kRowLayer, u"0"), colourItem(u"=", 1),
                            realItem(kRowElevation, u"=", 0), textItem(kRowTextValue, u"A")}));
    zv::host::feedInput("1A0\n");
    run(dialog, [&](CFilterDialog& d) {
        selectRow(d, 1);
        click(d, kAddSelectedObject);
        const Rows shown = labels(d);
        const size_t added = shown.size() - 6;
        ASSERT_GE(added, 6u);
        EXPECT_EQ(Rows(shown.begin(), shown.begin() + 5),
                  (Rows{"Object Type", "Layer", "Object Type", "Layer", "Linetype"}));
        EXPECT_EQ(rows(d)[2], "Object Type|=|Line");
        EXPECT_EQ(Rows(shown.end() - 4, shown.end()),
                  (Rows{"Color", "Elevation", "Text Value", ""}));
        EXPECT_EQ(selectedRows(d), std::vector<int>{static_cast<int>(1 + added)})
            << "the last new item is selected";
        EXPECT_EQ(d.m_namedFilters.GetCurrentList().m_typeNames,
                  (std::list<ZvString>{u"CIRCLE", u"LINE"}));
    });
}

// With no row selected at all the object's items are appended in record order, and no row is
// selected afterwards (the position does not start counting from the first item).
TEST_F(AddSelectedObjectTest, WithNoRowSelectedTheItemsAreAppendedAndNothingIsSelected) {
    CFilterDialog dialog;
    loadSet(dialog, listOf(kWorkingListName, {objectType(kRowCircle), textItem(kRowLayer, u"0"),
                                              textItem(kRowTextValue, u"A")}));
    zv::host::feedInput("1A0\n");
    run(dialog, [&](CFilterDialog& d) {
        userSelect(d, kFilterList, {});
        ASSERT_EQ(d.m_namedFilters.selectedRow, -1);
        click(d, kAddSelectedObject);
        const Rows shown = rows(d);
        ASSERT_GE(shown.size(), 3u + kLineRows.size() + 1);
        EXPECT_EQ(labels(d)[0], "Object Type");
        EXPECT_EQ(shown[1], "Layer|=|0");
        EXPECT_EQ(shown[2], "Text Value|=|A");
        EXPECT_EQ(Rows(shown.begin() + 3, shown.begin() + 3 + static_cast<long>(kLineRows.size())),
                  kLineRows);
        EXPECT_EQ(shown[shown.size() - 2], "Color|=|" + res(94));
        EXPECT_TRUE(selectedRows(d).empty());
        EXPECT_EQ(d.m_namedFilters.selectedRow, -1);
    });
}

TEST_F(AddSelectedObjectTest, UnsupportedObjectIsReportedAndTheUserAskedAgain) {
    struct Case {
        const char* input;
        size_t messages;
        size_t prompts;
        bool added;
        const char* left;  // the input the command did not read
    };
    const Case cases[] = {
        {"1B0\n^C\n", 1, 2, false, ""},    // unsupported, then Escape
        {"1B0\n\n1A0\n", 1, 3, true, ""},  // unsupported, a miss asks again, then the line
        {"1B0\n1B0\n1A0\n", 2, 3, true, ""},
        {"\n1A0\n", 0, 1, false, "1A0"},  // a miss on the first try ends the command
        {"^C\n", 0, 1, false, ""},
        {"", 0, 1, false, ""},  // the end of input is a cancel
    };
    const std::string unsupported = res(80);
    for (const Case& c : cases) {
        CFilterDialog dialog;
        loadSet(dialog);
        zv::host::feedInput(c.input);
        run(dialog, [&](CFilterDialog& d) {
            click(d, kAddSelectedObject);
            EXPECT_EQ(rows(d).size() > 1, c.added) << c.input;
            EXPECT_TRUE(d.IsWindowVisible()) << c.input;
            EXPECT_FALSE(d.IsEnded()) << c.input;
        });
        const std::string out = zv::host::transcriptUtf8();
        EXPECT_EQ(count(out, unsupported), c.messages) << c.input << out;
        EXPECT_EQ(count(out, "Select object:"), c.prompts) << c.input << out;
        std::string left;
        while (!zv::host::console().atEnd()) {
            left += zv::toUtf8(zv::host::console().readLine(u"").value_or(u""));
        }
        EXPECT_EQ(left, c.left) << c.input;
        zv::host::clearTranscript();
    }
}

TEST_F(AddSelectedObjectTest, PickingIntoANamedListFillsTheWorkingListAndLeavesTheNamedOne) {
    saveNamed(u"Walls", {objectType(kRowCircle)});
    const std::string before = fileBytes();
    CFilterDialog dialog;
    loadSet(dialog, listOf(kWorkingListName, {}), 1);
    zv::host::feedInput("1A0\n");
    run(dialog, [&](CFilterDialog& d) {
        click(d, kAddSelectedObject);
        EXPECT_EQ(d.m_namedFilters.currentIndex, 0);
        EXPECT_EQ(chosen(d, kNamedList), res(203));
        EXPECT_EQ(rows(d)[0], "Object Type|=|Circle");
        EXPECT_EQ(rows(d)[1], "Object Type|=|Line");
        EXPECT_EQ(d.m_namedFilters.lists[1]->itemCount(), 1);
    });
    EXPECT_EQ(fileBytes(), before);
}

// A pick of an object the catalog lacks still readies the working list (as any pick does)
// before the record is read: the named list stays as read, its copy is current.
TEST_F(AddSelectedObjectTest, AnUnsupportedPickMakesTheWorkingListACopyOfTheNamedOne) {
    saveNamed(u"Walls", {objectType(kRowCircle), textItem(kRowLayer, u"WALLS")});
    const std::string before = fileBytes();
    CFilterDialog dialog;
    loadSet(dialog, listOf(kWorkingListName, {objectType(kRowLine)}), 1);
    zv::host::feedInput("1B0\n^C\n");
    run(dialog, [&](CFilterDialog& d) {
        click(d, kAddSelectedObject);
        EXPECT_EQ(d.m_namedFilters.currentIndex, 0);
        EXPECT_EQ(chosen(d, kNamedList), res(203));
        EXPECT_EQ(rows(d), (Rows{"Object Type|=|Circle", "Layer|=|WALLS", "||"}));
        EXPECT_EQ(d.m_namedFilters.lists[0]->m_typeNames, std::list<ZvString>{u"CIRCLE"});
        EXPECT_EQ(d.m_namedFilters.lists[1]->itemCount(), 2);
    });
    EXPECT_EQ(fileBytes(), before);
}

// A message kept in the status line (Apply refused the list) gives way to the default hint
// when the user picks, whether the pick is cancelled, misses or takes an object.
TEST_F(AddSelectedObjectTest, APickClearsTheKeptStatusHoweverItEnds) {
    for (const char* input : {"^C\n", "500,500\n", "\n", "1A0\n", "1B0\n^C\n"}) {
        SCOPED_TRACE(input);
        CFilterDialog dialog;
        loadSet(dialog, listOf(kWorkingListName, {groupingItem(kRowAndOpen)}));
        run(dialog, [&](CFilterDialog& d) {
            click(d, kApply);
            ASSERT_EQ(text(d, kStatus), res(99));
            zv::host::feedInput(input);
            click(d, kAddSelectedObject);
            EXPECT_EQ(text(d, kStatus), res(120));
            EXPECT_FALSE(d.IsEnded());
        });
        zv::host::clearTranscript();
    }
}

}  // namespace

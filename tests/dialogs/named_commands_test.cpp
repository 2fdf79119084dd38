// The named-list commands driven as a user would: Save As with its name rules and the
// duplicate-name question, Delete Current Filter List, and the choice of a list in the combo,
// each checked in the dialog and in the named-filter file.
#include <gtest/gtest.h>

#include "dialog_fixture.h"
#include "host/host.h"
#include "host/ui/task_dialog.h"
#include "platform/dialog_model.h"
#include "platform/file_faults.h"

using namespace dialogs_test;
using namespace filter_dialog_ids;
using namespace zv::dlg;

namespace {

class NamedCommandsTest : public DialogTest {};

using Names = std::vector<std::string>;

// Names come out in list order with the working list first, shown as res(203), so a position in
// this result can be compared directly with m_namedFilters.currentIndex.
Names listNames(CFilterDialog& d) {
    Names out;
    for (size_t i = 0; i < d.m_namedFilters.lists.size(); ++i) {
        out.push_back(zv::toUtf8(d.m_namedFilters.ListName(static_cast<int64_t>(i))));
    }
    return out;
}

// The texts and command labels of a shown question, in one string.
std::string wording(const TaskDialogView& view) {
    // Title, instruction, content and command labels are joined with line breaks, so a test can
    // look for a phrase without knowing which part of the question holds it, and no match can
    // arise from two parts running together.
    std::string all = zv::toUtf8(view.title + u"\n" + view.instruction + u"\n" + view.content);
    for (const auto& command : view.commands) all += "\n" + zv::toUtf8(command.label);
    return all;
}

// The value lines of the record `name` in the file.
std::string recordOf(const std::string& bytes, const std::string& name) {
    // The line end belongs to the search text: a search for "Walls" must not stop at a record
    // named "Walls2".
    const std::string start = ":ai_lisp|" + name + "\r\n";
    const size_t at = bytes.find(start);
    // An absent record and a record without value lines both give an empty string; tests that must
    // tell them apart compare recordNames() as well.
    if (at == std::string::npos) return "";
    const size_t end = bytes.find(":ai_str|", at);
    // The last record has no ":ai_str|" after it, so end is npos. The subtraction then still
    // yields a count larger than what is left of the string, and substr cuts it at the end of the
    // file.
    return bytes.substr(at + start.size(), end - at - start.size());
}

// The typed name has spaces in front and a tab and a space behind; the list, the combo and the
// file must all hold plain "Doors". Two items show as three rows, because the list box holds one
// row more than the list has items.
TEST_F(NamedCommandsTest, SaveAsStoresTheTrimmedNameAndMakesTheSavedListCurrent) {
    CFilterDialog dialog;
    loadSet(dialog,
            listOf(kWorkingListName, {objectType(kRowLine), textItem(kRowLayer, u"WALLS")}));
    run(dialog, [&](CFilterDialog& d) {
        type(d, kSaveName, "  Doors\t ");
        click(d, kSaveAs);
        EXPECT_EQ(listNames(d), (Names{res(203), "Doors"}));
        // Index 0 is the working list, so the first named list saved gets index 1.
        EXPECT_EQ(d.m_namedFilters.currentIndex, 1);
        EXPECT_EQ(chosen(d, kNamedList), "Doors");
        EXPECT_EQ(rows(d).size(), 3u);
        EXPECT_EQ(text(d, kStatus), res(120));
        // The working list stays as it was.
        EXPECT_EQ(d.m_namedFilters.lists[0]->itemCount(), 2);
        // The saved list carries its object types in m_typeNames too: of the two items only the
        // LINE one contributes, the layer does not.
        EXPECT_EQ(d.m_namedFilters.lists[1]->m_typeNames, std::list<ZvString>{u"LINE"});
        EXPECT_TRUE(m_backend.tasksShown.empty());
    });
    // Only the named list reaches the file; the working list has no record there.
    EXPECT_EQ(recordNames(), Names{"Doors"});
    EXPECT_EQ(recordOf(fileBytes(), "Doors"), "(0 . \"LINE\")\r\n(8 . \"WALLS\")\r\n");
}

// All cases run in one dialog, one after the other, so a refusal must also leave the dialog ready
// for the next try. Names that are empty after trimming get message 78, names with a refused
// character get 85.
TEST_F(NamedCommandsTest, RefusedNamesShowTheirMessageAndWriteNothing) {
    struct Case {
        std::string name;
        uint32_t message;
    };
    const Case cases[] = {
        {"", 78},
        {"   ", 78},
        {"a.b", 85},
        {"a/b", 85},
        {"a`b", 85},
        {"*", 85},
        {"x|y", 85},
        {"semi;", 85},
        {"q\"", 85},
        {"back\\", 85},
        // The working list's own name holds refused characters, so no list can take it.
        {res(203), 85},
    };
    CFilterDialog dialog;
    loadSet(dialog, listOf(kWorkingListName, {objectType(kRowLine)}));
    run(dialog, [&](CFilterDialog& d) {
        for (const Case& c : cases) {
            type(d, kSaveName, c.name);
            click(d, kSaveAs);
            EXPECT_EQ(text(d, kStatus), res(c.message)) << "'" << c.name << "'";
            // After a refusal the focus is in the name box with its whole text selected, so the
            // user's next keystroke replaces the bad name.
            EXPECT_EQ(focusId(), kSaveName) << "'" << c.name << "'";
            EXPECT_TRUE(wholeTextSelected(d, kSaveName)) << "'" << c.name << "'";
            EXPECT_EQ(d.m_namedFilters.lists.size(), 1u) << "'" << c.name << "'";
        }
        EXPECT_TRUE(m_backend.tasksShown.empty());
    });
    // Not even an empty file may be left behind: the name is checked before the filter file is
    // opened for writing.
    EXPECT_FALSE(std::filesystem::exists(filterFile()));
}

TEST_F(NamedCommandsTest, EveryRefusedCharacterIsRefusedAndOthersAreNot) {
    // Each character is tried alone, set between two letters: '*' gives "a*b". In the middle of
    // the name trimming cannot touch it, so the result depends on that character only.
    const std::string refused = "*[]`#@.?~,'!%^&()+={}|\\:;\"<>/";
    CFilterDialog dialog;
    loadSet(dialog);
    for (char c : refused) {
        ZvString name = u"ab";
        name.insert(name.begin() + 1, static_cast<ZvChar>(c));
        int32_t overwrite = 0;
        // CheckListName returns 1 for a usable name and otherwise the number of the message to
        // show.
        EXPECT_EQ(dialog.CheckListName(name, overwrite), 85) << c;
    }
    // Inner spaces, hyphen, underscore, dollar sign and letters outside ASCII are allowed. No
    // named list exists here, so the duplicate question cannot come up and overwrite stays 0.
    for (const char16_t* good : {u"Walls 2", u"a-b_c$", u"\u00c4nderung"}) {
        ZvString name = good;
        int32_t overwrite = 0;
        EXPECT_EQ(dialog.CheckListName(name, overwrite), 1) << zv::toUtf8(good);
        EXPECT_EQ(overwrite, 0);
    }
}

TEST_F(NamedCommandsTest, EveryWhiteSpaceCharacterIsTrimmedAtBothEnds) {
    struct Case {
        const char16_t* typed;
        const char16_t* name;  // null: only white space, message 78
    };
    const Case cases[] = {
        {u" Walls\t", u"Walls"},
        {u"\u00A0Walls\u00A0", u"Walls"},              // no-break space
        {u"\u3000Walls\u3000", u"Walls"},              // ideographic space
        {u"\u2003\u202F\u205FWalls\u2009", u"Walls"},  // em, narrow no-break, thin spaces
        {u"\u1680\u0085Walls\u2028\u2029", u"Walls"},
        {u"\u000BWalls\u000C\r\n", u"Walls"},
        // White space inside the name stays.
        {u"\u00A0Walls\u00A0North\u3000", u"Walls\u00A0North"},
        // A character that is not white space stays, even an invisible one.
        {u"\u200BWalls", u"\u200BWalls"},
        {u"\u00A0\u3000\u2000", nullptr},
    };
    CFilterDialog dialog;
    loadSet(dialog);
    for (const Case& c : cases) {
        SCOPED_TRACE(zv::toUtf8(c.typed));
        // CheckListName trims its argument in place, so each case needs a fresh copy, and the
        // trimmed name is read back from the same variable.
        ZvString name = c.typed;
        int32_t overwrite = 0;
        if (c.name == nullptr) {
            EXPECT_EQ(dialog.CheckListName(name, overwrite), 78);
            continue;
        }
        EXPECT_EQ(dialog.CheckListName(name, overwrite), 1);
        EXPECT_EQ(name, c.name);
    }
}

// The message of a refused name tells the user which characters are refused.
TEST_F(NamedCommandsTest, RefusedNameMessageNamesEveryRefusedCharacter) {
    const std::string message = res(85);
    // The same characters as in the test of refused characters, less the percent sign, which is
    // looked for as a word below. A character newly refused has to be added to both strings and to
    // the message.
    for (char c : std::string("*[]`#@.?~,'!^&()+={}|\\:;\"<>/")) {
        EXPECT_NE(message.find(c), std::string::npos) << c;
    }
    // No text may hold a percent sign: the message says it in words.
    EXPECT_NE(message.find("percent"), std::string::npos);
}

// Overwriting does not keep the old position: the list "Walls" is taken out and the new one is put
// at the end. The order Walls, Doors becomes Doors, Walls, in the set and in the file, and the
// current index is 2.
TEST_F(NamedCommandsTest, OverwriteReplacesTheRecordAndTheList) {
    saveNamed(u"Walls", {objectType(kRowLine)});
    saveNamed(u"Doors", {objectType(kRowLine), textItem(kRowLayer, u"DOORS")});
    CFilterDialog dialog;
    loadSet(dialog, listOf(kWorkingListName, {objectType(kRowCircle)}));
    // The answers are queued before the dialog runs, since the question is answered while the
    // click on Save As is still being handled.
    m_backend.taskAnswers = {kZvTaskCommandOverwrite};
    run(dialog, [&](CFilterDialog& d) {
        type(d, kSaveName, "Walls");
        click(d, kSaveAs);
        ASSERT_EQ(m_backend.tasksShown.size(), 1u);
        const std::string asked = wording(m_backend.tasksShown[0]);
        EXPECT_NE(asked.find("\"Walls\""), std::string::npos) << asked;
        // The copy command's label spells out the name the copy would get, res(219) followed by
        // the typed name.
        EXPECT_NE(asked.find(res(219) + "Walls"), std::string::npos) << asked;
        EXPECT_NE(asked.find(res(220)), std::string::npos) << asked;
        EXPECT_EQ(listNames(d), (Names{res(203), "Doors", "Walls"}));
        EXPECT_EQ(d.m_namedFilters.currentIndex, 2);
        EXPECT_EQ(chosen(d, kNamedList), "Walls");
        EXPECT_EQ(rows(d)[0], "Object Type|=|Circle");
    });
    EXPECT_EQ(recordNames(), (Names{"Doors", "Walls"}));
    EXPECT_EQ(recordOf(fileBytes(), "Walls"), "(0 . \"CIRCLE\")\r\n");
}

// Here the list to be replaced is also the source of the items. They must outlive the removal of
// the old list, or the record would be written empty; the index moves from 1 to 2 as the list goes
// to the end.
TEST_F(NamedCommandsTest, OverwriteOfTheNamedListShownSavesItsItems) {
    saveNamed(u"Walls", {objectType(kRowLine), textItem(kRowLayer, u"WALLS")});
    saveNamed(u"Doors", {objectType(kRowCircle)});
    CFilterDialog dialog;
    loadSet(dialog, listOf(kWorkingListName, {}), 1);
    m_backend.taskAnswers = {kZvTaskCommandOverwrite};
    run(dialog, [&](CFilterDialog& d) {
        EXPECT_EQ(chosen(d, kNamedList), "Walls");
        type(d, kSaveName, "Walls");
        click(d, kSaveAs);
        EXPECT_EQ(listNames(d), (Names{res(203), "Doors", "Walls"}));
        EXPECT_EQ(d.m_namedFilters.currentIndex, 2);
        EXPECT_EQ(rows(d).size(), 3u);
    });
    EXPECT_EQ(recordNames(), (Names{"Doors", "Walls"}));
    EXPECT_EQ(recordOf(fileBytes(), "Walls"), "(0 . \"LINE\")\r\n(8 . \"WALLS\")\r\n");
}

// Both "Walls" and its copy name are taken. The first Copy answer leads to a second question,
// about the copy name, and the second Copy puts res(219) in front once more. The list under the
// original name keeps its LINE record.
TEST_F(NamedCommandsTest, CopyNameIsAskedAboutAgainWhenItExistsToo) {
    saveNamed(u"Walls", {objectType(kRowLine)});
    saveNamed(zv::fromUtf8(res(219)) + u"Walls", {objectType(kRowLine)});
    CFilterDialog dialog;
    loadSet(dialog, listOf(kWorkingListName, {objectType(kRowCircle)}));
    m_backend.taskAnswers = {kZvTaskCommandCopy, kZvTaskCommandCopy};
    const std::string copy = res(219) + "Walls";
    const std::string copyOfCopy = res(219) + copy;
    run(dialog, [&](CFilterDialog& d) {
        type(d, kSaveName, "Walls");
        click(d, kSaveAs);
        ASSERT_EQ(m_backend.tasksShown.size(), 2u);
        EXPECT_NE(wording(m_backend.tasksShown[1]).find("\"" + copy + "\""), std::string::npos);
        EXPECT_EQ(listNames(d), (Names{res(203), "Walls", copy, copyOfCopy}));
        EXPECT_EQ(d.m_namedFilters.currentIndex, 3);
        EXPECT_EQ(chosen(d, kNamedList), copyOfCopy);
    });
    EXPECT_EQ(recordNames(), (Names{"Walls", copy, copyOfCopy}));
    EXPECT_EQ(recordOf(fileBytes(), "Walls"), "(0 . \"LINE\")\r\n");
}

// The duplicate-name loop: every list is compared, the copy name from the first list on
// again, and the user's last answer decides whether the save overwrites.
TEST_F(NamedCommandsTest, DuplicateNameLoopComparesEveryListAndTheCopyNameAgain) {
    const std::string copy = res(219) + "Walls";
    struct Case {
        const char* name;
        Names lists;  // the named lists of the file, in order
        std::deque<int> answers;
        size_t questions;
        std::string result;
        int32_t overwrite;
    };
    // In the first case the loop passes the copy name, asks at "Walls", and after Copy must start
    // over to find the list it had passed; going on from there would ask only once. In the third
    // case the first answer sets overwrite to 1 and the later Copy sets it back to 0, as the new
    // name belongs to no list.
    const Case cases[] = {
        {"the copy name stands before the original",
         {copy, "Walls"},
         {kZvTaskCommandCopy, kZvTaskCommandCopy},
         2,
         res(219) + copy,
         0},
        {"two lists share the name, both overwritten",
         {"Walls", "Doors", "Walls"},
         {kZvTaskCommandOverwrite, kZvTaskCommandOverwrite},
         2,
         "Walls",
         1},
        {"overwrite, then the copy name for the second",
         {"Walls", "Walls"},
         {kZvTaskCommandOverwrite, kZvTaskCommandCopy},
         2,
         copy,
         0},
        {"copy, then overwrite of the copy",
         {"Walls", copy},
         {kZvTaskCommandCopy, kZvTaskCommandOverwrite},
         2,
         copy,
         1},
        {"another letter case is another name", {"walls", "WALLS"}, {}, 0, "Walls", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // saveNamed adds to the file, so the records of the case before must go first; removing a
        // file that does not exist is no error.
        std::filesystem::remove(filterFile());
        for (const std::string& name : c.lists)
            saveNamed(zv::fromUtf8(name), {objectType(kRowLine)});
        CFilterDialog dialog;
        loadSet(dialog);
        m_backend.taskAnswers = c.answers;
        // The backend keeps the questions of earlier cases; without clearing, the size compared
        // below would be a running total.
        m_backend.tasksShown.clear();
        run(dialog, [&](CFilterDialog& d) {
            ZvString name = u"Walls";
            int32_t overwrite = 0;
            EXPECT_EQ(d.CheckListName(name, overwrite), 1);
            EXPECT_EQ(m_backend.tasksShown.size(), c.questions);
            EXPECT_EQ(zv::toUtf8(name), c.result);
            EXPECT_EQ(overwrite, c.overwrite);
        });
    }
}

// Cancel ends Save As without a message: the status line keeps its text, the working list stays
// current and the file is the same byte for byte.
TEST_F(NamedCommandsTest, CancelledQuestionChangesNothingAndShowsNothing) {
    saveNamed(u"Walls", {objectType(kRowLine)});
    const std::string before = fileBytes();
    CFilterDialog dialog;
    loadSet(dialog, listOf(kWorkingListName, {objectType(kRowCircle)}));
    m_backend.taskAnswers = {IDCANCEL};
    run(dialog, [&](CFilterDialog& d) {
        type(d, kSaveName, "Walls");
        click(d, kSaveAs);
        EXPECT_EQ(m_backend.tasksShown.size(), 1u);
        EXPECT_EQ(listNames(d), (Names{res(203), "Walls"}));
        EXPECT_EQ(d.m_namedFilters.currentIndex, 0);
        EXPECT_EQ(text(d, kStatus), res(120));
    });
    EXPECT_EQ(fileBytes(), before);
}

// The name is fine but the list opens an AND group and never closes it. The host's message 99
// appears in the status line, and neither the set nor the disk gets a list "Broken".
TEST_F(NamedCommandsTest, SaveAsOfAListTheHostRejectsWritesNothing) {
    CFilterDialog dialog;
    loadSet(dialog, listOf(kWorkingListName, {groupingItem(kRowAndOpen), objectType(kRowLine)}));
    run(dialog, [&](CFilterDialog& d) {
        type(d, kSaveName, "Broken");
        click(d, kSaveAs);
        EXPECT_EQ(text(d, kStatus), res(99));
        EXPECT_EQ(d.m_namedFilters.lists.size(), 1u);
    });
    EXPECT_FALSE(std::filesystem::exists(filterFile()));
}

TEST_F(NamedCommandsTest, FileThatCannotBeWrittenLeavesTheSetAndTheFileAsTheyWere) {
    saveNamed(u"Walls", {objectType(kRowLine)});
    const std::string before = fileBytes();
    zv::faults::FaultScope faults;
    CFilterDialog dialog;
    loadSet(dialog, listOf(kWorkingListName, {objectType(kRowCircle)}), 1);
    run(dialog, [&](CFilterDialog& d) {
        // The fault is armed only once the dialog is running, so that the first open counted is
        // the one Save As makes and not one made while the lists were loaded.
        zv::faults::failNth(zv::faults::FileOp::Open, 1, EACCES);
        type(d, kSaveName, "Doors");
        click(d, kSaveAs);
        EXPECT_EQ(listNames(d), (Names{res(203), "Walls"}));
        EXPECT_EQ(d.m_namedFilters.currentIndex, 1);
        // Delete changes only the current list when the file cannot be opened.
        zv::faults::failNth(zv::faults::FileOp::Open, 1, EACCES);
        // The failed delete still moves the current index from 1 to 0, while "Walls" stays in the
        // set and in the file.
        click(d, kDeleteList);
        EXPECT_EQ(listNames(d), (Names{res(203), "Walls"}));
        EXPECT_EQ(d.m_namedFilters.currentIndex, 0);
    });
    // Each alert is the message of a file that cannot be written, followed by what failed.
    const std::vector<ZvString> alerts = zv::host::alerts();
    ASSERT_EQ(alerts.size(), 2u);
    for (const ZvString& alert : alerts) {
        // rfind with position 0 can match only at the start, so this checks that the alert begins
        // with message 205; the path of the file must follow somewhere in it.
        EXPECT_EQ(alert.rfind(zv::fromUtf8(res(205)), 0), 0u) << zv::toUtf8(alert);
        EXPECT_NE(alert.find(zv::fromUtf8(filterFile().string())), ZvString::npos)
            << zv::toUtf8(alert);
    }
    EXPECT_EQ(fileBytes(), before);
}

// "Walls2" stands at index 1 and "Walls" at index 2. A combo selection by leading characters would
// stop at "Walls2", so the entry has to be selected by its index or by its full name.
TEST_F(NamedCommandsTest, ComboShowsTheCurrentListEvenWhenAnEarlierNameBeginsWithIts) {
    saveNamed(u"Walls2", {objectType(kRowLine)});
    saveNamed(u"Walls", {objectType(kRowCircle)});
    CFilterDialog dialog;
    loadSet(dialog, listOf(kWorkingListName, {}), 2);
    run(dialog, [&](CFilterDialog& d) {
        EXPECT_EQ(controlOf(d, kNamedList).curSel, 2);
        EXPECT_EQ(chosen(d, kNamedList), "Walls");
        EXPECT_EQ(rows(d)[0], "Object Type|=|Circle");
        click(d, kDeleteList);
        EXPECT_EQ(listNames(d), (Names{res(203), "Walls2"}));
        // Deleting the list at index 2 makes the one before it current, here index 1, and the rows
        // change to that list's items.
        EXPECT_EQ(d.m_namedFilters.currentIndex, 1);
        EXPECT_EQ(chosen(d, kNamedList), "Walls2");
        EXPECT_EQ(rows(d)[0], "Object Type|=|Line");
    });
    EXPECT_EQ(recordNames(), Names{"Walls2"});
}

// Switching to a named list and back must bring the working list's own rows again: the lists are
// kept apart in the set, and choosing one does not copy its items into another.
TEST_F(NamedCommandsTest, ChoosingAListInTheComboMakesItCurrent) {
    saveNamed(u"Walls2", {objectType(kRowLine)});
    saveNamed(u"Walls", {objectType(kRowCircle)});
    const std::string before = fileBytes();
    CFilterDialog dialog;
    loadSet(dialog, listOf(kWorkingListName, {textItem(kRowLayer, u"0")}));
    run(dialog, [&](CFilterDialog& d) {
        choose(d, kNamedList, "Walls");
        EXPECT_EQ(d.m_namedFilters.currentIndex, 2);
        EXPECT_EQ(chosen(d, kNamedList), "Walls");
        EXPECT_EQ(rows(d)[0], "Object Type|=|Circle");
        choose(d, kNamedList, res(203));
        EXPECT_EQ(d.m_namedFilters.currentIndex, 0);
        EXPECT_EQ(rows(d)[0], "Layer|=|0");
    });
    EXPECT_EQ(fileBytes(), before) << "choosing a list writes nothing";
}

// The working list cannot be deleted; the command answers with message 117 and leaves set and file
// alone.
TEST_F(NamedCommandsTest, DeleteWithTheWorkingListChosenDeletesNothing) {
    saveNamed(u"Walls", {objectType(kRowLine)});
    const std::string before = fileBytes();
    CFilterDialog dialog;
    loadSet(dialog);
    run(dialog, [&](CFilterDialog& d) {
        click(d, kDeleteList);
        EXPECT_EQ(text(d, kStatus), res(117));
        EXPECT_EQ(listNames(d), (Names{res(203), "Walls"}));
        EXPECT_EQ(d.m_namedFilters.currentIndex, 0);
    });
    EXPECT_EQ(fileBytes(), before);
}

// "Doors" moves down to index 1, the place of the deleted list, yet the current index goes to 0:
// the list before the deleted one is chosen, not the one that takes its place.
TEST_F(NamedCommandsTest, DeleteOfTheListAtIndexOneMakesTheWorkingListCurrent) {
    saveNamed(u"Walls", {objectType(kRowLine)});
    saveNamed(u"Doors", {objectType(kRowCircle)});
    CFilterDialog dialog;
    loadSet(dialog, listOf(kWorkingListName, {textItem(kRowLayer, u"0")}), 1);
    run(dialog, [&](CFilterDialog& d) {
        click(d, kDeleteList);
        EXPECT_EQ(listNames(d), (Names{res(203), "Doors"}));
        EXPECT_EQ(d.m_namedFilters.currentIndex, 0);
        EXPECT_EQ(chosen(d, kNamedList), res(203));
        EXPECT_EQ(rows(d)[0], "Layer|=|0");
    });
    EXPECT_EQ(recordNames(), Names{"Doors"});
}

}  // namespace

// The value picker driven as a user would: the names each source lists, the names left out,
// the order, the pattern box, the selection given back, OK, Enter and the double click.
#include "dialogs/select_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/database.h"
#include "platform/dialog_backend.h"
#include "platform/headless.h"
#include "platform/module.h"
#include "support/drawing_builder.h"
#include "support/host_fixture.h"
#include "support/resource_fixture.h"

namespace picker_test {
namespace {

using namespace select_dialog_ids;
using namespace select_dialog_sources;
using Names = std::vector<std::string>;

// Runs a modal dialog through the test's function, which acts on it with the headless
// backend's user actions; a dialog the function leaves open is cancelled as the end of input
// would cancel it.
class ScriptBackend : public zv::dlg::DialogBackend {
public:
    // The script acts first and the end of input follows, so a script that neither confirms nor
    // cancels still lets DoModal return. The end of input is sent even when the script has already
    // ended the dialog. Tests that expect IDOK after "ok" therefore also rely on it leaving a
    // result alone once it has been set.
    void runModal(CDialog& dialog) override {
        ++runs;
        // Calling an empty std::function throws std::bad_function_call, so a dialog opened without
        // a script goes straight to the end of input.
        if (script) script(dialog);
        zv::dlg::userEndOfInput(dialog);
    }

    // SelectDialogTest::run() sets this again for each dialog. The function stored there holds
    // references to the arguments of that run() call, so it may only be called while that call is
    // still on the stack.
    std::function<void(CDialog&)> script;
    int runs = 0;
};

// Two backends are at work here. m_backend is installed for the length of a test and decides what
// happens when a dialog opens, while m_actions is never installed and only carries out single user
// actions on a dialog that is already running.
class SelectDialogTest : public zv::test::HostFixture {
protected:
    // The resource module has to be there before the handle scope is built on it. If the ASSERT
    // fails, SetUp returns with both scope pointers still null; GoogleTest then skips the test
    // body but still calls TearDown, where resetting a null pointer does nothing.
    void SetUp() override {
        HostFixture::SetUp();
        ASSERT_NE(zvtest::resourceModule(), nullptr) << AfxLastLoadError();
        m_resources = std::make_unique<zvtest::ResourceHandleScope>(zvtest::resourceModule());
        m_backendScope = std::make_unique<zv::dlg::DialogBackendScope>(m_backend);
    }
    // The scopes end in the reverse order of SetUp, and both are gone before the host fixture
    // takes down what lies beneath them.
    void TearDown() override {
        m_backendScope.reset();
        m_resources.reset();
        HostFixture::TearDown();
    }

    // Opens a picker for catalog resource id `resId`; `script` acts while it runs.
    INT_PTR run(CSelectDialog& dialog, int32_t resId,
                const std::function<void(CSelectDialog&)>& script = {}) {
        // The source must be chosen before DoModal, because the names are gathered while the
        // dialog opens and a later change of the id would come too late.
        dialog.m_itemResId = resId;
        // Capturing by reference is enough because DoModal calls the function before run()
        // returns.
        m_backend.script = [&](CDialog& running) {
            // A failing ASSERT returns from this lambda only. The backend then ends the dialog, so
            // the test goes on after DoModal instead of hanging.
            ASSERT_EQ(&running, &dialog);
            if (script) script(dialog);
        };
        return dialog.DoModal();
    }

    // The names a picker for `resId` shows when it opens.
    Names shownAtOpening(int32_t resId) {
        // Each call uses a new dialog and leaves it to the end of input to close it, so two calls
        // in a row can compare the drawing before and after a change.
        CSelectDialog dialog;
        Names shown;
        run(dialog, resId, [&](CSelectDialog& d) { shown = listed(d); });
        return shown;
    }

    // One user action in the headless backend's syntax ("type 1034 a*", "key 1034 enter").
    void act(CDialog& dialog, const std::string& line) {
        m_actions.execute(dialog, zv::fromUtf8(line));
    }

    // What the user sees.
    static Names listed(CDialog& dialog) {
        // The rows are read from the list control itself and not from m_allNames, so sorting and
        // filtering are part of what is compared. The control is reached through m_hWnd, which is
        // why tests call this inside the script and copy the result out.
        Names names;
        for (const zv::dlg::ListEntry& e : dialog.m_hWnd->child(kNameList)->entries) {
            names.push_back(zv::toUtf8(e.text));
        }
        return names;
    }
    static Names selected(CDialog& dialog) {
        Names names;
        for (const zv::dlg::ListEntry& e : dialog.m_hWnd->child(kNameList)->entries) {
            // Selected rows come out in row order, not in the order they were clicked.
            if (e.selected) names.push_back(zv::toUtf8(e.text));
        }
        return names;
    }
    static std::string caption(CDialog& dialog) { return zv::toUtf8(dialog.m_hWnd->text); }
    static std::string patternText(CDialog& dialog) {
        return zv::toUtf8(dialog.m_hWnd->child(kPattern)->text);
    }
    static std::string res(uint32_t id) {
        ZvString text;
        // This is EXPECT and not ASSERT because a fatal assertion can only stand in a function
        // that returns void. The id in the message tells which string was not found.
        EXPECT_TRUE(AfxLoadString(id, text)) << "resource string " << id;
        return zv::toUtf8(text);
    }

    // A drawing whose layers are 0, Defpoints, A10, A2 and X|WALL (in that order).
    void openLayerExample() {
        // Layer 0 is not added here, yet it shows up in the picker. X|WALL is left out for its
        // bar, so the rows are 0 = "0", 1 = "A2", 2 = "A10" and 3 = "Defpoints". The row numbers
        // in the select and dblclick actions of the tests below count on this.
        zv::test::DrawingBuilder b;
        b.layer("Defpoints");
        b.layer("A10");
        b.layer("A2");
        b.layer("X|WALL");
        open(b);
    }

    ScriptBackend m_backend;
    // The lambda writes to m_actionOutput, which is declared after this member and so constructed
    // later. It must not be called while m_actions is still being constructed.
    zv::dlg::HeadlessBackend m_actions{
        nullptr, [this](ZvStringView text) { m_actionOutput += zv::toUtf8(text); }};
    std::string m_actionOutput;

private:
    // The scopes are held by pointer so that they can begin after HostFixture::SetUp and end
    // before HostFixture::TearDown, which plain members could not do.
    std::unique_ptr<zvtest::ResourceHandleScope> m_resources;
    std::unique_ptr<zv::dlg::DialogBackendScope> m_backendScope;
};

// Natural order compares a run of digits as a number, so A2 stands before A10. A plain character
// comparison would put A10 first, because '1' sorts before '2'.
TEST_F(SelectDialogTest, LayerExampleListsTheListableLayersInNaturalOrder) {
    openLayerExample();
    CSelectDialog dialog;
    Names shown;
    std::string title;
    std::string pattern;
    run(dialog, kLayer, [&](CSelectDialog& d) {
        shown = listed(d);
        title = caption(d);
        pattern = patternText(d);
    });
    EXPECT_EQ(shown, (Names{"0", "A2", "A10", "Defpoints"}));
    EXPECT_EQ(title, res(103));
    EXPECT_EQ(pattern, "*");
    // Every name the drawing delivered is kept in delivery order; the sorted copy is shown.
    std::vector<ZvString> all = {u"0", u"Defpoints", u"A10", u"A2"};
    // X|WALL is missing here too, so names are left out while they are gathered and not only when
    // they are shown.
    EXPECT_EQ(dialog.m_allNames, all);
}

struct SourceCase {
    const char* what;
    int32_t resId;
    std::function<void(zv::test::DrawingBuilder&)> build;
    Names expected;
    uint32_t caption;  // 0: the template's own caption
    // GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure
    // instead of the bytes of the struct.
    friend void PrintTo(const SourceCase& c, std::ostream* os) { *os << c.what; }
};

class SelectDialogSourceTest : public SelectDialogTest,
                               public ::testing::WithParamInterface<SourceCase> {};

TEST_P(SelectDialogSourceTest, ListsTheNamesOfItsSource) {
    const SourceCase& c = GetParam();
    zv::test::DrawingBuilder b;
    // Names of the other sources, which must not leak into the list under test.
    b.layer("LayerOnly");
    b.textStyle("StyleOnly");
    // A case without a build function tests its source on a drawing that has only the two names
    // added above.
    if (c.build) c.build(b);
    open(b);

    CSelectDialog dialog;
    Names shown;
    std::string title;
    run(dialog, c.resId, [&](CSelectDialog& d) {
        shown = listed(d);
        title = caption(d);
    });
    EXPECT_EQ(shown, c.expected);
    if (c.caption != 0) {
        EXPECT_EQ(title, res(c.caption));
    } else {
        EXPECT_EQ(title, "Select Names");
    }
}

// Each table or dictionary case that adds names includes one with an excluded character, such as
// "a=b", "APP,2" or "Notes/Old", and expects it to be missing. Some expected names are added by no
// case, such as Standard, CONTINUOUS and HOSTAPP, so a change to what a fresh drawing holds shows
// up here.
INSTANTIATE_TEST_SUITE_P(
    Sources, SelectDialogSourceTest,
    ::testing::Values(
        // *Model_Space and *Paper_Space hold an asterisk, as does W*ndow.
        SourceCase{"blocks",
                   kBlockName,
                   [](auto& b) {
                       b.block("Door");
                       b.block("W*ndow");
                       b.block("Chair10");
                       b.block("Chair9");
                   },
                   {"Chair9", "Chair10", "Door"},
                   101},
        SourceCase{"dimension styles",
                   kDimStyleName,
                   [](auto& b) {
                       b.dimStyle("ISO-25");
                       b.dimStyle("a=b");
                   },
                   {"ISO-25", "Standard"},
                   102},
        // The reserved linetypes come in their display form and sort like any other name.
        SourceCase{"linetypes",
                   kLinetype,
                   [](auto& b) {
                       b.linetype("DASHED10");
                       b.linetype("DASHED2");
                       b.linetype("bylayer?");
                   },
                   {"ByBlock", "ByLayer", "CONTINUOUS", "DASHED2", "DASHED10"},
                   202},
        SourceCase{"text styles",
                   kTextStyle,
                   [](auto& b) {
                       b.textStyle("Title");
                       b.textStyle("Notes/Old");
                   },
                   {"Standard", "StyleOnly", "Title"},
                   104},
        SourceCase{"applications",
                   kApplication,
                   [](auto& b) {
                       b.regApp("MYAPP");
                       b.regApp("APP,2");
                   },
                   {"HOSTAPP", "MYAPP"},
                   105},
        SourceCase{"materials",
                   kMaterial,
                   [](auto& b) {
                       // Added as 10 before 9, the steels must come out as 9 before 10. The name
                       // with a backquote is dropped, and BYLAYER is shown in its display form
                       // ByLayer.
                       b.material("Steel 10");
                       b.material("Global");
                       b.material("Steel 9");
                       b.material("Glass`");
                       b.material("BYLAYER");
                   },
                   {"ByLayer", "Global", "Steel 9", "Steel 10"},
                   105},
        SourceCase{"materials of a drawing without a material dictionary", kMaterial, {}, {}, 105},
        // Only the two reserved names, whatever the drawing holds.
        SourceCase{"transparency",
                   kTransparency,
                   [](auto& b) { b.layer("ByLayer2"); },
                   {"ByBlock", "ByLayer"},
                   230},
        SourceCase{"a row without a source (layer-like colour row)", 14, {}, {}, 0},
        SourceCase{"no row at all", 0, {}, {}, 0}),
    [](const ::testing::TestParamInfo<SourceCase>& info) {
        std::string name;
        for (const char* p = info.param.what; *p != '\0'; ++p) {
            // GoogleTest accepts only letters, digits and underscores in a parameter's name, so
            // "text styles" becomes "text_styles". The results must also differ from each other.
            // The cast is needed because std::isalnum is undefined for negative char values.
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        }
        return name;
    });

TEST_F(SelectDialogTest, NamesWithAnyOfTheTwelveExcludedCharactersAreLeftOut) {
    zv::test::DrawingBuilder b;
    const char* excluded[] = {"L<1", "L>1", "L/1",  "L\\1", "L:1", "L?1",
                              "L*1", "L|1", "L\"1", "L,1",  "L=1", "L`1"};
    for (const char* name : excluded) b.layer(name);
    // Other punctuation is fine.
    const char* kept[] = {"L-1", "L_1", "L$1", "L 1", "L.1", "L;1", "L'1", "L#1", "L~1"};
    for (const char* name : kept) b.layer(name);
    open(b);

    Names shown = shownAtOpening(kLayer);
    for (const char* name : excluded) {
        EXPECT_EQ(std::count(shown.begin(), shown.end(), name), 0) << name;
    }
    for (const char* name : kept) {
        EXPECT_EQ(std::count(shown.begin(), shown.end(), name), 1) << name;
    }
    // The total catches names that neither loop asks about: nine kept names and layer 0 make ten
    // rows.
    EXPECT_EQ(shown.size(), 1 + std::size(kept));  // and layer 0
}

TEST_F(SelectDialogTest, ErasedRecordsAreNotListedAndNothingStaysOpen) {
    zv::test::DrawingBuilder b;
    b.layer("Kept");
    b.erase(b.layer("Gone"));
    b.erase(b.regApp("OLDAPP"));
    open(b);
    EXPECT_EQ(shownAtOpening(kLayer), (Names{"0", "Kept"}));
    EXPECT_EQ(shownAtOpening(kApplication), (Names{"HOSTAPP"}));
    // The fixture's ledger check at the end finds every table and record closed again.
}

TEST_F(SelectDialogTest, WithoutADrawingTheListIsEmptyAndOkCancels) {
    CSelectDialog dialog;
    Names shown;
    // No drawing is opened in this test, so there is nothing to select, and OK with nothing
    // selected ends the dialog as a cancel with an empty result.
    INT_PTR result = run(dialog, kLayer, [&](CSelectDialog& d) {
        shown = listed(d);
        act(d, "ok");
    });
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(dialog.m_result.empty());
}

TEST_F(SelectDialogTest, ResultIsInListOrderWhateverTheClickOrder) {
    openLayerExample();
    CSelectDialog dialog;
    // Rows 2 (A10) and 1 (A2), A10 clicked first.
    INT_PTR result = run(dialog, kLayer, [&](CSelectDialog& d) {
        act(d, "select 1030 2,1");
        EXPECT_EQ(selected(d), (Names{"A2", "A10"}));
        act(d, "ok");
    });
    EXPECT_EQ(result, IDOK);
    // The names are joined by commas. A comma is one of the characters that keep a name out of the
    // list, so the joined text can be split again without doubt.
    EXPECT_EQ(zv::toUtf8(dialog.m_result), "A2,A10");
}

TEST_F(SelectDialogTest, OneNameGivesThatNameWithoutAComma) {
    openLayerExample();
    CSelectDialog dialog;
    INT_PTR result = run(dialog, kLayer, [&](CSelectDialog& d) {
        act(d, "select 1030 3");
        act(d, "ok");
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(zv::toUtf8(dialog.m_result), "Defpoints");
}

struct EndCase {
    const char* what;
    std::vector<std::string> actions;
    INT_PTR result;
    std::string text;
    friend void PrintTo(const EndCase& c, std::ostream* os) { *os << c.what; }
};

class SelectDialogEndTest : public SelectDialogTest,
                            public ::testing::WithParamInterface<EndCase> {};

TEST_P(SelectDialogEndTest, EndsWithItsResult) {
    openLayerExample();
    CSelectDialog dialog;
    bool endedEarly = false;
    INT_PTR result = run(dialog, kLayer, [&](CSelectDialog& d) {
        for (const std::string& line : GetParam().actions) act(d, line);
        // This has to be read inside the script, since the backend ends whatever is still open
        // right after it. Without it, the cases that expect IDCANCEL would pass even if their
        // actions did nothing.
        endedEarly = d.IsEnded();
    });
    EXPECT_TRUE(endedEarly) << "the actions did not end the dialog";
    EXPECT_EQ(result, GetParam().result);
    EXPECT_EQ(zv::toUtf8(dialog.m_result), GetParam().text);
}

// The rows are those of the layer example. "select 1030 0,3" followed by Enter gives
// "0,Defpoints", and a double click on row 2 with rows 0 and 1 selected gives all three names in
// list order. Cancelling leaves the result empty whatever was selected.
INSTANTIATE_TEST_SUITE_P(
    Endings, SelectDialogEndTest,
    ::testing::Values(
        EndCase{"ok_with_nothing_selected", {"ok"}, IDCANCEL, ""},
        EndCase{"ok_after_clearing_the_selection",
                {"select 1030 1", "select 1030 -", "ok"},
                IDCANCEL,
                ""},
        EndCase{"enter_in_the_list_with_nothing_selected", {"key 1030 enter"}, IDCANCEL, ""},
        EndCase{"enter_in_the_list", {"select 1030 0,3", "key 1030 enter"}, IDOK, "0,Defpoints"},
        EndCase{"cancel_with_names_selected", {"select 1030 1", "cancel"}, IDCANCEL, ""},
        EndCase{"escape_with_names_selected", {"select 1030 1", "key 1030 escape"}, IDCANCEL, ""},
        EndCase{"double_click_alone", {"dblclick 1030 3"}, IDOK, "Defpoints"},
        // The double-clicked name joins the names still selected.
        EndCase{"double_click_with_others_selected",
                {"select 1030 0,1", "dblclick 1030 2"},
                IDOK,
                "0,A2,A10"},
        EndCase{
            "double_click_on_a_selected_name", {"select 1030 1", "dblclick 1030 1"}, IDOK, "A2"}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.what); });

TEST_F(SelectDialogTest, PatternsAlwaysFilterEveryNameGathered) {
    openLayerExample();
    struct Step {
        std::string pattern;
        Names shown;
    };
    // All steps run in one dialog, each starting from what the step before left. After the empty
    // pattern the list has no rows, so the next "*" can only bring back four names if the filter
    // reads the gathered names. In "#,a#" the comma separates alternatives and # stands for one
    // digit, which takes "0" and "A2" but not "A10".
    const Step steps[] = {
        {"a*", {"A2", "A10"}},  // letter case ignored
        {"", {}},               // an empty pattern shows nothing
        {"*", {"0", "A2", "A10", "Defpoints"}},
        {"d*", {"Defpoints"}},
        {"A1?", {"A10"}},
        {"~a*", {"0", "Defpoints"}},
        {"#,a#", {"0", "A2"}},
        {"x*", {}},  // X|WALL was never gathered
        {"*", {"0", "A2", "A10", "Defpoints"}},
    };
    CSelectDialog dialog;
    run(dialog, kLayer, [&](CSelectDialog& d) {
        for (const Step& step : steps) {
            // For the empty pattern the line ends in the blank after the id, which types an empty
            // text.
            act(d, "type 1034 " + step.pattern);
            act(d, "key 1034 enter");
            // The ASSERT leaves the script at the first step that closes the dialog, so that no
            // later step acts on a dialog that has ended.
            ASSERT_FALSE(d.IsEnded()) << "Enter in the pattern box closed the dialog";
            EXPECT_EQ(listed(d), step.shown) << "pattern \"" << step.pattern << "\"";
        }
    });
    EXPECT_TRUE(dialog.m_result.empty());
}

TEST_F(SelectDialogTest, TypingAPatternWithoutEnterChangesNothing) {
    openLayerExample();
    CSelectDialog dialog;
    run(dialog, kLayer, [&](CSelectDialog& d) {
        act(d, "type 1034 d*");
        // Applied, the pattern would leave only Defpoints. Four rows show that the list waits for
        // Enter.
        EXPECT_EQ(listed(d), (Names{"0", "A2", "A10", "Defpoints"}));
    });
}

TEST_F(SelectDialogTest, EnterInThePatternBoxKeepsTheDialogOpenEvenWithNamesSelected) {
    openLayerExample();
    CSelectDialog dialog;
    INT_PTR result = run(dialog, kLayer, [&](CSelectDialog& d) {
        act(d, "select 1030 1,2");
        act(d, "key 1034 enter");
        EXPECT_FALSE(d.IsEnded());
        EXPECT_EQ(listed(d), (Names{"0", "A2", "A10", "Defpoints"}));
        // The narrowed list gives back its own entries.
        act(d, "type 1034 a*");
        act(d, "key 1034 enter");
        // Row 1 is A10 in the narrowed list but A2 in the full one, so the result tells which of
        // the two lists the row number was looked up in.
        act(d, "select 1030 1");
        act(d, "ok");
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(zv::toUtf8(dialog.m_result), "A10");
}

TEST_F(SelectDialogTest, KeysAreLeftAloneInContextHelpMode) {
    openLayerExample();
    CFrameWnd frame;
    frame.m_bHelpMode = TRUE;
    struct MainWindowScope {
        // The member initialiser runs before the constructor's body, so the old main window is
        // saved before it is replaced. The frame is declared before this scope and destroyed after
        // it, so the application never keeps a pointer to a frame that is gone.
        CWnd* previous = AfxGetApp()->m_pMainWnd;
        explicit MainWindowScope(CWnd* main) { AfxGetApp()->m_pMainWnd = main; }
        ~MainWindowScope() { AfxGetApp()->m_pMainWnd = previous; }
    } mainWindow(&frame);
    CSelectDialog dialog;
    bool open = false;
    Names shown;
    run(dialog, kLayer, [&](CSelectDialog& d) {
        act(d, "type 1034 a*");
        act(d, "key 1034 enter");
        act(d, "select 1030 1");
        act(d, "key 1030 enter");
        // Outside help mode these actions would narrow the list to A2 and A10 and then close the
        // dialog with a name. The state is read here because the backend closes the dialog after
        // the script.
        open = !d.IsEnded();
        shown = listed(d);
    });
    EXPECT_TRUE(open);
    EXPECT_EQ(shown, (Names{"0", "A2", "A10", "Defpoints"}));
    EXPECT_TRUE(dialog.m_result.empty());
}

TEST_F(SelectDialogTest, TransparencyNamesCanBeChosen) {
    zv::test::DrawingBuilder b;
    open(b);
    CSelectDialog dialog;
    INT_PTR result = run(dialog, kTransparency, [&](CSelectDialog& d) {
        ASSERT_EQ(listed(d), (Names{"ByBlock", "ByLayer"}));
        act(d, "type 1034 *layer");
        act(d, "key 1034 enter");
        EXPECT_EQ(listed(d), (Names{"ByLayer"}));
        // Row 0 is ByLayer only because the pattern removed ByBlock, so the double click also
        // checks that rows are counted in the narrowed list.
        act(d, "dblclick 1030 0");
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(zv::toUtf8(dialog.m_result), "ByLayer");
    // Gathered by-block first, then by-layer.
    EXPECT_EQ(dialog.m_allNames, (std::vector<ZvString>{u"ByBlock", u"ByLayer"}));
}

TEST_F(SelectDialogTest, ASecondRunStartsAfresh) {
    openLayerExample();
    CSelectDialog dialog;
    run(dialog, kLayer, [&](CSelectDialog& d) {
        act(d, "select 1030 0,1");
        act(d, "ok");
    });
    ASSERT_EQ(zv::toUtf8(dialog.m_result), "0,A2");
    Names shown;
    INT_PTR result = run(dialog, kLayer, [&](CSelectDialog& d) {
        shown = listed(d);
        act(d, "select 1030 3");
        act(d, "ok");
    });
    // The same dialog object runs twice. Names added to those of the first run would give eight
    // rows here, and a result appended to the old one would begin with "0,A2".
    EXPECT_EQ(shown, (Names{"0", "A2", "A10", "Defpoints"}));
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(zv::toUtf8(dialog.m_result), "Defpoints");
}

TEST_F(SelectDialogTest, NamesAreGatheredOnlyWhenTheDialogOpens) {
    zv::test::DrawingBuilder b;
    b.layer("A2");
    open(b);
    CSelectDialog dialog;
    Names shown;
    run(dialog, kLayer, [&](CSelectDialog& d) {
        // A layer the drawing gains while the dialog is open stays out, even after a pattern.
        ZvDbDatabase* database = zvdbHostApplicationServices()->workingDatabase();
        ASSERT_NE(database, nullptr);
        // The record is put straight into the layer table of the open drawing, with its name in
        // group 2 and its flags in group 70.
        const zv::host::GroupValue groups[] = {zv::host::GroupValue::str(2, u"A3"),
                                               zv::test::integer(70, 0)};
        database->drawing().addTableRecord(zv::host::TableKind::kLayer, groups);
        // Enter applies the pattern "*" again, which rebuilds the list from the names gathered at
        // opening.
        act(d, "key 1034 enter");
        shown = listed(d);
    });
    EXPECT_EQ(shown, (Names{"0", "A2"}));
    // A new dialog on the same drawing does list A3. This shows that the record was really added
    // and that the check above did not pass for want of a new layer.
    EXPECT_EQ(shownAtOpening(kLayer), (Names{"0", "A2", "A3"}));
}

}  // namespace
}  // namespace picker_test

// The headless backend: action lines drive the dialog, what a user sees is printed, an
// action that cannot be done is reported and the dialog goes on, and the end of input
// cancels.
#include "platform/headless.h"

#include <gtest/gtest.h>

#include "platform/dialog_model.h"
#include "probe.h"

using namespace zv::dlg;

namespace {

// Holds copies of everything a test looks at, since the dialog, script and backend are gone once
// runScript returns.
struct ScriptRun {
    std::vector<std::string> log;
    std::string output;
    INT_PTR result = 0;
    std::vector<ZvString> prompts;
    ZvString value;
};

// Runs one dialog from opening to end on the given lines and collects what happened. The lines are
// taken by value, so a caller can still use its own vector for messages. Passing an init replaces
// fillProbe rather than adding to it.
ScriptRun runScript(std::vector<std::string> lines,
                    const std::function<void(ProbeDialog&)>& init = fillProbe) {
    ScriptRun run;
    ProbeDialog dialog;
    dialog.onInit = [&](ProbeDialog& d) {
        if (init) init(d);
        // Filling the controls may itself raise notifications; clearing afterwards leaves only
        // what the script caused.
        d.log.clear();
    };
    ScriptInput script(std::move(lines));
    // The first function is called with each prompt and supplies the next line, the second
    // receives printed text. Both refer to locals that are declared earlier and so outlive the
    // backend.
    HeadlessBackend backend([&](ZvStringView p) { return script(p); },
                            [&](ZvStringView text) { run.output += zv::toUtf8(text); });
    DialogBackendScope scope(backend);
    run.result = dialog.DoModal();
    run.log = dialog.log;
    run.prompts = script.prompts();
    // The member follows the edit only when a save ran, so a cancelled run does not show typed
    // text here.
    run.value = dialog.m_value;
    return run;
}

}  // namespace

TEST(Headless, ActionLinesReachTheDialogAsUserActions) {
    struct Case {
        std::vector<std::string> lines;
        std::vector<std::string> log;
    };
    // Most logs end with "cancel" because the script runs out. Item states are LVIS bits, focused
    // 1 and selected 2: selecting rows 0 and 2 gives 0>2 and 0>3, as only the last row takes the
    // focus. "select 1004 -" clears the selection but leaves the focus (3>1), and its click
    // reports row -1. "choose" matches text without regard to case, or takes an index after "#".
    const std::vector<Case> cases = {
        {{"click 1001"}, {"click 1001", "cancel"}},
        {{"choose 1002 circle"}, {"selchange 1002 1", "cancel"}},
        {{"choose 1002 LINE"}, {"selchange 1002 2", "cancel"}},
        {{"choose 1002 #0"}, {"selchange 1002 0", "cancel"}},
        {{"select 1004 0,2"},
         {"itemchanged 1004 row 0 0>2", "itemchanged 1004 row 2 0>3", "nmclick 1004 row 2",
          "cancel"}},
        {{"select 1004 1", "select 1004 -"},
         {"itemchanged 1004 row 1 0>3", "nmclick 1004 row 1", "itemchanged 1004 row 1 3>1",
          "nmclick 1004 row -1", "cancel"}},
        {{"dblclick 1005 2"}, {"selchange 1005", "dblclk 1005", "cancel"}},
        {{"key 1003 f1"}, {"key 1003 112", "help 1003", "cancel"}},
        {{"focus 1003", "key F1"}, {"key 1003 112", "help 1003", "cancel"}},
        {{"drop 1002", "drop 1002 close"}, {"dropdown 1002", "closeup 1002", "cancel"}},
        {{"type 1006 ab"}, {"editchange 1006 ab", "cancel"}},
        {{"  # a comment", "", "; another", "ok"}, {"ok"}},
        {{"cancel", "click 1001"}, {"cancel"}},
        {{"key 1003 enter"}, {"key 1003 13", "ok"}},
    };
    for (const Case& c : cases) {
        ScriptRun run = runScript(c.lines);
        // front() needs at least one line, so a case must not have an empty script.
        EXPECT_EQ(run.log, c.log) << c.lines.front();
        EXPECT_EQ(run.output, "") << c.lines.front();
    }
}

TEST(Headless, TypedTextKeepsItsBlanks) {
    // One blank ends the control id and the rest is text: of the three blanks after 1003, two are
    // kept, as are the two at the end.
    ScriptRun run = runScript({"type 1003   padded name  ", "ok"});
    EXPECT_EQ(run.value, u"  padded name  ");
    EXPECT_EQ(run.result, IDOK);
    // With no text after the id, the action empties the edit.
    EXPECT_EQ(runScript({"type 1003", "ok"}).value, u"");
}

TEST(Headless, ImpossibleActionsAreReportedAndTheDialogGoesOn) {
    // Ten lines that cannot be done, each giving one line of output, then a click that works to
    // show that the dialog is still running.
    ScriptRun run = runScript({"click 1008", "click 999", "choose 1002 #7", "choose 1002 Ellipse",
                               "select 1004 x", "key 1003 hyper", "drop 1002 sideways",
                               "frobnicate", "type 1002 x", "resize 0 10", "click 1001"});
    EXPECT_EQ(run.output,
              "*** control 1008 is disabled\n"
              "*** dialog 7001 has no control 999\n"
              "*** combo box 1002 has no entry 7 (3 entries)\n"
              "*** combo box 1002 has no entry \"Ellipse\"\n"
              "*** expected a row number, got \"x\"\n"
              "*** unknown key \"hyper\"\n"
              "*** drop takes open or close, not \"sideways\"\n"
              "*** unknown dialog action \"frobnicate\" (click, type, choose, select, dblclick, "
              "key, focus, drop, resize, print, ok, cancel)\n"
              "*** combo box 1002 has no edit field: choose an entry instead\n"
              "*** a dialog's size must be positive\n");
    // Comparing the whole log also shows that none of the refused actions raised a notification.
    EXPECT_EQ(run.log, (std::vector<std::string>{"click 1001", "cancel"}));
    EXPECT_EQ(run.result, IDCANCEL);
}

TEST(Headless, EndOfInputCancelsAndEveryActionIsPrompted) {
    ScriptRun run = runScript({"click 1001", "click 1001"});
    EXPECT_EQ(run.result, IDCANCEL);
    // The read that meets the end of input is prompted like the others.
    ASSERT_EQ(run.prompts.size(), 3u) << "two actions, then the end of input";
    EXPECT_EQ(run.prompts[0], u"Dialog 7001> ");
}

TEST(Headless, PrintShowsWhatAUserSees) {
    // Typing moves the focus to edit 1003, so it carries the focus mark in the output. The tab in
    // the typed text is printed as "?".
    ScriptRun run = runScript({"select 1004 1", "choose 1002 Line", "type 1003 a\tb", "print"},
                              [](ProbeDialog& d) {
                                  // The custom init has to fill the controls itself. A limit of 18
                                  // is well above the three characters typed, so it is printed
                                  // without cutting the text.
                                  fillProbe(d);
                                  d.m_valueEdit.SetLimitText(18);
                              });
    // Hidden and disabled controls are listed too, each with its mark. An asterisk marks a
    // selected entry or row.
    EXPECT_EQ(run.output,
              "Dialog 7001 \"Probe\"\n"
              "  1009 static \"Label\"\n"
              "  1001 button \"Press\"\n"
              "  1002 combo box \"Line\" [3 entries, entry 2 selected]\n"
              "      0: \"Arc\"\n"
              "      1: \"circle\"\n"
              "    * 2: \"Line\"\n"
              "  1003 edit \"a?b\" (focus) (limit 18)\n"
              "  1004 list view [2 columns, 3 rows]\n"
              "    columns: \"Name\" 100 left | \"Value\" 50 right\n"
              "      0: \"alpha\" | \"0\"\n"
              "    * 1: \"beta\" | \"10\"\n"
              "      2: \"gamma\" | \"20\"\n"
              "  1005 list box [3 entries]\n"
              "      0: \"alpha\"\n"
              "      1: \"beta\"\n"
              "      2: \"gamma\"\n"
              "  1006 combo box \"typed\" [3 entries]\n"
              "      0: \"alpha\"\n"
              "      1: \"beta\"\n"
              "      2: \"gamma\"\n"
              "  1007 list view [1 column, 3 rows]\n"
              "    columns: \"Name\" 100 left\n"
              "      0: \"alpha\"\n"
              "      1: \"beta\"\n"
              "      2: \"gamma\"\n"
              "  1008 button \"Off\" (disabled)\n"
              "  1010 list box [3 entries]\n"
              "      0: \"alpha\"\n"
              "      1: \"beta\"\n"
              "      2: \"gamma\"\n"
              "  1011 edit \"\" (hidden)\n"
              "  1 button \"OK\"\n"
              "  2 button \"Cancel\"\n");
}

TEST(Headless, ResizeReportsTheSizeTheDialogGot) {
    ScriptRun run = runScript({"resize 300 400"});
    // Unlike the other successful actions, a resize prints something: the size the dialog ended up
    // with.
    EXPECT_EQ(run.output, "Dialog 7001 is 300 x 400\n");
}

// The task dialog: loading a task by resource and name with its texts filled in, and the
// answers on the command line or from a backend.
#include "host/ui/task_dialog.h"

#include <gtest/gtest.h>

#include "host/host.h"
#include "support/host_fixture.h"
#include "ui_test_util.h"

namespace {

// Loads the duplicate-name task with these key and value pairs filled into its texts, then shows
// it and checks which command id comes back. The answer is read from the host's input, or taken
// from a dialog backend when the active one gives an answer for task dialogs. Loading has to come
// before ShowDialog, since a task with nothing loaded yields IDCANCEL.
const TASKDIALOG_KEYVALUE kPairs[] = {
    {u"ObjectName", u"filter list"},
    {u"NewlyCreatedName", u"walls"},
    {u"NewlyCreatedNameCopyString", u"Copy of walls"},
};

class TaskDialogTest : public zv::test::HostFixture {};

}  // namespace

TEST_F(TaskDialogTest, LoadsOnlyAKnownTaskOfAKnownResource) {
    struct Case {
        const ZvChar* resource;
        const ZvChar* task;
        int count;
        BOOL loaded;
    };
    // A count of 0 still loads, because the pairs only feed the texts, while a negative count, a
    // null resource or an unknown resource or task name makes the load fail.
    const Case cases[] = {
        {kZvTaskDialogsResource, kZvTaskDuplicateName, 3, TRUE},
        {kZvTaskDialogsResource, kZvTaskDuplicateName, 0, TRUE},
        {kZvTaskDialogsResource, u"Standard.Unknown", 3, FALSE},
        {u"/Other;component/TaskDialogs.xaml", kZvTaskDuplicateName, 3, FALSE},
        {nullptr, kZvTaskDuplicateName, 3, FALSE},
        {kZvTaskDialogsResource, kZvTaskDuplicateName, -1, FALSE},
    };
    for (const Case& c : cases) {
        QmTaskDialog task;
        EXPECT_EQ(task.LoadFromFile(c.resource, c.task, kPairs, c.count), c.loaded)
            << (c.task ? zv::toUtf8(c.task) : "") << " " << c.count;
        EXPECT_EQ(task.IsLoaded(), c.loaded != FALSE);
    }
    QmTaskDialog filled;
    ASSERT_TRUE(filled.LoadFromFile(kZvTaskDialogsResource, kZvTaskDuplicateName, kPairs, 3));
    // ObjectName supplies "filter list" and NewlyCreatedName supplies "walls"; the copy command's
    // label below takes its quoted name from NewlyCreatedNameCopyString.
    EXPECT_EQ(filled.Instruction(), u"A filter list named \"walls\" already exists.");
    // Asserted rather than expected, because the lines below index the first three commands.
    ASSERT_EQ(filled.Commands().size(), 3u);
    EXPECT_EQ(filled.Commands()[0].id, kZvTaskCommandCopy);
    EXPECT_EQ(filled.Commands()[0].label, u"Save it as \"Copy of walls\"");
    EXPECT_EQ(filled.Commands()[1].id, kZvTaskCommandOverwrite);
    EXPECT_EQ(filled.Commands()[2].id, IDCANCEL);
}

TEST_F(TaskDialogTest, CommandLineAnswersChooseACommand) {
    struct Case {
        const char* input;
        int chosen;
        // How often the question must appear: an unknown word such as "maybe" is asked again, so
        // "maybe" and then "copy" gives 2, while an empty line or the end of input cancels after
        // 1.
        int prompts;
    };
    const Case cases[] = {
        {"copy\n", kZvTaskCommandCopy, 1},
        {"OVERWRITE\n", kZvTaskCommandOverwrite, 1},
        {"1002\n", kZvTaskCommandOverwrite, 1},
        {"cancel\n", IDCANCEL, 1},
        {"\n", IDCANCEL, 1},
        {"", IDCANCEL, 1},  // the end of input
        {"^C\n", IDCANCEL, 1},
        {"maybe\ncopy\n", kZvTaskCommandCopy, 2},
    };
    for (const Case& c : cases) {
        // Each case needs an empty transcript and no leftover input, or the prompts counted below
        // would include those of earlier cases.
        zv::test::resetHost();
        zv::host::feedInput(std::string_view(c.input));
        QmTaskDialog task;
        ASSERT_TRUE(task.LoadFromFile(kZvTaskDialogsResource, kZvTaskDuplicateName, kPairs, 3));
        EXPECT_EQ(task.ShowDialog(nullptr), c.chosen) << c.input;
        std::string said = zv::host::transcriptUtf8();
        EXPECT_NE(said.find("A filter list named \"walls\" already exists.\n"), std::string::npos)
            << said;
        EXPECT_NE(said.find("  1001 copy: Save it as \"Copy of walls\"\n"), std::string::npos)
            << said;
        size_t prompts = 0;
        for (size_t at = said.find("Choose [copy/overwrite/cancel]: "); at != std::string::npos;
             at = said.find("Choose [copy/overwrite/cancel]: ", at + 1)) {
            ++prompts;
        }
        EXPECT_EQ(prompts, static_cast<size_t>(c.prompts)) << c.input;
    }
}

TEST_F(TaskDialogTest, BackendThatShowsTaskDialogsAnswersInsteadOfTheCommandLine) {
    uitest::DriveBackend backend(nullptr);
    // With this set, the backend's runTaskDialog returns a value instead of nullopt and keeps the
    // view it was given in seenTask. The drive function can be null because no CDialog is run
    // here.
    backend.taskAnswer = kZvTaskCommandOverwrite;
    zv::dlg::DialogBackendScope scope(backend);
    QmTaskDialog task;
    ASSERT_TRUE(task.LoadFromFile(kZvTaskDialogsResource, kZvTaskDuplicateName, kPairs, 3));
    EXPECT_EQ(task.ShowDialog(nullptr), kZvTaskCommandOverwrite);
    EXPECT_EQ(backend.seenTask.instruction, u"A filter list named \"walls\" already exists.");
    EXPECT_EQ(zv::host::transcriptUtf8(), "") << "nothing on the command line";
    backend.taskAnswer = 77;  // not a command of the task
    EXPECT_EQ(task.ShowDialog(nullptr), IDCANCEL);
}

TEST_F(TaskDialogTest, NothingLoadedIsCancel) {
    QmTaskDialog task;
    EXPECT_EQ(task.ShowDialog(nullptr), IDCANCEL);
}

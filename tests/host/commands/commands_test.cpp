// The drawing commands run from the command line as a user types them: what each changes and
// says, one UNDO per command, SAVE and SAVEAS, and the question before a changed drawing
// closes, on the command line and through a front end's own question.
#include "host/commands/commands.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/commands/edit_fixture.h"
#include "host/dxf/reader.h"
#include "host/host.h"
#include "host/session.h"
#include "support/host_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace zv::host;
namespace fx = zv::test::fixture;
namespace cmd = zv::host::commands;

// Runs commands by name on a small DXF file written to a temporary folder, with the user's answers
// queued as text beforehand. Checks then cover the transcript, the objects of the open drawing and
// the files on disk. SetUp registers the commands under this group name and TearDown removes the
// group by the same name. Taking the transcript with out(true) also empties it, so each run() is
// compared on its own output.
constexpr const char16_t* kGroup = u"TEST_DRAWING_COMMANDS";

// Reads in binary mode so that comparisons see the exact bytes. A file that cannot be opened gives
// an empty text.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class DrawingCommands : public zv::test::HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        cmd::registerDrawingCommands(kGroup);
        m_dir = fs::temp_directory_path() / ("zv-commands-" + std::to_string(getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        m_path = (m_dir / "plate.dxf").string();
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete on disk before openDrawingFile reads it.
        std::ofstream(m_path, std::ios::binary) << zv::test::editFixture();
        dxf::ReadError error;
        m_doc = openDrawingFile(m_path, error);
        ASSERT_NE(m_doc, nullptr) << error.text();
        // Drops whatever opening the drawing has said, so the first command of a test starts with
        // an empty transcript.
        clearTranscript();
    }
    void TearDown() override {
        // A handler set by a test may refer to that test's local variables, so it is cleared
        // before the base class takes the host down.
        cmd::setSaveQuestionHandler(nullptr);
        HostFixture::TearDown();
        static_cast<ZvEdCommandStack*>(zvrxSysRegistry()->at(kZvRegisteredCommands))
            ->removeGroup(kGroup);
        fs::remove_all(m_dir);
    }
    Drawing& d() { return m_doc->drawing(); }
    // Looks the object up by its handle, the number written in the file, and gives the index that
    // the drawing's own calls take.
    ObjectIndex at(uint64_t handle) { return d().findByHandle(handle); }
    // Runs `name` with `input` queued; the transcript of the run.
    std::string run(const char16_t* name, std::string_view input = "") {
        feedInput(input);
        // This is true even for a command that refuses to work, for example with no drawing open.
        // What the command did has to be read from the text.
        EXPECT_TRUE(runCommand(name));
        return out(true);
    }
    // Makes these objects the current selection. ERASE empties it, so tests pick again before the
    // next command.
    void pick(std::initializer_list<uint64_t> handles) {
        std::vector<ObjectIndex> objects;
        for (uint64_t h : handles) objects.push_back(at(h));
        setPickfirst(objects);
    }

    fs::path m_dir;
    std::string m_path;
    // Not owned here. It must not be used once closeAllDocuments() has run.
    ZvApDocument* m_doc = nullptr;
};

TEST_F(DrawingCommands, EraseTakesThePickfirstSetAndUndoRedoStepIt) {
    pick({fx::kHoleA, fx::kOld});
    // The count is of picked objects: the vertices erased along with their polyline are not
    // included.
    EXPECT_EQ(run(u"ERASE"), "2 objects erased.\n");
    EXPECT_TRUE(d().object(at(fx::kHoleA)).erased);
    EXPECT_TRUE(d().object(at(0x107)).erased);  // a vertex of the polyline
    EXPECT_TRUE(pickfirst().empty());
    EXPECT_TRUE(cmd::hasUnsavedChanges(m_doc));
    EXPECT_EQ(run(u"UNDO"), "ERASE undone.\n");
    EXPECT_FALSE(d().object(at(0x107)).erased);
    // Undoing back to the state of the file makes the drawing count as unchanged again.
    EXPECT_FALSE(cmd::hasUnsavedChanges(m_doc));
    EXPECT_EQ(run(u"UNDO"), "Nothing to undo.\n");
    EXPECT_EQ(run(u"REDO"), "ERASE redone.\n");
    EXPECT_TRUE(d().object(at(fx::kHoleA)).erased);
    EXPECT_EQ(run(u"REDO"), "Nothing to redo.\n");
}

TEST_F(DrawingCommands, EraseAsksForObjectsAndLeavesLockedOnes) {
    // Objects are typed as hexadecimal handles and an empty line ends the selection. The object on
    // the locked layer is still reported as found; it is sorted out when the erasing starts.
    EXPECT_EQ(run(u"ERASE", "102\n10E\n\n"),
              "Select objects: 102\n1 found\nSelect objects: 10E\n1 found\nSelect objects: \n"
              "1 object is on a locked layer and left alone.\n1 object erased.\n");
    EXPECT_TRUE(d().object(at(fx::kSmall)).erased);
    EXPECT_FALSE(d().object(at(fx::kLocked)).erased);
    EXPECT_EQ(run(u"ERASE", "\n"), "Select objects: \nNothing selected.\n");
    EXPECT_EQ(run(u"ERASE", "^C\n"), "Select objects: *Cancel*\n");
}

TEST_F(DrawingCommands, SetPropChangesSeveralPropertiesInOneStep) {
    pick({fx::kHoleA, fx::kHoleB});
    // A refused answer leads back to the property question and does not end the command: 300 as a
    // colour, "radius" as a property and an undefined linetype are each turned down in passing.
    // "c" and "lt" work as short forms, and the empty line at the end finishes.
    EXPECT_EQ(
        run(u"SETPROP", "layer\nHoles\ncolor\n300\nc\n2\nradius\nlt\nHIDDEN\n\n"),
        "Property to change [Layer/Color/Linetype/LTScale/LWeight/Thickness/Transparency]: "
        "layer\nNew layer name: Holes\nLayer \"Holes\" created.\nLayer of 2 objects changed.\n"
        "Property to change [Layer/Color/Linetype/LTScale/LWeight/Thickness/Transparency]: "
        "color\nNew colour [1-255/ByLayer/ByBlock/r,g,b]: 300\n"
        "\"300\" is not a colour (1 to 255, ByLayer, ByBlock or r,g,b).\n"
        "Property to change [Layer/Color/Linetype/LTScale/LWeight/Thickness/Transparency]: "
        "c\nNew colour [1-255/ByLayer/ByBlock/r,g,b]: 2\nColor of 2 objects changed.\n"
        "Property to change [Layer/Color/Linetype/LTScale/LWeight/Thickness/Transparency]: "
        "radius\n\"radius\" is not a property to change.\n"
        "Property to change [Layer/Color/Linetype/LTScale/LWeight/Thickness/Transparency]: "
        "lt\nNew linetype name [ByLayer/ByBlock/name]: HIDDEN\n"
        "linetype \"HIDDEN\" is not defined in this drawing.\n"
        "Property to change [Layer/Color/Linetype/LTScale/LWeight/Thickness/Transparency]: "
        "\n");
    EXPECT_EQ(d().layerName(at(fx::kHoleB)), u"Holes");
    EXPECT_EQ(d().object(at(fx::kHoleB)).colour, 2);
    // One UNDO takes the whole command back, the new layer too.
    EXPECT_EQ(run(u"UNDO"), "SETPROP undone.\n");
    EXPECT_EQ(d().layerName(at(fx::kHoleB)), u"Plate");
    // The two circles had different colours, 1 and 256, so undo has to restore each object's own
    // value.
    EXPECT_EQ(d().object(at(fx::kHoleB)).colour, 1);
    EXPECT_EQ(d().object(at(fx::kHoleA)).colour, 256);
    // The new layer's record can still be found after the undo, but it is marked as erased.
    EXPECT_TRUE(d().object(d().findTableRecord(TableKind::kLayer, u"Holes")).erased);
    EXPECT_EQ(run(u"UNDO"), "Nothing to undo.\n");
}

TEST_F(DrawingCommands, SetGroupSetsTheGroupWhereObjectsHaveIt) {
    pick({fx::kHoleA, fx::kHoleB, fx::kLine});
    // The line has no group 40, so it is counted and skipped while the two circles get the new
    // value.
    EXPECT_EQ(run(u"SETGROUP", "40\n10.75\n"),
              "Group code: 40\nNew value: 10.75\n"
              "1 object has no group 40 and is left alone.\n2 objects changed.\n");
    EXPECT_EQ(d().real(*d().findTag(at(fx::kHoleB), 40)), 10.75);
    EXPECT_EQ(d().real(*d().findTag(at(fx::kSmall), 40)), 5.0);
    pick({fx::kLight});
    // Group 90 holds the number of sub-entries that follow. Setting it by hand would make it
    // disagree with them, so the command leaves the object alone.
    EXPECT_EQ(run(u"SETGROUP", "90\n2\n"),
              "Group code: 90\nNew value: 2\n"
              "1 object is left alone: group 90 counts its sub-entries.\n0 objects changed.\n");
    // This takes back the first SETGROUP, which returns the value from 10.75 to 10.5. The second
    // one changed nothing and so left no undo step.
    EXPECT_EQ(run(u"UNDO"), "SETGROUP undone.\n");
    EXPECT_EQ(d().real(*d().findTag(at(fx::kHoleB), 40)), 10.5);
}

TEST_F(DrawingCommands, SetGroupRefusesCodesAndValuesWithoutChangingAnything) {
    struct Case {
        const char* input;
        const char* said;
    } cases[] = {
        {"5\n", "group 5 cannot be changed here: it is the object's handle.\n"},
        {"330\n", "group 330 cannot be changed here: it refers to another object by its handle.\n"},
        {"40\nbig\n", "group 40 needs a number, not \"big\".\n"},
        {"62\n1.5\n", "group 62 needs a whole number from -32768 to 32767, not \"1.5\".\n"},
    };
    for (const Case& c : cases) {
        pick({fx::kHoleA});
        // The transcript also holds the prompts, so the message is searched for within it.
        const std::string said = run(u"SETGROUP", c.input);
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
    }
    // A refused command must leave no empty undo step behind.
    EXPECT_FALSE(d().canUndo());
    EXPECT_FALSE(cmd::hasUnsavedChanges(m_doc));
}

TEST_F(DrawingCommands, SaveWritesTheFileAndSaveAsMovesTheDocument) {
    pick({fx::kHoleA});
    run(u"SETGROUP", "40\n10.75\n");
    EXPECT_EQ(run(u"SAVE"), "Saved " + m_path + ".\n");
    EXPECT_FALSE(cmd::hasUnsavedChanges(m_doc));
    dxf::ReadError error;
    // Reads the file into a separate drawing, so the value checked is the one on disk and not the
    // one in memory.
    auto again = dxf::readDxfFile(m_path, error);
    ASSERT_NE(again, nullptr) << error.text();
    EXPECT_EQ(again->real(*again->findTag(again->findByHandle(fx::kHoleA), 40)), 10.75);

    // SAVEAS to a file that exists asks first; No keeps both files as they are.
    const std::string other = (m_dir / "other.dxf").string();
    std::ofstream(other) << "keep me";
    pick({fx::kHoleA});
    // The drawing has just been saved, so this change makes it unsaved again and gives the SAVEAS
    // attempts something to write.
    run(u"ERASE");
    EXPECT_EQ(run(u"SAVEAS", other + "\nn\n"), "File name: " + other + "\n" + other +
                                                   " exists.  Replace it? [Yes/No] <No>: n\n"
                                                   "Not saved.\n");
    EXPECT_EQ(readFile(other), "keep me");
    EXPECT_TRUE(cmd::hasUnsavedChanges(m_doc));
    const std::string fresh = (m_dir / "fresh.dxf").string();
    EXPECT_EQ(run(u"SAVEAS", fresh + "\n"), "File name: " + fresh + "\nSaved " + fresh + ".\n");
    // After a successful SAVEAS the document carries the new file name; the refused attempt before
    // it left the drawing unsaved.
    EXPECT_EQ(zv::toUtf8(m_doc->fileName()), fresh);
    EXPECT_FALSE(cmd::hasUnsavedChanges(m_doc));
}

TEST_F(DrawingCommands, SaveFailsAndSaysWhyWhenTheFolderIsGone) {
    pick({fx::kHoleA});
    run(u"ERASE");
    const std::string gone = (m_dir / "no-such-folder" / "x.dxf").string();
    const std::string said = run(u"SAVEAS", gone + "\n");
    EXPECT_NE(said.find("Cannot save the drawing: " + gone + ": cannot create a temporary file"),
              std::string::npos)
        << said;
    // A failed SAVEAS keeps the old file name and the mark for unsaved changes, so the work can
    // still be saved elsewhere.
    EXPECT_EQ(zv::toUtf8(m_doc->fileName()), m_path);
    EXPECT_TRUE(cmd::hasUnsavedChanges(m_doc));
}

// One reply to the save question. In said, a question mark stands for the whole prompt and an at
// sign for the drawing's path, since neither is known until the temporary folder exists.
struct Answer {
    const char* name;
    const char* input;
    bool mayClose;
    bool saved;
    const char* said;
};

// Through the fixture, each answer runs on a freshly written and opened drawing.
class SaveQuestion : public DrawingCommands, public ::testing::WithParamInterface<Answer> {};

TEST_P(SaveQuestion, OnTheCommandLine) {
    const Answer& a = GetParam();
    const std::string before = readFile(m_path);
    pick({fx::kHoleA});
    run(u"ERASE");
    // confirmClose is called directly and not through run(), so the input has to be queued here.
    feedInput(a.input);
    EXPECT_EQ(cmd::confirmClose(m_doc), a.mayClose);
    const std::string prompt = "Save changes to " + m_path + "? [Yes/No/Cancel] <Yes>: ";
    std::string want = a.said;
    // The prompt contains a question mark itself, so the search goes on after the inserted text.
    // Starting again from the front would replace forever.
    for (size_t at = want.find('?'); at != std::string::npos;
         at = want.find('?', at + prompt.size()))
        want.replace(at, 1, prompt);
    for (size_t at = want.find('@'); at != std::string::npos; at = want.find('@'))
        want.replace(at, 1, m_path);
    EXPECT_EQ(out(true), want);
    // The file's bytes must differ exactly when the answer was to save.
    EXPECT_EQ(readFile(m_path) != before, a.saved);
    EXPECT_EQ(cmd::hasUnsavedChanges(m_doc), !a.saved);
}

// An empty line takes the default, Yes. Cancel and the end of input both keep the drawing open, so
// changes are not dropped for lack of an answer, and an unknown word brings the question again.
INSTANTIATE_TEST_SUITE_P(
    Answers, SaveQuestion,
    ::testing::Values(Answer{"yes", "y\n", true, true, "?y\nSaved @.\n"},
                      Answer{"empty_is_yes", "\n", true, true, "?\nSaved @.\n"},
                      Answer{"no", "NO\n", true, false, "?NO\n"},
                      Answer{"cancel", "c\n", false, false, "?c\n"},
                      Answer{"escape", "^C\n", false, false, "?*Cancel*\n"},
                      Answer{"end_of_input", "", false, false, "?\n"},
                      Answer{"asked_again", "maybe\nn\n", true, false,
                             "?maybe\nAnswer Yes, No or Cancel.\n?n\n"}),
    [](const ::testing::TestParamInfo<Answer>& info) { return std::string(info.param.name); });

TEST_F(DrawingCommands, AnUnchangedDrawingClosesWithoutAQuestion) {
    EXPECT_TRUE(cmd::confirmClose(m_doc));
    EXPECT_EQ(out(true), "");
}

TEST_F(DrawingCommands, AFrontEndAsksInItsOwnWay) {
    std::vector<ZvApDocument*> asked;
    // The handler's answer replaces the prompt. With kNo the drawing may close and nothing is
    // saved.
    cmd::setSaveQuestionHandler([&](ZvApDocument* doc) {
        asked.push_back(doc);
        return cmd::SaveAnswer::kNo;
    });
    pick({fx::kHoleA});
    run(u"ERASE");
    EXPECT_TRUE(cmd::confirmClose(m_doc));
    EXPECT_EQ(asked, std::vector<ZvApDocument*>{m_doc});
    EXPECT_EQ(out(true), "");  // nothing on the command line
}

TEST_F(DrawingCommands, TheEndSaysWhichDrawingsWereNotSaved) {
    // With no changes the report is silent; the same call after ERASE names the file.
    cmd::reportUnsavedAtEnd();
    EXPECT_EQ(out(true), "");
    pick({fx::kHoleA});
    run(u"ERASE");
    cmd::reportUnsavedAtEnd();
    EXPECT_EQ(out(true), "The changes to " + m_path + " were not saved.\n");
}

TEST_F(DrawingCommands, ListShowsThePickfirstSetAndCommandsNeedADrawing) {
    pick({fx::kHoleB});
    EXPECT_EQ(run(u"LIST"),
              "  Handle 101: CIRCLE, layer \"Plate\", colour 1, linetype \"BYLAYER\"\n"
              "1 object listed.\n");
    // From here on m_doc is no longer used, and each command must notice by itself that no drawing
    // is open before it asks anything.
    closeAllDocuments();
    for (const char16_t* name : {u"ERASE", u"SETPROP", u"SETGROUP", u"UNDO", u"SAVE", u"SAVEAS"})
        EXPECT_EQ(run(name), "No drawing is open.  Use OPEN to open one.\n") << zv::toUtf8(name);
}

}  // namespace

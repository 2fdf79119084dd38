// The session: answers read from the one input source, the transcript, system variables kept
// by the host or the drawing, the forced selection failure and entity names.
#include "host/session.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/host.h"
#include "support/host_fixture.h"

namespace {

using zv::host::console;
using zv::host::ObjectIndex;
using zv::test::DrawingBuilder;
using zv::test::HostFixture;

class SessionTest : public HostFixture {};

// One read from the console: a token or a line.
struct Read {
    bool token;
    std::optional<std::u16string> answer;  // nullopt: cancel or end
    // Tells the two kinds of nullopt apart: true after ^C or an escape character, false when the
    // input has simply run out.
    bool cancelled;
};

// Each read also consumes what ended it, so tokens and lines can be mixed: after token "a" the
// line read starts at "b c". In "_p " plus a line end, the space ends the first token and the line
// end alone then gives an empty one, not the end of input. A cancel drops what was typed before it
// and one separator after it, so "x", escape, space, "y" gives a cancel and then "y".
TEST_F(SessionTest, TokensEndAtASpaceAndLinesAtTheLineEnd) {
    struct Case {
        const char* input;
        std::vector<Read> reads;
    } cases[] = {
        {"_p \n", {{true, u"_p", false}, {true, u"", false}, {true, std::nullopt, false}}},
        {"ALL W 0,0 5,5\n",
         {{true, u"ALL", false},
          {true, u"W", false},
          {true, u"0,0", false},
          {true, u"5,5", false}}},
        {"a b c\nnext\n", {{true, u"a", false}, {false, u"b c", false}, {false, u"next", false}}},
        {"line with spaces\r\n", {{false, u"line with spaces", false}}},
        {"^C\nafter\n", {{true, std::nullopt, true}, {false, u"after", false}}},
        {"\x1b\n", {{false, std::nullopt, true}, {false, std::nullopt, false}}},
        {"x\x1b y\n", {{true, std::nullopt, true}, {true, u"y", false}}},
        {"", {{true, std::nullopt, false}, {false, std::nullopt, false}}},
        {"no line end", {{false, u"no line end", false}, {false, std::nullopt, false}}},
    };
    for (const Case& c : cases) {
        // Starts each case with a fresh host, so input left unread by one case cannot answer the
        // reads of the next.
        zv::test::resetHost();
        zv::host::feedInput(std::string_view(c.input));
        for (size_t i = 0; i < c.reads.size(); ++i) {
            // Starts as the opposite of the expected value, so a read that never sets the flag
            // fails the check below.
            bool cancelled = !c.reads[i].cancelled;
            std::optional<ZvString> got = c.reads[i].token ? console().readToken(u"?", &cancelled)
                                                           : console().readLine(u"?", &cancelled);
            EXPECT_EQ(got, c.reads[i].answer) << c.input << " read " << i;
            EXPECT_EQ(cancelled, c.reads[i].cancelled) << c.input << " read " << i;
        }
    }
}

// Each answer is echoed after its prompt with a line end. A cancel shows as *Cancel*, while
// running out of input adds only the line end, as after "More: ".
TEST_F(SessionTest, TranscriptHoldsPromptsAnswersAndOutput) {
    zv::host::feedInput(std::string_view("LINE\n^C\n"));
    console().readToken(u"Command: ");
    console().writeLine(u"some output");
    console().readLine(u"Point: ");
    console().readLine(u"More: ");
    EXPECT_EQ(out(), "Command: LINE\nsome output\nPoint: *Cancel*\nMore: \n");
}

// The reader's first reply holds two tokens, so "C: " is served from the remainder and never
// reaches the reader. The third call returns nullopt, which ends the input. The last, empty prompt
// in the list comes from atEnd(), which asks the reader as well.
TEST_F(SessionTest, AReaderIsAskedOnlyWhenTheQueueIsEmpty) {
    std::vector<std::string> prompts;
    int calls = 0;
    console().setReader([&](ZvStringView prompt) -> std::optional<ZvString> {
        prompts.push_back(zv::toUtf8(prompt));
        if (++calls > 2) return std::nullopt;
        return calls == 1 ? ZvString(u"one two") : ZvString(u"three\n");
    });
    zv::host::feedInput(std::string_view("queued\n"));
    EXPECT_EQ(console().readLine(u"A: "), u"queued");
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(console().readToken(u"B: "), u"one");
    EXPECT_EQ(console().readToken(u"C: "), u"two");
    EXPECT_EQ(console().readLine(u"D: "), u"three");
    EXPECT_EQ(console().readLine(u"E: "), std::nullopt);
    EXPECT_TRUE(console().atEnd());
    EXPECT_EQ(prompts, (std::vector<std::string>{"B: ", "D: ", "E: ", ""}));
    // The reader captures prompts and calls by reference, so it must be detached before these
    // locals go out of scope.
    console().setReader(nullptr);
}

TEST_F(SessionTest, PushFrontGoesAheadOfQueuedInput) {
    zv::host::feedInput(std::string_view("queued\n"));
    // The trailing space ends the pushed token and keeps it apart from "queued".
    console().pushFront(u"_p ");
    EXPECT_EQ(console().readToken(u""), u"_p");
    EXPECT_EQ(console().readToken(u""), u"queued");
}

TEST_F(SessionTest, DrawingVariablesFollowTheCurrentDrawing) {
    EXPECT_EQ(zv::host::sysVarInt(u"LUNITS"), std::nullopt);
    DrawingBuilder a, b;
    a.units(4, 2);
    b.units(2, 6);
    ZvApDocument* da = open(a, "a.dxf");
    open(b, "b.dxf");
    // The drawing opened last is current, so b's values (2, 6) are read first, and a's 4 only
    // after the switch. The lower-case name below finds the same variable.
    EXPECT_EQ(zv::host::sysVarInt(u"LUNITS"), 2);
    EXPECT_EQ(zv::host::sysVarInt(u"luprec"), 6);
    zv::host::switchDocument(da);
    EXPECT_EQ(zv::host::sysVarInt(u"LUNITS"), 4);
    zv::host::setSysVarInt(u"LUPREC", 1);
    EXPECT_EQ(da->drawing().header().luprec, 1);
}

// Taking the code also clears it, so a forced failure cannot reach a second selection.
TEST_F(SessionTest, ForcedSelectionFailureIsTakenOnce) {
    zv::host::failNextSelection(61);
    EXPECT_EQ(zv::host::takeForcedSelectionFailure(), 61);
    EXPECT_EQ(zv::host::takeForcedSelectionFailure(), std::nullopt);
}

// A name is a pair of integers: the first ties it to a drawing, the second to an object in it.
// Both drawings hold one line, so resolving each name to its own drawing depends on the first.
TEST_F(SessionTest, EntityNamesResolveOnlyInOpenDrawings) {
    DrawingBuilder a, b;
    ObjectIndex la = a.line({0, 0, 0}, {1, 0, 0});
    ObjectIndex lb = b.line({0, 0, 0}, {2, 0, 0});
    ZvApDocument* da = open(a, "a.dxf");
    ZvApDocument* db = open(b, "b.dxf");
    int64_t na[2], nb[2];
    zv::host::makeEntityName(da->drawing(), la, na);
    zv::host::makeEntityName(db->drawing(), lb, nb);
    zv::host::Drawing* d = nullptr;
    ObjectIndex i = 0;
    ASSERT_TRUE(zv::host::resolveEntityName(na, d, i));
    EXPECT_EQ(d, &da->drawing());
    EXPECT_EQ(i, la);
    ASSERT_TRUE(zv::host::resolveEntityName(nb, d, i));
    EXPECT_EQ(d, &db->drawing());
    // Keeps a's valid first value, so only the second one, 0 here and beyond the object count
    // below, can cause the refusal.
    int64_t none[2] = {na[0], 0};
    EXPECT_FALSE(zv::host::resolveEntityName(none, d, i));
    int64_t past[2] = {na[0], static_cast<int64_t>(da->drawing().objectCount()) + 1};
    EXPECT_FALSE(zv::host::resolveEntityName(past, d, i));
    zv::host::closeDocument(da);
    EXPECT_FALSE(zv::host::resolveEntityName(na, d, i));
    // A failed lookup leaves the drawing pointer null, not pointing at a drawing found earlier.
    EXPECT_EQ(d, nullptr);
    int64_t nullName[2] = {0, 0};
    zv::host::makeEntityName(db->drawing(), zv::host::kNoObject, nullName);
    EXPECT_EQ(nullName[1], 0);
}

TEST_F(SessionTest, PickfirstOfTheCurrentDocument) {
    DrawingBuilder a;
    ObjectIndex l = a.line({0, 0, 0}, {1, 0, 0});
    EXPECT_TRUE(zv::host::pickfirst().empty());
    zv::host::setPickfirst({l});  // no document: nothing happens
    open(a);
    // The selection set before a document existed was dropped, not kept for the next one opened.
    EXPECT_TRUE(zv::host::pickfirst().empty());
    zv::host::setPickfirst({l});
    EXPECT_EQ(zv::host::pickfirst(), std::vector<ObjectIndex>{l});
    // Setting pickfirst sets the grips to the same objects.
    EXPECT_EQ(zv::host::currentSelections()->grips, std::vector<ObjectIndex>{l});
}

// Tab and line feed pass through; escape, 0x7F and 0x9B each become "?", and é stays. A carriage
// return is dropped before a line feed but becomes "?" when it stands alone, even at the end of
// the text.
TEST_F(SessionTest, ConsoleTextFromDrawingsHasControlCharactersReplaced) {
    const ZvChar raw[] = {u'A', 0x1B, u'B', u'\t', u'\n', 0x7F, 0x9B, u'\u00E9', 0};
    EXPECT_EQ(zv::host::sanitizeForConsole(raw), ZvString(u"A?B\t\n??\u00E9"));
    EXPECT_EQ(zv::host::sanitizeForConsole(u"one\r\ntwo\rthree\r"), u"one\ntwo?three?");
}

}  // namespace

namespace {

class DrawingFileTest : public zv::test::HostFixture {};

TEST_F(DrawingFileTest, OpeningASampleMakesItCurrentAndAMissingFileOpensNothing) {
    zv::host::dxf::ReadError error;
    ZvApDocument* doc =
        zv::host::openDrawingFile(std::string(ZV_SAMPLES_DIR) + "/sample.dxf", error);
    // Stops the test here on failure, because the checks below dereference doc.
    ASSERT_NE(doc, nullptr) << error.text();
    EXPECT_EQ(zv::host::currentDocument(), doc);
    EXPECT_GT(doc->drawing().entities().size(), 0u);
    EXPECT_EQ(zv::toUtf8(doc->fileName()), std::string(ZV_SAMPLES_DIR) + "/sample.dxf");

    // A failed open returns null and names the file in the error, leaving the open documents and
    // the current one as they were.
    EXPECT_EQ(zv::host::openDrawingFile("/nonexistent/x.dxf", error), nullptr);
    EXPECT_EQ(error.file, "/nonexistent/x.dxf");
    EXPECT_EQ(zv::host::documents().size(), 1u);
    EXPECT_EQ(zv::host::currentDocument(), doc);
}

}  // namespace

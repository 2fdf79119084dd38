// EXPLAIN on the command line: the pick explained against the chain the drawing's last filter
// run applied (per drawing; a validation's "_X" is no filter run), and what it says when no
// filter run has applied one yet.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "fixture.h"
#include "host/commands/command_support.h"
#include "host/host.h"
#include "host/selection_api.h"
#include "host/session.h"
#include "support/host_fixture.h"

namespace zv::test::selection {
namespace {

using zv::host::commands::explainCommand;

class ExplainCommand : public zv::test::HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        m_first = zv::host::openDrawing(makeFixture(), u"first.dxf");
        ASSERT_NE(m_first, nullptr);
    }

    // Runs zvedSSGet with `mode` and the chain; the set is released.
    int selectWith(const ZvChar* mode, const std::vector<Rec>& recs) {
        Chain chain(recs, *zv::host::currentDrawing());
        std::array<int64_t, 2> ss{};
        const int rc = zvedSSGet(mode, nullptr, nullptr, chain.head(), ss.data());
        if (rc == kZvNormal) zvedSSFree(ss.data());
        return rc;
    }

    // EXPLAIN with `input` for its prompt; what it wrote.
    std::string explain(const char16_t* input) {
        out(true);
        zv::host::console().feed(input);
        explainCommand();
        return out(true);
    }

    ZvApDocument* m_first = nullptr;
};

TEST_F(ExplainCommand, SaysSoWhenNoFilterRunHasAppliedAList) {
    // SELECT's prompt has no chain, and a validation selects with "_X": neither is a filter run.
    ASSERT_EQ(selectWith(u"_X", {S(8, u"WALLS")}), kZvNormal);
    EXPECT_EQ(explain(u"103\n"),
              "No filter list has been applied to this drawing yet: apply one with FILTER "
              "first.\n");
}

TEST_F(ExplainCommand, ExplainsThePickAgainstTheLastAppliedChain) {
    // The filter run: the chain applied at the prompt; a later validation does not replace it.
    zv::host::console().feed(u"ALL\n\n");
    ASSERT_EQ(selectWith(nullptr, {Op(u"<OR"), S(0, u"ARC"), Op(u"<AND"), S(8, u"WALLS"), Op(u">"),
                                   D(40, 2.0), Op(u"AND>"), Op(u"OR>")}),
              kZvNormal);
    ASSERT_EQ(selectWith(u"_X", {S(0, u"TEXT")}), kZvNormal);
    EXPECT_EQ(explain(u"103\n"),
              "Select object: 103\n"
              "Object 103 (CIRCLE on layer WALLS):\n"
              "  <OR: passes\n"
              "    type = ARC: the object's type is CIRCLE: fails\n"
              "    <AND: passes\n"
              "      layer = WALLS: the object's layer is WALLS: passes\n"
              "      group 40 > 2: the object's group 40 is 2.5: passes\n"
              "    AND>\n"
              "  OR>\n"
              "  Verdict: passes\n");
    EXPECT_NE(explain(u"100\n").find("  Verdict: fails\n"), std::string::npos);
}

TEST_F(ExplainCommand, KeepsTheChainOfEachDrawing) {
    zv::host::setPickfirst(zv::host::currentDrawing()->entities());
    ASSERT_EQ(selectWith(u"_I", {S(0, u"CIRCLE")}), kZvNormal);
    ZvApDocument* second = zv::host::openDrawing(makeFixture(), u"second.dxf");
    ASSERT_NE(second, nullptr);
    EXPECT_NE(explain(u"103\n").find("No filter list has been applied"), std::string::npos);
    ASSERT_TRUE(zv::host::switchDocument(m_first));
    const std::string first = explain(u"103\n");
    EXPECT_NE(first.find("type = CIRCLE: the object's type is CIRCLE: passes\n"), std::string::npos)
        << first;
}

TEST_F(ExplainCommand, ACancelOrAMissAtThePromptExplainsNothing) {
    zv::host::setPickfirst(zv::host::currentDrawing()->entities());
    ASSERT_EQ(selectWith(u"_I", {S(0, u"CIRCLE")}), kZvNormal);
    EXPECT_EQ(explain(u"^C\n").find("Verdict"), std::string::npos);
    const std::string miss = explain(u"FFFF\n");
    EXPECT_EQ(miss.find("Verdict"), std::string::npos) << miss;
    EXPECT_NE(miss.find("Nothing selected."), std::string::npos) << miss;
}

}  // namespace
}  // namespace zv::test::selection

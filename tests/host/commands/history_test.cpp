// The drawing's undo history: steps of several changes, undo and redo across many steps, what
// counts as changed since the load or the last save.
#include <gtest/gtest.h>

#include "host/commands/edit_fixture.h"
#include "host/commands/edits.h"
#include "host/drawing.h"
#include "host/dxf/reader.h"

namespace {

using namespace zv::host;
namespace fx = zv::test::fixture;

class History : public ::testing::Test {
protected:
    void SetUp() override {
        dxf::ReadError error;
        m_d = dxf::readDxf(zv::test::editFixture(), "fixture.dxf", error);
        ASSERT_NE(m_d, nullptr) << error.text();
    }
    ObjectIndex at(uint64_t handle) const { return m_d->findByHandle(handle); }
    double radius(uint64_t handle) const { return m_d->real(*m_d->findTag(at(handle), 40)); }
    void setRadius(uint64_t handle, double r) {
        std::vector<GroupValue> groups = m_d->groupValues(at(handle));
        for (GroupValue& g : groups)
            if (g.code == 40) g.real = r;
        m_d->replaceGroups(at(handle), groups);
    }
    std::unique_ptr<Drawing> m_d;
};

TEST_F(History, UndoAndRedoWalkManyStepsBothWays) {
    // Three steps: two radii in one, an erase, another radius.
    m_d->beginStep(u"SETGROUP");
    setRadius(fx::kHoleA, 11);
    setRadius(fx::kHoleB, 12);
    ASSERT_TRUE(m_d->endStep());
    m_d->beginStep(u"ERASE");
    const std::vector<ObjectIndex> line = {at(fx::kLine)};
    commands::eraseObjects(*m_d, line);
    ASSERT_TRUE(m_d->endStep());
    m_d->beginStep(u"SETGROUP");
    setRadius(fx::kHoleA, 13);
    ASSERT_TRUE(m_d->endStep());

    EXPECT_EQ(m_d->undo(), u"SETGROUP");
    EXPECT_EQ(radius(fx::kHoleA), 11);
    EXPECT_EQ(m_d->undo(), u"ERASE");
    EXPECT_FALSE(m_d->object(at(fx::kLine)).erased);
    EXPECT_EQ(m_d->undo(), u"SETGROUP");
    EXPECT_EQ(radius(fx::kHoleA), 10.5);
    EXPECT_EQ(radius(fx::kHoleB), 10.5);
    EXPECT_FALSE(m_d->canUndo());
    EXPECT_EQ(m_d->undo(), std::nullopt);

    EXPECT_EQ(m_d->redo(), u"SETGROUP");
    EXPECT_EQ(radius(fx::kHoleB), 12);
    EXPECT_EQ(m_d->redo(), u"ERASE");
    EXPECT_TRUE(m_d->object(at(fx::kLine)).erased);
    EXPECT_EQ(m_d->redo(), u"SETGROUP");
    EXPECT_EQ(radius(fx::kHoleA), 13);
    EXPECT_EQ(m_d->redo(), std::nullopt);
    // Each object's extended data and own groups stay apart through all of it.
    EXPECT_EQ(m_d->xdata(at(fx::kHoleA)).size(), 0u);
    EXPECT_EQ(m_d->tags(at(fx::kHoleA)).size(), 6u);  // 330, 100, 8, 100, 10, 40
}

TEST_F(History, ANewStepDropsWhatCouldBeRedoneAndEmptyStepsAreNoSteps) {
    m_d->beginStep(u"SETGROUP");
    setRadius(fx::kHoleA, 20);
    m_d->endStep();
    m_d->undo();
    m_d->beginStep(u"NOTHING");
    EXPECT_FALSE(m_d->endStep());  // changed nothing: not kept, the redo stays
    EXPECT_TRUE(m_d->canRedo());
    m_d->beginStep(u"SETGROUP");
    setRadius(fx::kHoleB, 30);
    m_d->endStep();
    EXPECT_FALSE(m_d->canRedo());
    EXPECT_EQ(radius(fx::kHoleA), 10.5);
}

TEST_F(History, ChangedMeansAwayFromTheStateReadOrSaved) {
    EXPECT_FALSE(m_d->modified());
    m_d->beginStep(u"A");
    setRadius(fx::kHoleA, 1);
    m_d->endStep();
    EXPECT_TRUE(m_d->modified());
    m_d->undo();
    EXPECT_FALSE(m_d->modified());  // back where it was read
    m_d->redo();
    m_d->markSaved();
    EXPECT_FALSE(m_d->modified());
    m_d->undo();
    EXPECT_TRUE(m_d->modified());  // before the saved state
    m_d->beginStep(u"B");
    setRadius(fx::kHoleB, 2);
    m_d->endStep();
    EXPECT_TRUE(m_d->modified());  // the saved state can no longer be reached
    m_d->undo();
    EXPECT_TRUE(m_d->modified());
}

}  // namespace

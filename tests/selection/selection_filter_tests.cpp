// Building and releasing selection-filter chains from filter lists.
#include "selection/selection_filter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "chain_support.h"
#include "host/resbuf.h"
#include "model/catalog.h"
#include "model/filter.h"

using namespace zvtest;

namespace {

// Every test leaves the host's ledger as it found it, without a double or foreign release.
class SelectionFilterTest : public testing::Test {
protected:
    void SetUp() override {
        zv::host::clearLedgerFaults();
        m_before = zv::host::ledgerCounts();
    }
    void TearDown() override {
        EXPECT_EQ(zv::host::ledgerCounts(), m_before) << zv::host::ledgerFaultLog();
    }
    zv::host::LedgerCounts m_before;
};

using ItemMaker = std::function<std::unique_ptr<CFilterItem>()>;

struct ChainCase {
    const char* name;
    std::vector<ItemMaker> items;
    std::vector<Rec> records;
};

CFilter makeList(const std::vector<ItemMaker>& makers) {
    CFilter list(u"test");
    for (const auto& make : makers) list.m_items.push_back(make());
    return list;
}

const int32_t kRowCircle = 11;
const int32_t kRowCircleCentre = 12;
const int32_t kRowCircleRadius = 13;
const int32_t kRowLayer = 26;
const int32_t kRowVector = 37;
const int32_t kRowTextValue = 54;
const int32_t kRowApplication = 64;
const int32_t kRowOr = 84;
const int32_t kRowOrEnd = 85;
const int32_t kRowNot = 86;
const int32_t kRowNotEnd = 87;

std::vector<ChainCase> chainCases() {
    return {
        {"one object type", {[] { return textItem(kRowCircle, u"CIRCLE"); }}, {{0, u"CIRCLE"}}},
        {"colour with not-equal",
         {[] { return colourItem(u"!=", 1); }},
         {{-4, u"!="}, {62, int16_t{1}}}},
        {"point with one operator per axis, the starred axis kept",
         {[] { return pointItem(kRowCircleCentre, u"<,>,*", {2, 3, 7.5}); }},
         {{-4, u"<,>,*"}, {10, Pt{2, 3, 7.5}}}},
        {"vector sharing one operator",
         {[] { return pointItem(kRowVector, u"!=", {0, 0.5, -1}); }},
         {{-4, u"!="}, {210, Pt{0, 0.5, -1}}}},
        {"extended data with its application record",
         {[] { return textItem(kRowApplication, u"MYAPP"); }},
         {{-3, u"MYAPP"}, {1001, SharedText{u"MYAPP"}}}},
        {"grouping items stay single operator records",
         {[] { return textItem(kRowNot, u"<NOT"); },
          [] { return textItem(kRowLayer, u"0"); },
          [] { return textItem(kRowNotEnd, u"NOT>"); }},
         {{-4, u"<NOT"}, {8, u"0"}, {-4, u"NOT>"}}},
        {"text value with wildcards as typed",
         {[] { return textItem(kRowTextValue, u"A*[~0-9]"); }},
         {{1, u"A*[~0-9]"}}},
        {"two extended-data items each with their own application record",
         {[] { return textItem(kRowApplication, u"ONE"); },
          [] { return textItem(kRowApplication, u"TWO"); }},
         {{-3, u"ONE"}, {1001, SharedText{u"ONE"}}, {-3, u"TWO"}, {1001, SharedText{u"TWO"}}}},
        {"list order kept, nothing added or merged",
         {[] { return textItem(kRowCircle, u"CIRCLE"); },
          [] { return textItem(kRowOr, u"<OR"); },
          [] { return textItem(kRowLayer, u"WALLS"); },
          [] { return colourItem(u"=", 1); },
          [] { return textItem(kRowOrEnd, u"OR>"); },
          [] { return realItem(kRowCircleRadius, u">=", 2.5); },
          [] { return pointItem(kRowCircleCentre, u"<,>,*", {2, 3, 0}); },
          [] { return textItem(kRowApplication, u"MYAPP"); }},
         {{0, u"CIRCLE"},
          {-4, u"<OR"},
          {8, u"WALLS"},
          {-4, u"="},
          {62, int16_t{1}},
          {-4, u"OR>"},
          {-4, u">="},
          {40, 2.5},
          {-4, u"<,>,*"},
          {10, Pt{2, 3, 0}},
          {-3, u"MYAPP"},
          {1001, SharedText{u"MYAPP"}}}},
    };
}

TEST_F(SelectionFilterTest, ChainFollowsTheListRecordByRecord) {
    for (const ChainCase& c : chainCases()) {
        SCOPED_TRACE(c.name);
        CFilter list = makeList(c.items);
        resbuf* chain = buildSelectionFilter(list);
        EXPECT_TRUE(chainEquals(chain, c.records));
        releaseSelectionFilter(chain);
    }
}

TEST_F(SelectionFilterTest, EmptyListGivesNoChain) {
    CFilter list(u" ");
    EXPECT_EQ(buildSelectionFilter(list), nullptr);
    releaseSelectionFilter(nullptr);
}

// The chain's texts are its own: it outlives the list it was built from, and the list is
// left as it was.
TEST_F(SelectionFilterTest, ChainOwnsItsTextsApartFromTheList) {
    resbuf* chain = nullptr;
    {
        CFilter list = makeList({[] { return textItem(kRowLayer, u"WALLS"); },
                                 [] { return colourItem(u"<=", 7); },
                                 [] { return textItem(kRowApplication, u"MYAPP"); }});
        chain = buildSelectionFilter(list);
        ASSERT_NE(chain, nullptr);
        EXPECT_NE(chain->resval.rstring, list.m_items[0]->m_value.resval.rstring);
        EXPECT_EQ(list.m_items[0]->m_value.restype, 8);
        EXPECT_EQ(std::u16string(list.m_items[0]->valueString()), u"WALLS");
        EXPECT_EQ(list.m_items[1]->m_operator, u"<=");
        EXPECT_EQ(list.m_items[2]->m_value.restype, -3);
    }
    EXPECT_TRUE(chainEquals(chain, {{8, u"WALLS"},
                                    {-4, u"<="},
                                    {62, int16_t{7}},
                                    {-3, u"MYAPP"},
                                    {1001, SharedText{u"MYAPP"}}}));
    releaseSelectionFilter(chain);
}

// An item whose text was never set gives a record without text, and releasing it frees nothing.
TEST_F(SelectionFilterTest, ItemWithoutTextGivesRecordWithoutText) {
    CFilter list = makeList({[] { return rowItem(kRowLayer); }});
    resbuf* chain = buildSelectionFilter(list);
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->restype, 8);
    EXPECT_EQ(chain->resval.rstring, nullptr);
    EXPECT_EQ(chain->rbnext, nullptr);
    releaseSelectionFilter(chain);
}

}  // namespace

// The drawing's storage that loads fill: the string pool and the handle index.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/drawing.h"

namespace zv::host {
namespace {

TEST(StringPool, OneIdPerDistinctTextAndViewsStayValidAsItGrows) {
    StringPool pool;
    EXPECT_EQ(pool.intern(u""), kNoString);
    std::vector<ZvString> texts;
    for (int i = 0; i < 50000; ++i) texts.push_back(u"text " + fromUtf8(std::to_string(i)));
    texts.push_back(ZvString(70000, u'x'));  // longer than a chunk
    texts.push_back(u"Wände \u03A9");
    std::vector<StringId> ids;
    std::vector<ZvStringView> views;
    for (const ZvString& t : texts) {
        ids.push_back(pool.intern(t));
        views.push_back(pool.view(ids.back()));
    }
    EXPECT_EQ(pool.size(), texts.size() + 1);
    for (size_t k = 0; k < texts.size(); ++k) {
        ASSERT_EQ(pool.intern(texts[k]), ids[k]) << k;
        ASSERT_EQ(views[k], texts[k]) << k;  // taken before the pool grew
        ASSERT_EQ(views[k].data()[views[k].size()], u'\0') << k;
        bool found = false;
        ASSERT_EQ(pool.find(texts[k], &found), ids[k]);
        ASSERT_TRUE(found);
    }
    bool found = true;
    EXPECT_EQ(pool.find(u"text 50000", &found), kNoString);
    EXPECT_FALSE(found);
    EXPECT_EQ(pool.find(u"", &found), kNoString);
    EXPECT_TRUE(found);
    EXPECT_NE(pool.intern(u"Text 1"), pool.intern(u"text 1"));  // letter case counts
}

TEST(HandleIndex, LoadedAndAddedObjectsAreFoundByHandle) {
    Drawing d;
    StringId line = d.strings().intern(u"LINE");
    for (uint64_t h : {0x30u, 0x10u, 0x20u}) {
        d.beginObject(line, Space::kModel, h, true);
        d.endObject();
    }
    d.finishLoad();
    ObjectIndex added = d.addObject(u"CIRCLE", Space::kModel, {});
    EXPECT_EQ(d.findByHandle(0x10), 1u);
    EXPECT_EQ(d.findByHandle(0x20), 2u);
    EXPECT_EQ(d.findByHandle(0x30), 0u);
    EXPECT_EQ(d.findByHandle(0x15), kNoObject);
    EXPECT_EQ(d.object(added).handle, 0x31u);  // past the loaded ones
    EXPECT_EQ(d.findByHandle(0x31), added);
    // A second load into the same drawing merges into the index.
    d.beginObject(line, Space::kModel, 0x18, true);
    d.endObject();
    d.beginObject(line, Space::kModel, 0, true);
    ObjectIndex fresh = d.endObject();
    d.finishLoad();
    EXPECT_EQ(d.findByHandle(0x18), 4u);
    EXPECT_EQ(d.object(fresh).handle, 0x32u);
    EXPECT_EQ(d.findByHandle(0x32), fresh);
    EXPECT_EQ(d.findByHandle(0x10), 1u);
}

}  // namespace
}  // namespace zv::host

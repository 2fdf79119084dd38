// The committed samples opened as the host opens drawings: the records zvdbEntGet hands out
// for objects read from the files, and a file that cannot be read leaving the open drawings
// as they were.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "dxf_test_util.h"
#include "host/database.h"
#include "host/host.h"
#include "host/session.h"
#include "support/host_fixture.h"

namespace zv::host::dxf {
namespace {

using testing::findObject;
using Strings = std::vector<std::string>;

std::string hex(uint64_t h) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(h));
    return buf;
}

// One record as "code:value"; an entity name as "<TYPE HANDLE>" of the object it names.
std::string show(const resbuf* rb) {
    const int c = rb->restype;
    char buf[96];
    std::string v;
    if (c == -3) return "-3";
    if (c == -1 || (c >= 330 && c <= 369)) {
        Drawing* d = nullptr;
        ObjectIndex i = kNoObject;
        if (!resolveEntityName(rb->resval.rlname, d, i)) return std::to_string(c) + ":<none>";
        v = "<" + toUtf8(d->typeName(i)) + " " + hex(d->object(i).handle) + ">";
    } else if (zvIsStringGroup(c)) {
        v = rb->resval.rstring ? toUtf8(rb->resval.rstring) : "<null>";
    } else if ((c >= 10 && c <= 18) || c == 210 || (c >= 1010 && c <= 1013)) {
        std::snprintf(buf, sizeof buf, "(%g,%g,%g)", rb->resval.rpoint[0], rb->resval.rpoint[1],
                      rb->resval.rpoint[2]);
        v = buf;
    } else if ((c >= 38 && c <= 59) || (c >= 1040 && c <= 1042)) {
        std::snprintf(buf, sizeof buf, "%g", rb->resval.rreal);
        v = buf;
    } else if ((c >= 60 && c <= 79) || c == 1070) {
        v = std::to_string(rb->resval.rint);
    } else if ((c >= 90 && c <= 99) || (c >= 420 && c <= 449) || c == 1071) {
        v = std::to_string(rb->resval.rlong);
    } else {
        v = "?";
    }
    return std::to_string(c) + ":" + v;
}

class OpenedSamples : public zv::test::HostFixture {
protected:
    const Drawing& open(const std::string& file) {
        ReadError error;
        ZvApDocument* doc = openDrawingFile(std::string(ZV_SAMPLES_DIR) + "/" + file, error);
        EXPECT_NE(doc, nullptr) << error.text();
        return doc->drawing();
    }

    // The chain of `object` (with the extended data of the applications matching `apps`
    // when given), the entity name first.
    Strings chainOf(const Drawing& d, ObjectIndex object, const ZvChar* apps = nullptr) {
        zv_name name{};
        makeEntityName(d, object, name);
        resbuf app{};
        app.restype = 1;
        ZvString appText(apps ? apps : u"");
        app.resval.rstring = appText.data();
        resbuf* chain = apps ? zvdbEntGetX(name, &app) : zvdbEntGet(name);
        Strings out;
        for (const resbuf* rb = chain; rb; rb = rb->rbnext) out.push_back(show(rb));
        zvutRelRb(chain);
        return out;
    }
};

TEST_F(OpenedSamples, EntGetHandsOutTheFullRecordsOfTheFile) {
    const Drawing& d = open("sample_2018.dxf");
    // A circle with a material, a true colour and a transparency: every group in file order,
    // the owner and the material as entity names of their objects.
    ObjectIndex circle = d.findByHandle(0xAC);
    ASSERT_NE(circle, kNoObject);
    EXPECT_EQ(chainOf(d, circle),
              (Strings{"-1:<CIRCLE AC>", "0:CIRCLE", "5:AC", "330:<BLOCK_RECORD 17>",
                       "100:AcDbEntity", "8:Walls", "347:<MATERIAL AB>", "420:3368601",
                       "440:33554559", "100:AcDbCircle", "10:(30,10,0)", "40:2"}));
    bool steel = false;
    for (const Drawing::DictEntry& e : d.materials())
        if (e.name == u"Steel") steel = d.object(e.object).handle == 0xAB;
    EXPECT_TRUE(steel) << "347 names the dictionary's Steel";
    // A point with extended data: only when the application is asked for.
    ObjectIndex point = d.findByHandle(0xA7);
    ASSERT_NE(point, kNoObject);
    const Strings own = {"-1:<POINT A7>",  "0:POINT", "5:A7",          "330:<BLOCK_RECORD 17>",
                         "100:AcDbEntity", "8:Walls", "100:AcDbPoint", "10:(7,7,0)"};
    EXPECT_EQ(chainOf(d, point), own);
    Strings withXdata = own;
    for (const char* g : {"-3", "1001:ZVTEST", "1000:tagged", "1040:1.5", "1070:3", "1010:(1,2,3)"})
        withXdata.push_back(g);
    EXPECT_EQ(chainOf(d, point, u"ZVT*"), withXdata);
    EXPECT_EQ(chainOf(d, point, u"OTHER"), own);
}

TEST_F(OpenedSamples, EntGetOfAnOldFormatRecordGivesItsAssignedHandle) {
    const Drawing& d = open("sample_r12.dxf");
    ObjectIndex line = findObject(d, u"LINE", "39=2.5");
    ASSERT_NE(line, kNoObject);
    const std::string handle = hex(d.object(line).handle);
    EXPECT_EQ(chainOf(d, line),
              (Strings{"-1:<LINE " + handle + ">", "0:LINE", "5:" + handle, "8:Walls", "62:2",
                       "10:(10,0,0)", "11:(10,8,0)", "39:2.5"}));
}

// Texts and layer names come out decoded: from the code page (the 1992 and 2000 formats)
// and from UTF-8 (the 2018 format).
TEST_F(OpenedSamples, EntGetGivesNonAsciiTextsAndLayersDecoded) {
    const struct {
        const char* file;
        std::u16string layer, text;
    } cases[] = {
        {"sample_2000.dxf", u"K\u00FCche", u"Ma\u00DF \u03A9"},
        {"sample_2018.dxf", u"\u0421\u0442\u0435\u043D\u044B",
         u"\u0414\u0432\u0435\u0440\u044C \u21161"},
        {"sample_r12.dxf", u"\u0421\u0442\u0435\u043D\u044B",
         u"\u0414\u0432\u0435\u0440\u044C \u21161"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const Drawing& d = open(c.file);
        ObjectIndex text = findObject(d, u"TEXT", "1=" + toUtf8(c.text));
        ASSERT_NE(text, kNoObject);
        Strings chain = chainOf(d, text);
        EXPECT_NE(std::find(chain.begin(), chain.end(), "8:" + toUtf8(c.layer)), chain.end());
        EXPECT_NE(std::find(chain.begin(), chain.end(), "1:" + toUtf8(c.text)), chain.end());
        closeAllDocuments();
    }
}

// A file that cannot be read opens nothing: the drawings already open stay open, the current
// one stays current, and their contents are untouched.
TEST_F(OpenedSamples, AFileThatCannotBeReadLeavesTheOpenDrawingsAsTheyWere) {
    ReadError error;
    ZvApDocument* first = openDrawingFile(std::string(ZV_SAMPLES_DIR) + "/sample_2000.dxf", error);
    ASSERT_NE(first, nullptr) << error.text();
    ZvApDocument* second = openDrawingFile(std::string(ZV_SAMPLES_DIR) + "/sample_r12.dxf", error);
    ASSERT_NE(second, nullptr) << error.text();
    const size_t objects = first->drawing().objectCount();
    const size_t entities = second->drawing().entities().size();
    for (const char* bad : {"truncated.dxf", "bad_code.dxf", "no_eof.dxf", "binary.dxf",
                            "drawing.dwg", "not_dxf.txt", "odd_lines.dxf"}) {
        SCOPED_TRACE(bad);
        const std::string path = std::string(ZV_TEST_DATA_DIR) + "/dxf/" + bad;
        EXPECT_EQ(openDrawingFile(path, error), nullptr);
        EXPECT_EQ(error.text().rfind(path + ":", 0), 0u) << error.text();
        EXPECT_EQ(documents(), (std::vector<ZvApDocument*>{first, second}));
        EXPECT_EQ(currentDocument(), second);
        EXPECT_EQ(first->drawing().objectCount(), objects);
        EXPECT_EQ(second->drawing().entities().size(), entities);
    }
}

}  // namespace
}  // namespace zv::host::dxf

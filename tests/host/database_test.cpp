// The database classes: symbol tables and their iterators, the material dictionary, opening
// objects with class and erased checks, entity names, and the records zvdbEntGet returns.
#include "host/database.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/session.h"
#include "support/host_fixture.h"

namespace {

using zv::host::ObjectIndex;
using zv::host::TableKind;
using zv::test::DrawingBuilder;
using zv::test::HostFixture;
using zv::test::integer;
using zv::test::pt;
using zv::test::real;
using zv::test::ref;
using zv::test::text;

// Checks the database classes on small drawings put together with DrawingBuilder and then opened
// as the working document. Tables, dictionaries and objects are reached through ids or names,
// opened with a status code, read, and closed again by the test. An id pairs the serial number of
// a drawing with an object index, so it can be tested after the drawing is closed. Entity records
// come back as linked chains of group codes and values, which are turned into texts for comparison
// and then released.
class DatabaseTest : public HostFixture {
protected:
    // Asks for the working database anew at each call, so it gives the right one only after the
    // test has opened its drawing.
    ZvDbDatabase* db() { return zvdbHostApplicationServices()->workingDatabase(); }

    // Record names of a table as the value picker gathers them.
    std::vector<std::string> names(TableKind kind) {
        // Walks the table with the default iterator settings, which skip erased records, and keeps
        // table order and the spelling of each name.
        std::vector<std::string> out;
        ZvDbSymbolTable* table = nullptr;
        EXPECT_EQ(db()->getSymbolTable(table, kind, ZvDb::kForRead), kZvOk);
        ZvDbSymbolTableIterator* it = nullptr;
        table->newIterator(it);
        for (it->start(); !it->done(); it->step()) {
            ZvDbSymbolTableRecord* rec = nullptr;
            if (it->getRecord(rec, ZvDb::kForRead, false) != kZvOk) {
                // A record that does not open leaves a mark in the list, so the comparison fails
                // visibly instead of missing a name.
                out.push_back("<not opened>");
                continue;
            }
            const ZvChar* name = nullptr;
            rec->getName(name);
            // The name is copied into a string before the record is closed, so nothing depends on
            // the pointer afterwards.
            out.push_back(zv::toUtf8(name));
            rec->close();
        }
        // The caller owns the iterator and deletes it while the table is still open.
        delete it;
        table->close();
        return out;
    }
};

TEST_F(DatabaseTest, SymbolTablesIterateInOrderSkippingErasedRecords) {
    DrawingBuilder b;
    b.layer("WALLS", 1);
    // The builder's calls return the index of the new object, which erase takes.
    b.erase(b.layer("OLD", 2));
    b.layer("Doors", 3);
    b.erase(b.linetype("GONE"));
    b.linetype("DASHED");
    b.textStyle("Notes");
    b.dimStyle("ISO-25");
    b.regApp("MYAPP");
    b.block("CHAIR");
    b.erase(b.block("TABLE"));
    open(b);
    using V = std::vector<std::string>;
    // Names come in the order they were added, not sorted: "WALLS" stays ahead of "Doors". The
    // entries in front of them, such as "0" here and "Standard" below, are there without the test
    // adding them.
    EXPECT_EQ(names(TableKind::kLayer), (V{"0", "WALLS", "Doors"}));
    EXPECT_EQ(names(TableKind::kLinetype), (V{"BYBLOCK", "BYLAYER", "CONTINUOUS", "DASHED"}));
    EXPECT_EQ(names(TableKind::kTextStyle), (V{"Standard", "Notes"}));
    EXPECT_EQ(names(TableKind::kDimStyle), (V{"Standard", "ISO-25"}));
    EXPECT_EQ(names(TableKind::kRegApp), (V{"HOSTAPP", "MYAPP"}));
    EXPECT_EQ(names(TableKind::kBlock), (V{"*Model_Space", "*Paper_Space", "CHAIR"}));
}

TEST_F(DatabaseTest, IteratorWithoutSkippingReachesErasedRecordsThatDoNotOpen) {
    // Starts without the usual records, so that the layer table holds exactly A, B and C and the
    // list of statuses can be given in full.
    DrawingBuilder b = DrawingBuilder::empty();
    b.erase(b.layer("A"));
    b.layer("B");
    b.erase(b.layer("C"));
    open(b);
    ZvDbSymbolTable* table = nullptr;
    db()->getSymbolTable(table, TableKind::kLayer);
    ZvDbSymbolTableIterator* it = nullptr;
    // The flags ask for a start at the beginning and for erased records not to be skipped. The
    // step call in the loop must repeat them, as its own defaults would skip.
    table->newIterator(it, true, false);
    std::vector<int> statuses;
    for (; !it->done(); it->step(true, false)) {
        // Set to null in each round, so that a failed getRecord cannot lead to closing the record
        // of the round before.
        ZvDbSymbolTableRecord* rec = nullptr;
        statuses.push_back(it->getRecord(rec));
        if (rec) rec->close();
    }
    EXPECT_EQ(statuses, (std::vector<int>{kZvWasErased, kZvOk, kZvWasErased}));
    // C at the end is erased, so the iterator comes to rest on B. The step back then passes over
    // the erased A and is done.
    it->start(false, true);  // from the end, skipping erased
    ZvDbSymbolTableRecord* last = nullptr;
    ASSERT_EQ(it->getRecord(last), kZvOk);
    EXPECT_EQ(last->name(), u"B");
    last->close();
    it->step(false, true);
    EXPECT_TRUE(it->done());
    delete it;
    ZvDbObjectId id;
    // Tables find names in any case: "b" finds B. An erased record is found only when the third
    // argument asks for it.
    EXPECT_EQ(table->getAt(u"b", id), kZvOk);
    EXPECT_EQ(table->getAt(u"A", id), kZvKeyNotFound);
    EXPECT_EQ(table->getAt(u"A", id, true), kZvOk);
    table->close();
}

TEST_F(DatabaseTest, MaterialDictionaryByExactNameAndInOrder) {
    DrawingBuilder b;
    ObjectIndex global = b.material("Global");
    b.material("ByLayer");
    ObjectIndex steel = b.material("Steel 2");
    open(b);
    ZvDbDictionary* dict = nullptr;
    ASSERT_EQ(zvdbOpenObject(dict, db()->materialDictionaryId(), ZvDb::kForRead), kZvOk);
    ZvDbObjectId id;
    ASSERT_EQ(dict->getAt(u"Steel 2", id), kZvOk);
    EXPECT_EQ(id.index(), steel);
    // The dictionary compares letter case, unlike the symbol tables, so a lookup must use the name
    // as stored.
    EXPECT_EQ(dict->getAt(u"steel 2", id), kZvKeyNotFound);  // exactly as written
    EXPECT_EQ(dict->getAt(u"Wood", id), kZvKeyNotFound);
    EXPECT_EQ(dict->numEntries(), 3u);
    std::vector<std::string> seen;
    ZvDbDictionaryIterator* it = dict->newIterator();
    for (; !it->done(); it->next()) seen.push_back(zv::toUtf8(it->name()));
    delete it;
    EXPECT_EQ(seen, (std::vector<std::string>{"Global", "ByLayer", "Steel 2"}));
    dict->close();

    ZvDbDictionary* again = nullptr;
    ASSERT_EQ(db()->getMaterialDictionary(again), kZvOk);
    // The id is used to open the material after the dictionary is closed; it does not depend on
    // the dictionary staying open.
    ASSERT_EQ(again->getAt(u"Global", id), kZvOk);
    again->close();
    ZvDbMaterial* m = nullptr;
    ASSERT_EQ(zvdbOpenObject(m, id, ZvDb::kForRead), kZvOk);
    EXPECT_EQ(m->name(), u"Global");
    EXPECT_EQ(id.index(), global);
    m->close();
}

TEST_F(DatabaseTest, ADrawingWithoutMaterialsHasNoDictionary) {
    DrawingBuilder b;
    open(b);
    EXPECT_TRUE(db()->materialDictionaryId().isNull());
    ZvDbDictionary* dict = nullptr;
    // Without a dictionary the call reports a null id and leaves the pointer null, so callers must
    // check the status before using or closing it.
    EXPECT_EQ(db()->getMaterialDictionary(dict), kZvNullObjectId);
    EXPECT_EQ(dict, nullptr);
}

TEST_F(DatabaseTest, OpeningChecksClassErasedAndOpenDrawing) {
    DrawingBuilder b;
    ObjectIndex layer = b.layer("L1", 5);
    ObjectIndex line = b.line({0, 0, 0}, {1, 1, 0}, "L1");
    ObjectIndex erased = b.line({0, 0, 0}, {2, 2, 0});
    b.erase(erased);
    ZvApDocument* doc = open(b);
    // Kept in a variable because the document is closed further down, while ids with its serial
    // are still tried after that.
    uint64_t serial = doc->drawing().serial();

    ZvDbDictionary* dict = nullptr;
    // The object exists but is a layer record. The class check fails and the pointer stays null,
    // so there is nothing to close.
    EXPECT_EQ(zvdbOpenObject(dict, ZvDbObjectId(serial, layer), ZvDb::kForRead),
              kZvNotThatKindOfClass);
    EXPECT_EQ(dict, nullptr);
    ZvDbLayerTableRecord* rec = nullptr;
    ASSERT_EQ(zvdbOpenObject(rec, ZvDbObjectId(serial, layer), ZvDb::kForRead), kZvOk);
    EXPECT_EQ(rec->colorIndex(), 5);
    rec->close();
    ZvDbSymbolTableRecord* base = nullptr;  // a base class opens as well
    ASSERT_EQ(zvdbOpenObject(base, ZvDbObjectId(serial, layer), ZvDb::kForRead), kZvOk);
    // Exactly one object more than at the start: the refused opening above counts nothing, and the
    // closed record has been taken off again.
    EXPECT_EQ(zv::host::ledgerCounts().openObjects, m_startCounts.openObjects + 1);
    base->close();

    ZvDbEntity* ent = nullptr;
    ASSERT_EQ(zvdbOpenObject(ent, ZvDbObjectId(serial, line), ZvDb::kForRead), kZvOk);
    EXPECT_EQ(ent->layer(), u"L1");
    // 256 is the DXF colour index for "by layer", which the line answers with because it was given
    // no colour of its own.
    EXPECT_EQ(ent->colorIndex(), 256);
    ent->close();
    EXPECT_EQ(zvdbOpenObject(ent, ZvDbObjectId(serial, erased), ZvDb::kForRead), kZvWasErased);
    // The last argument allows erased objects to be opened; without it the same id gives
    // kZvWasErased.
    ASSERT_EQ(zvdbOpenObject(ent, ZvDbObjectId(serial, erased), ZvDb::kForRead, true), kZvOk);
    EXPECT_TRUE(ent->isErased());
    ent->close();
    EXPECT_EQ(zvdbOpenObject(ent, ZvDbObjectId(), ZvDb::kForRead), kZvNullObjectId);
    // An index beyond the drawing's objects is answered like a null id and does not read past the
    // end.
    EXPECT_EQ(zvdbOpenObject(ent, ZvDbObjectId(serial, 100000), ZvDb::kForRead), kZvNullObjectId);

    zv_name name;
    ASSERT_EQ(zvdbGetPqsName(name, ZvDbObjectId(serial, line)), kZvOk);
    ZvDbObjectId back;
    ASSERT_EQ(zvdbGetObjectId(back, name), kZvOk);
    EXPECT_EQ(back, ZvDbObjectId(serial, line));

    zv::host::closeDocument(doc);  // ids and names of a closed drawing open nothing
    EXPECT_EQ(zvdbOpenObject(ent, ZvDbObjectId(serial, line), ZvDb::kForRead), kZvNoDatabase);
    EXPECT_EQ(zvdbGetPqsName(name, ZvDbObjectId(serial, line)), kZvNoDatabase);
    EXPECT_EQ(zvdbEntGet(name), nullptr);
}

TEST_F(DatabaseTest, CurrentLayerOfTheDatabase) {
    DrawingBuilder b;
    ObjectIndex walls = b.layer("WALLS", 3);
    b.currentLayer("walls");
    open(b);
    // The current layer was set as "walls" and resolves to the record named "WALLS", so case does
    // not matter here either.
    EXPECT_EQ(db()->clayer().index(), walls);
}

// One record of a chain, as text: "code:value".
std::string show(const resbuf* rb) {
    std::string v;
    char buf[96];
    // The group code decides which member of the value is read, so each range below has to match
    // the type that zvdbEntGet stores for it.
    int c = rb->restype;
    if (c == -1 || (c >= 330 && c <= 369)) {
        // Only the second half of a name is shown. The first half is the serial of the drawing,
        // which the expected texts leave out.
        std::snprintf(buf, sizeof buf, "<name %lld>", static_cast<long long>(rb->resval.rlname[1]));
        v = buf;
    } else if (zvIsStringGroup(c)) {
        // A -3 record, which opens the extended data, also ends up here; it has no string and
        // shows as "<null>".
        v = rb->resval.rstring ? zv::toUtf8(rb->resval.rstring) : "<null>";
    } else if ((c >= 10 && c <= 18) || c == 210 || (c >= 1010 && c <= 1013)) {
        std::snprintf(buf, sizeof buf, "(%g,%g,%g)", rb->resval.rpoint[0], rb->resval.rpoint[1],
                      rb->resval.rpoint[2]);
        v = buf;
    } else if ((c >= 38 && c <= 59) || (c >= 1040 && c <= 1042)) {
        std::snprintf(buf, sizeof buf, "%g", rb->resval.rreal);
        v = buf;
    } else if ((c >= 60 && c <= 79) || c == 1070) {
        v = std::to_string(rb->resval.rint);
    } else if ((c >= 90 && c <= 99) || (c >= 440 && c <= 449) || c == 1071) {
        v = std::to_string(rb->resval.rlong);
    } else {
        // A code outside the ranges above shows as "?", so a test that meets one fails until its
        // range is added.
        v = "?";
    }
    return std::to_string(c) + ":" + v;
}

std::vector<std::string> chainOf(const resbuf* chain) {
    std::vector<std::string> out;
    // Only reads the chain; releasing it with zvutRelRb remains with the caller.
    for (const resbuf* rb = chain; rb; rb = rb->rbnext) out.push_back(show(rb));
    return out;
}

TEST_F(DatabaseTest, EntGetOfALineAndATextGivesTheirGroupsInOrder) {
    DrawingBuilder b;
    b.layer("L1", 1);
    b.entity("LINE",
             {ref(330, 0x1F), text(100, "AcDbEntity"), text(8, "L1"), integer(62, 3),
              text(100, "AcDbLine"), pt(10, 1, 2, 0), pt(11, 4, 6, 0), pt(210, 0, 0, 1)},
             zv::host::Space::kModel, 0x2A);
    b.entity("TEXT",
             {text(8, "0"), real(39, 0.5), pt(10, 5, 5, 0), real(40, 2.5), text(1, "Hello"),
              real(50, 30), text(7, "Standard"), integer(440, 0x02000099)},
             zv::host::Space::kModel, 0x2B);
    b.entity("CIRCLE", {pt(10, 0, 0, 0), real(40, 1)}, zv::host::Space::kModel, 0x2C);
    ZvApDocument* doc = open(b);
    const auto& d = doc->drawing();
    zv_name line, txt, circle;
    zv::host::makeEntityName(d, d.findByHandle(0x2A), line);
    zv::host::makeEntityName(d, d.findByHandle(0x2B), txt);
    zv::host::makeEntityName(d, d.findByHandle(0x2C), circle);
    std::string lineName = "-1:<name " + std::to_string(line[1]) + ">";
    std::string txtName = "-1:<name " + std::to_string(txt[1]) + ">";

    resbuf* chain = zvdbEntGet(line);
    ASSERT_NE(chain, nullptr);
    // The name, type and handle come first as -1, 0 and 5, followed by the stored groups in their
    // own order. The 330 refers to a handle that leads to no object here, and it becomes name 0.
    EXPECT_EQ(chainOf(chain),
              (std::vector<std::string>{lineName, "0:LINE", "5:2A", "330:<name 0>",
                                        "100:AcDbEntity", "8:L1", "62:3", "100:AcDbLine",
                                        "10:(1,2,0)", "11:(4,6,0)", "210:(0,0,1)"}));
    EXPECT_EQ(zvutRelRb(chain), kZvNormal);

    chain = zvdbEntGet(txt);
    // The groups are not sorted by code: 1, 50 and 7 stay as they were stored. 33554585 is
    // 0x02000099 in decimal.
    EXPECT_EQ(chainOf(chain), (std::vector<std::string>{txtName, "0:TEXT", "5:2B", "8:0", "39:0.5",
                                                        "10:(5,5,0)", "40:2.5", "1:Hello", "50:30",
                                                        "7:Standard", "440:33554585"}));
    zvutRelRb(chain);

    // An entity whose record leaves its layer out still answers with one.
    chain = zvdbEntGet(circle);
    // Position 3 is the first place after -1, 0 and 5. The circle was built with only 10 and 40,
    // so layer "0" is filled in there.
    EXPECT_EQ(chainOf(chain)[3], "8:0");
    zvutRelRb(chain);

    // The serial is right and only the second half is wrong: 0 stands for no object, and 99999
    // further down is past the last one. Both give null.
    zv_name bad = {static_cast<int64_t>(d.serial()), 0};
    EXPECT_EQ(zvdbEntGet(bad), nullptr);
    zv_name outOfRange = {static_cast<int64_t>(d.serial()), 99999};
    EXPECT_EQ(zvdbEntGet(outOfRange), nullptr);
}

TEST_F(DatabaseTest, ReferencesBecomeEntityNamesAndExtendedDataComesOnlyWhenAsked) {
    DrawingBuilder b;
    ObjectIndex mat = b.material("Steel");
    uint64_t matHandle = b.drawing().object(mat).handle;
    b.regApp("APP1");
    b.regApp("OTHER");
    b.entity(
        "LINE",
        {text(8, "0"), ref(347, matHandle), pt(10, 0, 0, 0), pt(11, 1, 0, 0), text(1001, "APP1"),
         text(1000, "note"), integer(1070, 7), text(1001, "OTHER"), real(1040, 2.5)},
        zv::host::Space::kModel, 0x40);
    ZvApDocument* doc = open(b);
    const auto& d = doc->drawing();
    zv_name line;
    zv::host::makeEntityName(d, d.findByHandle(0x40), line);

    resbuf* chain = zvdbEntGet(line);
    std::vector<std::string> plain = chainOf(chain);
    EXPECT_EQ(plain.size(), 7u);  // -1, 0, 5, 8, 347, 10, 11: no extended data
    // A name holds the object index plus one, which leaves 0 free to mean no object.
    EXPECT_EQ(plain[4], "347:<name " + std::to_string(mat + 1) + ">");
    zvutRelRb(chain);

    // The request is itself a chain record: a 1001 with the application name. "app1" finds "APP1",
    // so case is ignored.
    resbuf* app = zvutNewRb(1001);
    zvutNewString(u"app1", app->resval.rstring);
    chain = zvdbEntGetX(line, app);
    std::vector<std::string> withApp = chainOf(chain);
    // The 7 plain groups plus 4: the -3 that opens the extended data, the application name and its
    // two values. Nothing of OTHER may be among them.
    ASSERT_EQ(withApp.size(), 11u);
    EXPECT_EQ(std::vector<std::string>(withApp.begin() + 7, withApp.end()),
              (std::vector<std::string>{"-3:<null>", "1001:APP1", "1000:note", "1070:7"}));
    zvutRelRb(chain);
    // The old string is freed before its pointer is overwritten, as it would otherwise leak; the
    // new one goes with the record at the end.
    zvutDelBuffer(app->resval.rstring);
    zvutNewString(u"*", app->resval.rstring);
    chain = zvdbEntGetX(line, app);
    std::vector<std::string> all = chainOf(chain);
    // The pattern "*" matches both applications, which adds the name and the one value of OTHER:
    // 11 + 2 = 13. The -3 appears once for all of them.
    ASSERT_EQ(all.size(), 13u);
    EXPECT_EQ(all[11], "1001:OTHER");
    EXPECT_EQ(all[12], "1040:2.5");
    zvutRelRb(chain);
    zvutRelRb(app);
}

}  // namespace

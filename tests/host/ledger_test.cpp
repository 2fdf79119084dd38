// The ledger of host strings and records: leaks show in the counts, and a double release or a
// pointer the host never gave out is reported and left alone.
#include <gtest/gtest.h>

#include "host/resbuf.h"
#include "support/host_fixture.h"

namespace {

using zv::host::ledgerCounts;
using zv::test::HostFixture;

class LedgerTest : public HostFixture {};

TEST_F(LedgerTest, CountsLiveStringsAndRecordsUntilReleased) {
    const auto start = ledgerCounts();
    ZvChar* s = nullptr;
    zvutNewString(u"abc", s);
    resbuf* rb = zvutNewRb(8);
    zvutNewString(u"LAYER1", rb->resval.rstring);
    rb->rbnext = zvutNewRb(62);
    // "abc" and the record's "LAYER1" make two strings; the head record and the one chained
    // through rbnext make two records. Counts are compared with the snapshot in start, so whatever
    // was live before does not matter.
    EXPECT_EQ(ledgerCounts().strings, start.strings + 2);
    EXPECT_EQ(ledgerCounts().records, start.records + 2);

    EXPECT_EQ(zvutRelRb(rb), kZvNormal);  // the chain and the record's string
    // Of the two strings only "abc" is left: no record holds it, so releasing the chain does not
    // reach it and it needs its own zvutDelBuffer.
    EXPECT_EQ(ledgerCounts().strings, start.strings + 1);
    EXPECT_EQ(ledgerCounts().records, start.records);
    EXPECT_EQ(zvutDelBuffer(s), kZvNormal);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(ledgerCounts(), start);
}

TEST_F(LedgerTest, NewStringCopiesAndNullGivesNull) {
    ZvChar source[] = u"text";
    ZvChar* copy = nullptr;
    zvutNewString(source, copy);
    // Changing the source tells a real copy from a kept pointer, which would now read "Xext".
    source[0] = u'X';
    EXPECT_EQ(ZvStringView(copy), u"text");
    zvutDelBuffer(copy);
    // Starts as a non-null marker, never dereferenced, so that the null seen below can only have
    // been written by zvutNewString.
    ZvChar* none = reinterpret_cast<ZvChar*>(1);
    zvutNewString(nullptr, none);
    EXPECT_EQ(none, nullptr);
}

TEST_F(LedgerTest, ALeakIsVisibleInTheCounts) {
    const auto start = ledgerCounts();
    resbuf* rb = zvutNewRb(1);
    zvutNewString(u"kept", rb->resval.rstring);
    EXPECT_NE(ledgerCounts(), start);
    zvutRelRb(rb);
    EXPECT_EQ(ledgerCounts(), start);
}

TEST_F(LedgerTest, DoubleReleaseOfAStringIsReportedNotFreed) {
    ZvChar* s = nullptr;
    zvutNewString(u"once", s);
    // zvutDelBuffer sets the pointer it is given to null, so a second variable has to keep the old
    // address for the repeated release.
    ZvChar* alias = s;
    zvutDelBuffer(s);
    EXPECT_EQ(zvutDelBuffer(alias), kZvError);
    // An absolute count, unlike the differences above: it holds only if the test starts with no
    // faults recorded.
    EXPECT_EQ(ledgerCounts().faults, 1);
    EXPECT_NE(takeLedgerFaults().find("released twice"), std::string::npos);
}

TEST_F(LedgerTest, ForeignPointersAreReported) {
    ZvChar local[] = u"not the host's";
    ZvChar* p = local;
    EXPECT_EQ(zvutDelBuffer(p), kZvError);
    resbuf stackRecord{};
    stackRecord.restype = 1;
    EXPECT_EQ(zvutRelRb(&stackRecord), kZvError);
    // One fault for each refused call, the string and the record.
    EXPECT_EQ(ledgerCounts().faults, 2);
    std::string log = takeLedgerFaults();
    EXPECT_NE(log.find("zvutDelBuffer"), std::string::npos);
    EXPECT_NE(log.find("zvutRelRb"), std::string::npos);
    EXPECT_NE(log.find("not made by the host"), std::string::npos);
}

TEST_F(LedgerTest, DoubleReleaseOfAChainIsReported) {
    resbuf* rb = zvutNewRb(0);
    zvutNewString(u"LINE", rb->resval.rstring);
    resbuf* alias = rb;
    zvutRelRb(rb);
    // The record is already gone, so only its address is used here; no field may be read through
    // alias.
    EXPECT_EQ(zvutRelRb(alias), kZvError);
    EXPECT_NE(takeLedgerFaults().find("released twice"), std::string::npos);
}

TEST_F(LedgerTest, AStringReleasedByHandBeforeItsRecordIsCaught) {
    resbuf* rb = zvutNewRb(2);
    zvutNewString(u"NAME", rb->resval.rstring);
    ZvChar* s = rb->resval.rstring;
    // Only the local s becomes null. The record keeps the old address, so zvutRelRb meets the
    // string a second time and returns an error although it does release the record.
    zvutDelBuffer(s);  // the record still points at it
    EXPECT_EQ(zvutRelRb(rb), kZvError);
    EXPECT_EQ(ledgerCounts().records, m_startCounts.records);  // the record itself went
    EXPECT_NE(takeLedgerFaults().find("released twice"), std::string::npos);
}

// The sign matters: 1 holds a string and -1 does not, while 347 and 440 do not and -347 and -440
// do.
TEST(StringGroups, WhichCodesHoldAStringPointer) {
    struct Case {
        int code;
        bool string;
    } cases[] = {
        {0, true},     {1, true},     {8, true},           {5, true},          {10, false},
        {40, false},   {62, false},   {100, true},         {105, true},        {300, true},
        {310, true},   {320, true},   {330, false},        {340, false},       {347, false},
        {360, false},  {390, false},  {410, true},         {440, false},       {480, false},
        {999, true},   {1000, true},  {1001, true},        {1005, true},       {1010, false},
        {1040, false}, {1070, false}, {-1, false},         {-3, true},         {-4, true},
        {-347, true},  {-440, true},  {kZvRtString, true}, {kZvRtShort, false}};
    for (const Case& c : cases) EXPECT_EQ(zvIsStringGroup(c.code), c.string) << c.code;
}

}  // namespace

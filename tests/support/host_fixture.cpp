// A clean host per test, and the ledger checked at its end.
#include "support/host_fixture.h"

#include "host/api.h"
#include "host/session.h"

namespace zv::test {

// Isolates host tests from each other by wiping the shared host state before and after each one
// and comparing ledger counts in between. SetUp resets first and then takes the baseline; TearDown
// closes the documents, compares, and resets again.
void resetHost() {
    zv::host::closeAllDocuments();
    zv::host::Console& con = zv::host::console();
    con.setReader(nullptr);
    while (!con.atEnd()) con.readLine(u"");
    con.clearTranscript();
    zv::host::setSysVarInt(u"ERRNO", 0);
    zv::host::setSysVarInt(u"CMDACTIVE", 0);
    zv::host::takeForcedSelectionFailure();
    zv::host::setHelpHandler(nullptr);
    zv::host::setColorDialogHandler(nullptr);
    zv::host::setAlertHandler(nullptr);
    zv::host::clearAlerts();
    zv::host::clearLedgerFaults();
}

void HostFixture::SetUp() {
    resetHost();
    m_startCounts = zv::host::ledgerCounts();
}

void HostFixture::TearDown() {
    zv::host::closeAllDocuments();
    zv::host::LedgerCounts now = zv::host::ledgerCounts();
    EXPECT_EQ(now.strings, m_startCounts.strings) << "host strings left behind";
    EXPECT_EQ(now.records, m_startCounts.records) << "result records left behind";
    EXPECT_EQ(now.selectionSets, m_startCounts.selectionSets) << "selection sets left behind";
    EXPECT_EQ(now.openObjects, m_startCounts.openObjects) << "database objects left open";
    // Faults are compared with 0, not with the baseline, because resetHost cleared them in SetUp.
    // The log has to be read before the reset below empties it.
    EXPECT_EQ(now.faults, 0) << zv::host::ledgerFaultLog();
    resetHost();
}

ZvApDocument* HostFixture::open(DrawingBuilder& builder, std::string_view name) {
    // take() empties the builder, so opening the same builder twice throws std::logic_error.
    return zv::host::openDrawing(builder.take(), fromUtf8(name));
}

std::string HostFixture::out(bool clear) {
    std::string s = zv::host::transcriptUtf8();
    if (clear) zv::host::clearTranscript();
    return s;
}

std::string HostFixture::takeLedgerFaults() {
    std::string log = zv::host::ledgerFaultLog();
    zv::host::clearLedgerFaults();
    return log;
}

}  // namespace zv::test

// A fixture that gives each test a clean host: no documents, an empty console, the system
// variables back at their defaults, and a check that the ledger of strings, records,
// selection sets and open objects is back where it started when the test ends.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "host/host.h"
#include "host/resbuf.h"
#include "support/drawing_builder.h"

namespace zv::test {

// Closes every document, drops pending input and the transcript, resets ERRNO, CMDACTIVE,
// PICKBOX and the forced selection failure, and clears the ledger's faults.
void resetHost();

class HostFixture : public ::testing::Test {
protected:
    void SetUp() override;
    // Closes the documents, then expects the ledger as it was at SetUp and no faults (unless
    // the test took them with takeLedgerFaults()).
    void TearDown() override;

    // Opens the builder's drawing as the current document.
    ZvApDocument* open(DrawingBuilder& builder, std::string_view name = "Drawing1.dxf");
    // The transcript so far as UTF-8 (and clears it when `clear`).
    std::string out(bool clear = false);
    // The faults the ledger reported during the test, cleared so TearDown does not fail.
    std::string takeLedgerFaults();

    zv::host::LedgerCounts m_startCounts;
};

}  // namespace zv::test

// The host's result buffer (one record of a chain of DXF group codes and values), the result
// codes of host operations, and the host-owned strings and records.
#pragma once

#include <cstdint>
#include <string>

#include "platform/types.h"

// Results of host operations.
constexpr int kZvNormal = 5100;
constexpr int kZvError = -5001;
constexpr int kZvCancel = -5002;
// Status of host database operations.
constexpr int kZvOk = 0;

// Value types of a result record that is not part of a DXF chain (zvedGetVar).
constexpr int16_t kZvRtReal = 5001;
constexpr int16_t kZvRtPoint = 5002;
constexpr int16_t kZvRtShort = 5003;
constexpr int16_t kZvRtString = 5005;
constexpr int16_t kZvRtLong = 5010;

// An entity name or a selection set: two 64-bit words.
using zv_name = int64_t[2];
using zv_ss = int64_t[2];
using zv_point = double[3];

union zv_resval {
    double rreal;
    double rpoint[3];
    int16_t rint;
    int32_t rlong;
    int64_t rint64;
    ZvChar* rstring;
    int64_t rlname[2];
};

struct resbuf {
    resbuf* rbnext;
    int16_t restype;
    zv_resval resval;
};

// A new record of group code `code` (all of it zero: next link empty, no string). Counted in
// the host's ledger until zvutRelRb releases it.
resbuf* zvutNewRb(int code);
// Releases a chain, record by record, and the strings the records own (string-valued group
// codes whose pointer is set). Returns kZvNormal; a record the host never gave out, or one
// released twice, is reported to the ledger and not touched.
int zvutRelRb(resbuf* chain);
// A host-owned copy of `text` (null gives null), counted in the ledger.
int zvutNewString(const ZvChar* text, ZvChar*& out);
// Releases a string made by zvutNewString and sets the pointer to null.
int zvutDelBuffer(ZvChar*& text);

// True when group code `code` of a record holds a string pointer (for zvutRelRb and the
// chains the host hands out): 0-9, 100-109 (5 and 105 carry handles as hex text), 300-329
// (310-319 binary data as hex text, 320-329 handles as hex text), 410-419, 430-439, 470-479,
// 999-1009, the value types kZvRtString, and the negative codes -3, -4, -6, -347, -440.
// Handle references 330-369, 390-399 and 480-481 are entity names, never strings.
bool zvIsStringGroup(int code);

// The host's ledger of live strings, records and selection sets.
namespace zv::host {
struct LedgerCounts {
    long strings = 0;
    long records = 0;
    long selectionSets = 0;
    long openObjects = 0;  // database objects opened and not closed yet
    long faults = 0;       // double releases and foreign pointers seen so far
    bool operator==(const LedgerCounts&) const = default;
};
LedgerCounts ledgerCounts();
// The faults reported so far, one line each, and a way to clear them between tests.
std::string ledgerFaultLog();
void clearLedgerFaults();
// Counting of selection sets (the selection engine calls these).
void ledgerAddSelectionSet();
void ledgerRemoveSelectionSet();
// Counting of opened database objects (the database classes call these).
void ledgerAddOpenObject();
void ledgerRemoveOpenObject();
// True when `text` is a live string made by zvutNewString, `rb` a live record of zvutNewRb.
bool ledgerOwnsString(const ZvChar* text);
bool ledgerOwnsRecord(const resbuf* rb);
// Reports a fault found elsewhere in the host (a selection set freed twice, ...).
void ledgerReportFault(const std::string& line);
}  // namespace zv::host

// The host's result buffer (one record of a chain of DXF group codes and values), the result
// codes of host operations, and the host-owned strings and records.
#pragma once

#include <cstdint>

#include "platform/types.h"

// Results of host operations.
constexpr int kZvNormal = 5100;
constexpr int kZvError = -5001;
constexpr int kZvCancel = -5002;
// Status of host database operations.
constexpr int kZvOk = 0;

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
// chains the host hands out): 0-9, 100-109 except 105 (a handle string), 300-369, 390-399,
// 410-419, 430-439, 470-479, 999-1009 and the negative codes -3, -4, -6, -347, -440.
bool zvIsStringGroup(int code);

// The host's ledger of live strings, records and selection sets.
namespace zv::host {
struct LedgerCounts {
    long strings = 0;
    long records = 0;
    long selectionSets = 0;
    long faults = 0;  // double releases and foreign pointers seen so far
    bool operator==(const LedgerCounts&) const = default;
};
LedgerCounts ledgerCounts();
// The faults reported so far, one line each, and a way to clear them between tests.
std::string ledgerFaultLog();
void clearLedgerFaults();
// Counting of selection sets (the selection engine calls these).
void ledgerAddSelectionSet();
void ledgerRemoveSelectionSet();
}  // namespace zv::host

// Host-owned strings and result records, and the ledger that counts them and catches releases
// of pointers the host never gave out or has already taken back.
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "host/resbuf.h"

namespace zv::host {
namespace {

// Addresses released recently, so that a second release can be told from a foreign pointer.
// Bounded: past this many the oldest knowledge is simply dropped.
constexpr size_t kFreedMemory = 100000;

// The one shared state behind the host's strings, records and counters. The methods here do not
// lock, so a caller must already hold `mutex`; it is not recursive, so code that holds it must
// call fault() directly and not ledgerReportFault(). A live host address stands in `strings` or
// `records` and moves to `freed` when it is released.
struct Ledger {
    std::mutex mutex;
    std::unordered_set<const void*> strings;
    std::unordered_set<const void*> records;
    std::unordered_set<const void*> freed;
    long selectionSets = 0;
    long openObjects = 0;
    long faults = 0;
    std::string faultLog;

    // At 100000 entries the whole set is emptied before the new address goes in. A second release
    // of one of the dropped addresses is still caught, but why() then words it as "not made by the
    // host".
    void remember(const void* p) {
        if (freed.size() >= kFreedMemory) freed.clear();
        freed.insert(p);
    }
    void fault(const std::string& line) {
        ++faults;
        faultLog += line;
        faultLog += '\n';
        std::fprintf(stderr, "zvhost ledger: %s\n", line.c_str());
    }
    // Meaningful only for a pointer already found not to be live. It looks the address up and does
    // not read the memory behind it, which may be gone.
    const char* why(const void* p) const {
        return freed.count(p) ? "released twice" : "not made by the host";
    }
};

// Never destroyed: modules unloaded at process exit may still release what they hold.
Ledger& ledger() {
    static Ledger* l = new Ledger;
    return *l;
}

// Formats the address only, so it can be used on a pointer that must not be followed.
std::string describe(const void* p) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%p", p);
    return buf;
}

// Releases one string under the lock; false (and a fault) when it is not a live host string.
bool releaseString(Ledger& l, ZvChar* text, const char* caller) {
    // The lookup comes before any access to the text, so a foreign or stale pointer is reported
    // and neither read nor deleted.
    auto it = l.strings.find(text);
    if (it == l.strings.end()) {
        l.fault(std::string(caller) + ": string " + describe(text) + " " + l.why(text));
        return false;
    }
    l.strings.erase(it);
    l.remember(text);
    delete[] text;
    return true;
}

}  // namespace

// All counts are taken under one lock and so belong to the same moment; two results can be
// compared with == to see whether a stretch of work left something live.
LedgerCounts ledgerCounts() {
    Ledger& l = ledger();
    std::lock_guard lock(l.mutex);
    LedgerCounts c;
    c.strings = static_cast<long>(l.strings.size());
    c.records = static_cast<long>(l.records.size());
    c.selectionSets = l.selectionSets;
    c.openObjects = l.openObjects;
    c.faults = l.faults;
    return c;
}

std::string ledgerFaultLog() {
    Ledger& l = ledger();
    std::lock_guard lock(l.mutex);
    return l.faultLog;
}

// Resets only the faults. Live strings, records and counters stay, as do the remembered released
// addresses.
void clearLedgerFaults() {
    Ledger& l = ledger();
    std::lock_guard lock(l.mutex);
    l.faults = 0;
    l.faultLog.clear();
}

void ledgerAddSelectionSet() {
    Ledger& l = ledger();
    std::lock_guard lock(l.mutex);
    ++l.selectionSets;
}

void ledgerRemoveSelectionSet() {
    Ledger& l = ledger();
    std::lock_guard lock(l.mutex);
    // Only a number is kept, not which sets are live, so a surplus release shows only once the
    // count is 0. Stopping there keeps it from going negative.
    if (l.selectionSets == 0) {
        l.fault("a selection set released that is not live");
        return;
    }
    --l.selectionSets;
}

void ledgerAddOpenObject() {
    Ledger& l = ledger();
    std::lock_guard lock(l.mutex);
    ++l.openObjects;
}

void ledgerRemoveOpenObject() {
    Ledger& l = ledger();
    std::lock_guard lock(l.mutex);
    // Same rule as for selection sets: the surplus close becomes a fault and the count stays at 0.
    if (l.openObjects == 0) {
        l.fault("a database object closed that is not open");
        return;
    }
    --l.openObjects;
}

bool ledgerOwnsString(const ZvChar* text) {
    Ledger& l = ledger();
    std::lock_guard lock(l.mutex);
    return l.strings.count(text) != 0;
}

bool ledgerOwnsRecord(const resbuf* rb) {
    Ledger& l = ledger();
    std::lock_guard lock(l.mutex);
    return l.records.count(rb) != 0;
}

void ledgerReportFault(const std::string& line) {
    Ledger& l = ledger();
    std::lock_guard lock(l.mutex);
    l.fault(line);
}

}  // namespace zv::host

using zv::host::ledger;

// Decides whether zvutRelRb reads the value as a pointer. A code wrongly listed would have its
// number taken for an address, and one left out would leave its string live in the ledger. For
// example, 1009 is accepted by the 999-1009 range, while 1010 falls through to the last line and
// gives false.
bool zvIsStringGroup(int code) {
    if (code >= 0 && code <= 9) return true;
    if (code >= 100 && code <= 109) return true;
    if (code >= 300 && code <= 329) return true;
    if (code >= 410 && code <= 419) return true;
    if (code >= 430 && code <= 439) return true;
    if (code >= 470 && code <= 479) return true;
    if (code >= 999 && code <= 1009) return true;
    if (code == kZvRtString) return true;
    return code == -3 || code == -4 || code == -6 || code == -347 || code == -440;
}

resbuf* zvutNewRb(int code) {
    auto* rb = new resbuf{};
    // The type set here later selects the union member on release, so a record with a
    // string-valued code must hold either null or a host-owned string.
    rb->restype = static_cast<int16_t>(code);
    auto& l = ledger();
    std::lock_guard lock(l.mutex);
    l.records.insert(rb);
    // The allocator may hand out an address that was released before; a live address must not
    // remain among the released ones.
    l.freed.erase(rb);
    return rb;
}

int zvutRelRb(resbuf* chain) {
    auto& l = ledger();
    std::lock_guard lock(l.mutex);
    int result = kZvNormal;
    for (resbuf* rb = chain; rb;) {
        auto it = l.records.find(rb);
        // A chain that loops back is stopped here too: with A, B, A the second visit to A finds it
        // already erased, reports "released twice" and ends the walk.
        if (it == l.records.end()) {
            // The rest of the chain cannot be trusted: its link lives in memory not ours.
            l.fault("zvutRelRb: record " + zv::host::describe(rb) + " " + l.why(rb));
            return kZvError;
        }
        // The link has to be read before the record is deleted below.
        resbuf* next = rb->rbnext;
        if (zvIsStringGroup(rb->restype) && rb->resval.rstring) {
            // A bad string marks the result as an error, but the record itself is still released
            // and the walk goes on.
            if (!zv::host::releaseString(l, rb->resval.rstring, "zvutRelRb")) result = kZvError;
        }
        l.records.erase(it);
        l.remember(rb);
        delete rb;
        rb = next;
    }
    return result;
}

int zvutNewString(const ZvChar* text, ZvChar*& out) {
    if (!text) {
        // The old value of `out` is overwritten without being released, here and below.
        out = nullptr;
        return kZvNormal;
    }
    size_t n = std::char_traits<ZvChar>::length(text);
    auto* copy = new ZvChar[n + 1];
    // The extra unit is the terminating zero: for "ab" n is 2 and three units are copied.
    std::memcpy(copy, text, (n + 1) * sizeof(ZvChar));
    auto& l = ledger();
    std::lock_guard lock(l.mutex);
    l.strings.insert(copy);
    l.freed.erase(copy);
    out = copy;
    return kZvNormal;
}

int zvutDelBuffer(ZvChar*& text) {
    if (!text) return kZvNormal;
    auto& l = ledger();
    std::lock_guard lock(l.mutex);
    bool ok = zv::host::releaseString(l, text, "zvutDelBuffer");
    // Cleared even when the release failed, so a repeated call with the same variable returns
    // kZvNormal and adds no second fault.
    text = nullptr;
    return ok ? kZvNormal : kZvError;
}

// The host's utility and editor operations the module calls: the command line, alerts, system
// variables, distances, file search, help, the colour dialog, natural name order, reserved
// names and the transparency value. Result buffers and strings are in host/resbuf.h, the
// selection in host/selection_api.h, wildcards in host/wildcard.h.
#pragma once

#include <cstdint>

#include "host/resbuf.h"
#include "host/selection_api.h"
#include "host/wildcard.h"
#include "platform/types.h"

// Longest path zvedFindFile and the module's file code work with, in characters.
constexpr int kZvMaxPath = 260;

// Writes formatted text on the command line (no line end is added). Directives: %s and %ls
// take a ZvChar* text, %hs a char* text, %c a character, %d %i %u %x %X %o (with h/l/ll
// sizes), %f %e %g, %p, %%; flags, width and precision as printf has them. Text from a
// drawing is shown with control characters (other than tab and line end) replaced.
// Returns the number of characters written.
int zvutPrintf(const ZvChar* format, ...);

// The host's alert box: the text, then an OK the user answers (headless: shown on the command
// line, nothing is read). Returns kZvNormal.
int zvedAlert(const ZvChar* text);

// System variables. "ERRNO", "CMDACTIVE", "LUNITS", "LUPREC" and the others kept as integers
// give a kZvRtShort record (resval.rint); "PICKBOX" and other reals a kZvRtReal record.
// kZvNormal when the variable exists, kZvError otherwise (the record is left alone). The
// record is the caller's; no string is made.
int zvedGetVar(const ZvChar* name, resbuf* result);
// Sets a variable from a kZvRtShort, kZvRtLong or kZvRtReal record. LUNITS and LUPREC go to
// the current drawing's header. kZvError for an unknown variable or a value out of range.
int zvedSetVar(const ZvChar* name, const resbuf* value);

// Linear unit modes of zvdbDisToF.
constexpr int kZvUnitsCurrent = -1;
constexpr int kZvUnitsScientific = 1;
constexpr int kZvUnitsDecimal = 2;
constexpr int kZvUnitsEngineering = 3;
constexpr int kZvUnitsArchitectural = 4;
constexpr int kZvUnitsFractional = 5;

// Reads a distance written in the linear units `unit` (kZvUnitsCurrent: the current drawing's
// LUNITS). Every mode accepts plain decimal and scientific numbers; engineering and
// architectural also feet (') and inches ("), with "1'-2 3/4\"" forms; architectural and
// fractional also fractions ("3/4", "1-3/4", "1 3/4"). Leading and trailing blanks are
// allowed. kZvNormal with `*value` set; kZvError for text that is not a whole distance or an
// unknown mode (`*value` untouched).
int zvdbDisToF(const ZvChar* text, int unit, double* value);

// Looks `name` up on the host's support path only (a name with a folder part is taken as it
// stands when the file exists). kZvNormal with the full path in `result` (at most `length`
// characters with the terminating null); kZvError when not found or the buffer is too short
// (`result` then holds an empty text when `length` > 0).
int zvedFindFile(const ZvChar* name, ZvChar* result, int length);

// Shows help: `file` and `topic` (either may be empty). Headless the host prints both on the
// command line; the request is also kept for the front end (host/host.h). Returns kZvNormal.
int zvedHelp(const ZvChar* file, const ZvChar* topic, int command);

// The colour index picker. `color` is the colour shown first and receives the choice: 1 to
// 255, 256 by layer or 0 by block (those two only when `allowMetaColors` is nonzero).
// `currentLayerColor` is shown for "by layer". Returns 1 when a colour was chosen, 0 when
// the user cancelled (then `color` is unchanged). Headless: asks on the command line for a
// number, BYLAYER or BYBLOCK; an empty answer, Escape or the end of input cancels.
int zvedSetColorDialog(int& color, int allowMetaColors, int currentLayerColor);

// Sorts names in place in natural order: runs of digits compare as numbers (A2 before A10),
// letter case is ignored, ties keep a stable, case-sensitive order. Returns kZvNormal
// (kZvError for a null array with a positive count).
int zvedSortLayerNameArrayNatural(ZvString* names, int count);
int zvedSortLayerNameArrayNatural(const ZvChar** names, int count);

// Reserved names: 0 "ByLayer", 1 "ByBlock" (`localized` gives the same texts here). Other
// numbers give null. The text is the host's; do not free it.
const ZvChar* zvdbGetReservedString(int which, bool localized);
// Any letter case of a reserved name (BYLAYER, bylayer, ...) to its display form; null for
// every other name (also null input).
const ZvChar* zvdbXlateReservedString(const ZvChar* name, bool toLocalized);

// A transparency value: method in the high byte, alpha in the low byte of its 32-bit word.
class ZvCmTransparency {
public:
    enum transparencyMethod : uint8_t {
        kByLayer = 0,
        kByBlock = 1,
        kByAlpha = 2,
        kErrorValue = 3,
    };

    ZvCmTransparency() = default;  // word 0: by layer
    explicit ZvCmTransparency(uint8_t alpha) { setAlpha(alpha); }

    transparencyMethod method() const { return static_cast<transparencyMethod>(m_word >> 24); }
    // Keeps the alpha; setting kByAlpha is also what setAlpha does.
    void setMethod(transparencyMethod method) {
        m_word = (static_cast<uint32_t>(method) << 24) | (m_word & 0xFFu);
    }
    uint8_t alpha() const { return static_cast<uint8_t>(m_word & 0xFFu); }
    // Sets the alpha and the method kByAlpha.
    void setAlpha(uint8_t alpha) { m_word = (static_cast<uint32_t>(kByAlpha) << 24) | alpha; }

    bool isByLayer() const { return method() == kByLayer; }
    bool isByBlock() const { return method() == kByBlock; }
    bool isByAlpha() const { return method() == kByAlpha; }
    bool isInvalid() const { return method() > kByAlpha; }

    // The 32-bit word as selection filters and drawings hold it.
    uint32_t serializeOut() const { return m_word; }
    void serializeIn(uint32_t word) { m_word = word; }

    bool operator==(const ZvCmTransparency&) const = default;

private:
    uint32_t m_word = 0;
};

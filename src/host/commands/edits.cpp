// Erasing objects, changing their common properties and setting one DXF group.
#include "host/commands/edits.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace zv::host::commands {

namespace {

// Raises the letters a to z only, by their distance of 32; accented and other letters stay as they
// are. That is enough for the ASCII keywords it is compared with.
ZvString upper(std::u16string_view s) {
    ZvString out(s);
    for (char16_t& c : out)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    return out;
}

// The result is a view into the caller's text, not a copy, so it must not outlive that text.
// Blanks and tabs are removed, other white space is kept.
std::u16string_view trim(std::u16string_view s) {
    while (!s.empty() && (s.front() == u' ' || s.front() == u'\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == u' ' || s.back() == u'\t')) s.remove_suffix(1);
    return s;
}

// Turns the header's version text into a number that can be compared: "AC1018" gives 1018.
// Anything that does not start with "AC" and four digits gives 0, which callers must treat as an
// unknown format.
int versionOf(const Drawing& d) {
    const ZvString& v = d.header().version;
    if (v.size() < 6 || v[0] != u'A' || v[1] != u'C') return 0;
    int n = 0;
    for (size_t i = 2; i < 6; ++i) {
        if (v[i] < u'0' || v[i] > u'9') return 0;
        n = n * 10 + (v[i] - u'0');
    }
    return n;
}

// Accepts the text only when from_chars consumes all of it, so "12x" fails. A leading plus is
// taken off because from_chars does not accept one. Texts such as "inf" do parse, hence the
// isfinite test. On failure `out` may already hold a partial result and must not be used.
bool parseReal(std::u16string_view s, double& out) {
    std::string a = toUtf8(trim(s));
    if (a.empty() || a.size() > 64) return false;
    if (a.front() == '+') a.erase(0, 1);
    auto r = std::from_chars(a.data(), a.data() + a.size(), out);
    return r.ec == std::errc() && r.ptr == a.data() + a.size() && std::isfinite(out);
}

// The integer counterpart of parseReal, with the same rule that nothing may follow the number. A
// value beyond 64 bits comes back as an error from from_chars, so it never wraps.
bool parseInteger(std::u16string_view s, int64_t& out) {
    std::string a = toUtf8(trim(s));
    if (a.empty() || a.size() > 24) return false;
    if (a.front() == '+') a.erase(0, 1);
    auto r = std::from_chars(a.data(), a.data() + a.size(), out);
    return r.ec == std::errc() && r.ptr == a.data() + a.size();
}

// Layer names the tables may hold: not empty, none of the characters the format reserves.
bool validName(std::u16string_view name) {
    // The limit of 255 counts 16-bit units, so a character stored as a surrogate pair takes two.
    if (name.empty() || name.size() > 255) return false;
    for (char16_t c : name)
        if (c < 0x20 || std::u16string_view(u"<>/\\\":;?*|=`").find(c) != std::u16string_view::npos)
            return false;
    return true;
}

// The order of the common groups within an entity's common part, so that a group added
// where it was missing stands where writers put it.
int commonRank(int code) {
    // The position in this array is the rank: group 8 has rank 1, group 62 rank 3. Moving an entry
    // changes where setOwnGroup inserts a missing group.
    static constexpr int kOrder[] = {67, 8, 6, 62, 420, 430, 440, 370, 48, 60};
    for (size_t k = 0; k < std::size(kOrder); ++k)
        if (kOrder[k] == code) return static_cast<int>(k);
    // A negative rank lets setOwnGroup pass over groups that are not in the list without moving
    // the insertion point.
    return -1;
}

// An empty `name` matches any subclass marker, which is how setOwnGroup finds the end of the
// common part.
bool isSubclassMarker(const GroupValue& g, std::u16string_view name) {
    return g.code == 100 && g.type == ValueType::kString && (name.empty() || g.text == name);
}

// Sets `value` in `groups`: every own occurrence of its code, or, where there is none, one
// added in the common part (or, for a thickness, at the start of the entity's own part).
void setOwnGroup(std::vector<GroupValue>& groups, const GroupValue& value) {
    // `own` is the number of groups before the extended data, which starts at the first 1001.
    // Everything from there on belongs to applications, so it is neither searched nor used as a
    // place to insert.
    size_t own = groups.size();
    for (size_t k = 0; k < groups.size(); ++k)
        if (groups[k].code == 1001) {
            own = k;
            break;
        }
    bool found = false;
    for (size_t k = 0; k < own; ++k)
        if (groups[k].code == value.code) {
            groups[k] = value;
            found = true;
        }
    if (found) return;
    // The common part: after "100 AcDbEntity" up to the next subclass marker; a file without
    // markers (the 1992 format) has only that part.
    size_t begin = 0, end = own;
    // With no AcDbEntity marker, `begin` and `end` keep covering all the own groups. With one, the
    // range starts behind it and stops at the next marker, or at the extended data when no other
    // marker follows.
    for (size_t k = 0; k < own; ++k)
        if (isSubclassMarker(groups[k], u"AcDbEntity")) {
            begin = k + 1;
            end = own;
            for (size_t j = k + 1; j < own; ++j)
                if (isSubclassMarker(groups[j], {})) {
                    end = j;
                    break;
                }
            break;
        }
    size_t at;
    // `end < own` means that a second marker was found at `end`, so the thickness goes directly
    // behind it. `end + 1` is then at most `own`, still ahead of any extended data.
    if (value.code == 39 && end < own) {
        at = end + 1;  // the first group of the entity's own subclass
    } else {
        // The new group goes behind the last group of lower rank, or at `begin` when there is
        // none. For example, adding 6 (rank 2) to 8, 62, 48 puts it between 8 and 62. A thickness
        // without a subclass of its own gets rank 100, above every listed one, and so follows all
        // the common groups present.
        const int rank = value.code == 39 ? 100 : commonRank(value.code);
        at = begin;
        for (size_t k = begin; k < end; ++k) {
            int r = commonRank(groups[k].code);
            if (r >= 0 && r < rank) at = k + 1;
        }
    }
    groups.insert(groups.begin() + static_cast<ptrdiff_t>(at), value);
}

// Removes all occurrences of `code` ahead of the extended data and closes the gaps in place. The
// order of the remaining groups is kept, and a code that does not occur leaves the list unchanged.
void removeOwnGroup(std::vector<GroupValue>& groups, int code) {
    size_t own = groups.size();
    for (size_t k = 0; k < groups.size(); ++k)
        if (groups[k].code == 1001) {
            own = k;
            break;
        }
    size_t out = 0;
    for (size_t k = 0; k < groups.size(); ++k) {
        if (k < own && groups[k].code == code) continue;
        // The test avoids moving an element onto itself, which could leave its text empty.
        if (out != k) groups[out] = std::move(groups[k]);
        ++out;
    }
    groups.resize(out);
}

// Types that carry group 39. The comparison is exact, in upper case; applyPropertyChange skips the
// objects of other types so that they do not receive a group their type has no place for.
bool hasThickness(std::u16string_view type) {
    static constexpr std::u16string_view kTypes[] = {
        u"LINE", u"POINT", u"CIRCLE", u"ARC",    u"TRACE",      u"SOLID",
        u"TEXT", u"SHAPE", u"ATTDEF", u"ATTRIB", u"LWPOLYLINE", u"POLYLINE"};
    return std::find(std::begin(kTypes), std::end(kTypes), type) != std::end(kTypes);
}

// Groups that count the sub-entries that follow them in a record of this type.
bool countsEntries(std::u16string_view type, int code) {
    // Such a count must agree with the entries in the record: setting 90 of an LWPOLYLINE without
    // adding or removing vertices would make the two disagree. applyGroupChange therefore refuses
    // these groups. The codes depend on the type, since the same number is an ordinary value
    // elsewhere.
    if (type == u"LWPOLYLINE") return code == 90;
    if (type == u"SPLINE" || type == u"MLINE") return code >= 72 && code <= 74;
    if (type == u"HATCH" || type == u"MPOLYGON") return code >= 91 && code <= 98;
    if (type == u"LEADER") return code == 76;
    if (type == u"MESH") return code >= 91 && code <= 95;
    if (type == u"POLYLINE" || type == u"INSERT") return code == 66;
    return false;
}

// Makes the layer `name` as a copy of an existing layer record's structure (so that it fits
// the drawing's format), with colour 7, linetype CONTINUOUS, no flags.
void createLayer(Drawing& d, const ZvString& name) {
    const auto& layers = d.table(TableKind::kLayer);
    // Layer "0" is the preferred model; the first layer that is not erased stands in when the
    // table has no "0".
    ObjectIndex model = d.findTableRecord(TableKind::kLayer, u"0");
    if (model == kNoObject) {
        for (ObjectIndex i : layers)
            if (!d.object(i).erased) {
                model = i;
                break;
            }
    }
    std::vector<GroupValue> groups;
    if (model != kNoObject) {
        bool inBraces = false;
        for (const GroupValue& g : d.groupValues(model)) {
            if (g.code == 1001) break;  // the copy takes no extended data
            if (g.code == 102) {        // nor reactors or an extension dictionary
                // Group 102 opens a block with a text such as "{ACAD_REACTORS" and closes it with
                // "}". Both markers are dropped along with what lies between them, because those
                // handles refer to the model layer and not to the copy.
                inBraces = !inBraces && g.text != u"}";
                continue;
            }
            if (inBraces) continue;
            groups.push_back(g);
        }
    } else {
        // With no layer to copy from, the record starts with just its name and flags; colour and
        // linetype are added below.
        groups.push_back(GroupValue::str(2, name));
        groups.push_back(GroupValue::int_(70, 0));
    }
    bool colour = false, linetype = false;
    // Overwrites what must differ from the model and keeps the rest. Flags of 0 leave the new
    // layer neither frozen nor locked, and the positive colour leaves it switched on even if the
    // model was off, since a negative 62 marks a layer that is off.
    for (GroupValue& g : groups) {
        if (g.code == 2) g.text = name;
        if (g.code == 70) g.integer = 0;
        if (g.code == 62) g.integer = 7, colour = true;
        if (g.code == 6) g.text = u"CONTINUOUS", linetype = true;
    }
    // A model without a colour or linetype group would otherwise give a layer that lacks them.
    if (!colour) groups.push_back(GroupValue::int_(62, 7));
    if (!linetype) groups.push_back(GroupValue::str(6, u"CONTINUOUS"));
    d.createTableRecord(TableKind::kLayer, u"LAYER", groups);
}

}  // namespace

// Works in two passes: first the given objects with their sub-entities, then the objects they own
// through handles. The result counts the given objects alone, so a polyline with ten vertices
// counts as one.
size_t eraseObjects(Drawing& d, std::span<const ObjectIndex> objects) {
    size_t erased = 0;
    std::vector<ObjectIndex> owned;
    for (ObjectIndex i : objects) {
        // An index listed twice is counted once, because the object is already erased when its
        // turn comes again.
        if (i >= d.objectCount() || d.object(i).erased) continue;
        d.eraseObject(i);
        ++erased;
        // Sub-entities follow their owner.
        for (ObjectIndex j = i + 1; j < d.objectCount() && d.object(j).owner == i; ++j)
            d.eraseObject(j);
        // Remembered for the second pass, which needs the tags of the erased object to find what
        // it owned.
        owned.push_back(i);
    }
    // Objects an erased object owns (360), and what those own, where they name it as owner.
    while (!owned.empty()) {
        // `owned` serves as a stack: each object taken off may put its own dependents on it, so
        // chains of any depth are followed without recursion.
        ObjectIndex o = owned.back();
        owned.pop_back();
        const uint64_t handle = d.object(o).handle;
        for (const Tag& t : d.tags(o)) {
            if (t.code != 360 || t.type != ValueType::kHandle) continue;
            ObjectIndex target = d.findByHandle(d.handle(t));
            // Skipping erased targets also ends the walk when objects refer to one another in a
            // circle.
            if (target == kNoObject || d.object(target).erased) continue;
            const Tag* ownerTag = d.findTag(target, 330);
            // A 360 reference is not enough by itself: the target's 330 group must name this
            // object as its owner. An object that belongs to another owner therefore survives.
            if (!ownerTag || ownerTag->type != ValueType::kHandle || d.handle(*ownerTag) != handle)
                continue;
            d.eraseObject(target);
            owned.push_back(target);
        }
    }
    return erased;
}

// Accepts full words and short forms in any letter case, with one leading underscore ignored:
// "_color", "Colour" and "c" all give kColor. Abbreviations not listed here give nullopt, so a new
// property needs its words added.
std::optional<Property> propertyNamed(std::u16string_view word) {
    ZvString w = upper(trim(word));
    if (!w.empty() && w.front() == u'_') w.erase(0, 1);
    if (w == u"LAYER" || w == u"LA") return Property::kLayer;
    if (w == u"COLOR" || w == u"COLOUR" || w == u"C") return Property::kColor;
    if (w == u"LINETYPE" || w == u"LT") return Property::kLinetype;
    if (w == u"LTSCALE" || w == u"S") return Property::kLtScale;
    if (w == u"LWEIGHT" || w == u"LINEWEIGHT" || w == u"LW") return Property::kLineweight;
    if (w == u"THICKNESS" || w == u"T") return Property::kThickness;
    if (w == u"TRANSPARENCY" || w == u"TR") return Property::kTransparency;
    return std::nullopt;
}

const char16_t* propertyWord(Property p) {
    switch (p) {
        case Property::kLayer:
            return u"Layer";
        case Property::kColor:
            return u"Color";
        case Property::kLinetype:
            return u"Linetype";
        case Property::kLtScale:
            return u"LTScale";
        case Property::kLineweight:
            return u"LWeight";
        case Property::kThickness:
            return u"Thickness";
        case Property::kTransparency:
            return u"Transparency";
    }
    return u"";
}

// Only reads the drawing: the result lists the groups to set, the codes to remove and a layer to
// make, and applyPropertyChange carries them out later. A refused value gives nullopt, with
// `error` holding a sentence that has no full stop, since the command adds it.
std::optional<PropertyChange> parsePropertyValue(const Drawing& d, Property p,
                                                 std::u16string_view rawValue, std::string& error) {
    const std::u16string_view value = trim(rawValue);
    const ZvString word = upper(value);
    const std::string shown = toUtf8(value);
    PropertyChange c{p, {}, {}, {}};
    const int version = versionOf(d);
    switch (p) {
        case Property::kLayer: {
            if (!validName(value)) {
                error = "\"" + shown + "\" is not a valid layer name";
                return std::nullopt;
            }
            ObjectIndex layer = d.findTableRecord(TableKind::kLayer, value);
            ZvString name(value);
            // The layer is not made here, just noted in `newLayer`. An erased record counts as
            // missing, so the name then stands as the user typed it.
            if (layer == kNoObject || d.object(layer).erased) {
                c.newLayer = name;
            } else if (const Tag* t = d.findTag(layer, 2)) {
                name = ZvString(d.text(t->aux));  // the name as the table spells it
            }
            c.set.push_back(GroupValue::str(8, name));
            return c;
        }
        case Property::kColor: {
            int64_t index = -1;
            if (word == u"BYLAYER") {
                index = 256;
            } else if (word == u"BYBLOCK") {
                index = 0;
            } else if (value.find(u',') != std::u16string_view::npos) {
                int64_t rgb[3];
                size_t start = 0;
                for (int k = 0; k < 3; ++k) {
                    // The first two numbers must be followed by a comma and the third must not.
                    // "10,20" fails at the second number and "1,2,3,4" at the third.
                    size_t comma = value.find(u',', start);
                    if ((k < 2) != (comma != std::u16string_view::npos) ||
                        !parseInteger(value.substr(start, comma == std::u16string_view::npos
                                                              ? std::u16string_view::npos
                                                              : comma - start),
                                      rgb[k]) ||
                        rgb[k] < 0 || rgb[k] > 255) {
                        error = "\"" + shown +
                                "\" is not a true colour (three numbers 0 to 255: r,g,b)";
                        return std::nullopt;
                    }
                    start = comma + 1;
                }
                if (version < 1018) {
                    error =
                        "this drawing's format has no true colours (the 2004 format and later "
                        "have)";
                    return std::nullopt;
                }
                // Packs red, green and blue into one number: 255,128,0 becomes 0xFF8000, which is
                // 16744448. Group 62 is neither set nor removed here.
                c.set.push_back(GroupValue::int_(420, (rgb[0] << 16) | (rgb[1] << 8) | rgb[2]));
                c.remove.push_back(430);  // a colour-book name would no longer match
                return c;
            } else if (!parseInteger(value, index) || index < 0 || index > 256) {
                error = "\"" + shown + "\" is not a colour (1 to 255, ByLayer, ByBlock or r,g,b)";
                return std::nullopt;
            }
            // An index replaces a true colour, so 420 and the colour-book name in 430 must go; a
            // 420 left behind would still determine the colour shown. By layer is stored as 256
            // and by block as 0.
            c.set.push_back(GroupValue::int_(62, index));
            c.remove.push_back(420);
            c.remove.push_back(430);
            return c;
        }
        case Property::kLinetype: {
            ZvString name;
            if (word == u"BYLAYER") {
                name = u"ByLayer";
            } else if (word == u"BYBLOCK") {
                name = u"ByBlock";
            } else {
                // Unlike a layer, a missing linetype is not created: its name must already be in
                // the table, from which the stored spelling is taken.
                ObjectIndex lt = d.findTableRecord(TableKind::kLinetype, value);
                if (lt == kNoObject || value.empty()) {
                    error = "linetype \"" + shown + "\" is not defined in this drawing";
                    return std::nullopt;
                }
                const Tag* t = d.findTag(lt, 2);
                name = t ? ZvString(d.text(t->aux)) : ZvString(value);
            }
            // The table's own spelling of the by-layer and by-block names where it has them.
            if (ObjectIndex lt = d.findTableRecord(TableKind::kLinetype, name); lt != kNoObject)
                if (const Tag* t = d.findTag(lt, 2)) name = ZvString(d.text(t->aux));
            c.set.push_back(GroupValue::str(6, name));
            return c;
        }
        case Property::kLtScale:
        case Property::kThickness: {
            double v = 0;
            // The scale must be above 0, while a thickness may be zero or negative. Both are
            // finite, as parseReal guarantees.
            if (!parseReal(value, v) || (p == Property::kLtScale && v <= 0)) {
                error = "\"" + shown + "\" is not " +
                        (p == Property::kLtScale ? "a linetype scale (a number above 0)"
                                                 : "a thickness (a number)");
                return std::nullopt;
            }
            c.set.push_back(GroupValue::real_(p == Property::kLtScale ? 48 : 39, v));
            return c;
        }
        case Property::kLineweight: {
            // The permitted widths in hundredths of a millimetre, the unit of group 370, so 25
            // stands for 0.25 mm.
            static constexpr int kWeights[] = {0,  5,   9,   13,  15,  18,  20,  25,
                                               30, 35,  40,  50,  53,  60,  70,  80,
                                               90, 100, 106, 120, 140, 158, 200, 211};
            int64_t w = 0;
            if (word == u"BYLAYER") {
                w = -1;
            } else if (word == u"BYBLOCK") {
                w = -2;
            } else if (word == u"DEFAULT") {
                w = -3;
            } else {
                double mm = 0;
                // The range is tested before rounding, so lround never sees a huge number.
                // Rounding alone would let 0.251 pass as 25; the last test refuses it because 25.1
                // is not within 1e-6 of a whole number. The small tolerance allows for decimals
                // that binary numbers cannot hold exactly.
                if (!parseReal(value, mm) || mm < 0 || mm > 2.11 ||
                    std::find(std::begin(kWeights), std::end(kWeights),
                              static_cast<int>(std::lround(mm * 100))) == std::end(kWeights) ||
                    std::fabs(mm * 100 - std::round(mm * 100)) > 1e-6) {
                    error = "\"" + shown +
                            "\" is not a lineweight (ByLayer, ByBlock, Default or "
                            "a standard width in mm: 0.00, 0.05, 0.09, 0.13, ... 2.11)";
                    return std::nullopt;
                }
                w = std::lround(mm * 100);
            }
            // A version of 0, meaning an unreadable version text, passes this test; the tests for
            // true colour and transparency refuse it.
            if (version != 0 && version < 1015) {
                error = "this drawing's format has no lineweights (the 2000 format and later have)";
                return std::nullopt;
            }
            c.set.push_back(GroupValue::int_(370, w));
            return c;
        }
        case Property::kTransparency: {
            int64_t word32 = 0;
            if (word == u"BYLAYER") {
                word32 = 0;
            } else if (word == u"BYBLOCK") {
                word32 = int64_t{1} << 24;
            } else {
                int64_t percent = 0;
                if (!parseInteger(value, percent) || percent < 0 || percent > 90) {
                    error = "\"" + shown + "\" is not a transparency (0 to 90, ByLayer or ByBlock)";
                    return std::nullopt;
                }
                // Turns percent of transparency into opacity: 0 gives 255, 50 gives 127.5 rounded
                // to 128, and 90 gives 25.5 rounded to 26. With method 2 in the high byte, 50
                // percent is stored as 0x02000080.
                const int64_t alpha = std::lround(255.0 * (100 - percent) / 100.0);
                word32 = (int64_t{2} << 24) | alpha;
            }
            if (version < 1018) {
                error =
                    "this drawing's format has no transparency (the 2004 format and later have)";
                return std::nullopt;
            }
            c.set.push_back(GroupValue::int_(440, word32));
            return c;
        }
    }
    // Reached only for a property outside the enumeration; `error` is then left as it was.
    return std::nullopt;
}

size_t applyPropertyChange(Drawing& d, std::span<const ObjectIndex> objects,
                           const PropertyChange& change) {
    if (!change.newLayer.empty()) {
        // A record that an undone step had made comes back; else a new one.
        ObjectIndex layer = d.findTableRecord(TableKind::kLayer, change.newLayer);
        // The layer is in the table before any object is given its name. Passing false to
        // eraseObject brings an erased record back, which avoids a second record of the same name.
        if (layer == kNoObject)
            createLayer(d, change.newLayer);
        else if (d.object(layer).erased)
            d.eraseObject(layer, false);
    }
    size_t changed = 0;
    for (ObjectIndex i : objects) {
        // Out-of-range and erased entries are skipped, as are objects that belong to no space.
        // None of them is counted.
        if (i >= d.objectCount() || d.object(i).erased || d.object(i).space == Space::kNone)
            continue;
        if (change.property == Property::kThickness && !hasThickness(d.typeName(i))) continue;
        // Edits a copy of the groups and writes it back in one call. Objects are counted when
        // written, even if the value they receive equals the one they had.
        std::vector<GroupValue> groups = d.groupValues(i);
        for (int code : change.remove) removeOwnGroup(groups, code);
        for (const GroupValue& g : change.set) setOwnGroup(groups, g);
        d.replaceGroups(i, groups);
        ++changed;
    }
    return changed;
}

std::optional<int> checkGroupCode(std::u16string_view text, std::string& error) {
    int64_t code = 0;
    if (!parseInteger(text, code) || code < 0 || code > 1071) {
        error = "\"" + toUtf8(trim(text)) + "\" is not a DXF group code (0 to 1071)";
        return std::nullopt;
    }
    const int c = static_cast<int>(code);
    // Stays null for a code that may be changed. The first matching reason is the one reported, so
    // the specific codes stand before the general tests for handles and extended data.
    const char* why = nullptr;
    if (c == 0)
        why = "it is the object's type";
    else if (c == 5 || c == 105)
        why = "it is the object's handle";
    else if (c == 8)
        why = "it names the layer (SETPROP Layer changes it and makes a missing layer)";
    else if (c == 66)
        why = "it says whether sub-entities follow";
    else if (c == 100)
        why = "it is a subclass marker";
    else if (c == 102)
        why = "it opens or closes a group of an application";
    else if (valueTypeOfGroup(c) == ValueType::kHandle)
        why = "it refers to another object by its handle";
    else if (c >= 1000)
        why = "it belongs to extended data";
    if (why) {
        error = "group " + std::to_string(c) + " cannot be changed here: " + why;
        return std::nullopt;
    }
    return c;
}

// The code alone decides how the text is read, through valueTypeOfGroup. Expects a code that
// checkGroupCode has accepted, whose limit of 1071 also keeps the 16-bit cast below from losing
// anything.
std::optional<GroupChange> parseGroupValue(int code, std::u16string_view rawValue,
                                           std::string& error) {
    const std::u16string_view value = trim(rawValue);
    const std::string shown = toUtf8(value);
    GroupValue g;
    g.code = static_cast<int16_t>(code);
    g.type = valueTypeOfGroup(code);
    switch (g.type) {
        case ValueType::kReal:
            if (!parseReal(value, g.real)) {
                error = "group " + std::to_string(code) + " needs a number, not \"" + shown + "\"";
                return std::nullopt;
            }
            break;
        case ValueType::kPoint: {
            // Starts at zero so that a point given as x,y has a defined z; `axes` then records
            // that two coordinates were written.
            double xyz[3] = {0, 0, 0};
            size_t start = 0;
            int axes = 0;
            for (; axes < 3; ++axes) {
                size_t comma = value.find(u',', start);
                std::u16string_view part = value.substr(start, comma == std::u16string_view::npos
                                                                   ? std::u16string_view::npos
                                                                   : comma - start);
                if (!parseReal(part, xyz[axes])) {
                    axes = -1;
                    break;
                }
                // A part with no comma behind it is the last one. Raising `axes` before leaving
                // turns the index into a count: "1,2" leaves the loop with 2, while "1" leaves
                // with 1 and is refused below.
                if (comma == std::u16string_view::npos) {
                    ++axes;
                    break;
                }
                start = comma + 1;
                if (axes == 2) axes = -1;  // a fourth part
            }
            if (axes < 2) {
                error = "group " + std::to_string(code) + " needs a point x,y or x,y,z, not \"" +
                        shown + "\"";
                return std::nullopt;
            }
            g.point = {xyz[0], xyz[1], xyz[2]};
            g.axes = static_cast<uint8_t>(axes);
            break;
        }
        case ValueType::kInt16:
        case ValueType::kInt32:
        case ValueType::kInt64:
        case ValueType::kBool: {
            // The 16-bit limits are the default and the lines below widen or narrow them by type.
            // The 32-bit range reaches up to 4294967295, so a word written as an unsigned number
            // is accepted as well as a negative one.
            int64_t lo = INT16_MIN, hi = INT16_MAX;
            if (g.type == ValueType::kInt32) lo = INT32_MIN, hi = UINT32_MAX;
            if (g.type == ValueType::kInt64) lo = INT64_MIN, hi = INT64_MAX;
            if (g.type == ValueType::kBool) lo = 0, hi = 1;
            if (!parseInteger(value, g.integer) || g.integer < lo || g.integer > hi) {
                error = "group " + std::to_string(code) + " needs " +
                        (g.type == ValueType::kBool ? std::string("0 or 1")
                                                    : "a whole number from " + std::to_string(lo) +
                                                          " to " + std::to_string(hi)) +
                        ", not \"" + shown + "\"";
                return std::nullopt;
            }
            break;
        }
        case ValueType::kBinary:
            for (char16_t ch : value)
                if (!((ch >= u'0' && ch <= u'9') || (ch >= u'A' && ch <= u'F') ||
                      (ch >= u'a' && ch <= u'f'))) {
                    error = "group " + std::to_string(code) + " needs hexadecimal digits, not \"" +
                            shown + "\"";
                    return std::nullopt;
                }
            g.text = ZvString(value);
            break;
        default:
            // Types without a case above are stored as plain text, and an empty text is allowed.
            g.type = ValueType::kString;
            g.text = ZvString(rawValue);  // a text keeps its blanks
            break;
    }
    return GroupChange{g};
}

// Replaces values but never adds a group: an object without the code is counted as lacking and
// left as it is. Erased and out-of-range entries appear in none of the three counts.
GroupResult applyGroupChange(Drawing& d, std::span<const ObjectIndex> objects,
                             const GroupChange& change) {
    GroupResult r;
    const int code = change.value.code;
    for (ObjectIndex i : objects) {
        if (i >= d.objectCount() || d.object(i).erased) continue;
        if (!d.findTag(i, code)) {
            ++r.lacking;
            continue;
        }
        if (countsEntries(d.typeName(i), code)) {
            ++r.refused;
            continue;
        }
        std::vector<GroupValue> groups = d.groupValues(i);
        // The search covers as many groups as the object has tags, so groupValues must return at
        // least that many.
        const size_t own = d.tags(i).size();
        // All occurrences receive the same value. In a record that repeats a point group for each
        // vertex, every vertex would move to the one point given.
        for (size_t k = 0; k < own; ++k)
            if (groups[k].code == code) {
                // A fresh copy for each occurrence, since the number of coordinates may be
                // adjusted below. For a group that has two, the answer "1,2,0" is written as two
                // coordinates, while "1,2,5" keeps its third because dropping it would lose the 5.
                GroupValue v = change.value;
                // A point keeps the number of coordinates the record gives it.
                if (v.type == ValueType::kPoint && groups[k].axes < v.axes && v.point.z == 0)
                    v.axes = groups[k].axes;
                groups[k] = v;
            }
        d.replaceGroups(i, groups);
        ++r.changed;
    }
    return r;
}

}  // namespace zv::host::commands

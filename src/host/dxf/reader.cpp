// The ASCII DXF reader: splits the text into group-code/value pairs, checks every pair, and
// builds the drawing's objects, tables, blocks, entities and dictionaries.
#include "host/dxf/reader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <vector>

#include "host/dxf/text_decoder.h"
#include "platform/os.h"

namespace zv::host::dxf {

std::string ReadError::text() const {
    if (line > 0) return file + ":" + std::to_string(line) + ": " + message;
    return file + ": " + message;
}

namespace {

constexpr int kMaxGroupCode = 1071;
// Files larger than this show a progress line while they load (on a terminal only).
constexpr size_t kProgressThreshold = 16u << 20;

struct Failure {
    long line;
    std::string message;
};

// One group-code/value pair; `line` is the line of its code (the value is on the next one).
struct Pair {
    int code;
    std::string_view value;
    long line;
};

// The value type of every group code a file may hold, looked up once per pair.
const std::array<ValueType, kMaxGroupCode + 1>& valueTypes() {
    static const auto table = [] {
        std::array<ValueType, kMaxGroupCode + 1> t{};
        for (int c = 0; c <= kMaxGroupCode; ++c) t[c] = valueTypeOfGroup(c);
        return t;
    }();
    return table;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

std::string quoted(std::string_view s) {
    constexpr size_t kShown = 40;
    std::string out = "\"";
    for (size_t i = 0; i < s.size() && i < kShown; ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    if (s.size() > kShown) out += "...";
    return out + "\"";
}

bool parseInt(std::string_view s, int64_t& out) {
    s = trim(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// A group code: digits with an optional sign, spaces around them.
bool parseCode(std::string_view s, int64_t& out) {
    const char* p = s.data();
    const char* end = p + s.size();
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    while (end > p && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r')) --end;
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
    if (p == end || end - p > 9) return parseInt(s, out);
    int64_t v = 0;
    for (; p < end; ++p) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + (*p - '0');
    }
    out = negative ? -v : v;
    return true;
}

bool parseReal(std::string_view s, double& out) {
    s = trim(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool parseHandle(std::string_view s, uint64_t& out) {
    s = trim(s);
    if (s.empty()) {
        out = 0;  // an empty reference: no object
        return true;
    }
    if (s.size() > 16) return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), out, 16);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool equalsUpper(std::string_view s, std::string_view upper) {
    if (s.size() != upper.size()) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        if (c != upper[i]) return false;
    }
    return true;
}

bool startsUpper(std::string_view s, std::string_view upper) {
    return s.size() >= upper.size() && equalsUpper(s.substr(0, upper.size()), upper);
}

ZvString upperWide(ZvStringView s) {
    ZvString out(s);
    for (char16_t& c : out)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    return out;
}

// "AC" followed by four digits: the format version a header holds.
bool isFormatVersion(std::string_view v) {
    v = trim(v);
    if (v.size() != 6 || v[0] != 'A' || v[1] != 'C') return false;
    for (size_t i = 2; i < 6; ++i)
        if (v[i] < '0' || v[i] > '9') return false;
    return true;
}

const char* typeWord(ValueType t) {
    switch (t) {
        case ValueType::kReal:
        case ValueType::kPoint:
            return "a real number";
        case ValueType::kInt16:
            return "a 16-bit integer";
        case ValueType::kInt32:
            return "a 32-bit integer";
        case ValueType::kInt64:
            return "a 64-bit integer";
        case ValueType::kBool:
            return "a 0 or 1";
        case ValueType::kHandle:
            return "a hexadecimal handle";
        default:
            return "a text";
    }
}

// Why a file is refused before it is parsed: binary content.
std::string binaryKind(std::string_view bytes) {
    constexpr std::string_view kBinarySentinel("Binary DXF\r\n\x1a\0", 14);
    if (bytes.substr(0, 32).find(kBinarySentinel) != std::string_view::npos)
        return "this is a binary DXF file; only ASCII DXF files can be read";
    size_t probe = std::min<size_t>(bytes.size(), 4096);
    for (size_t i = 0; i < probe; ++i) {
        auto c = static_cast<unsigned char>(bytes[i]);
        if (c == 0 || (c < 0x20 && c != '\n' && c != '\r' && c != '\t' && c != 0x0C)) {
            if (bytes.size() >= 6 && bytes.substr(0, 2) == "AC" &&
                isFormatVersion(bytes.substr(0, 6)))
                return "this is a binary drawing file, not a DXF file";
            return "this is a binary file, not a DXF file";
        }
    }
    return {};
}

class Parser {
public:
    using Progress = void (*)(void* context, size_t done, size_t total);

    // `releaseRead`: `bytes` is a read-only mapping of a file whose pages may be given back
    // once read (they come back from the file if touched again).
    Parser(std::string_view bytes, Drawing& drawing, Progress progress, void* context,
           bool releaseRead)
        : m_bytes(bytes),
          m_releaseRead(releaseRead),
          m_pos(bytes.data()),
          m_end(bytes.data() + bytes.size()),
          m_d(drawing),
          m_progress(progress),
          m_progressContext(context) {
        if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
            m_pos += 3;
            m_bom = true;
        }
        setFallbackDecoder();
    }

    void run();

private:
    // --- pairs ----------------------------------------------------------------------------
    bool nextLine(std::string_view& out) {
        if (m_pos >= m_end) return false;
        const char* nl = static_cast<const char*>(std::memchr(m_pos, '\n', m_end - m_pos));
        const char* e = nl ? nl : m_end;
        out = std::string_view(m_pos, e - m_pos);
        if (!out.empty() && out.back() == '\r') out.remove_suffix(1);
        m_pos = nl ? nl + 1 : m_end;
        ++m_line;
        return true;
    }

    bool next(Pair& p) {
        if (m_hasPending) {
            p = m_pending;
            m_hasPending = false;
            return true;
        }
        std::string_view codeLine;
        if (!nextLine(codeLine)) return false;
        p.line = m_line;
        int64_t code = 0;
        if (!parseCode(codeLine, code)) {
            if (m_line <= 2 && !m_sawSection)
                fail(m_line, "not a DXF file: a group code (a number) was expected, found " +
                                 quoted(codeLine));
            fail(m_line, "a group code (a number) was expected, found " + quoted(codeLine));
        }
        if (code < 0 || code > kMaxGroupCode)
            fail(m_line, "group code " + std::to_string(code) + " is out of range (0 to " +
                             std::to_string(kMaxGroupCode) + ")");
        p.code = static_cast<int>(code);
        if (!nextLine(p.value))
            fail(m_line, "the file ends after group code " + std::to_string(code) +
                             ": its value line is missing");
        if ((++m_pairs & 0xFFFF) == 0) passedMark();
        return true;
    }

    // Every 65536 pairs: progress, and the pages read so far go back to the system (all
    // but the last stretch, where the record being read may lie).
    void passedMark() {
        size_t done = static_cast<size_t>(m_pos - m_bytes.data());
        if (m_progress) m_progress(m_progressContext, done, m_bytes.size());
        constexpr size_t kKeep = 1u << 20;
        constexpr size_t kStep = 4u << 20;
        if (!m_releaseRead || done < m_released + kKeep + kStep) return;
        size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
        size_t upTo = (done - kKeep) / page * page;
        ::madvise(const_cast<char*>(m_bytes.data()) + m_released, upTo - m_released, MADV_DONTNEED);
        m_released = upTo;
    }

    void pushBack(const Pair& p) {
        m_pending = p;
        m_hasPending = true;
    }

    [[noreturn]] void fail(long line, std::string message) {
        throw Failure{line, std::move(message)};
    }
    [[noreturn]] void failValue(const Pair& p, ValueType t) {
        fail(p.line + 1, "group " + std::to_string(p.code) + " needs " + typeWord(t) + ", found " +
                             quoted(p.value));
    }

    // Reads the pairs of one record (up to, not including, the next group 0) into m_record.
    void readRecordPairs() {
        m_record.clear();
        Pair p;
        while (next(p)) {
            if (p.code == 0) {
                pushBack(p);
                return;
            }
            m_record.push_back(p);
        }
        fail(m_line,
             "the file ends inside section " + std::string(m_section) + " (no ENDSEC and no EOF)");
    }

    // --- values ---------------------------------------------------------------------------
    // Short texts repeat (layer names, subclass markers, styles): a small cache by their
    // bytes saves decoding and the pool's lookup.
    StringId internText(std::string_view bytes) {
        constexpr size_t kCacheable = 40;
        if (bytes.size() > kCacheable) {
            m_decoder.decode(bytes, m_text);
            return m_d.strings().intern(m_text);
        }
        uint32_t h = 2166136261u;
        for (char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
        CachedText& slot = m_textCache[h % kTextCacheSize];
        if (slot.valid && slot.bytes == bytes) return slot.id;
        m_decoder.decode(bytes, m_text);
        StringId id = m_d.strings().intern(m_text);
        slot.bytes.assign(bytes);
        slot.id = id;
        slot.valid = true;
        return id;
    }
    void clearTextCache() {
        for (CachedText& slot : m_textCache) slot.valid = false;
    }

    int64_t intValue(const Pair& p, ValueType t) {
        int64_t v = 0;
        if (!parseInt(p.value, v)) {
            // Some writers put a real with no fraction into an integer group ("1.0").
            // Only a whole real within the 64-bit range converts (a larger one, an infinity or
            // a NaN would not convert at all).
            constexpr double kTwoTo63 = 9223372036854775808.0;
            double r = 0;
            if (!parseReal(p.value, r) || !(r >= -kTwoTo63 && r < kTwoTo63) || r != std::trunc(r))
                failValue(p, t);
            v = static_cast<int64_t>(r);
        }
        bool fits = true;
        switch (t) {
            case ValueType::kInt16:
            case ValueType::kBool:
                fits = v >= std::numeric_limits<int16_t>::min() &&
                       v <= std::numeric_limits<int16_t>::max();
                break;
            case ValueType::kInt32:
                // Flags and colours are often written unsigned.
                fits = v >= std::numeric_limits<int32_t>::min() &&
                       v <= std::numeric_limits<uint32_t>::max();
                break;
            default:
                break;
        }
        if (!fits)
            fail(p.line + 1, "group " + std::to_string(p.code) + " needs " + typeWord(t) +
                                 ", found " + quoted(p.value) + " (out of range)");
        return v;
    }

    double realValue(const Pair& p) {
        double v = 0;
        if (!parseReal(p.value, v)) failValue(p, ValueType::kReal);
        return v;
    }

    // Converts pairs [i, end) of `pairs` starting at a point X code: folds the Y and Z codes
    // that follow. Returns the index after the point.
    size_t readPoint(const std::vector<Pair>& pairs, size_t i, Point3& pt) {
        const Pair& px = pairs[i];
        pt = {realValue(px), 0, 0};
        size_t j = i + 1;
        if (j < pairs.size() && pairs[j].code == px.code + 10) {
            pt.y = realValue(pairs[j]);
            ++j;
            if (j < pairs.size() && pairs[j].code == px.code + 20) {
                pt.z = realValue(pairs[j]);
                ++j;
            }
        }
        return j;
    }

    // Appends the tags of m_record to the object being built, skipping pair `skip`.
    void appendTags(size_t skip) {
        const auto& types = valueTypes();
        const std::vector<Pair>& pairs = m_record;
        for (size_t i = 0; i < pairs.size();) {
            if (i == skip) {
                ++i;
                continue;
            }
            const Pair& p = pairs[i];
            ValueType t = types[p.code];
            switch (t) {
                case ValueType::kPoint: {
                    Point3 pt;
                    size_t j = readPoint(pairs, i, pt);
                    m_d.appendPoint(p.code, pt, static_cast<int>(j - i));
                    i = j;
                    continue;
                }
                case ValueType::kReal:
                    m_d.appendReal(p.code, realValue(p));
                    break;
                case ValueType::kInt16:
                case ValueType::kInt32:
                case ValueType::kInt64:
                case ValueType::kBool:
                    m_d.appendInteger(p.code, t, intValue(p, t));
                    break;
                case ValueType::kHandle: {
                    uint64_t h = 0;
                    if (parseHandle(p.value, h)) {
                        m_d.appendHandle(p.code, h);
                    } else {
                        // Some writers put a name where a reference belongs (a style's name
                        // in a dimension style's 340): the text is kept as it stands.
                        noteNameForReference(p);
                        m_d.appendText(p.code, internText(p.value));
                    }
                    break;
                }
                case ValueType::kBinary:
                    m_d.appendText(p.code, m_d.strings().intern(fromUtf8(trim(p.value))),
                                   ValueType::kBinary);
                    break;
                default:
                    m_d.appendText(p.code, internText(p.value));
                    break;
            }
            ++i;
        }
    }

    // Builds one object from m_record. `handleCode` is the group that holds its handle.
    ObjectIndex buildObject(StringId type, Space space, bool listed, int handleCode = 5) {
        size_t handleAt = m_record.size();
        uint64_t handle = 0;
        for (size_t i = 0; i < m_record.size(); ++i) {
            if (m_record[i].code == handleCode) {
                if (!parseHandle(m_record[i].value, handle))
                    failValue(m_record[i], ValueType::kHandle);
                handleAt = i;
                break;
            }
        }
        m_d.beginObject(type, space, handle, listed);
        appendTags(handleAt);
        return m_d.endObject();
    }

    void noteNameForReference(const Pair& p) {
        if (m_namesForReferences++ == 0)
            m_d.loadWarnings().push_back("line " + std::to_string(p.line + 1) + ": group " +
                                         std::to_string(p.code) + " holds " + quoted(p.value) +
                                         ", not a handle; such values are kept as texts");
    }

    StringId typeId(std::string_view type) { return internText(trim(type)); }

    const Pair* findInRecord(int code) const {
        for (const Pair& p : m_record)
            if (p.code == code) return &p;
        return nullptr;
    }

    // --- decoding -------------------------------------------------------------------------
    // The host's ANSI code page, for files that name none or one we do not know.
    void setFallbackDecoder() {
        clearTextCache();
        std::string set = "CP" + std::to_string(zv::ansiCodePage());
        if (!m_decoder.useCodeSet(set)) m_decoder.useCodeSet("CP1252");
    }

    void updateDecoder() {
        clearTextCache();
        if (m_version >= 1021) {
            m_decoder.useUtf8();
            return;
        }
        if (m_codePage.empty()) return;
        std::string set = codeSetOfCodePage(m_codePage);
        if (set.empty() || !m_decoder.useCodeSet(set)) {
            setFallbackDecoder();
            m_d.loadWarnings().push_back("code page \"" + m_codePage +
                                         "\" is not known; texts are read in the code page " +
                                         m_decoder.codeSet());
        }
    }

    // --- sections -------------------------------------------------------------------------
    void readHeader();
    void readTables();
    void readEntities(bool blocks);
    void readObjects();
    void skipSection();
    void resolveDictionaries();

    std::string_view m_bytes;
    bool m_releaseRead;
    size_t m_released = 0;
    const char* m_pos;
    const char* m_end;
    long m_line = 0;
    uint64_t m_pairs = 0;
    bool m_bom = false;
    bool m_sawSection = false;
    Pair m_pending{};
    bool m_hasPending = false;
    Drawing& m_d;
    Progress m_progress;
    void* m_progressContext;

    std::string_view m_section;
    std::vector<Pair> m_record;
    struct CachedText {
        std::string bytes;
        StringId id = kNoString;
        bool valid = false;
    };
    static constexpr size_t kTextCacheSize = 1024;
    std::vector<CachedText> m_textCache = std::vector<CachedText>(kTextCacheSize);
    ZvString m_text;
    TextDecoder m_decoder;
    int m_version = 0;
    std::string m_codePage;
    std::unordered_map<ZvString, ObjectIndex> m_blockRecords;  // upper-case name -> record
    std::vector<ObjectIndex> m_dictionaries;
    long m_namesForReferences = 0;
    std::string_view m_lastSection;
};

void Parser::run() {
    Pair p;
    for (;;) {
        if (!next(p))
            fail(m_line, m_sawSection ? "the file ends without \"0 EOF\""
                                      : "not a DXF file: it holds no section");
        if (p.code == 999) continue;  // a comment
        if (p.code == 9 && m_lastSection == "HEADER") {
            // Some writers close the header early and go on with its variables: they are
            // read as the header's, up to the ENDSEC that follows them.
            m_d.loadWarnings().push_back("line " + std::to_string(p.line) +
                                         ": header variables after the header's ENDSEC");
            pushBack(p);
            m_section = "HEADER";
            readHeader();
            continue;
        }
        if (p.code != 0) {
            if (!m_sawSection)
                fail(p.line, "not a DXF file: \"0 SECTION\" was expected, found group " +
                                 std::to_string(p.code));
            fail(p.line, "\"0 SECTION\" or \"0 EOF\" was expected, found group " +
                             std::to_string(p.code) + " " + quoted(p.value));
        }
        std::string_view v = trim(p.value);
        if (v == "EOF") break;
        if (v != "SECTION") {
            if (!m_sawSection)
                fail(p.line, "not a DXF file: \"0 SECTION\" was expected, found " + quoted(v));
            fail(p.line,
                 "\"0 SECTION\" or \"0 EOF\" was expected, found \"0 " + std::string(v) + "\"");
        }
        m_sawSection = true;
        Pair name;
        do {
            if (!next(name)) fail(m_line, "the file ends after \"0 SECTION\"");
        } while (name.code == 999);
        if (name.code != 2)
            fail(name.line,
                 "a section name (group 2) was expected after \"0 SECTION\", found group " +
                     std::to_string(name.code));
        m_section = trim(name.value);
        if (m_section == "HEADER")
            readHeader();
        else if (m_section == "TABLES")
            readTables();
        else if (m_section == "BLOCKS")
            readEntities(true);
        else if (m_section == "ENTITIES")
            readEntities(false);
        else if (m_section == "OBJECTS")
            readObjects();
        else
            skipSection();  // CLASSES, the preview image and sections of other programs
        m_lastSection = m_section;
    }
    m_d.finishLoad();
    resolveDictionaries();
}

void Parser::skipSection() {
    Pair p;
    long start = m_line;
    while (next(p)) {
        if (p.code != 0) continue;
        std::string_view v = trim(p.value);
        if (v == "ENDSEC") return;
        if (v == "EOF" || v == "SECTION")
            fail(p.line, "section " + std::string(m_section) + " (from line " +
                             std::to_string(start) + ") has no ENDSEC");
    }
    fail(m_line, "the file ends inside section " + std::string(m_section) + " (no ENDSEC)");
}

void Parser::readHeader() {
    Pair p;
    std::vector<HeaderVariable>& vars = m_d.headerVariables();
    DrawingHeader& h = m_d.header();
    std::vector<Pair> values;
    auto finishVariable = [&](std::string_view name) {
        HeaderVariable var;
        m_decoder.decode(name, var.name);
        m_record.swap(values);
        const auto& types = valueTypes();
        for (size_t i = 0; i < m_record.size();) {
            const Pair& q = m_record[i];
            GroupValue g;
            g.code = static_cast<int16_t>(q.code);
            g.type = types[q.code];
            size_t nextIndex = i + 1;
            switch (g.type) {
                case ValueType::kPoint:
                    nextIndex = readPoint(m_record, i, g.point);
                    g.axes = static_cast<uint8_t>(nextIndex - i);
                    break;
                case ValueType::kReal:
                    g.real = realValue(q);
                    break;
                case ValueType::kInt16:
                case ValueType::kInt32:
                case ValueType::kInt64:
                case ValueType::kBool:
                    g.integer = intValue(q, g.type);
                    break;
                case ValueType::kHandle:
                    if (!parseHandle(q.value, g.handle)) {
                        noteNameForReference(q);
                        g.type = ValueType::kString;
                        m_decoder.decode(q.value, g.text);
                    }
                    break;
                default:
                    m_decoder.decode(q.value, g.text);
                    break;
            }
            var.values.push_back(std::move(g));
            i = nextIndex;
        }
        m_record.swap(values);
        values.clear();
        if (var.values.empty()) {
            vars.push_back(std::move(var));
            return;
        }
        const GroupValue& first = var.values.front();
        std::string upper;
        for (char c : name) upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
        if (m_version == 0 && first.code == 1 && isFormatVersion(toUtf8(first.text))) {
            h.version = first.text;
            // "AC" and four digits, with blanks around them (isFormatVersion trims too).
            const std::string text = toUtf8(first.text);
            const std::string_view digits = trim(text).substr(2);
            m_version = 0;
            std::from_chars(digits.data(), digits.data() + digits.size(), m_version);
            updateDecoder();
        } else if (upper == "$DWGCODEPAGE" && first.code == 3) {
            h.codePage = first.text;
            m_codePage = toUtf8(first.text);
            updateDecoder();
        } else if (upper == "$LUNITS" && first.type == ValueType::kInt16) {
            h.lunits = static_cast<int16_t>(first.integer);
        } else if (upper == "$LUPREC" && first.type == ValueType::kInt16) {
            h.luprec = static_cast<int16_t>(first.integer);
        } else if (upper == "$INSUNITS" && first.type == ValueType::kInt16) {
            h.insunits = static_cast<int16_t>(first.integer);
        } else if (upper == "$CLAYER" && first.type == ValueType::kString) {
            h.clayer = first.text;
        } else if (upper == "$HANDSEED" && first.code == 5) {
            h.handseed = std::max<uint64_t>(first.handle, 1);
        } else if (upper == "$EXTMIN" && first.type == ValueType::kPoint) {
            h.extMin = first.point;
            h.hasExtents = true;
        } else if (upper == "$EXTMAX" && first.type == ValueType::kPoint) {
            h.extMax = first.point;
        }
        vars.push_back(std::move(var));
    };

    std::string_view name;
    bool inVariable = false;
    while (next(p)) {
        if (p.code == 999) continue;  // a comment
        if (p.code == 0) {
            if (inVariable) finishVariable(name);
            std::string_view v = trim(p.value);
            if (v == "ENDSEC") return;
            fail(p.line,
                 "\"0 ENDSEC\" was expected in section HEADER, found \"0 " + std::string(v) + "\"");
        }
        if (p.code == 9) {
            if (inVariable) finishVariable(name);
            name = trim(p.value);
            inVariable = true;
            continue;
        }
        if (!inVariable)
            fail(p.line, "a header variable name (group 9) was expected, found group " +
                             std::to_string(p.code));
        values.push_back(p);
    }
    fail(m_line, "the file ends inside section HEADER (no ENDSEC)");
}

void Parser::readTables() {
    static constexpr std::pair<std::string_view, TableKind> kKinds[] = {
        {"BLOCK_RECORD", TableKind::kBlock}, {"DIMSTYLE", TableKind::kDimStyle},
        {"LAYER", TableKind::kLayer},        {"LTYPE", TableKind::kLinetype},
        {"STYLE", TableKind::kTextStyle},    {"APPID", TableKind::kRegApp},
        {"VIEW", TableKind::kView},          {"UCS", TableKind::kUcs},
        {"VPORT", TableKind::kVport}};
    const StringId tableType = m_d.strings().intern(u"TABLE");
    Pair p;
    bool inTable = false;
    TableKind kind = TableKind::kCount;
    while (next(p)) {
        if (p.code == 999) continue;
        if (p.code != 0)
            fail(p.line, "a table or table record (group 0) was expected, found group " +
                             std::to_string(p.code));
        std::string_view v = trim(p.value);
        if (v == "ENDSEC") return;
        if (v == "SECTION" || v == "EOF") fail(p.line, "section TABLES has no ENDSEC");
        if (v == "TABLE") {
            readRecordPairs();
            const Pair* name = findInRecord(2);
            kind = TableKind::kCount;
            if (name) {
                std::string_view n = trim(name->value);
                for (const auto& [word, k] : kKinds)
                    if (equalsUpper(n, word)) kind = k;
            }
            buildObject(tableType, Space::kNone, false);
            inTable = true;
            continue;
        }
        if (v == "ENDTAB") {
            readRecordPairs();  // ENDTAB carries no groups of its own
            inTable = false;
            continue;
        }
        if (!inTable) fail(p.line, "\"0 TABLE\" was expected, found \"0 " + std::string(v) + "\"");
        StringId type = typeId(v);
        readRecordPairs();
        ObjectIndex rec =
            buildObject(type, Space::kNone, false, equalsUpper(v, "DIMSTYLE") ? 105 : 5);
        if (kind != TableKind::kCount) {
            m_d.listInTable(kind, rec);
            if (kind == TableKind::kBlock) {
                if (const Tag* t = m_d.findTag(rec, 2))
                    m_blockRecords.emplace(upperWide(m_d.text(t->aux)), rec);
            }
        }
    }
    fail(m_line, "the file ends inside section TABLES (no ENDSEC)");
}

void Parser::readEntities(bool blocks) {
    const StringId blockRecordType = m_d.strings().intern(u"BLOCK_RECORD");
    Pair p;
    ObjectIndex parent = kNoObject;  // a polyline or block reference whose sub-entities follow
    Space parentSpace = Space::kModel;
    ObjectIndex blockRecord = kNoObject;
    Space blockSpace = Space::kBlock;
    while (next(p)) {
        if (p.code == 999) continue;
        if (p.code != 0)
            fail(p.line, "an entity (group 0) was expected, found group " + std::to_string(p.code));
        std::string_view v = trim(p.value);
        if (v == "ENDSEC") return;
        if (v == "SECTION" || v == "EOF")
            fail(p.line, "section " + std::string(m_section) + " has no ENDSEC");
        readRecordPairs();
        StringId type = typeId(v);
        if (blocks && v == "BLOCK") {
            parent = kNoObject;
            const Pair* name = findInRecord(2);
            std::string_view n = name ? trim(name->value) : std::string_view();
            if (startsUpper(n, "*MODEL_SPACE") || startsUpper(n, "$MODEL_SPACE"))
                blockSpace = Space::kModel;
            else if (startsUpper(n, "*PAPER_SPACE") || startsUpper(n, "$PAPER_SPACE"))
                blockSpace = Space::kPaper;
            else
                blockSpace = Space::kBlock;
            ObjectIndex block = buildObject(type, Space::kBlock, false);
            ZvString key;
            if (name) m_decoder.decode(trim(name->value), key);
            key = upperWide(key);
            auto it = m_blockRecords.find(key);
            if (it != m_blockRecords.end()) {
                blockRecord = it->second;
            } else {
                // Files of the old format have no block records: the host makes one per block.
                m_d.beginObject(blockRecordType, Space::kNone, 0, false);
                if (name) m_d.appendText(2, internText(trim(name->value)));
                blockRecord = m_d.endObject();
                m_d.listInTable(TableKind::kBlock, blockRecord);
                m_blockRecords.emplace(key, blockRecord);
            }
            m_d.setOwner(block, blockRecord);
            continue;
        }
        if (blocks && v == "ENDBLK") {
            parent = kNoObject;
            ObjectIndex end = buildObject(type, Space::kBlock, false);
            m_d.setOwner(end, blockRecord);
            blockRecord = kNoObject;
            blockSpace = Space::kBlock;
            continue;
        }
        bool sub = parent != kNoObject && (v == "VERTEX" || v == "ATTRIB" || v == "SEQEND");
        if (sub) {
            ObjectIndex o = buildObject(type, parentSpace, false);
            m_d.setOwner(o, parent);
            if (v == "SEQEND") parent = kNoObject;
            continue;
        }
        Space space;
        if (blocks) {
            space = blockSpace;
        } else {
            const Pair* paper = findInRecord(67);
            int64_t flag = 0;
            space = (paper && parseInt(paper->value, flag) && flag == 1) ? Space::kPaper
                                                                         : Space::kModel;
        }
        bool listed = space != Space::kBlock;
        ObjectIndex o = buildObject(type, space, listed);
        if (space == Space::kBlock) m_d.setOwner(o, blockRecord);
        parent = kNoObject;
        if (v == "POLYLINE") {
            parent = o;
        } else if (v == "INSERT") {
            const Pair* follow = findInRecord(66);
            int64_t flag = 0;
            if (follow && parseInt(follow->value, flag) && flag != 0) parent = o;
        }
        parentSpace = space;
    }
    fail(m_line, "the file ends inside section " + std::string(m_section) + " (no ENDSEC)");
}

void Parser::readObjects() {
    const StringId dictionaryType = m_d.strings().intern(u"DICTIONARY");
    Pair p;
    bool first = true;
    while (next(p)) {
        if (p.code == 999) continue;
        if (p.code != 0)
            fail(p.line, "an object (group 0) was expected, found group " + std::to_string(p.code));
        std::string_view v = trim(p.value);
        if (v == "ENDSEC") return;
        if (v == "SECTION" || v == "EOF") fail(p.line, "section OBJECTS has no ENDSEC");
        readRecordPairs();
        StringId type = typeId(v);
        ObjectIndex o = buildObject(type, Space::kNone, false);
        if (type == dictionaryType) {
            m_dictionaries.push_back(o);
            if (first) m_d.setNamedObjectDictionary(o);
        }
        first = false;
    }
    fail(m_line, "the file ends inside section OBJECTS (no ENDSEC)");
}

// The material dictionary is the dictionary whose entries are MATERIAL objects; the one that
// the named-object dictionary lists is preferred.
void Parser::resolveDictionaries() {
    if (m_dictionaries.empty()) return;
    bool found = false;
    const StringId materialType = m_d.strings().find(u"MATERIAL", &found);
    if (!found) return;
    auto entriesOf = [&](ObjectIndex dict) {
        std::vector<Drawing::DictEntry> entries;
        ZvString name;
        bool haveName = false;
        for (const Tag& t : m_d.tags(dict)) {
            if (t.code == 3 && t.type == ValueType::kString) {
                name = ZvString(m_d.text(t.aux));
                haveName = true;
            } else if ((t.code == 350 || t.code == 360) && haveName) {
                entries.push_back({name, m_d.findByHandle(t.handle)});
                haveName = false;
            }
        }
        return entries;
    };
    auto holdsMaterials = [&](const std::vector<Drawing::DictEntry>& entries) {
        for (const auto& e : entries)
            if (e.object != kNoObject && m_d.object(e.object).type == materialType) return true;
        return false;
    };
    std::vector<ObjectIndex> candidates;
    ObjectIndex root = m_d.namedObjectDictionary();
    if (root != kNoObject)
        for (const auto& e : entriesOf(root))
            if (e.object != kNoObject) candidates.push_back(e.object);
    candidates.insert(candidates.end(), m_dictionaries.begin(), m_dictionaries.end());
    for (ObjectIndex dict : candidates) {
        if (m_d.typeName(dict) != u"DICTIONARY") continue;
        auto entries = entriesOf(dict);
        if (holdsMaterials(entries)) {
            m_d.setMaterialDictionary(dict, std::move(entries));
            return;
        }
    }
}

struct ProgressLine {
    std::string name;
    int shown = -1;
    static void report(void* context, size_t done, size_t total) {
        auto* self = static_cast<ProgressLine*>(context);
        int percent = total ? static_cast<int>(done * 100 / total) : 100;
        if (percent == self->shown) return;
        self->shown = percent;
        std::fprintf(stderr, "\rReading %s: %d%%", self->name.c_str(), percent);
        std::fflush(stderr);
    }
};

// The number of lines of `bytes`, from the first megabyte, with room to spare.
size_t estimateLines(std::string_view bytes) {
    constexpr size_t kSample = 1u << 20;
    size_t sample = std::min(bytes.size(), kSample);
    size_t lines = 1;
    for (const char *p = bytes.data(), *end = p + sample;
         (p = static_cast<const char*>(std::memchr(p, '\n', end - p))) != nullptr; ++p)
        ++lines;
    if (sample == bytes.size()) return lines;
    return static_cast<size_t>(static_cast<double>(lines) * 1.25 *
                               (static_cast<double>(bytes.size()) / static_cast<double>(sample)));
}

std::unique_ptr<Drawing> readWith(std::string_view bytes, const std::string& name, ReadError& error,
                                  ProgressLine* progress, bool releaseRead) {
    error = ReadError{name, 0, {}};
    if (bytes.empty()) {
        error.message = "the file is empty";
        return nullptr;
    }
    std::string binary = binaryKind(bytes);
    if (!binary.empty()) {
        error.message = binary;
        return nullptr;
    }
    auto drawing = std::make_unique<Drawing>();
    try {
        // Room for the most the file can hold keeps the arrays from being copied as they
        // grow: room that is never filled is never touched, so it costs no memory. The handle
        // index is filled as it is made, so it gets a closer guess.
        size_t lines = estimateLines(bytes);
        drawing->reserve(lines / 4, lines / 2, lines / 4, lines / 16);
        Parser parser(bytes, *drawing, progress ? &ProgressLine::report : nullptr, progress,
                      releaseRead);
        parser.run();
    } catch (const Failure& f) {
        error.line = f.line;
        error.message = f.message;
        return nullptr;
    } catch (const std::bad_alloc&) {
        error.message = "not enough memory to read the drawing";
        return nullptr;
    }
    return drawing;
}

}  // namespace

std::unique_ptr<Drawing> readDxf(std::string_view bytes, const std::string& name,
                                 ReadError& error) {
    return readWith(bytes, name, error, nullptr, false);
}

std::unique_ptr<Drawing> readDxfFile(const std::string& path, ReadError& error) {
    error = ReadError{path, 0, {}};
    // Non-blocking, so that opening a pipe returns at once and is refused below.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error.message = std::string("cannot open the file: ") + std::strerror(errno);
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error.message = "not a regular file";
        ::close(fd);
        return nullptr;
    }
    auto size = static_cast<size_t>(st.st_size);
    if (size == 0) {
        ::close(fd);
        error.message = "the file is empty";
        return nullptr;
    }
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED) {
        error.message = std::string("cannot map the file: ") + std::strerror(errno);
        return nullptr;
    }
    ::madvise(map, size, MADV_SEQUENTIAL);
    ProgressLine progress;
    bool showProgress = size >= kProgressThreshold && ::isatty(STDERR_FILENO);
    if (showProgress) {
        auto slash = path.find_last_of('/');
        progress.name = slash == std::string::npos ? path : path.substr(slash + 1);
        for (char& c : progress.name)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    auto drawing = readWith(std::string_view(static_cast<const char*>(map), size), path, error,
                            showProgress ? &progress : nullptr, true);
    ::munmap(map, size);
    if (showProgress) {
        std::fprintf(stderr, "\r\033[K");
        std::fflush(stderr);
    }
    return drawing;
}

}  // namespace zv::host::dxf

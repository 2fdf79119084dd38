// The ASCII DXF writer: sections rebuilt from the drawing's objects in file order, texts
// encoded in the drawing's code page, and the crash-safe replacement of the file.
#include "host/dxf/writer.h"

#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unordered_map>
#include <vector>

#include "host/dxf/text_decoder.h"
#include "platform/file_faults.h"
#include "platform/os.h"

namespace zv::host::dxf {

namespace {

bool equalsUpper(ZvStringView s, std::u16string_view upper) {
    if (s.size() != upper.size()) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        char16_t c = s[i];
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
        if (c != upper[i]) return false;
    }
    return true;
}

// The format version as a number ("AC1015" -> 1015), 0 when it is not of that form.
int versionNumber(ZvStringView version) {
    size_t b = version.find_first_not_of(u" \t");
    if (b == ZvStringView::npos) return 0;
    version.remove_prefix(b);
    if (version.size() < 6 || version[0] != u'A' || version[1] != u'C') return 0;
    int v = 0;
    for (size_t i = 2; i < 6; ++i) {
        if (version[i] < u'0' || version[i] > u'9') return 0;
        v = v * 10 + (version[i] - u'0');
    }
    return v;
}

// Texts into the drawing's bytes: UTF-8 from the 2007 format on, else its code page; a
// character the code page cannot hold, a line break (it would end the value's line) and a NUL
// are written as \U+XXXX, which readers decode back. Other control characters stay as they
// are (an escape in a name would make it a name of other characters for other programs),
// except in the first 4 KB of the file, where readers take them for the mark of a binary file.
class TextEncoder {
public:
    explicit TextEncoder(const Drawing& d) {
        const DrawingHeader& h = d.header();
        if (versionNumber(h.version) >= 1021) {
            m_utf8 = true;
            return;
        }
        std::string set = codeSetOfCodePage(toUtf8(h.codePage));
        if (set.empty()) set = "CP" + std::to_string(zv::ansiCodePage());
        m_iconv = ::iconv_open(set.c_str(), "UTF-16LE");
        if (m_iconv == reinterpret_cast<iconv_t>(-1)) m_iconv = ::iconv_open("CP1252", "UTF-16LE");
    }
    ~TextEncoder() {
        if (m_iconv != reinterpret_cast<iconv_t>(-1)) ::iconv_close(m_iconv);
    }
    TextEncoder(const TextEncoder&) = delete;
    TextEncoder& operator=(const TextEncoder&) = delete;

    // `allControls`: every control character is escaped, else only those that would break
    // the line structure (line feed, carriage return, NUL).
    void append(ZvStringView text, std::string& out, bool allControls) {
        for (size_t i = 0; i < text.size(); ++i) {
            const char16_t c = text[i];
            if (c < 0x80 && (c >= 0x20 || c == u'\t') && c != 0x7F) {
                out.push_back(static_cast<char>(c));
                continue;
            }
            const bool breaksLine = c == u'\n' || c == u'\r' || c == 0;
            if (c < 0x20 || c == 0x7F) {
                if (!breaksLine && !allControls) {
                    out.push_back(static_cast<char>(c));
                    continue;
                }
                escape(c, out);
            } else if (m_utf8) {
                appendUtf8(text, i, out);
            } else {
                appendCodePage(c, out);
            }
        }
    }

private:
    static void escape(char16_t c, std::string& out) {
        char buf[12];
        std::snprintf(buf, sizeof buf, "\\U+%04X", static_cast<unsigned>(c));
        out += buf;
    }

    static void appendUtf8(ZvStringView text, size_t& i, std::string& out) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            escape(static_cast<char16_t>(cp), out);  // half a pair is no character
            return;
        }
        if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        }
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }

    void appendCodePage(char16_t c, std::string& out) {
        auto it = m_cache.find(c);
        if (it == m_cache.end()) {
            std::string bytes;
            if (m_iconv != reinterpret_cast<iconv_t>(-1)) {
                char in[2] = {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
                char buf[8];
                char* inp = in;
                size_t inLeft = 2;
                char* outp = buf;
                size_t outLeft = sizeof buf;
                ::iconv(m_iconv, nullptr, nullptr, nullptr, nullptr);
                if (::iconv(m_iconv, &inp, &inLeft, &outp, &outLeft) != static_cast<size_t>(-1) &&
                    inLeft == 0) {
                    size_t n = sizeof buf - outLeft;
                    // A shift sequence to end a stateful encoding is not wanted here.
                    ::iconv(m_iconv, nullptr, nullptr, &outp, &outLeft);
                    if (sizeof buf - outLeft == n) bytes.assign(buf, n);
                }
            }
            it = m_cache.emplace(c, std::move(bytes)).first;
        }
        if (it->second.empty())
            escape(c, out);
        else
            out += it->second;
    }

    bool m_utf8 = false;
    iconv_t m_iconv = reinterpret_cast<iconv_t>(-1);
    std::unordered_map<char16_t, std::string> m_cache;
};

// Group codes as files write them: right-aligned in three places.
const std::array<std::string, 1072>& codeLines() {
    static const auto table = [] {
        std::array<std::string, 1072> t;
        for (int c = 0; c < 1072; ++c) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "%3d\n", c);
            t[static_cast<size_t>(c)] = buf;
        }
        return t;
    }();
    return table;
}

class Writer {
public:
    explicit Writer(const Drawing& d) : m_d(d), m_text(d), m_codes(codeLines()) {
        m_version = versionNumber(d.header().version);
        // The 1992 format has handles only where the file had them ($HANDLING says so, and
        // files that do not say give them or not).
        const HeaderVariable* handling = d.headerVariable(u"$HANDLING");
        m_handles =
            m_version > 1009 || (handling ? headerInt(u"$HANDLING") != 0 : d.handlesFromFile());
        for (ObjectIndex i = 0; i < d.objectCount(); ++i)
            if (d.object(i).erased) {
                m_anyErased = true;
                break;
            }
    }

    // Writes the whole text, handing full stretches to `flush` as it goes.
    template <typename Flush>
    void run(std::string& out, Flush&& userFlush) {
        m_out = &out;
        auto flush = [&] {
            const size_t before = m_out->size();
            userFlush();  // a flush into memory keeps the text where it is
            m_flushed += before - m_out->size();
        };
        classify();
        writeHeader();
        flush();
        writeTables();
        flush();
        writeSection(u"BLOCKS", m_blocks, flush);
        writeSection(u"ENTITIES", m_entities, flush);
        writeSection(u"OBJECTS", m_objects, flush);
        str(0, u"EOF");
    }

private:
    struct Table {
        ObjectIndex head;
        std::vector<ObjectIndex> records;
        int kind;  // a TableKind, or -1 for a table the host does not know
    };

    int64_t headerInt(ZvStringView name) const {
        const HeaderVariable* v = m_d.headerVariable(name);
        if (!v || v->values.empty()) return 0;
        return v->values.front().integer;
    }

    // Puts every object in its section: table heads with their records, blocks with their
    // entities, the entities of model and paper space, the objects section; in file order.
    void classify() {
        const size_t n = m_d.objectCount();
        // 1: a record of a table the host keeps, 2: placed in its table's run.
        std::vector<uint8_t> record(n, 0);
        for (size_t k = 0; k < static_cast<size_t>(TableKind::kCount); ++k)
            for (ObjectIndex i : m_d.table(static_cast<TableKind>(k))) record[i] = 1;
        bool inTable = false;
        bool inBlock = false;
        for (ObjectIndex i = 0; i < n; ++i) {
            const ObjectRecord& rec = m_d.object(i);
            ZvStringView type = m_d.typeName(i);
            if (rec.space == Space::kNone && type == u"TABLE" && !inBlock) {
                m_tables.push_back({i, {}, tableKind(i)});
                inTable = true;
                continue;
            }
            if (inTable && rec.space == Space::kNone && (record[i] || type != u"DICTIONARY")) {
                m_tables.back().records.push_back(i);
                record[i] = 2;
                continue;
            }
            inTable = false;
            if (rec.space == Space::kBlock && type == u"BLOCK") {
                inBlock = true;
                m_blocks.push_back(i);
                continue;
            }
            if (inBlock) {
                // A block record the reader made for a file without them stays out.
                if (rec.space != Space::kNone) m_blocks.push_back(i);
                if (rec.space == Space::kNone) record[i] = 2;
                if (type == u"ENDBLK") inBlock = false;
                continue;
            }
            if (rec.space == Space::kModel || rec.space == Space::kPaper)
                m_entities.push_back(i);
            else if (rec.space == Space::kBlock)
                m_blocks.push_back(i);
            else if (!record[i])
                m_objects.push_back(i);
        }
        // Records made after the load go at the end of their table.
        for (Table& t : m_tables) {
            if (t.kind < 0) continue;
            for (ObjectIndex i : m_d.table(static_cast<TableKind>(t.kind)))
                if (record[i] == 1) {
                    t.records.push_back(i);
                    record[i] = 2;
                }
        }
        auto note = [&](ObjectIndex i) {
            if (!m_d.object(i).erased) m_maxHandle = std::max(m_maxHandle, m_d.object(i).handle);
        };
        for (const Table& t : m_tables) {
            note(t.head);
            for (ObjectIndex i : t.records) note(i);
        }
        for (const auto* list : {&m_blocks, &m_entities, &m_objects})
            for (ObjectIndex i : *list) note(i);
    }

    int tableKind(ObjectIndex head) const {
        static constexpr std::pair<std::u16string_view, TableKind> kKinds[] = {
            {u"BLOCK_RECORD", TableKind::kBlock}, {u"DIMSTYLE", TableKind::kDimStyle},
            {u"LAYER", TableKind::kLayer},        {u"LTYPE", TableKind::kLinetype},
            {u"STYLE", TableKind::kTextStyle},    {u"APPID", TableKind::kRegApp},
            {u"VIEW", TableKind::kView},          {u"UCS", TableKind::kUcs},
            {u"VPORT", TableKind::kVport}};
        const Tag* name = m_d.findTag(head, 2);
        if (!name || name->type != ValueType::kString) return -1;
        for (const auto& [word, kind] : kKinds)
            if (equalsUpper(m_d.text(name->aux), word)) return static_cast<int>(kind);
        return -1;
    }

    // --- groups ---------------------------------------------------------------------------
    void code(int c) {
        if (c >= 0 && c < 1072) {
            *m_out += m_codes[static_cast<size_t>(c)];
        } else {
            char buf[16];
            auto r = std::to_chars(buf, buf + sizeof buf, c);
            m_out->append(buf, r.ptr);
            m_out->push_back('\n');
        }
    }
    void str(int c, ZvStringView text) {
        code(c);
        m_text.append(text, *m_out, m_flushed + m_out->size() < kBinaryProbe);
        m_out->push_back('\n');
    }
    void real(int c, double v) {
        code(c);
        char buf[40];
        auto r = std::to_chars(buf, buf + sizeof buf, v);
        m_out->append(buf, r.ptr);
        // A whole number keeps a decimal point, as a real's text does.
        bool plain = true;
        for (const char* p = buf; p < r.ptr; ++p)
            if (*p == '.' || *p == 'e' || *p == 'n' || *p == 'i') plain = false;
        if (plain) m_out->append(".0");
        m_out->push_back('\n');
    }
    void integer(int c, int64_t v) {
        code(c);
        char buf[24];
        auto r = std::to_chars(buf, buf + sizeof buf, v);
        m_out->append(buf, r.ptr);
        m_out->push_back('\n');
    }
    void handle(int c, uint64_t h) {
        code(c);
        char buf[24];
        auto r = std::to_chars(buf, buf + sizeof buf, h, 16);
        for (char* p = buf; p < r.ptr; ++p)
            if (*p >= 'a' && *p <= 'f') *p = static_cast<char>(*p - 32);
        m_out->append(buf, r.ptr);
        m_out->push_back('\n');
    }
    void point(int c, const Point3& p, int axes) {
        real(c, p.x);
        if (axes >= 2) real(c + 10, p.y);
        if (axes >= 3) real(c + 20, p.z);
    }

    void tag(const Tag& t) {
        switch (t.type) {
            case ValueType::kString:
            case ValueType::kBinary:
                str(t.code, m_d.text(t.aux));
                break;
            case ValueType::kReal:
                real(t.code, m_d.real(t));
                break;
            case ValueType::kPoint:
                point(t.code, m_d.point(t),
                      (t.flags & kPointNoY)   ? 1
                      : (t.flags & kPointNoZ) ? 2
                                              : 3);
                break;
            case ValueType::kHandle:
                handle(t.code, m_d.handle(t));
                break;
            default:
                integer(t.code, m_d.integer(t));
                break;
        }
    }

    void value(const GroupValue& g) {
        switch (g.type) {
            case ValueType::kString:
            case ValueType::kBinary:
                str(g.code, g.text);
                break;
            case ValueType::kReal:
                real(g.code, g.real);
                break;
            case ValueType::kPoint:
                point(g.code, g.point, g.axes);
                break;
            case ValueType::kHandle:
                handle(g.code, g.handle);
                break;
            default:
                integer(g.code, g.integer);
                break;
        }
    }

    // --- records --------------------------------------------------------------------------
    bool erasedTarget(const Tag& t) const {
        if (t.type != ValueType::kHandle || m_d.handle(t) == 0) return false;
        ObjectIndex o = m_d.findByHandle(m_d.handle(t));
        return o != kNoObject && m_d.object(o).erased;
    }

    void object(ObjectIndex i) {
        const ObjectRecord& rec = m_d.object(i);
        ZvStringView type = m_d.typeName(i);
        str(0, type);
        if (m_handles) handle(type == u"DIMSTYLE" ? 105 : 5, rec.handle);
        std::span<const Tag> own = m_d.tags(i);
        if (!m_anyErased) {
            for (const Tag& t : own) tag(t);
        } else {
            ownWithoutErased(type, own);
        }
        for (const Tag& t : m_d.xdata(i)) tag(t);
    }

    // The own groups, less the entries that name an erased object: a dictionary's name and
    // reference, a group's member, a reactor, a sort table's entity and its sort handle.
    void ownWithoutErased(ZvStringView type, std::span<const Tag> own) {
        const bool dictionary = type == u"DICTIONARY" || type == u"ACDBDICTIONARYWDFLT";
        const bool group = type == u"GROUP";
        const bool sortTable = type == u"SORTENTSTABLE";
        bool inReactors = false;
        for (size_t k = 0; k < own.size(); ++k) {
            const Tag& t = own[k];
            if (t.code == 102 && t.type == ValueType::kString) {
                ZvStringView v = m_d.text(t.aux);
                inReactors = v == u"{ACAD_REACTORS";
                if (v == u"}") inReactors = false;
            }
            if (dictionary && t.code == 3 && k + 1 < own.size() &&
                (own[k + 1].code == 350 || own[k + 1].code == 360) && erasedTarget(own[k + 1])) {
                ++k;
                continue;
            }
            if (sortTable && t.code == 331 && erasedTarget(t)) {
                if (k + 1 < own.size() && own[k + 1].code == 5) ++k;
                continue;
            }
            if ((group && t.code == 340) || (inReactors && t.code == 330) ||
                (dictionary && (t.code == 350 || t.code == 360))) {
                if (erasedTarget(t)) continue;
            }
            tag(t);
        }
    }

    void writeHeader() {
        const auto& vars = m_d.headerVariables();
        if (vars.empty()) return;
        str(0, u"SECTION");
        str(2, u"HEADER");
        for (const HeaderVariable& v : vars) {
            str(9, v.name);
            if (equalsUpper(v.name, u"$HANDSEED") && !v.values.empty() &&
                v.values.front().type == ValueType::kHandle) {
                // Past every handle written, those of objects made since the load too.
                handle(v.values.front().code, std::max(v.values.front().handle, m_maxHandle + 1));
                for (size_t k = 1; k < v.values.size(); ++k) value(v.values[k]);
                continue;
            }
            for (const GroupValue& g : v.values) value(g);
        }
        str(0, u"ENDSEC");
    }

    void writeTables() {
        if (m_tables.empty()) return;
        str(0, u"SECTION");
        str(2, u"TABLES");
        for (const Table& t : m_tables) {
            object(t.head);
            for (ObjectIndex i : t.records)
                if (!m_d.object(i).erased) object(i);
            str(0, u"ENDTAB");
        }
        str(0, u"ENDSEC");
    }

    template <typename Flush>
    void writeSection(ZvStringView name, const std::vector<ObjectIndex>& objects, Flush& flush) {
        if (objects.empty()) return;
        str(0, u"SECTION");
        str(2, name);
        for (ObjectIndex i : objects) {
            if (m_d.object(i).erased) continue;
            object(i);
            if (m_out->size() >= kStretch) flush();
        }
        str(0, u"ENDSEC");
    }

    static constexpr size_t kStretch = 1u << 20;
    // Readers look at the first 4 KB of a file for the control bytes of a binary file.
    static constexpr size_t kBinaryProbe = 4096;
    size_t m_flushed = 0;  // bytes handed on before the current stretch

    const Drawing& m_d;
    TextEncoder m_text;
    const std::array<std::string, 1072>& m_codes;
    std::string* m_out = nullptr;
    int m_version = 0;
    bool m_handles = true;
    bool m_anyErased = false;
    uint64_t m_maxHandle = 0;  // of the objects written
    std::vector<Table> m_tables;
    std::vector<ObjectIndex> m_blocks;
    std::vector<ObjectIndex> m_entities;
    std::vector<ObjectIndex> m_objects;
};

// --- files ----------------------------------------------------------------------------------

std::string systemReason(int error) { return std::strerror(error); }

bool writeAll(int fd, const std::string& path, const char* data, size_t size, int& error) {
    const ZvString wide = fromUtf8(path);
    if (faults::shouldFail(faults::FileOp::Write, wide)) {
        error = errno;
        return false;
    }
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool syncFile(int fd, const std::string& path, int& error) {
    if (faults::shouldFail(faults::FileOp::Sync, fromUtf8(path)) || ::fsync(fd) != 0) {
        error = errno;
        return false;
    }
    return true;
}

// A new file in `folder` whose name starts with `prefix`, created exclusively (never through
// a link, mode 0600) by the platform and handed back open: its descriptor, or -1 with `error`
// set. The name is never opened again.
int createExclusive(const std::string& folder, const std::string& prefix, std::string& path,
                    int& error) {
    std::optional<zv::TempFile> made = zv::createUniqueTempFile(fromUtf8(folder), fromUtf8(prefix));
    if (!made) {
        error = errno;
        return -1;
    }
    path = toUtf8(made->path);
    return made->fd;
}

unsigned defaultMode() {
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return 0666u & ~static_cast<unsigned>(mask);
}

// Streams the text of the drawing into `fd` in stretches.
bool streamTo(const Drawing& drawing, int fd, const std::string& path, int& error) {
    std::string out;
    out.reserve(2u << 20);
    bool ok = true;
    auto flush = [&] {
        if (ok && !out.empty()) ok = writeAll(fd, path, out.data(), out.size(), error);
        out.clear();
    };
    Writer(drawing).run(out, flush);
    flush();
    return ok;
}

bool readWhole(int fd, std::string& bytes, int& error) {
    bytes.clear();
    char buf[1 << 16];
    off_t at = 0;
    for (;;) {
        ssize_t n = ::pread(fd, buf, sizeof buf, at);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            return false;
        }
        if (n == 0) return true;
        bytes.append(buf, static_cast<size_t>(n));
        at += n;
    }
}

// Rewrites `target` in place (its folder takes no new file): a copy of the old bytes is
// kept in the temporary folder first, and put back when the rewrite fails.
bool rewriteInPlace(const Drawing& drawing, const std::string& target, WriteError& error) {
    int fd = ::open(target.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        error.message = "cannot open the drawing to rewrite it: " + systemReason(errno);
        return false;
    }
    int e = 0;
    std::string old;
    if (!readWhole(fd, old, e)) {
        ::close(fd);
        error.message = "cannot read the drawing before rewriting it: " + systemReason(e);
        return false;
    }
    std::string folder = toUtf8(zv::tempFolder());
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    std::string copyPath;
    int copy = createExclusive(folder, "zvdrawing-copy-", copyPath, e);
    if (copy < 0) {
        ::close(fd);
        error.message =
            "the folder takes no new file and no copy of the drawing could be kept "
            "in " +
            folder + ": " + systemReason(e);
        return false;
    }
    if (!writeAll(copy, copyPath, old.data(), old.size(), e) || !syncFile(copy, copyPath, e)) {
        ::close(copy);
        ::unlink(copyPath.c_str());
        ::close(fd);
        error.message = "cannot keep a copy of the drawing before rewriting it: " + systemReason(e);
        return false;
    }
    ::close(copy);

    std::string text = writeDxf(drawing);
    bool ok = ::lseek(fd, 0, SEEK_SET) == 0 || (e = errno, false);
    ok = ok && writeAll(fd, target, text.data(), text.size(), e);
    ok = ok && (::ftruncate(fd, static_cast<off_t>(text.size())) == 0 || (e = errno, false));
    ok = ok && syncFile(fd, target, e);
    if (ok) {
        ::close(fd);
        ::unlink(copyPath.c_str());
        return true;
    }
    // Put the old bytes back.
    int e2 = 0;
    bool restored = ::lseek(fd, 0, SEEK_SET) == 0 &&
                    writeAll(fd, target, old.data(), old.size(), e2) &&
                    ::ftruncate(fd, static_cast<off_t>(old.size())) == 0 && ::fsync(fd) == 0;
    ::close(fd);
    if (restored) {
        ::unlink(copyPath.c_str());
        error.message = "cannot rewrite the drawing: " + systemReason(e) + " (it is unchanged)";
    } else {
        error.message = "cannot rewrite the drawing: " + systemReason(e) +
                        "; its old content is kept in " + copyPath;
    }
    return false;
}

}  // namespace

std::string writeDxf(const Drawing& drawing) {
    std::string out;
    Writer(drawing).run(out, [] {});
    return out;
}

bool writeDxfFile(const Drawing& drawing, const std::string& path, WriteError& error,
                  WriteMethod* method) {
    namespace fs = std::filesystem;
    error = WriteError{path, {}};
    if (method) *method = WriteMethod::kReplaced;
    std::string target = path;
    struct stat st {};
    bool exists = false;
    if (::lstat(path.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            std::error_code ec;
            fs::path resolved = fs::canonical(path, ec);
            if (!ec) target = resolved.string();
            if (::lstat(target.c_str(), &st) != 0) st = {};
        }
        exists = st.st_mode != 0;
        if (exists && !S_ISREG(st.st_mode)) {
            error.message = "not a regular file; nothing was written";
            return false;
        }
    }
    std::string folder = fs::path(target).parent_path().string();
    if (folder.empty()) folder = ".";
    const std::string base = fs::path(target).filename().string();
    const unsigned mode = exists ? (st.st_mode & 07777) : defaultMode();

    std::string temp;
    int e = 0;
    int fd = createExclusive(folder, "." + base + ".", temp, e);
    if (fd < 0) {
        if (exists && (e == EACCES || e == EPERM || e == EROFS) &&
            ::access(target.c_str(), W_OK) == 0) {
            if (method) *method = WriteMethod::kInPlace;
            return rewriteInPlace(drawing, target, error);
        }
        error.message = "cannot create a temporary file in " + folder + ": " + systemReason(e) +
                        (exists ? " (the drawing is unchanged)" : "");
        return false;
    }
    auto fail = [&](const std::string& step) {
        // A name that no longer holds our file (ESTALE) is not ours to take away.
        if (e != ESTALE) ::unlink(temp.c_str());
        error.message =
            step + ": " + systemReason(e) + (exists ? " (the drawing is unchanged)" : "");
        return false;
    };
    if (!streamTo(drawing, fd, temp, e)) {
        ::close(fd);
        return fail("cannot write the drawing");
    }
    if (!zv::setFileMode(fd, mode)) {
        e = errno;
        ::close(fd);
        return fail("cannot set the permissions of the new file");
    }
    if (!syncFile(fd, temp, e)) {
        ::close(fd);
        return fail("cannot sync the new file to the disk");
    }
    // Renamed while still open, so that the name is checked to be this very file.
    if (!zv::renameFile(fromUtf8(temp), fromUtf8(target), fd)) {
        e = errno;
        ::close(fd);
        return fail("cannot put the new file in place of the old one");
    }
    // The new file is synced and in place: a failing close loses nothing.
    ::close(fd);
    return true;
}

}  // namespace zv::host::dxf

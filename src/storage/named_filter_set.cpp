// The named-filter file: locating and opening it, reading its records into the set's lists,
// and writing it through a temporary file that replaces it in one step.
#include "storage/named_filter_set.h"

#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "host/api.h"
#include "host/database.h"
#include "model/catalog.h"
#include "model/item_text.h"
#include "platform/module.h"
#include "platform/object.h"
#include "platform/os.h"

namespace {

constexpr int16_t kOperatorCode = -4;
constexpr int16_t kNoOperatorCode = -1;
constexpr int32_t kAppNameCode = -3;
constexpr int32_t kColourCode = 62;
// Open flags: read only (text mode); create when missing, keep the contents, read and write.
constexpr unsigned kOpenForReading = 0;
constexpr unsigned kOpenForWriting =
    CStdioFile::modeCreate | CStdioFile::modeNoTruncate | CStdioFile::modeReadWrite;
// Create or empty, read and write (text mode): the temporary file.
constexpr unsigned kOpenTemporary = CStdioFile::modeCreate | CStdioFile::modeReadWrite;
constexpr ZvStringView kTempPrefix = u"~filter";

bool StartsWith(const ZvString& line, ZvStringView marker) {
    return line.size() >= marker.size() && ZvStringView(line).substr(0, marker.size()) == marker;
}

ZvString LoadText(uint32_t id) {
    ZvString text;
    AfxLoadString(id, text);
    return text;
}

void Alert(const ZvString& text) { zvedAlert(text.c_str()); }

// Why a file on the support path, or its folder, is not to be trusted: it belongs to another
// user (the system's own files aside), or others may change it (a folder that others may
// write in without the sticky bit, where they could swap the file). Empty when it may be used.
// A symbolic link is judged as a link (whose owner chose its target), then as its target.
ZvString DistrustOf(const ZvString& path) {
    const unsigned me = zv::currentUser();
    auto foreign = [me](const zv::FileInfo& info) { return info.owner != me && info.owner != 0; };
    auto folderOf = [](const ZvString& p) {
        const size_t slash = p.find_last_of(u'/');
        if (slash == ZvString::npos) return ZvString(u".");
        return slash == 0 ? ZvString(u"/") : p.substr(0, slash);
    };
    auto judgeFolder = [&](const ZvString& folder) -> ZvString {
        zv::FileInfo info;
        if (!zv::pathInfo(folder, info, true)) return {};
        if (foreign(info)) return u"its folder " + folder + u" belongs to another user";
        if ((info.mode & 0002) != 0 && (info.mode & 01000) == 0) {
            return u"its folder " + folder + u" may be written by other users";
        }
        return {};
    };
    ZvString current = path;
    for (int depth = 0; depth < 40; ++depth) {
        if (ZvString why = judgeFolder(folderOf(current)); !why.empty()) return why;
        zv::FileInfo info;
        if (!zv::pathInfo(current, info)) return {};  // missing: created by this user
        if (foreign(info)) {
            return (info.symlink ? u"the link " : u"the file ") + current +
                   u" belongs to another user";
        }
        if (!info.symlink) {
            if ((info.mode & 0002) != 0)
                return u"the file " + current + u" may be written by other users";
            return {};
        }
        std::error_code error;
        const std::filesystem::path link(zv::toUtf8(current));
        std::filesystem::path next = std::filesystem::read_symlink(link, error);
        if (error) return {};
        if (next.is_relative()) next = link.parent_path() / next;
        current = zv::fromUtf8(next.lexically_normal().string());
    }
    return u"it is a chain of links too long to follow";
}

// The numbers of the file are read with the C library's conversions in its default locale,
// whatever locale the process has chosen.
locale_t ClassicLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

// Runs a C conversion over the text as narrow characters; characters outside ASCII end a
// number. Lines of the file are short, so a buffer on the stack nearly always does.
template <typename Convert>
auto ConvertNarrow(ZvStringView text, Convert convert) {
    char small[256];
    std::string large;
    char* narrow = small;
    if (text.size() >= sizeof small) {
        large.resize(text.size() + 1);
        narrow = large.data();
    }
    size_t n = 0;
    for (ZvChar c : text) narrow[n++] = c < 0x80 ? static_cast<char>(c) : '\x7F';
    narrow[n] = 0;
    return convert(narrow);
}

double LeadingReal(ZvStringView text) {
    return ConvertNarrow(text, [](const char* s) { return strtod_l(s, nullptr, ClassicLocale()); });
}

long LeadingInteger(ZvStringView text) {
    return ConvertNarrow(text,
                         [](const char* s) { return strtol_l(s, nullptr, 10, ClassicLocale()); });
}

// The text after the first occurrence of `c` (the whole text when there is none).
ZvStringView After(ZvStringView text, ZvChar c) {
    const size_t at = text.find(c);
    return at == ZvStringView::npos ? text : text.substr(at + 1);
}

// The value line's group code: after the opening parenthesis, a space marks the form of the
// attached-data application ( -3("...")), otherwise the leading integer, kept to the 16 bits
// an item holds it in, so that the item's kind and row follow from the code it keeps and a
// save gives back the same item.
int32_t GroupCodeOf(const ZvString& line) {
    const ZvStringView rest = line.empty() ? ZvStringView() : ZvStringView(line).substr(1);
    if (!rest.empty() && rest.front() == u' ') return kAppNameCode;
    return static_cast<int16_t>(static_cast<uint16_t>(LeadingInteger(rest)));
}

// The quoted text of a value line: after the first double quote, without the closing
// characters (three for the -3 form, two otherwise). It ends at a zero character (only a
// damaged file holds one), as the host string an item keeps it in does, so that the item's
// row and kind are found from the text it keeps and it reads back the same after a save.
ZvString QuotedText(const ZvString& line) {
    const size_t closing = line.size() > 1 && line[1] == u' ' ? 3 : 2;
    ZvStringView rest = After(line, u'"');
    rest = rest.substr(0, rest.size() > closing ? rest.size() - closing : 0);
    return ZvString(rest.substr(0, rest.find(u'\0')));
}

void ParsePoint(const ZvString& line, double point[3]) {
    ZvStringView rest = line;
    for (int axis = 0; axis < 3; ++axis) {
        rest = After(rest, u' ');
        point[axis] = LeadingReal(rest);
    }
}

ZvStringView ValueAfterDot(const ZvString& line) { return After(After(line, u' '), u' '); }

double ParseReal(const ZvString& line) { return LeadingReal(ValueAfterDot(line)); }

int16_t ParseColour(const ZvString& line) {
    return static_cast<int16_t>(static_cast<uint16_t>(LeadingInteger(ValueAfterDot(line))));
}

ZvString IntText(long value) { return zv::u(std::to_string(value)); }

// "%.15f": fixed point with fifteen decimals and the period, independent of the locale. A
// value that fifteen decimals do not hold (one read from a hand-edited file with more digits,
// or one smaller than 1e-15) is written with as many decimals as it takes to read back the
// same, still in fixed point, so that a save never changes a value.
ZvString FixedText(double value) {
    char buffer[400];
    auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 15);
    std::string text(buffer, static_cast<size_t>(result.ptr - buffer));
    const double back = strtod_l(text.c_str(), nullptr, ClassicLocale());
    if (std::isfinite(value) && std::memcmp(&back, &value, sizeof value) != 0) {
        result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
        text.assign(buffer, static_cast<size_t>(result.ptr - buffer));
    }
    return zv::u(text);
}

bool IsLabelKind(int32_t kind) {
    return kind == kText || kind == kPoint || kind == kReal || kind == kNamed;
}

bool IsOperandKind(int32_t kind) {
    return kind == kPoint || kind == kReal || kind == kColor || kind == kVector;
}

// The file that a replacement must put the new content in place of: the target of a symbolic
// link, so that the link stays and its target changes.
std::filesystem::path ReplacementTarget(const ZvString& path) {
    std::filesystem::path target(zv::toUtf8(path));
    std::error_code error;
    if (std::filesystem::is_symlink(target, error)) {
        std::filesystem::path resolved = std::filesystem::canonical(target, error);
        if (!error) return resolved;
    }
    return target;
}

// The lines of a file as the bytes its stream gives (text mode: CR LF as a line feed), read in
// large blocks; a line is given without its line feed.
class RawLineReader {
public:
    explicit RawLineReader(CStdioFile& file) : m_file(file), m_block(1 << 16, '\0') {}

    // False at the end of the file when no byte is left.
    bool next(std::string& line) {
        line.clear();
        bool any = false;
        for (;;) {
            if (m_at == m_filled) {
                m_filled = m_file.Read(m_block.data(), static_cast<unsigned>(m_block.size()));
                m_at = 0;
                if (m_filled == 0) return any;
            }
            any = true;
            const char* begin = m_block.data() + m_at;
            const char* end = m_block.data() + m_filled;
            const char* feed = std::find(begin, end, '\n');
            line.append(begin, feed);
            m_at += static_cast<size_t>(feed - begin);
            if (feed != end) {
                ++m_at;
                return true;
            }
        }
    }

    // Writes what is left of the file, from the next line on, to `out` as it is.
    void drainTo(CStdioFile& out) {
        if (m_at < m_filled)
            out.Write(m_block.data() + m_at, static_cast<unsigned>(m_filled - m_at));
        m_at = m_filled = 0;
        for (;;) {
            const unsigned n = m_file.Read(m_block.data(), static_cast<unsigned>(m_block.size()));
            if (n == 0) return;
            out.Write(m_block.data(), n);
        }
    }

private:
    CStdioFile& m_file;
    std::string m_block;
    size_t m_at = 0;
    size_t m_filled = 0;
};

bool IsRegularOrMissing(const ZvString& path) {
    std::error_code error;
    const auto status = std::filesystem::status(std::filesystem::path(zv::toUtf8(path)), error);
    return status.type() == std::filesystem::file_type::not_found ||
           status.type() == std::filesystem::file_type::regular;
}

// Writes each line and a line feed; errors surface as CFileException. WriteString ends at a
// zero character; one that a damaged file held is written as the zero byte it was read from,
// so the rest of its line is not lost.
void WriteLines(ZvCStdioFile& out, const std::vector<ZvString>& lines) {
    for (const ZvString& line : lines) {
        size_t start = 0;
        for (size_t zero = line.find(u'\0');; zero = line.find(u'\0', start)) {
            out.WriteString(
                line.substr(start, zero == ZvString::npos ? zero : zero - start).c_str());
            if (zero == ZvString::npos) break;
            out.Write("", 1);
            start = zero + 1;
        }
        out.WriteString(u"\n");
    }
}

}  // namespace

bool NamedFilterSet::OpenFilterFile(bool forWriting) {
    if (file.IsOpen()) {
        try {
            file.Close();
        } catch (const CFileException&) {
        }
    }
    filePath.clear();
    // The file name, then the support path or the "Support" folder under the root folder. A
    // path that does not fit the host's path buffers counts as not found; it is never cut.
    const ZvString name = LoadText(kStrFilterFileName);
    if (!name.empty()) {
        ZvChar found[kZvMaxPath] = {};
        if (zvedFindFile(name.c_str(), found, kZvMaxPath) == kZvNormal) {
            const ZvStringView text(found, std::find(found, found + kZvMaxPath, 0) - found);
            if (!text.empty() && text.size() < static_cast<size_t>(kZvMaxPath)) {
                filePath = ZvString(text);
            }
        } else if (ZvDbHostApplicationServices* services = zvdbHostApplicationServices()) {
            ZvString root;
            if (services->getRootFolder(root) == kZvOk && !root.empty()) {
                ZvString path = zv::pathAppend(zv::pathAppend(root, u"Support"), name);
                if (path.size() < static_cast<size_t>(kZvMaxPath)) filePath = std::move(path);
            }
        }
    }

    // A file or folder that another user may have put there or can change is not used: its
    // lists could select anything, and a rewrite would write where that user chose.
    if (!filePath.empty()) {
        const ZvString distrust = DistrustOf(filePath);
        if (!distrust.empty()) {
            const ZvString text =
                u"The named filter file " + filePath + u" is not used: " + distrust + u".";
            if (forWriting) {
                Alert(text);
            } else {
                zvutPrintf(u"%s\n", text.c_str());
            }
            return false;
        }
    }
    // Only a regular file (or a link to one) is the named-filter file: opening a pipe would
    // wait for a writer, and a device never ends.
    CFileException openError(filePath, "no path for the file was found");
    const bool opened =
        !filePath.empty() && IsRegularOrMissing(filePath) &&
        file.Open(filePath.c_str(), forWriting ? kOpenForWriting : kOpenForReading, &openError);
    file.m_encoding = kAnsi;
    file.m_bUseEscapes = true;
    if (!forWriting) return opened;
    if (!opened) {
        ZvString text = LoadText(kStrFilterFileNotWritable);
        if (!filePath.empty()) {
            text += u" (" + filePath + u": " +
                    (IsRegularOrMissing(filePath) ? zv::fromUtf8(openError.reason())
                                                  : ZvString(u"not a regular file")) +
                    u")";
        }
        Alert(text);
        return false;
    }
    // A new or empty file gets its header line. Only a file that is empty may be written
    // here: a file that cannot be read or measured is left as it is.
    // (A file of the system's may say length 0 and hold bytes: it is empty only when no byte
    // can be read either.)
    bool empty = false;
    try {
        char first = 0;
        empty = file.GetLength() == 0 && file.Read(&first, 1) == 0;
    } catch (const CFileException& error) {
        try {
            file.Close();
        } catch (const CFileException&) {
        }
        Alert(u"The named filter file " + filePath + u" cannot be read (" +
              zv::fromUtf8(error.reason()) + u"); it was left unchanged.");
        return false;
    }
    if (!empty) return true;
    try {
        file.SeekToEnd();
        file.WriteString(LoadText(kStrFilterFileHeader).c_str());
        file.WriteString(u"\n");
        file.Flush();
    } catch (const CFileException& error) {
        // The file was empty: leave it empty rather than holding part of a header.
        try {
            file.SetLength(0);
        } catch (const CFileException&) {
        }
        try {
            file.Close();
        } catch (const CFileException&) {
        }
        Alert(LoadText(kStrFilterFileNotWritable) + u" (" + filePath + u": " +
              zv::fromUtf8(error.reason()) + u")");
        return false;
    }
    return true;
}

bool NamedFilterSet::ReadNamedFilters() {
    readFault = {};
    m_nameLine = 0;
    m_textSectionLine = 0;
    // A stream that fails part-way counts as a malformed file: the lists read so far stay.
    try {
        return ReadRecords(file, nullptr);
    } catch (const CFileException&) {
        return Malformed(FilterFileFault::kStreamError, 0);
    }
}

bool NamedFilterSet::Malformed(FilterFileFault fault, int64_t line) {
    readFault = {fault, line};
    return false;
}

bool NamedFilterSet::ReadRecords(ZvCStdioFile& in, FilterFileOutline* outline,
                                 RecordLines* last) {
    ZvCStdioFile::LineReader reader(in);
    const bool result = ReadRecordLines(reader, outline, last);
    // The file stands just after the last line read, as it would after reading it line by
    // line (a tool that checks a file tells from there whether lines follow).
    reader.Finish();
    return result;
}

bool NamedFilterSet::ReadRecordLines(ZvCStdioFile::LineReader& in, FilterFileOutline* outline,
                                     RecordLines* lastRecord) {
    ZvString line;
    int64_t lineNumber = 0;  // of the line read last
    bool tooLong = false;
    auto next = [&] {
        in.ReadBoundedLine(line, static_cast<size_t>(kMaxLineLength), tooLong);
        ++lineNumber;
        return !tooLong;
    };
    // Where the records the reader takes end: the line it stopped at, or the name line of the
    // record it could not take.
    auto stopAt = [&](int64_t at) {
        if (outline != nullptr) outline->stopLine = at;
    };
    if (!next()) {
        stopAt(lineNumber);
        return Malformed(FilterFileFault::kLineTooLong, lineNumber);
    }
    if (outline != nullptr) outline->header = !line.empty() && line.front() == u';';
    stopAt(lineNumber);
    if (line.empty()) return true;  // no header: no records
    if (!next()) {
        stopAt(lineNumber);
        return Malformed(FilterFileFault::kLineTooLong, lineNumber);
    }
    stopAt(lineNumber);
    if (line.empty()) return true;
    if (!StartsWith(line, kNameMarker)) {
        return Malformed(FilterFileFault::kSecondLineNotName, lineNumber);
    }
    ZvString name = line.substr(kNameMarker.size());
    int64_t nameLine = lineNumber;
    loadIndex = static_cast<int32_t>(lists.size());

    for (int32_t record = 0; record < kMaxNamedRecords; ++record) {
        stopAt(nameLine);
        std::vector<ZvString> valueLines;
        std::vector<ZvString> textLines;
        valueLines.reserve(16);
        textLines.reserve(16);
        valueLines.push_back(name);
        // Value section: it must end with the text-section line. A section beyond the bound is
        // no record this program writes; reading stops there as for a cut-off section.
        for (int32_t n = 0;; ++n) {
            if (n == kMaxSectionLines) {
                return Malformed(FilterFileFault::kSectionTooLong, lineNumber + 1);
            }
            if (!next()) return Malformed(FilterFileFault::kLineTooLong, lineNumber);
            if (line.empty()) return Malformed(FilterFileFault::kSectionCutOff, lineNumber);
            if (StartsWith(line, kTextMarker)) {
                textLines.push_back(line.substr(kTextMarker.size()));
                break;
            }
            valueLines.push_back(std::move(line));
        }
        const int64_t textSectionLine = lineNumber;
        // Text section: ends with the next name line, or with an empty line or the end of the
        // file, which make this record the last one.
        bool last = false;
        int64_t nextNameLine = 0;
        ZvString nextName;
        for (int32_t n = 0;; ++n) {
            if (n == kMaxSectionLines) {
                return Malformed(FilterFileFault::kSectionTooLong, lineNumber + 1);
            }
            if (!next()) return Malformed(FilterFileFault::kLineTooLong, lineNumber);
            if (line.empty()) {
                last = true;
                break;
            }
            if (StartsWith(line, kNameMarker)) {
                nextName = line.substr(kNameMarker.size());
                nextNameLine = lineNumber;
                break;
            }
            textLines.push_back(std::move(line));
        }
        m_nameLine = nameLine;
        m_textSectionLine = textSectionLine;
        // Outlining a file only checks each record as the reader would take it: no list.
        if (!ParseRecord(valueLines, textLines, outline == nullptr)) return false;
        if (lastRecord != nullptr) {
            lastRecord->values = std::move(valueLines);
            lastRecord->texts = std::move(textLines);
        }
        if (outline != nullptr) {
            outline->records.push_back({nameLine, last ? lineNumber : nextNameLine, name});
        }
        name = std::move(nextName);
        nameLine = nextNameLine;
        ++loadIndex;
        if (last) {
            stopAt(lineNumber);
            return true;
        }
    }
    // The bound: the records from here on are not read.
    stopAt(nameLine);
    if (outline != nullptr) outline->boundReached = true;
    return true;
}

bool NamedFilterSet::ReadRecord(const std::vector<ZvString>& valueLines,
                                const std::vector<ZvString>& textLines) {
    return ParseRecord(valueLines, textLines, true);
}

bool NamedFilterSet::ParseRecord(const std::vector<ZvString>& valueLines,
                                 const std::vector<ZvString>& textLines, bool build) {
    // The list is filled as the last of the set, which is the one just appended, whatever
    // lists the set held before reading began.
    CFilter* list = nullptr;
    if (build) {
        lists.push_back(
            std::make_unique<CFilter>(valueLines.empty() ? ZvString() : valueLines[0]));
        list = lists.back().get();
    }

    size_t textLine = 1;
    for (size_t i = 1; i < valueLines.size(); ++i) {
        const ZvString* line = &valueLines[i];
        int32_t code = GroupCodeOf(*line);
        int32_t kind = ValueKindOf(code);
        ZvString grouping;
        ZvString relational;
        bool hasOperator = false;
        if (kind == kGrouping) {
            ZvString text = QuotedText(*line);
            if (text.size() == 3 || text.size() == 4) {
                grouping = std::move(text);
            } else {
                // A relational operator: the value it applies to is the next line.
                hasOperator = true;
                relational = std::move(text);
                if (++i == valueLines.size()) {
                    return Malformed(FilterFileFault::kOperatorWithoutValue,
                                     m_nameLine + static_cast<int64_t>(i) - 1);
                }
                line = &valueLines[i];
                code = GroupCodeOf(*line);
                kind = ValueKindOf(code);
                if (!IsOperandKind(kind)) {
                    return Malformed(FilterFileFault::kOperatorBeforeNonValue,
                                     m_nameLine + static_cast<int64_t>(i));
                }
            }
        }
        if (IsLabelKind(kind) && textLine >= textLines.size()) {  // no text line names its row
            return Malformed(FilterFileFault::kMissingTextLine,
                             m_textSectionLine + static_cast<int64_t>(textLine));
        }
        if (!build) {
            ++textLine;
            continue;
        }

        int32_t row = 0;
        if (IsLabelKind(kind)) {
            row = FindItemDefByLabel(textLines[textLine]);
        } else if (kind == kObjectType) {
            row = FindItemDef(code, QuotedText(*line));
        } else if (kind == kGrouping) {
            row = FindItemDef(code, grouping);
        } else {
            row = FindItemDef(code, ZvString());
        }

        auto item = std::make_unique<CFilterItem>();
        item->m_opCode = kNoOperatorCode;
        if (hasOperator) {
            item->m_opCode = kOperatorCode;
            item->m_operator = std::move(relational);
        }
        item->m_value.rbnext = nullptr;
        item->m_value.restype = static_cast<int16_t>(code);
        item->m_kind = kind;
        item->m_defIndex = row;
        switch (kind) {
            case kObjectType:
            case kText:
            case kNamed:
                item->setValueString(QuotedText(*line).c_str());
                break;
            case kGrouping:
                item->setValueString(grouping.c_str());
                break;
            case kPoint:
            case kVector:
                ParsePoint(*line, item->m_value.resval.rpoint);
                break;
            case kReal:
                item->m_value.resval.rreal = ParseReal(*line);
                break;
            case kColor:
                item->m_value.resval.rint = ParseColour(*line);
                break;
            default:  // a group code outside the catalog carries no value
                break;
        }
        list->m_items.push_back(std::move(item));
        if (kind == kObjectType) list->AddTypeName(row);
        ++textLine;
    }
    return true;
}

int64_t NamedFilterSet::FindList(const ZvString& name) const {
    for (size_t i = 0; i < lists.size(); ++i) {
        if (lists[i] && lists[i]->DisplayName() == name) return static_cast<int64_t>(i);
    }
    return -1;
}

bool NamedFilterSet::RemoveList(const ZvString& name) {
    const int64_t index = FindList(name);
    if (index < 0) return false;
    lists.erase(lists.begin() + index);
    return true;
}

ZvString NamedFilterSet::ListName(int64_t index) const {
    if (index < 0 || index >= static_cast<int64_t>(lists.size())) {
        throw CInvalidArgException("list index outside the set");
    }
    return lists[static_cast<size_t>(index)] ? lists[static_cast<size_t>(index)]->DisplayName()
                                             : ZvString();
}

CFilter& NamedFilterSet::GetCurrentList() {
    const int64_t index = std::max<int64_t>(currentIndex, 0);
    if (index >= static_cast<int64_t>(lists.size()) || !lists[static_cast<size_t>(index)]) {
        throw CInvalidArgException("no current list");
    }
    return *lists[static_cast<size_t>(index)];
}

void NamedFilterSet::PrepareWorkingList() {
    if (lists.empty() || !lists[0]) throw CInvalidArgException("no working list");
    CFilter& working = *lists[0];
    const CFilter& current = GetCurrentList();
    if (working.DisplayName() == current.DisplayName()) return;
    working.RemoveAllItems();
    for (const auto& item : current.m_items) {
        working.m_items.push_back(std::make_unique<CFilterItem>(*item));
        if (item->m_kind == kObjectType) working.AddTypeName(item->m_defIndex);
    }
    currentIndex = 0;
}

int32_t NamedFilterSet::FormatValueLines(const CFilterItem& item, ZvString& operatorLine,
                                         ZvString& valueLine) const {
    operatorLine.clear();
    valueLine.clear();
    int32_t result = 1;
    if (item.m_opCode == kOperatorCode) {
        operatorLine = u"(-4 . \"" + item.m_operator + u"\")";
        result = 2;
    }
    const int32_t code = item.m_value.restype;
    const auto& value = item.m_value.resval;
    switch (item.m_kind) {
        case kObjectType:
        case kText:
        case kNamed:
        case kGrouping: {
            const ZvChar* text = item.valueString();
            const ZvString string = text ? ZvString(text) : ZvString();
            if (code == kAppNameCode) {
                valueLine = u"( -3(\"" + string + u"\"))";
            } else {
                valueLine = u"(" + IntText(code) + u" . \"" + string + u"\")";
            }
            break;
        }
        case kPoint:
        case kVector:
            valueLine = u"(" + IntText(code) + u" " + FixedText(value.rpoint[0]) + u" " +
                        FixedText(value.rpoint[1]) + u" " + FixedText(value.rpoint[2]) + u")";
            break;
        case kReal:
            valueLine = u"(" + IntText(code) + u" . " + FixedText(value.rreal) + u")";
            break;
        case kColor:
            valueLine = u"(" + IntText(kColourCode) + u" . " + IntText(value.rint) + u")";
            break;
        default:
            // A group code outside the catalog (only a hand-edited file has one) keeps its
            // group code with an empty text, which reads back as the same valueless item.
            valueLine = u"(" + IntText(code) + u" . \"\")";
            break;
    }
    return result;
}

ZvString NamedFilterSet::FormatRecord(const ZvString& name, const CFilter& list,
                                      std::vector<ZvString>& lines) const {
    lines.clear();
    lines.push_back(ZvString(kNameMarker) + name);
    std::vector<ZvString> valueLines;
    for (const auto& item : list.m_items) {
        ZvString operatorLine;
        ZvString valueLine;
        if (FormatValueLines(*item, operatorLine, valueLine) == 2) {
            lines.push_back(std::move(operatorLine));
        }
        valueLines.push_back(std::move(valueLine));
        lines.push_back(valueLines.back());
    }
    lines.push_back(ZvString(kTextMarker) + name);
    for (size_t i = 0; i < list.m_items.size(); ++i) {
        // One text line per item, never an empty one (an empty line ends the file for the
        // reader): an item without a text form gets its label, or else its value line.
        ZvString textLine = FormatItemLine(*list.m_items[i]);
        if (textLine.empty()) textLine = ItemLabel(list.m_items[i]->m_defIndex);
        if (textLine.empty()) textLine = valueLines[i];
        lines.push_back(std::move(textLine));
    }
    if (name.find(u'\n') != ZvString::npos) {
        return u"the name holds a line feed, which would end its line in the file";
    }
    for (size_t i = 0; i < list.m_items.size(); ++i) {
        const ZvChar* text = list.m_items[i]->valueString();
        const bool stringKind =
            list.m_items[i]->m_kind == kObjectType || list.m_items[i]->m_kind == kText ||
            list.m_items[i]->m_kind == kNamed || list.m_items[i]->m_kind == kGrouping;
        if ((stringKind && text != nullptr &&
             ZvStringView(text).find(u'\n') != ZvStringView::npos) ||
            list.m_items[i]->m_operator.find(u'\n') != ZvString::npos) {
            return u"the value of item " + IntText(static_cast<long>(i + 1)) +
                   u" holds a line feed (a text of several lines), which the file cannot hold";
        }
    }
    for (const ZvString& line : lines) {
        if (line.find(u'\n') != ZvString::npos) {
            return u"a line of the list holds a line feed, which the file cannot hold";
        }
        if (line.size() > static_cast<size_t>(kMaxLineLength)) {
            return u"a line of the list is longer than " + IntText(kMaxLineLength) +
                   u" characters, the longest the file can hold";
        }
    }
    return {};
}

void NamedFilterSet::OutlineOf(ZvCStdioFile& in, FilterFileOutline& outline,
                               std::vector<ZvString>* lastLines, FilterFileReadFault& fault) {
    const size_t listsBefore = lists.size();
    const int32_t savedLoadIndex = loadIndex;
    const FilterFileReadFault savedFault = readFault;
    const int64_t savedNameLine = m_nameLine;
    const int64_t savedTextSectionLine = m_textSectionLine;
    auto restore = [&] {
        lists.resize(listsBefore);
        loadIndex = savedLoadIndex;
        readFault = savedFault;
        m_nameLine = savedNameLine;
        m_textSectionLine = savedTextSectionLine;
    };
    outline = {};
    readFault = {};
    RecordLines last;
    try {
        in.SeekToBegin();
        ReadRecords(in, &outline, lastLines != nullptr ? &last : nullptr);
    } catch (const CFileException&) {
        restore();
        throw;
    }
    fault = readFault;
    if (lastLines != nullptr) {
        lastLines->clear();
        if (!outline.records.empty()) {
            // Only the last record read whole becomes a list, to be formatted again.
            ParseRecord(last.values, last.texts, true);
            FormatRecord(outline.records.back().name, *lists.back(), *lastLines);
        }
    }
    restore();
}

namespace {

ZvString FaultText(FilterFileFault fault) {
    switch (fault) {
        case FilterFileFault::kNone:
            return {};
        case FilterFileFault::kSecondLineNotName:
            return u"the line after the header is no list name line";
        case FilterFileFault::kSectionCutOff:
            return u"a list's value section is cut off";
        case FilterFileFault::kSectionTooLong:
            return u"a section is too long";
        case FilterFileFault::kOperatorWithoutValue:
            return u"a relational operator has no value line";
        case FilterFileFault::kOperatorBeforeNonValue:
            return u"a relational operator stands before a value that takes none";
        case FilterFileFault::kMissingTextLine:
            return u"an item has no text line";
        case FilterFileFault::kStreamError:
            return u"the file could not be read";
        case FilterFileFault::kLineTooLong:
            return u"a line is longer than " + IntText(kMaxLineLength) + u" characters";
    }
    return u"the file is malformed";
}

ZvString ReasonText(const std::string& reason) { return zv::fromUtf8(reason); }

ZvString ErrnoText(int error) { return zv::fromUtf8(std::strerror(error)); }

// Copies the rest of `from` to `to`, in blocks, from where each stands.
void CopyRest(CStdioFile& from, CStdioFile& to) {
    std::string block(1 << 16, '\0');
    for (;;) {
        const unsigned n = from.Read(block.data(), static_cast<unsigned>(block.size()));
        if (n == 0) return;
        to.Write(block.data(), n);
    }
}

}  // namespace

bool NamedFilterSet::ReplaceFileContent(const ZvString* removeName, const ZvString* appendName,
                                        const CFilter* appendList) {
    auto closeFile = [this] {
        try {
            file.Close();
        } catch (const CFileException&) {
        }
    };
    const ZvString shown = u"The named filter file " + filePath;
    std::vector<ZvString> record;
    if (appendList != nullptr) {
        const ZvString problem = FormatRecord(*appendName, *appendList, record);
        if (!problem.empty()) {
            closeFile();
            Alert(u"The list \"" + *appendName + u"\" was not saved: " + problem + u".");
            return false;
        }
    }

    // Where the records of the file lie as it stands: the rewrite keeps every line the
    // reader takes except the records taken out, puts the new record where the reader's
    // records end, and copies everything from there on as it is, so the reader makes of the
    // records it did not touch what it made of them before, and stops where it stopped.
    FilterFileOutline outline;
    FilterFileReadFault fault;
    try {
        OutlineOf(file, outline, nullptr, fault);
    } catch (const CFileException& error) {
        closeFile();
        Alert(shown + u" cannot be read (" + ReasonText(error.reason()) +
              u"); it was left unchanged.");
        return false;
    }
    if (!outline.header || fault.fault == FilterFileFault::kSecondLineNotName ||
        (fault.fault == FilterFileFault::kLineTooLong && fault.line <= 2)) {
        closeFile();
        Alert(shown + u" is not a named filter file (" +
              (outline.header || fault.fault == FilterFileFault::kLineTooLong
                   ? FaultText(fault.fault) + u" at line " + IntText(fault.line)
                   : ZvString(u"its first line is no header line")) +
              u"); it was left unchanged.");
        return false;
    }
    std::vector<bool> removed(outline.records.size(), false);
    m_recordsRemoved = 0;
    if (removeName != nullptr) {
        for (size_t i = 0; i < outline.records.size(); ++i) {
            removed[i] = outline.records[i].name == *removeName;
            m_recordsRemoved += removed[i] ? 1 : 0;
        }
    }

    const std::filesystem::path target = ReplacementTarget(filePath);
    const ZvString targetPath = zv::fromUtf8(target.string());
    const ZvString folder = zv::fromUtf8(target.parent_path().string());
    // The new content goes to a temporary file beside the file, which then takes its place.
    // Where the folder takes no new file (a shared folder with a writable file in it), the
    // new content goes to a private temporary file and is copied into the file in place,
    // with a copy of the old content kept to put back on any failure.
    const ZvString besideFolder = folder.empty() ? ZvString(u".") : folder;
    std::optional<zv::TempFile> tempFile =
        zv::createUniqueTempFile(besideFolder, ZvString(kTempPrefix));
    const int besideError = errno;
    const bool inPlace = !tempFile;
    if (inPlace) tempFile = zv::createUniqueTempFile(zv::tempFolder(), ZvString(kTempPrefix));
    if (!tempFile) {
        const int privateError = errno;
        closeFile();
        Alert(shown + u" was left unchanged: no temporary file can be made beside it in " +
              besideFolder + u" (" + ErrnoText(besideError) + u") nor in " + zv::tempFolder() +
              u" (" + ErrnoText(privateError) + u").");
        return false;
    }
    const ZvString tempPath = tempFile->path;

    ZvCStdioFile temp;
    ZvString failure;  // what failed, for the message; empty while all goes well
    ZvString refusal;  // why the new content would not read back as intended
    bool composed = false;
    // The temporary file is written through the descriptor that created it, never opened
    // again by name: another process that can write in the folder could have put something
    // else there.
    if (!temp.Attach(tempFile->fd, tempPath.c_str(), kOpenTemporary)) {
        failure =
            u"the temporary file " + tempPath + u" cannot be used (" + ErrnoText(errno) + u")";
    } else {
        temp.m_encoding = kAnsi;
        temp.m_bUseEscapes = true;
        try {
            file.SeekToBegin();
            RawLineReader reader(file);
            std::string raw;
            int64_t lineNumber = 0;
            size_t at = 0;  // the next record of the outline
            bool recordWritten = false;
            auto writeRecord = [&] {
                if (recordWritten) return;
                recordWritten = true;
                WriteLines(temp, record);
            };
            for (;;) {
                if (lineNumber + 1 == outline.stopLine) {
                    // The records the reader takes end here: the new record, then the rest
                    // as it is.
                    writeRecord();
                    reader.drainTo(temp);
                    break;
                }
                if (!reader.next(raw)) break;
                ++lineNumber;
                while (at < outline.records.size() && outline.records[at].endLine <= lineNumber) {
                    ++at;
                }
                const bool inRemoved = at < outline.records.size() && removed[at] &&
                                       outline.records[at].firstLine <= lineNumber;
                if (inRemoved) continue;
                raw.push_back('\n');
                temp.Write(raw.data(), static_cast<unsigned>(raw.size()));
            }
            writeRecord();
            temp.Flush();
            composed = true;
        } catch (const CFileException& error) {
            failure = u"writing the new content failed (" + ReasonText(error.reason()) + u")";
        }
    }

    // The new content must read back as intended before it replaces anything: the kept
    // records as they were, the new one after them, the reader stopping as it stopped.
    if (composed) {
        try {
            FilterFileOutline check;
            FilterFileReadFault checkFault;
            std::vector<ZvString> lastLines;
            OutlineOf(temp, check, &lastLines, checkFault);
            std::vector<ZvString> expected;
            for (size_t i = 0; i < outline.records.size(); ++i) {
                if (!removed[i]) expected.push_back(outline.records[i].name);
            }
            if (appendName != nullptr) expected.push_back(*appendName);
            std::vector<ZvString> names;
            for (const auto& r : check.records) names.push_back(r.name);
            bool same = names == expected && checkFault.fault == fault.fault;
            // The saved record reads back as the list when its name line and value section
            // come back the same, with a text line for each item. (An item's text line may
            // come back otherwise where the format itself gives it an earlier catalog row of
            // the same type name or label.)
            size_t valuePart = 0;
            while (valuePart < record.size() && !StartsWith(record[valuePart], kTextMarker)) {
                ++valuePart;
            }
            if (same && appendName != nullptr) {
                const std::vector<ZvString>& got = lastLines;
                same = got.size() == record.size() &&
                       std::equal(record.begin(), record.begin() + valuePart + 1, got.begin());
            }
            if (!same) {
                composed = false;
                if (check.boundReached || outline.boundReached) {
                    refusal = u"it holds " + IntText(kMaxNamedRecords) +
                              u" lists, the most that are read from it";
                } else if (names == expected) {
                    // The record itself does not read back as the list: name the first line
                    // of it that comes back otherwise.
                    const std::vector<ZvString>& got = lastLines;
                    size_t line = 0;
                    while (line < valuePart && line < got.size() && record[line] == got[line]) {
                        ++line;
                    }
                    refusal = u"it would not give the list back as it is (line " +
                              IntText(static_cast<long>(line + 1)) + u" of its record, \"" +
                              (line < record.size() ? record[line] : ZvString()) +
                              u"\", would read back otherwise)";
                } else {
                    refusal = u"it is damaged at line " + IntText(fault.line) + u" (" +
                              FaultText(fault.fault) + u")";
                }
            }
        } catch (const CFileException& error) {
            composed = false;
            failure = u"the new content cannot be read back (" + ReasonText(error.reason()) + u")";
        }
    }

    bool written = false;
    if (composed && !inPlace) {
        // The new file takes the permissions of the one it replaces, set on the open file,
        // and takes the file's place only while its name is still the file written.
        try {
            zv::FileInfo info;
            if (!temp.Sync()) {
                failure = u"the new content cannot be put on disk (" + ErrnoText(errno) + u")";
            } else if (!zv::fileInfo(file.GetDescriptor(), info) ||
                       !zv::setFileMode(temp.GetDescriptor(), info.mode & 07777)) {
                failure = u"the new file cannot be given the file's permissions (" +
                          ErrnoText(errno) + u")";
            } else if (!zv::renameFile(tempPath, targetPath, temp.GetDescriptor())) {
                failure = u"the new file cannot take its place (" + ErrnoText(errno) + u")";
            } else {
                written = true;
            }
        } catch (const CFileException& error) {
            failure =
                u"the new content cannot be put on disk (" + ReasonText(error.reason()) + u")";
        }
    } else if (composed) {
        written = RewriteInPlace(temp, failure);
    }

    if (temp.IsOpen()) {
        try {
            temp.Close();
        } catch (const CFileException&) {
            // Written and synced or given up: a failing close changes neither.
        }
    }
    closeFile();
    if (!written) {
        zv::deleteFile(tempPath);
        if (!refusal.empty()) {
            Alert((appendName != nullptr ? u"The list \"" + *appendName + u"\" was not saved"
                                         : ZvString(u"Nothing was deleted")) +
                  u": " + shown + u" " + refusal.substr(3) + u". The file was left unchanged.");
        } else {
            Alert(shown + u" was left unchanged: " + failure + u".");
        }
        return false;
    }
    if (inPlace) zv::deleteFile(tempPath);
    return true;
}

bool NamedFilterSet::RewriteInPlace(ZvCStdioFile& temp, ZvString& failure) {
    // Byte for byte from here on: the kept copy and the file must be the same bytes.
    const std::optional<zv::TempFile> copyFile =
        zv::createUniqueTempFile(zv::tempFolder(), ZvString(kTempPrefix));
    if (!copyFile) {
        failure = u"no temporary file can be made beside it, and no copy of it can be kept in " +
                  zv::tempFolder() + u" (" + ErrnoText(errno) + u")";
        return false;
    }
    CStdioFile copy;
    if (!copy.Attach(copyFile->fd, copyFile->path.c_str(),
                     CStdioFile::modeReadWrite | CStdioFile::typeBinary)) {
        failure = u"no copy of it can be kept (" + ErrnoText(errno) + u")";
        zv::deleteFile(copyFile->path);
        return false;
    }
    file.SetTextMode(false);
    temp.SetTextMode(false);
    try {
        file.SeekToBegin();
        CopyRest(file, copy);
        if (!copy.Sync()) throw CFileException(copyFile->path, std::strerror(errno));
    } catch (const CFileException& error) {
        failure = u"no copy of it can be kept (" + ReasonText(error.reason()) + u")";
        try {
            copy.Close();
        } catch (const CFileException&) {
        }
        zv::deleteFile(copyFile->path);
        return false;
    }
    try {
        file.SeekToBegin();
        file.SetLength(0);
        temp.SeekToBegin();
        CopyRest(temp, file);
        if (!file.Sync()) throw CFileException(filePath, std::strerror(errno));
    } catch (const CFileException& error) {
        failure = u"it could not be rewritten in place (" + ReasonText(error.reason()) + u")";
        // Put the old content back.
        bool restored = false;
        try {
            file.SeekToBegin();
            file.SetLength(0);
            copy.SeekToBegin();
            CopyRest(copy, file);
            restored = file.Sync();
        } catch (const CFileException&) {
            restored = false;
        }
        try {
            copy.Close();
        } catch (const CFileException&) {
        }
        if (restored) {
            zv::deleteFile(copyFile->path);
        } else {
            failure += u", and putting its old content back failed: that content is kept in " +
                       copyFile->path;
        }
        return false;
    }
    try {
        copy.Close();
    } catch (const CFileException&) {
    }
    zv::deleteFile(copyFile->path);
    return true;
}

bool NamedFilterSet::RemoveRecord(const ZvString& name) {
    if (!file.IsOpen()) return false;
    if (!ReplaceFileContent(&name, nullptr, nullptr)) return false;
    if (m_recordsRemoved == 0 && FindList(name) >= 0) {
        // The list came from a record the reader could not take whole (a damaged file), or
        // the file changed since it was read: the file does not hold it as a record.
        Alert(u"The list \"" + name + u"\" is not held whole in the named filter file " + filePath +
              u" (the file may be damaged or changed since it was read); nothing "
              u"was deleted.");
        return false;
    }
    return RemoveList(name);
}

bool NamedFilterSet::AppendRecord(const ZvString& name, int32_t overwrite) {
    if (overwrite == 1) {
        PrepareWorkingList();
        if (!OpenFilterFile(true)) return false;
        if (FindList(name) < 0) {
            // Nothing of that name to replace in the set: the records of the name leave the
            // file and no new record is written.
            ReplaceFileContent(&name, nullptr, nullptr);
            return false;
        }
        // The old records go and the new one comes in the same replacement, so a failure
        // leaves the old record in the file and its list in the set.
        if (!ReplaceFileContent(&name, &name, &GetCurrentList())) return false;
        RemoveList(name);
        return true;
    }
    if (!OpenFilterFile(true)) return false;
    return ReplaceFileContent(nullptr, &name, &GetCurrentList());
}

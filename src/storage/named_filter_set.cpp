// The named-filter file: locating and opening it, reading its records into the set's lists,
// and writing it through a temporary file that replaces it in one step.
#include "storage/named_filter_set.h"

#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <charconv>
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

void AlertNotWritable() { zvedAlert(LoadText(kStrFilterFileNotWritable).c_str()); }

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
// attached-data application ( -3("...")), otherwise the leading integer.
int32_t GroupCodeOf(const ZvString& line) {
    const ZvStringView rest = line.empty() ? ZvStringView() : ZvStringView(line).substr(1);
    if (!rest.empty() && rest.front() == u' ') return kAppNameCode;
    return static_cast<int32_t>(LeadingInteger(rest));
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

// "%.15f": fixed point with fifteen decimals and the period, independent of the locale.
ZvString FixedText(double value) {
    char buffer[400];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 15);
    return zv::u(std::string_view(buffer, static_cast<size_t>(result.ptr - buffer)));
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

    // Only a regular file (or a link to one) is the named-filter file: opening a pipe would
    // wait for a writer, and a device never ends.
    const bool opened = !filePath.empty() && IsRegularOrMissing(filePath) &&
                        file.Open(filePath.c_str(), forWriting ? kOpenForWriting : kOpenForReading);
    file.m_encoding = kAnsi;
    file.m_bUseEscapes = true;
    if (!forWriting) return opened;
    if (!opened) {
        AlertNotWritable();
        return false;
    }
    // A new or empty file gets its header line. A file whose first line is empty but which
    // holds more is left as it is here: writing at this point would overwrite its content;
    // the next replacement of the file puts the header in.
    try {
        ZvString first;
        file.ReadString(first);
        if (first.empty() && file.GetLength() == 0) {
            file.SeekToEnd();
            file.WriteString(LoadText(kStrFilterFileHeader).c_str());
            file.WriteString(u"\n");
            file.Flush();
        }
    } catch (const CFileException&) {
        // The file was empty: leave it empty rather than holding part of a header.
        try {
            file.SetLength(0);
        } catch (const CFileException&) {
        }
        try {
            file.Close();
        } catch (const CFileException&) {
        }
        AlertNotWritable();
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
        return ReadRecords();
    } catch (const CFileException&) {
        return Malformed(FilterFileFault::kStreamError, 0);
    }
}

bool NamedFilterSet::Malformed(FilterFileFault fault, int64_t line) {
    readFault = {fault, line};
    return false;
}

bool NamedFilterSet::ReadRecords() {
    ZvString line;
    int64_t lineNumber = 0;  // of the line read last
    auto next = [&] {
        file.ReadString(line);
        ++lineNumber;
    };
    next();
    if (line.empty()) return true;  // no header: no records
    next();
    if (line.empty()) return true;
    if (!StartsWith(line, kNameMarker)) {
        return Malformed(FilterFileFault::kSecondLineNotName, lineNumber);
    }
    ZvString name = line.substr(kNameMarker.size());
    int64_t nameLine = lineNumber;
    loadIndex = static_cast<int32_t>(lists.size());

    for (int32_t record = 0; record < kMaxNamedRecords; ++record) {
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
            next();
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
        for (int32_t n = 0;; ++n) {
            if (n == kMaxSectionLines) {
                return Malformed(FilterFileFault::kSectionTooLong, lineNumber + 1);
            }
            next();
            if (line.empty()) {
                last = true;
                break;
            }
            if (StartsWith(line, kNameMarker)) {
                name = line.substr(kNameMarker.size());
                nextNameLine = lineNumber;
                break;
            }
            textLines.push_back(std::move(line));
        }
        m_nameLine = nameLine;
        m_textSectionLine = textSectionLine;
        if (!ReadRecord(valueLines, textLines)) return false;
        nameLine = nextNameLine;
        ++loadIndex;
        if (last) return true;
    }
    return true;
}

bool NamedFilterSet::ReadRecord(const std::vector<ZvString>& valueLines,
                                const std::vector<ZvString>& textLines) {
    // The list is filled as the last of the set, which is the one just appended, whatever
    // lists the set held before reading began.
    lists.push_back(std::make_unique<CFilter>(valueLines.empty() ? ZvString() : valueLines[0]));
    CFilter& list = *lists.back();

    size_t textLine = 1;
    for (size_t i = 1; i < valueLines.size(); ++i) {
        auto item = std::make_unique<CFilterItem>();
        item->m_opCode = kNoOperatorCode;
        const ZvString* line = &valueLines[i];
        int32_t code = GroupCodeOf(*line);
        int32_t kind = ValueKindOf(code);
        ZvString grouping;
        if (kind == kGrouping) {
            ZvString text = QuotedText(*line);
            if (text.size() == 3 || text.size() == 4) {
                grouping = std::move(text);
            } else {
                // A relational operator: the value it applies to is the next line.
                item->m_opCode = kOperatorCode;
                item->m_operator = std::move(text);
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

        int32_t row = 0;
        if (IsLabelKind(kind)) {
            if (textLine >= textLines.size()) {  // no text line names its row
                return Malformed(FilterFileFault::kMissingTextLine,
                                 m_textSectionLine + static_cast<int64_t>(textLine));
            }
            row = FindItemDefByLabel(textLines[textLine]);
        } else if (kind == kObjectType) {
            row = FindItemDef(code, QuotedText(*line));
        } else if (kind == kGrouping) {
            row = FindItemDef(code, grouping);
        } else {
            row = FindItemDef(code, ZvString());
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
        list.m_items.push_back(std::move(item));
        if (kind == kObjectType) list.AddTypeName(row);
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

bool NamedFilterSet::FormatRecord(const ZvString& name, const CFilter& list,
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
    return std::none_of(lines.begin(), lines.end(),
                        [](const ZvString& line) { return line.find(u'\n') != ZvString::npos; });
}

bool NamedFilterSet::ReplaceFileContent(const ZvString* removeName, const ZvString* appendName,
                                        const CFilter* appendList) {
    auto closeFile = [this] {
        try {
            file.Close();
        } catch (const CFileException&) {
        }
    };
    std::vector<ZvString> record;
    if (appendList != nullptr && !FormatRecord(*appendName, *appendList, record)) {
        closeFile();
        return false;
    }

    const std::filesystem::path target = ReplacementTarget(filePath);
    const ZvString targetPath = zv::fromUtf8(target.string());
    const ZvString folder = zv::fromUtf8(target.parent_path().string());
    const std::optional<zv::TempFile> tempFile =
        zv::createUniqueTempFile(folder.empty() ? ZvString(u".") : folder, ZvString(kTempPrefix));
    if (!tempFile) {
        closeFile();
        AlertNotWritable();
        return false;
    }
    const ZvString* tempPath = &tempFile->path;

    // The temporary file is written through the descriptor that created it, never opened
    // again by name: another process that can write in the folder could have put something
    // else there.
    ZvCStdioFile temp;
    bool written = false;
    if (temp.Attach(tempFile->fd, tempPath->c_str(), kOpenTemporary)) {
        temp.m_encoding = kAnsi;
        temp.m_bUseEscapes = true;
        try {
            // The kept lines: the header (put in when the file has none), then every non-empty
            // line outside the records being taken out. Empty lines are dropped rather than
            // copied, so that nothing behind them is lost and the new record stays readable.
            // Kept lines are copied as the bytes they are, so that nothing the code page cannot
            // say is changed on the way; only a line that may be a name line is decoded.
            const ZvString marker = removeName ? ZvString(kNameMarker) + *removeName : ZvString();
            file.SeekToBegin();
            RawLineReader reader(file);
            std::string raw;
            bool first = true;
            bool skipping = false;
            // Where the new record goes: it must be read back, so it never goes behind
            // anything the reader stops at. A record whose value section never ends (a damaged
            // file) would take every line after it into that section, so its lines are held
            // back from its name line until its text-section line, and the new record goes in
            // front of whatever is held when the content ends; the same for the lines from a
            // second line that is no name line on. Lines behind an empty line were never read
            // and may hold anything: the new record goes where that empty line was.
            enum class Place { kExpectName, kValueSection, kTextSection, kBroken };
            Place place = Place::kExpectName;
            std::vector<std::string> held;
            bool recordWritten = false;
            auto keep = [&](const std::string& bytes) {
                temp.Write(bytes.data(), static_cast<unsigned>(bytes.size()));
            };
            auto keepHeld = [&] {
                for (const std::string& line : held) keep(line);
                held.clear();
            };
            auto writeRecord = [&] {
                if (recordWritten) return;
                recordWritten = true;
                WriteLines(temp, record);
                keepHeld();
            };
            while (reader.next(raw)) {
                if (first) {
                    first = false;
                    if (raw.empty()) {
                        WriteLines(temp, {LoadText(kStrFilterFileHeader)});
                        writeRecord();
                        continue;
                    }
                    raw.push_back('\n');
                    keep(raw);
                    continue;
                }
                if (raw.empty()) {
                    writeRecord();
                    continue;
                }
                bool nameLine = false;
                bool textLine = false;
                if (raw[0] == ':' || raw[0] == '\\') {
                    const ZvString line = ZvCStdioFile::DecodeAnsi(raw, true);
                    nameLine = StartsWith(line, kNameMarker);
                    textLine = StartsWith(line, kTextMarker);
                    if (removeName != nullptr) {
                        if (skipping && nameLine) skipping = false;
                        if (line == marker) skipping = true;
                    }
                }
                if (skipping) continue;
                raw.push_back('\n');
                if (recordWritten) {
                    keep(raw);
                    continue;
                }
                switch (place) {
                    case Place::kExpectName:
                    case Place::kTextSection:
                        if (nameLine) {
                            place = Place::kValueSection;
                            held.push_back(raw);
                        } else if (place == Place::kExpectName) {
                            place = Place::kBroken;
                            held.push_back(raw);
                        } else {
                            keep(raw);
                        }
                        break;
                    case Place::kValueSection:
                        held.push_back(raw);
                        if (textLine) {
                            place = Place::kTextSection;
                            keepHeld();
                        }
                        break;
                    case Place::kBroken:
                        held.push_back(raw);
                        break;
                }
            }
            if (first) WriteLines(temp, {LoadText(kStrFilterFileHeader)});
            writeRecord();
            temp.Flush();
            written = temp.Sync();
            // The new file takes the permissions of the one it replaces, set on the open file,
            // and takes its place only while its name is still the file written.
            zv::FileInfo info;
            const int fd = file.GetDescriptor();
            if (written && fd >= 0 && zv::fileInfo(fd, info)) {
                written = zv::setFileMode(temp.GetDescriptor(), info.mode & 07777);
            }
            written = written && zv::renameFile(*tempPath, targetPath, temp.GetDescriptor());
            if (written) {
                // The content is synced and in place: an error closing the stream changes
                // nothing of it.
                try {
                    temp.Close();
                } catch (const CFileException&) {
                }
            }
        } catch (const CFileException&) {
            written = false;
        }
    }
    closeFile();
    if (!written) {
        if (temp.IsOpen()) {
            try {
                temp.Close();
            } catch (const CFileException&) {
            }
        }
        zv::deleteFile(*tempPath);
        AlertNotWritable();
        return false;
    }
    return true;
}

bool NamedFilterSet::RemoveRecord(const ZvString& name) {
    if (!file.IsOpen()) return false;
    if (!ReplaceFileContent(&name, nullptr, nullptr)) return false;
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

// The dialog's set of filter lists and the named-filter file behind it: where the file lies,
// reading its records into lists, and appending and removing records without ever leaving the
// file half-written.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "host/resbuf.h"
#include "model/filter.h"
#include "platform/types.h"
#include "storage/text_file.h"

// Bounds of the reader: records per file, lines per value or text section.
constexpr int32_t kMaxNamedRecords = 64000;
constexpr int32_t kMaxSectionLines = 64000;
// The longest line, in characters, that the reader takes: a line of the file holds one value
// or one item's text, never more than a few thousand characters in practice; a longer one
// makes the file malformed, so that a huge or endless line is never held in memory.
constexpr int32_t kMaxLineLength = 32768;

// Resource strings of the named-filter file.
constexpr uint32_t kStrFilterFileName = 82;
constexpr uint32_t kStrFilterFileHeader = 83;
constexpr uint32_t kStrFilterFileMalformed = 84;
constexpr uint32_t kStrFilterFileNotWritable = 205;

// The markers that begin a record's name line and its text-section line.
inline constexpr ZvStringView kNameMarker = u":ai_lisp|";
inline constexpr ZvStringView kTextMarker = u":ai_str|";

// Why the last ReadNamedFilters found the file malformed, and on which line (1-based; the line
// after the last one when the file ended too early).
enum class FilterFileFault : int32_t {
    kNone = 0,
    kSecondLineNotName,       // the line after the header is no name line
    kSectionCutOff,           // a value section ended by an empty line or the end of the file
    kSectionTooLong,          // a value or text section beyond kMaxSectionLines lines
    kOperatorWithoutValue,    // a relational operator line is the last value line
    kOperatorBeforeNonValue,  // a relational operator before a line that is no number or point
    kMissingTextLine,         // an item whose row is found by label has no text line
    kStreamError,             // the file could not be read on
    kLineTooLong,             // a line longer than kMaxLineLength characters
};

struct FilterFileReadFault {
    FilterFileFault fault = FilterFileFault::kNone;
    int64_t line = 0;
};

// Where the records of a file lie, as the reader takes them (line numbers from 1).
struct FilterFileOutline {
    struct Record {
        int64_t firstLine;  // its name line
        int64_t endLine;    // the line after its last one
        ZvString name;
    };
    // The records read whole, in file order.
    std::vector<Record> records;
    // Where the records read end: the empty line or the end of the file that ended reading,
    // or the name line of the record the reader could not take. A record put in front of this
    // line is read back.
    int64_t stopLine = 0;
    // The first line is a header line (it begins with ';').
    bool header = false;
    // Reading ended at the bound of kMaxNamedRecords records.
    bool boundReached = false;
};

struct NamedFilterSet {
    NamedFilterSet() = default;
    ~NamedFilterSet() = default;
    NamedFilterSet(const NamedFilterSet&) = delete;
    NamedFilterSet& operator=(const NamedFilterSet&) = delete;

    // Locates the file (support path, then "Support" under the host's root folder), sets
    // `filePath` and opens `file` for reading or for writing. Writing creates a missing file
    // and gives an empty one its header line; when the file cannot be opened for writing the
    // alert shows resource string 205. True when the file is open.
    bool OpenFilterFile(bool forWriting);
    // Reads every record of the file (open for reading, at its start) into one list each,
    // behind the lists already in the set. False for a malformed file; the lists of the
    // records before the fault stay.
    bool ReadNamedFilters();
    // Builds one list from one record: `valueLines[0]` is the name, then the value section;
    // `textLines[0]` the rest of the text-section line, then the text lines. The list is
    // appended first and stays, with the items read before a fault, when the record is
    // malformed (false).
    bool ReadRecord(const std::vector<ZvString>& valueLines,
                    const std::vector<ZvString>& textLines);

    // Index of the first list, from 0, whose display name equals `name` exactly; -1 if none.
    int64_t FindList(const ZvString& name) const;
    // Deletes the first list of that display name; false when there is none.
    bool RemoveList(const ZvString& name);
    // The display name of the list at `index` (empty for an empty slot); CInvalidArgException
    // outside the set.
    ZvString ListName(int64_t index) const;
    // The list at `currentIndex` (a negative index counts as 0); CInvalidArgException when
    // there is no such list.
    CFilter& GetCurrentList();
    // When the current list is not the working list (their display names differ), the working
    // list 0 takes deep copies of the current list's items and becomes current.
    // CInvalidArgException when the set has no list 0.
    void PrepareWorkingList();

    // The item's operator line (when it carries a relational operator) and value line, without
    // line ends. Returns 2 when an operator line was formed, otherwise 1.
    int32_t FormatValueLines(const CFilterItem& item, ZvString& operatorLine,
                             ZvString& valueLine) const;
    // Writes the current list as a record named `name` at the end of the file; with
    // `overwrite` 1 the records of that name leave the file and their first list the set, in
    // the same replacement of the file. The file on disk is the old or the new content at
    // every moment; on any failure it is unchanged (alert 205 where the file could not be
    // written). True when the record was written.
    bool AppendRecord(const ZvString& name, int32_t overwrite);
    // Takes every record named `name` out of the file (opened for writing by the caller, closed
    // here on every path), then the first list of that name out of the set. False when the
    // file could not be rewritten (it is then unchanged) or no list has that name.
    bool RemoveRecord(const ZvString& name);

    // Inserts the items of a picked object's reduced chain into the current list after
    // `position`; defined with the picked-object capture.
    void AppendObjectItems(resbuf* chain, int32_t position);

    std::vector<std::unique_ptr<CFilter>> lists;
    int32_t loadIndex = 1;
    ZvString filePath;
    ZvCStdioFile file;
    int64_t selectedRow = 0;
    int64_t currentIndex = 0;
    // Set by ReadNamedFilters: kNone after a file read to its end.
    FilterFileReadFault readFault;

private:
    // The value and text lines of one record, as ReadRecord takes them.
    struct RecordLines {
        std::vector<ZvString> values;
        std::vector<ZvString> texts;
    };
    // The body of ReadNamedFilters, reading `in` from where it stands; with `outline` given,
    // it notes where the records lie instead of making lists of them (each record is checked
    // as ReadRecord would take it), and `last` (when given) receives the lines of the last
    // record read whole. Errors of the stream surface as CFileException.
    bool ReadRecords(ZvCStdioFile& in, FilterFileOutline* outline, RecordLines* last = nullptr);
    bool ReadRecordLines(ZvCStdioFile::LineReader& in, FilterFileOutline* outline,
                         RecordLines* lastRecord);
    // ReadRecord; with `build` false it only checks the record, adding no list.
    bool ParseRecord(const std::vector<ZvString>& valueLines,
                     const std::vector<ZvString>& textLines, bool build);
    bool Malformed(FilterFileFault fault, int64_t line);
    // File lines of the record ReadRecord is given: its name line and its text-section line.
    int64_t m_nameLine = 0;
    int64_t m_textSectionLine = 0;
    // Replaces the named-filter file, open for writing in `file`, by its content without the
    // records named `*removeName` (when given) and with `appendList` appended under
    // `appendName` (when given): the new content goes to a temporary file beside the file,
    // which is synced and then put in the file's place. Closes `file`. On failure the file is
    // unchanged, the temporary file is gone and the alert shows resource string 205.
    bool ReplaceFileContent(const ZvString* removeName, const ZvString* appendName,
                            const CFilter* appendList);
    // The record's lines of `list` under `name`, each without line end. Empty when the record
    // can be written; otherwise why not (a line feed in the name or a value would break the
    // file's structure, a line beyond kMaxLineLength would not be read back).
    ZvString FormatRecord(const ZvString& name, const CFilter& list,
                          std::vector<ZvString>& lines) const;
    // The last step of a replacement where no temporary file can be made beside the file:
    // copies the new content of `temp` over the file in place, with a copy of the old
    // content kept in the temporary folder and put back on any failure. False with
    // `failure` saying what failed.
    bool RewriteInPlace(ZvCStdioFile& temp, ZvString& failure);
    // Records the last ReplaceFileContent took out of the file.
    int64_t m_recordsRemoved = 0;
    // Reads `in` from its start as the reader does, noting where the records lie; the set's
    // lists and reading state are as before afterwards. `lastLines` (when given) receives the
    // record lines of the last list read whole, `fault` the fault. Errors of the stream
    // surface as CFileException.
    void OutlineOf(ZvCStdioFile& in, FilterFileOutline& outline, std::vector<ZvString>* lastLines,
                   FilterFileReadFault& fault);
};

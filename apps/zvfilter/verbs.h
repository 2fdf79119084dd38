// The verbs of the batch tool. Each takes the arguments after its name, writes its results to
// stdout and returns the exit code; UsageError and InputError leave it for main to report.
#pragma once

#include <string>
#include <vector>

namespace zvfilter {

int runSelect(const std::vector<std::string>& args);
int runExplain(const std::vector<std::string>& args);
int runLists(const std::vector<std::string>& args);
int runCheck(const std::vector<std::string>& args);
int runEdit(const std::vector<std::string>& args);
int runExtract(const std::vector<std::string>& args);

// The usage texts that --help prints and a usage error points to.
extern const char* const kSelectUsage;
extern const char* const kExplainUsage;
extern const char* const kListsUsage;
extern const char* const kCheckUsage;
extern const char* const kEditUsage;
extern const char* const kExtractUsage;

// Writes `text` to stdout; InputError when the output cannot be written.
void writeOut(const std::string& text);

}  // namespace zvfilter

// The batch tool's command-line conventions: exit codes, the two kinds of failure, option
// parsing of one verb, and the environment every verb runs in (host folders, resource module).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "module/resource_module.h"
#include "platform/module.h"
#include "platform/types.h"

namespace zvfilter {

// Exit codes of every verb.
constexpr int kExitDone = 0;
constexpr int kExitBadInput = 1;
constexpr int kExitUsage = 2;

// The command line is wrong: a message and the verb's usage go to stderr, exit 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The input cannot be used (a file, a drawing, a list): the message goes to stderr, exit 1.
class InputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The options and operands of one verb. Options are "--name VALUE", "--name=VALUE" or a bare
// flag; "--" ends the options; everything else is an operand.
class Arguments {
public:
    // `valueOptions` take a value, `flags` take none; any other option is a usage error.
    Arguments(const std::vector<std::string>& args, const std::vector<std::string>& valueOptions,
              const std::vector<std::string>& flags);

    bool flag(std::string_view name) const;
    std::optional<std::string> value(std::string_view name) const;
    const std::vector<std::string>& operands() const { return m_operands; }

private:
    std::map<std::string, std::string, std::less<>> m_values;
    std::vector<std::string> m_flags;
    std::vector<std::string> m_operands;
};

// Where the host's folders come from: the options of the verb, else the host's environment
// variables and defaults.
struct FolderOptions {
    std::optional<std::string> root;
    std::optional<std::string> support;
};
// The --root and --support options of a verb.
FolderOptions folderOptions(const Arguments& args);

// The setting every verb needs: the host's folders configured and the resource module loaded
// through the module's own attach code and made the current resource source. Throws
// InputError when the resource module cannot be loaded. Undone in reverse order.
class Environment {
public:
    explicit Environment(const FolderOptions& folders);
    ~Environment();
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

    // The text of resource string `id` ("" when it is missing).
    static ZvString text(uint32_t id);

private:
    AFX_EXTENSION_MODULE m_record{};
    std::optional<ResourceModuleScope> m_scope;
};

// Text for stdout and stderr: UTF-8, with control characters of text that came from a file
// (other than tab and line feed) replaced.
std::string consoleText(ZvStringView text);

// One diagnostic for stderr: UTF-8 (a byte that is not becomes U+FFFD), every control
// character replaced (a line feed too: a message is one line), and each quoted text longer
// than kQuotedTextLimit characters cut, so a huge bad value gives a message of a few lines.
constexpr size_t kQuotedTextLimit = 80;
constexpr size_t kMessageLimit = 2000;
std::string messageText(std::string_view utf8);

// Writes "zvfilter: MESSAGE" (messageText) and a line end to stderr.
void writeErr(std::string_view utf8);

// Why `path` cannot be read as a file ("no such file", "is a folder, not a file", ...), or ""
// for a regular file (or a link to one). Pipes and devices are refused: they may never end.
std::string fileProblem(const std::string& path);

// A path given on the command line as host text; InputError when it is no UTF-8 text.
ZvString hostPath(const std::string& path);

}  // namespace zvfilter

// Option parsing and the environment of the batch tool's verbs.
#include "cli.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "host/host.h"
#include "platform/message_box.h"

namespace zvfilter {

// Turns a verb's words into options and operands, brings the host up and down around the verb, and
// shapes the text that reaches the console. A verb builds Arguments first, so a wrong command line
// fails before the host is set up, then hands folderOptions to an Environment that has to outlive
// its use of the drawing and of resource strings. Diagnostics pass through messageText, which
// writeErr calls itself.
Arguments::Arguments(const std::vector<std::string>& args,
                     const std::vector<std::string>& valueOptions,
                     const std::vector<std::string>& flags) {
    auto known = [](const std::vector<std::string>& names, std::string_view name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            m_operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = arg;
        std::optional<std::string> inlineValue;
        // Only long options are split at the equals sign: "--root=/a=b" gives --root the value
        // "/a=b", while "-o=x" stays whole and is refused as unknown.
        if (size_t eq = arg.find('='); eq != std::string::npos && arg.starts_with("--")) {
            name = arg.substr(0, eq);
            inlineValue = arg.substr(eq + 1);
        }
        if (name == "-h") name = "--help";
        if (known(valueOptions, name)) {
            if (!inlineValue) {
                if (i + 1 == args.size()) throw UsageError("option " + name + " needs a value");
                // The next word is taken as it stands, even when it begins with a dash, so "--list
                // --help" asks for a list named --help.
                inlineValue = args[++i];
            }
            if (m_values.count(name) != 0) throw UsageError("option " + name + " given twice");
            m_values.emplace(name, *inlineValue);
        } else if (known(flags, name)) {
            if (inlineValue) throw UsageError("option " + name + " takes no value");
            m_flags.push_back(name);
        } else {
            throw UsageError("unknown option " + name);
        }
    }
}

bool Arguments::flag(std::string_view name) const {
    return std::find(m_flags.begin(), m_flags.end(), name) != m_flags.end();
}

std::optional<std::string> Arguments::value(std::string_view name) const {
    auto it = m_values.find(name);
    if (it == m_values.end()) return std::nullopt;
    return it->second;
}

FolderOptions folderOptions(const Arguments& args) {
    return FolderOptions{args.value("--root"), args.value("--support")};
}

Environment::Environment(const FolderOptions& folders) {
    zv::host::HostOptions options;
    options.root = folders.root;
    options.support = folders.support;
    std::string error;
    if (!zv::host::configureHost(options, &error)) {
        throw InputError("the host's folders cannot be set up: " + error);
    }
    // The attach code reports a missing resource module in a message box; here it becomes the
    // tool's error.
    ZvString missing;
    {
        // The hook lives only for this block; it keeps the box's text in missing and answers OK,
        // so loading goes on without waiting for a user.
        zv::MessageBoxHookScope hook([&missing](const ZvString& text, const ZvString&, unsigned) {
            missing = text;
            return zv::kMessageBoxOk;
        });
        loadResourceModule(m_record, nullptr);
    }
    if (filterResourceHandle() == nullptr) {
        // The destructor does not run when the constructor throws, so the module is freed here
        // before the error leaves.
        freeResourceModule();
        std::string reason = AfxLastLoadError();
        std::string message =
            missing.empty() ? "the resource module cannot be loaded" : zv::toUtf8(missing);
        if (!reason.empty()) message += " (" + reason + ")";
        throw InputError(message);
    }
    m_scope.emplace();
}

// Documents are closed while the resource module is still the current source, then the scope goes,
// and the module is freed last.
Environment::~Environment() {
    zv::host::closeAllDocuments();
    m_scope.reset();
    freeResourceModule();
}

ZvString Environment::text(uint32_t id) {
    ZvString out;
    AfxLoadString(id, out);
    return out;
}

std::string consoleText(ZvStringView text) {
    return zv::toUtf8(zv::host::sanitizeForConsole(text));
}

// Works in one pass: a quotation mark flips quoted and restarts the count, so each quoted stretch
// has its own allowance. A quoted text of 100 characters keeps 80, and the 20 left out become
// "..." before the closing mark.
std::string messageText(std::string_view utf8) {
    const ZvString text = zv::fromUtf8(utf8);
    ZvString out;
    out.reserve(std::min(text.size(), kMessageLimit + 64));
    auto isControl = [](char16_t c) { return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0); };
    // Inside a quoted text: how many of its characters were kept, and how many left out.
    bool quoted = false;
    size_t kept = 0, dropped = 0;
    auto endQuote = [&]() {
        if (dropped > 0) out += u"...";
        dropped = 0;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'"') {
            if (quoted) endQuote();
            quoted = !quoted;
            kept = 0;
            out += c;
            continue;
        }
        if (quoted && kept >= kQuotedTextLimit) {
            ++dropped;
            continue;
        }
        if (quoted) ++kept;
        out += isControl(c) ? u'?' : c;
        // The message is cut only while text remains, so one that ends just at the limit gets no
        // note. The number given is the size of the whole text.
        if (out.size() >= kMessageLimit && i + 1 < text.size()) {
            out += u"... (" + zv::fromUtf8(std::to_string(text.size())) + u" characters in all)";
            break;
        }
    }
    if (quoted) endQuote();
    return zv::toUtf8(out);
}

void writeErr(std::string_view utf8) {
    const std::string line = "zvfilter: " + messageText(utf8) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

std::string fileProblem(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    // The overload with an error code reports failure through its argument instead of throwing,
    // and status follows links, so a link to a regular file passes.
    const fs::file_status status = fs::status(fs::path(path), error);
    switch (status.type()) {
        case fs::file_type::regular:
            return {};
        case fs::file_type::not_found:
            return "no such file";
        case fs::file_type::directory:
            return "is a folder, not a file";
        case fs::file_type::none:
            return error ? error.message() : "cannot be read";
        default:
            return "is not a regular file";
    }
}

ZvString hostPath(const std::string& path) {
    ZvString wide = zv::fromUtf8(path);
    // Bytes that are not UTF-8 do not survive the conversion, so the way back gives a different
    // string, which is what the comparison finds.
    if (zv::toUtf8(wide) != path) {
        throw InputError(path + ": the path is not UTF-8 text, which the host's files need");
    }
    return wide;
}

}  // namespace zvfilter

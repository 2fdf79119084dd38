// Loads zvfilter.so from the folder of this program through the host's dynamic linker and
// prints what a user and the host see: message boxes, whether the command is there, the
// module's lines on the command line. The module tests run a copy of it in a folder that
// lacks the resource module.
#include <cstdio>
#include <string>

#include "host/host.h"
#include "host/runtime.h"
#include "platform/message_box.h"
#include "platform/os.h"

namespace {

ZvRxDynamicLinker* linker() {
    return static_cast<ZvRxDynamicLinker*>(zvrxSysRegistry()->at(kZvDynamicLinker));
}

ZvEdCommandStack* commands() {
    return static_cast<ZvEdCommandStack*>(zvrxSysRegistry()->at(kZvRegisteredCommands));
}

void printCommands(const char* when) {
    std::printf("%s:", when);
    for (const ZvEdCommand* c : commands()->commands())
        std::printf(" %s", zv::toUtf8(c->globalName).c_str());
    std::printf("\n");
}

// Whether a shared object of that file name is mapped into this process.
bool mapped(const char* fileName) {
    std::FILE* maps = std::fopen("/proc/self/maps", "r");
    if (maps == nullptr) return false;
    const std::string wanted = std::string("/") + fileName;
    char line[4096];
    bool found = false;
    while (!found && std::fgets(line, sizeof line, maps) != nullptr) {
        std::string entry(line);
        while (!entry.empty() && (entry.back() == '\n' || entry.back() == ' ')) entry.pop_back();
        found = entry.size() >= wanted.size() &&
                entry.compare(entry.size() - wanted.size(), wanted.size(), wanted) == 0;
    }
    std::fclose(maps);
    return found;
}

void printMapped(const char* when) {
    std::printf("%s: module %s, resources %s\n", when,
                mapped("zvfilter.so") ? "mapped" : "not mapped",
                mapped("zvfilterres.so") ? "mapped" : "not mapped");
}

}  // namespace

int main() {
    zv::setMessageBoxHook([](const ZvString& text, const ZvString& caption, unsigned type) {
        std::printf("message box: \"%s\" type %u\n", zv::toUtf8(text).c_str(), type);
        return zv::kMessageBoxOk;
    });
    const ZvString path = zv::pathAppend(zv::programFolder(), u"zvfilter.so");
    for (int round = 1; round <= 2; ++round) {
        const bool loaded = linker()->loadModule(path.c_str());
        std::printf("load %d: %s\n", round, loaded ? "yes" : "no");
        printCommands("commands");
        std::printf("filter found: %s\n", commands()->lookupCmd(u"filter") ? "yes" : "no");
        printMapped("loaded");
        if (loaded)
            std::printf("unload %d: %s\n", round,
                        linker()->unloadModule(path.c_str()) ? "yes" : "no");
        printMapped("unloaded");
    }
    std::printf("transcript: \"%s\"\n", zv::host::transcriptUtf8().c_str());
    return 0;
}

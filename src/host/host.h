// The C++ API that drives the host from a program or a test: settings and folders, documents,
// input and the transcript, the pickfirst set, commands, and the front-end hooks for help, the
// colour dialog and alerts.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/drawing.h"
#include "host/dxf/reader.h"
#include "host/runtime.h"
#include "host/session.h"
#include "platform/types.h"

namespace zv::host {

// Folders. Each setting comes from the options when given, then from the environment
// (ZVHOST_ROOT; ZVHOST_SUPPORT, a ':'-separated list), then the defaults: root
// $XDG_DATA_HOME/zvhost or ~/.local/share/zvhost, support <root>/Support. The root and
// <root>/Support are created when missing. Returns false with `error` set when a folder
// cannot be created (the settings are applied anyway).
struct HostOptions {
    std::optional<std::string> root;
    std::optional<std::string> support;  // ':'-separated
};
bool configureHost(const HostOptions& options, std::string* error = nullptr);
ZvString rootFolder();  // configured on first use with no options
std::vector<ZvString> supportPath();

// Documents. A document is made current when it is opened.
ZvApDocument* openDrawing(std::unique_ptr<Drawing> drawing, ZvStringView name = u"Drawing1.dxf");
// Reads a DXF file; null with `error` filled when it cannot be read (nothing is opened).
ZvApDocument* openDrawingFile(const std::string& path, dxf::ReadError& error);
// Reads a DXF file without opening it (for a caller that opens it itself); a file that cannot
// be read is told to the open-failure hook, as openDrawingFile does.
std::unique_ptr<Drawing> readDrawingFile(const std::string& path, dxf::ReadError& error);
bool closeDocument(ZvApDocument* doc);  // reactors are told first
void closeAllDocuments();
bool switchDocument(ZvApDocument* doc);
ZvApDocument* currentDocument();
std::vector<ZvApDocument*> documents();

// Input and the transcript (the one console of the host).
void feedInput(ZvStringView text);
void feedInput(std::string_view utf8);
ZvString transcript();
std::string transcriptUtf8();
void clearTranscript();

// The pickfirst set of the current document (objects of its drawing).
std::vector<ObjectIndex> pickfirst();
void setPickfirst(std::vector<ObjectIndex> objects);

// Runs the command `name` (global name with optional '_', or local name) in the current
// document. False when there is no such command. An exception leaving the command is
// reported on the command line and not passed on.
bool runCommand(ZvStringView name);
// The command loop: prompts "Command: ", reads a name and runs it, until the end of input or
// a QUIT. Names the host knows itself are tried after the registered commands. Returns the
// number of commands that were unknown.
int commandLoop();

// Front-end hooks. A null hook restores the headless behaviour (the command line).
struct HelpRequest {
    ZvString file;
    ZvString topic;
    int command = 0;
};
void setHelpHandler(std::function<void(const HelpRequest&)> handler);
std::optional<HelpRequest> lastHelpRequest();
// The colour dialog: given the shown colour, whether by-layer/by-block may be chosen and the
// layer colour; the chosen colour or nullopt on cancel.
void setColorDialogHandler(
    std::function<std::optional<int>(int color, bool allowMeta, int layerColor)> handler);
void setAlertHandler(std::function<void(ZvStringView text)> handler);

// What a selection has chosen so far, for a front end that shows it while the user selects:
// told when the "Select objects:" prompt starts, after each answer that finds objects, and
// when the prompt ends (made, empty or cancelled); and once, finished, when the pickfirst set
// was tested without a prompt (`tested` of its objects were tested).
struct SelectionProgress {
    const Drawing* drawing = nullptr;
    const std::vector<ObjectIndex>* chosen = nullptr;  // never null while the handler runs
    bool prompted = true;
    bool finished = false;
    size_t tested = 0;
};
void setSelectionProgressHandler(std::function<void(const SelectionProgress&)> handler);

// A drawing file that could not be read: its path and the reader's whole message (a window
// shows it in a box; the caller still writes its own line).
void setOpenFailureHandler(
    std::function<void(const std::string& path, const std::string& message)> handler);

// The texts of the alert boxes shown since the last clear (for tests).
std::vector<ZvString> alerts();
void clearAlerts();

// Replaces control characters (other than tab and line feed) of text that comes from a
// drawing by '?', so it never reaches a terminal raw; CR LF becomes LF.
ZvString sanitizeForConsole(ZvStringView text);

}  // namespace zv::host

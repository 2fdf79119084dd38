// zvfilter edit and zvfilter extract: a drawing changed by what a named list selects (erased,
// or properties and groups set), or a drawing of just the selected objects, written with the
// host's writer through the same changes the host's commands make.
#include <optional>
#include <string>
#include <vector>

#include "apply_list.h"
#include "cli.h"
#include "filter_file.h"
#include "host/commands/edits.h"
#include "host/dxf/writer.h"
#include "host/session.h"
#include "verbs.h"

namespace zvfilter {

// Changes the open drawing in memory and writes it out as the last step before the count is
// printed. Both verbs follow one path: parse the arguments, raise an Environment, read the filter
// file, open the drawing, select with the list, change objects inside one beginStep and endStep
// pair, then write. runEdit erases the selected objects or sets values on them, while runExtract
// erases the ones that were not selected. Errors in arguments, lists and values are thrown before
// writeDrawing is reached, so they leave no output file.
const char* const kEditUsage =
    "Usage: zvfilter edit DRAWING.dxf (-o OUT.dxf | --in-place)\n"
    "                     [--list NAME [--filters FILE]] [--erase | --set PROP=VALUE ...]\n"
    "                     [--root DIR] [--support DIRS]\n"
    "\n"
    "Writes DRAWING.dxf changed: the objects the named list NAME passes (as 'zvfilter select'\n"
    "selects them) are erased, or given the values of --set. Without --list nothing is\n"
    "selected; without --erase and --set the drawing is written as read (a round trip). The\n"
    "file is written in the drawing's format version and code page, completely to a\n"
    "temporary file that then replaces OUT.dxf (or, with --in-place, DRAWING.dxf).\n"
    "\n"
    "  -o OUT.dxf        the file to write (--output too)\n"
    "  --in-place        replace DRAWING.dxf itself\n"
    "  --list NAME       the named list that selects the objects to change\n"
    "  --filters FILE    the named-filter file (else the filter command's own file)\n"
    "  --erase           erase the selected objects (with their vertices and attributes)\n"
    "  --set PROP=VALUE  set a property: layer (made when missing), color (1-255, ByLayer,\n"
    "                    ByBlock, r,g,b), linetype (one the drawing defines), ltscale,\n"
    "                    lineweight (mm, ByLayer, ByBlock, Default), thickness,\n"
    "                    transparency (0-90, ByLayer, ByBlock); or a DXF group code:\n"
    "                    --set 40=10.75 sets group 40 of the objects that have one.\n"
    "                    May be given more than once.\n"
    "  --root DIR, --support DIRS   the host's folders, as for select\n"
    "\n"
    "Prints \"N objects erased\" or \"N objects changed\". A list the host rejects, a drawing\n"
    "that cannot be read or a value that does not fit: exit 1 with the reason, and nothing is\n"
    "written.\n";

const char* const kExtractUsage =
    "Usage: zvfilter extract DRAWING.dxf --list NAME -o OUT.dxf [--filters FILE]\n"
    "                        [--root DIR] [--support DIRS]\n"
    "\n"
    "Writes OUT.dxf holding exactly the objects of model and paper space that the named list\n"
    "NAME passes (with the same handles, in the same spaces), with every table, block\n"
    "definition and object of the drawing, so that what they refer to is there. Prints\n"
    "\"N objects extracted\". Errors as for edit: exit 1, nothing written.\n";

namespace {

using zv::host::Drawing;
using zv::host::ObjectIndex;
namespace commands = zv::host::commands;

// Takes every "--set VALUE" / "--set=VALUE" out of `args` (the option may come many times).
std::vector<std::string> takeSets(std::vector<std::string>& args) {
    // Arguments refuses a value option given twice, so the repeated --set is collected before it
    // parses the rest. The order of the command line is kept, as runEdit applies the changes in
    // that order.
    std::vector<std::string> sets;
    std::vector<std::string> rest;
    for (size_t i = 0; i < args.size(); ++i) {
        // Everything after "--" is an operand, even a word that reads --set. The mark itself goes
        // into rest too, because Arguments has to see it.
        if (args[i] == "--") {
            rest.insert(rest.end(), args.begin() + static_cast<ptrdiff_t>(i), args.end());
            break;
        }
        if (args[i] == "--set") {
            if (i + 1 == args.size()) throw UsageError("option --set needs a value");
            sets.push_back(args[++i]);
        } else if (args[i].starts_with("--set=")) {
            // The prefix is six characters long, so "--set=layer=A" leaves "layer=A".
            sets.push_back(args[i].substr(6));
        } else {
            rest.push_back(args[i]);
        }
    }
    args.swap(rest);
    return sets;
}

// One --set, checked against the drawing.
struct Change {
    // parseSet fills one of the two members, never both, and runEdit applies the one that is
    // there.
    std::optional<commands::PropertyChange> property;
    std::optional<commands::GroupChange> group;
};

// Splits at the first equals sign, so a value may hold more of them: "40=10.75" becomes 40 and
// 10.75, and the leading digit sends it to the group code branch, while "color=1" goes to
// propertyNamed. A missing name or an unknown property is a usage error. When a host parser
// returns nothing, both members stay empty and the last test throws an input error with the reason
// from error.
Change parseSet(const Drawing& drawing, const std::string& set) {
    const size_t eq = set.find('=');
    if (eq == std::string::npos || eq == 0)
        throw UsageError("--set needs PROP=VALUE, not '" + set + "'");
    const ZvString prop = zv::fromUtf8(set.substr(0, eq));
    const ZvString value = zv::fromUtf8(set.substr(eq + 1));
    std::string error;
    Change c;
    if (prop.front() >= u'0' && prop.front() <= u'9') {
        std::optional<int> code = commands::checkGroupCode(prop, error);
        if (code) c.group = commands::parseGroupValue(*code, value, error);
    } else {
        std::optional<commands::Property> p = commands::propertyNamed(prop);
        if (!p)
            throw UsageError("--set " + set.substr(0, eq) +
                             ": not a property (layer, color, linetype, ltscale, lineweight, "
                             "thickness, transparency) nor a group code");
        c.property = commands::parsePropertyValue(drawing, *p, value, error);
    }
    if (!c.property && !c.group) throw InputError("--set " + set + ": " + error);
    return c;
}

// Turns the writer's false result into an InputError, so the callers reach their count only after
// a write that succeeded.
void writeDrawing(const Drawing& drawing, const std::string& path) {
    zv::host::dxf::WriteError error;
    if (!zv::host::dxf::writeDxfFile(drawing, path, error)) throw InputError(error.text());
}

std::string countText(size_t n, const char* what) {
    return std::to_string(n) + (n == 1 ? " object " : " objects ") + what + "\n";
}

}  // namespace

int runEdit(const std::vector<std::string>& argv) {
    std::vector<std::string> rest = argv;
    const std::vector<std::string> sets = takeSets(rest);
    Arguments args(rest, {"-o", "--output", "--filters", "--list", "--root", "--support"},
                   {"--help", "--erase", "--in-place"});
    if (args.flag("--help")) {
        writeOut(kEditUsage);
        return kExitDone;
    }
    if (args.operands().size() != 1) throw UsageError("edit takes one DRAWING.dxf");
    std::optional<std::string> out = args.value("-o");
    // To Arguments, -o and --output are two different options, so its own test for repeats does
    // not catch the pair and it is tested here.
    if (args.value("--output")) {
        if (out) throw UsageError("give -o or --output, not both");
        out = args.value("--output");
    }
    const bool inPlace = args.flag("--in-place");
    // Equal values mean that both were given or neither was. Past this line out is empty just when
    // --in-place is set, which is what makes *out valid at the write.
    if (inPlace == out.has_value()) throw UsageError("edit needs either -o OUT.dxf or --in-place");
    if (out && out->empty()) throw UsageError("-o needs a file name");
    const bool erase = args.flag("--erase");
    if (erase && !sets.empty()) throw UsageError("--erase and --set do not go together");
    const std::optional<std::string> listName = args.value("--list");
    if (args.value("--filters") && !listName) throw UsageError("--filters needs --list NAME");
    const std::string path = args.operands().front();

    // Declared ahead of the filter file and the drawing reference so that it is destroyed after
    // them; its destructor closes the drawing.
    Environment env(folderOptions(args));
    // Stays empty without --list, so no filter file is read and a missing one cannot fail a plain
    // round trip.
    std::optional<FilterFileRead> read;
    if (listName) {
        read.emplace();
        readFilterFile(args.value("--filters"), *read);
        if (!read->complete) throw InputError(read->faultText());
    }
    std::vector<std::string> warnings;
    openDrawingChecked(path, warnings);
    for (const std::string& warning : warnings) writeErr(path + ": note: " + warning);
    Drawing& drawing = *zv::host::currentDrawing();
    // Every value is checked before anything changes.
    std::vector<Change> changes;
    for (const std::string& set : sets) changes.push_back(parseSet(drawing, set));
    std::vector<ObjectIndex> objects;
    // The objects are chosen once, before the first change. Moving the objects of layer A to layer
    // B with one --set therefore does not drop them from the next --set, even when the list asks
    // for layer A.
    if (listName) objects = selectWithList(drawing, findList(*read, *listName), path);

    std::string report;
    drawing.beginStep(u"edit");
    if (erase) {
        report = countText(commands::eraseObjects(drawing, objects), "erased");
    } else if (!changes.empty()) {
        // An object counts once however many of its groups change: its groups move.
        std::vector<uint32_t> before;
        for (ObjectIndex i : objects) before.push_back(drawing.object(i).firstTag);
        // Changes run in command-line order, so of two values for the same property the later one
        // is applied last.
        for (const Change& c : changes) {
            if (c.property) commands::applyPropertyChange(drawing, objects, *c.property);
            if (c.group) commands::applyGroupChange(drawing, objects, *c.group);
        }
        // With first tags 10, 20, 30 before and 90, 20, 95 after, two objects count as changed.
        // The index k pairs the two vectors, so objects must keep its order between the snapshot
        // and this loop.
        size_t changed = 0;
        for (size_t k = 0; k < objects.size(); ++k)
            if (drawing.object(objects[k]).firstTag != before[k]) ++changed;
        report = countText(changed, "changed");
    }
    drawing.endStep();
    // The report waits for the write, so no count reaches stdout when the write throws. Without
    // --erase and --set the report is still empty here.
    writeDrawing(drawing, inPlace ? path : *out);
    writeOut(report);
    return kExitDone;
}

// Works by removal: the selected objects stay where they are in the open drawing and the rest is
// erased around them, so nothing is copied. An empty selection is no error; the entities of both
// spaces are then erased and the count is 0.
int runExtract(const std::vector<std::string>& argv) {
    Arguments args(argv, {"-o", "--output", "--filters", "--list", "--root", "--support"},
                   {"--help"});
    if (args.flag("--help")) {
        writeOut(kExtractUsage);
        return kExitDone;
    }
    if (args.operands().size() != 1) throw UsageError("extract takes one DRAWING.dxf");
    std::optional<std::string> out = args.value("-o");
    if (args.value("--output")) {
        if (out) throw UsageError("give -o or --output, not both");
        out = args.value("--output");
    }
    if (!out || out->empty()) throw UsageError("extract needs -o OUT.dxf");
    const std::optional<std::string> listName = args.value("--list");
    if (!listName) throw UsageError("extract needs --list NAME");
    const std::string path = args.operands().front();

    Environment env(folderOptions(args));
    FilterFileRead read;
    readFilterFile(args.value("--filters"), read);
    if (!read.complete) throw InputError(read.faultText());
    // list refers into read, which has to live until the selection is done. Looking it up before
    // the drawing is opened makes a wrong name fail early.
    const CFilter& list = findList(read, *listName);
    std::vector<std::string> warnings;
    openDrawingChecked(path, warnings);
    for (const std::string& warning : warnings) writeErr(path + ": note: " + warning);
    Drawing& drawing = *zv::host::currentDrawing();
    const std::vector<ObjectIndex> objects = selectWithList(drawing, list, path);

    // Everything of model and paper space that was not selected goes.
    std::vector<bool> keep(drawing.objectCount(), false);
    // keep is indexed by object index, not by place in the selection. With entities 5, 6 and 7 and
    // only 6 selected, others becomes 5 and 7; entities already erased are left out of it.
    for (ObjectIndex i : objects) keep[i] = true;
    std::vector<ObjectIndex> others;
    for (ObjectIndex i : drawing.entities())
        if (!keep[i] && !drawing.object(i).erased) others.push_back(i);
    drawing.beginStep(u"extract");
    commands::eraseObjects(drawing, others);
    drawing.endStep();
    writeDrawing(drawing, *out);
    writeOut(countText(objects.size(), "extracted"));
    return kExitDone;
}

}  // namespace zvfilter

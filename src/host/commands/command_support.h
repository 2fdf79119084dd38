// What the drawing commands share: the command line, the objects a command works on.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/drawing.h"
#include "platform/types.h"

namespace zv::host::commands {

void say(ZvStringView line);
ZvString shown(ZvStringView text);  // control characters of drawing text replaced
ZvString shownUtf8(const std::string& text);
// "1 object", "12 objects".
ZvString countOf(size_t n, const char16_t* one, const char16_t* many);
// A line answer without the blanks around it; nullopt when cancelled or at the end of input.
std::optional<ZvString> askLine(ZvStringView prompt);
// False (and says so) when no drawing is open.
bool needDrawing();

// The objects a command works on: the pickfirst set when it holds objects that are not
// erased, else those chosen at "Select objects:" (where 'filter may run). kZvNormal with
// objects, kZvCancel when cancelled; anything else says "Nothing selected.".
int objectsToWorkOn(std::vector<ObjectIndex>& objects);
// The "Select objects:" prompt alone.
int promptSelection(std::vector<ObjectIndex>& objects);

// The commands of each family.
void selectCommand();
void listCommand();
void eraseCommand();
void setPropCommand();
void setGroupCommand();
void undoCommand();
void redoCommand();
void saveCommand();
void saveAsCommand();
void explainCommand();

}  // namespace zv::host::commands

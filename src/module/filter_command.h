// The command `filter`: its registration with the host, one run from the dialog to the
// selection, and the host's application entry point that registers and removes it.
#pragma once

#include <cstdint>

#include "platform/types.h"

// The registration the host receives.
inline constexpr const ZvChar* kFilterCommandGroup = u"ZVFILTER_COMMANDS";
inline constexpr const ZvChar* kFilterCommandName = u"filter";
constexpr uint32_t kStrFilterCommandLocalName = 10;
// May run transparently, uses the pickfirst selection, redraw.
constexpr int32_t kFilterCommandFlags = 7;

// Printed on the command line before and after the selection of an applied list.
constexpr uint32_t kStrSelectionStarts = 121;
constexpr uint32_t kStrSelectionEnds = 122;

// The text the interrupted command receives as its answer when the command ran transparently:
// its previous selection.
inline constexpr const ZvChar* kPreviousSelectionAnswer = u"_p ";

// Adds the command to the host's command stack, inside a resource scope; nothing when the
// local name cannot be loaded or the command stack is missing.
void registerFilterCommand();
// Removes the whole command group.
void unregisterFilterCommand();
// One run of the command.
void filterCommand();

extern "C" {
// The host's application messages: 1 unlocks the module, declares it aware of several
// drawings and registers the command; 2 removes the command. Returns 0 for every message.
int zvrxEntryPoint(int message, void* appPacket);
// The programming-interface version handshake: 0x150000 when the handshake word is zero
// (then seeded), otherwise the argument combined with the word; an argument of 0 resets it.
uint32_t zvrxGetApiVersion(uint32_t value);
}

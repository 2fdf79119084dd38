// The message box: routed to the installed hook, by default a line on stderr.
#include "platform/message_box.h"

#include <cstdio>
#include <string>

#include "platform/module.h"

namespace zv {

namespace {

// The static is built on the first call, so a hook can be installed even while other files' static
// objects are still being constructed.
MessageBoxHook& currentHook() {
    static MessageBoxHook hook;
    return hook;
}

}  // namespace

MessageBoxHook setMessageBoxHook(MessageBoxHook hook) {
    MessageBoxHook previous = std::move(currentHook());
    // The move above leaves the slot's content unspecified, so it must be assigned here even when
    // the new hook is empty.
    currentHook() = std::move(hook);
    return previous;
}

int defaultMessageBox(const ZvString& text, const ZvString& caption, unsigned type) {
    std::string line = caption.empty() ? toUtf8(text) : toUtf8(caption) + ": " + toUtf8(text);
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    // Masking drops the icon bits: MB_YESNO | MB_ICONQUESTION is 0x24, and 0x24 & 0x0F leaves
    // 0x04, which answers Yes.
    switch (type & MB_TYPEMASK) {
        case MB_YESNO:
        case MB_YESNOCANCEL:
            return kMessageBoxYes;
        default:
            return kMessageBoxOk;
    }
}

}  // namespace zv

// Null text becomes an empty body, and the caption is empty on both routes, so the default box
// prints no ": " prefix.
int AfxMessageBox(const ZvChar* text, unsigned type, unsigned /*helpId*/) {
    ZvString body = text != nullptr ? ZvString(text) : ZvString();
    const zv::MessageBoxHook& hook = zv::currentHook();
    if (hook) return hook(body, ZvString(), type);
    return zv::defaultMessageBox(body, ZvString(), type);
}

int AfxMessageBox(uint32_t stringId, unsigned type, unsigned helpId) {
    ZvString text;
    if (!AfxLoadString(stringId, text)) {
        // With id 7 in no searched module, the box reads "(message 7)".
        text = zv::u("(message " + std::to_string(stringId) + ")");
    }
    return AfxMessageBox(text.c_str(), type, helpId);
}

// The class library's message box. Without a window it goes to a hook that the front end
// installs (the host's terminal, a test's recorder); with no hook it writes to stderr.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/types.h"

// Button sets and icons of a message box, as the class library numbers them.
constexpr unsigned MB_OK = 0x0000;
constexpr unsigned MB_OKCANCEL = 0x0001;
constexpr unsigned MB_YESNOCANCEL = 0x0003;
constexpr unsigned MB_YESNO = 0x0004;
constexpr unsigned MB_ICONERROR = 0x0010;
constexpr unsigned MB_ICONQUESTION = 0x0020;
constexpr unsigned MB_ICONWARNING = 0x0030;
constexpr unsigned MB_ICONINFORMATION = 0x0040;
constexpr unsigned MB_TYPEMASK = 0x000F;

namespace zv {

// Ids of the button a message box returns (the dialog ids of the same buttons).
constexpr int kMessageBoxOk = 1;
constexpr int kMessageBoxCancel = 2;
constexpr int kMessageBoxYes = 6;
constexpr int kMessageBoxNo = 7;

// What a front end gets for one message box: the text, the caption (may be empty) and the
// MB_ flags; it returns the id of the button the user chose.
using MessageBoxHook =
    std::function<int(const ZvString& text, const ZvString& caption, unsigned type)>;

// Installs `hook` (an empty one restores the default) and returns the one it replaces.
MessageBoxHook setMessageBoxHook(MessageBoxHook hook);

// The default box: writes the caption and text as one line to stderr and answers with the
// box's first button (OK, or Yes).
int defaultMessageBox(const ZvString& text, const ZvString& caption, unsigned type);

// Installs a hook for the life of the scope and puts the previous one back afterwards, also
// when an exception passes.
class MessageBoxHookScope {
public:
    explicit MessageBoxHookScope(MessageBoxHook hook) : m_previous(setMessageBoxHook(hook)) {}
    ~MessageBoxHookScope() { setMessageBoxHook(m_previous); }
    MessageBoxHookScope(const MessageBoxHookScope&) = delete;
    MessageBoxHookScope& operator=(const MessageBoxHookScope&) = delete;

private:
    MessageBoxHook m_previous;
};

}  // namespace zv

// Shows `text` and returns the id of the chosen button.
int AfxMessageBox(const ZvChar* text, unsigned type = MB_OK, unsigned helpId = 0);
// Shows resource string `stringId` of the current resource search; a string that cannot be
// loaded shows its number instead, so a missing text never becomes an empty box.
int AfxMessageBox(uint32_t stringId, unsigned type = MB_OK, unsigned helpId = 0);

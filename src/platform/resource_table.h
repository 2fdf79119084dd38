// The binary interface between a resource module and the platform: a resource module is a
// shared object that exports zvGetResourceTable(), returning its string table and dialog
// templates as constant data.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t kZvResourceAbiVersion = 1;

struct ZvResourceString {
    uint32_t id;
    const char16_t* text;
};

// Control classes of a dialog template.
enum ZvControlClass : uint32_t {
    kCtlButton = 1,
    kCtlEdit = 2,
    kCtlComboBox = 3,
    kCtlListView = 4,
    kCtlListBox = 5,
    kCtlStatic = 6,
    kCtlGroupBox = 7,
};

// Style bits of a control in a template.
enum ZvControlStyle : uint32_t {
    kStyleDisabled = 0x0001,     // starts disabled
    kStyleTabStop = 0x0002,
    kStyleDefault = 0x0004,      // button: the default push button
    kStyleSort = 0x0008,         // combo box, list box: entries kept sorted
    kStyleDropDownList = 0x0010, // combo box: a drop-down list without an edit field
    kStyleMultiSel = 0x0020,     // list box: several entries can be selected
    kStyleReport = 0x0040,       // list view: report view with columns
    kStyleSingleSel = 0x0080,    // list view: one row selected at a time
    kStyleRight = 0x0100,        // static text: right aligned
    kStyleAutoHScroll = 0x0200,  // edit: scrolls horizontally
    kStyleHidden = 0x0400,       // starts hidden
};

struct ZvDialogControl {
    int32_t id;          // -1 for a static text that nobody addresses
    uint32_t controlClass;
    int16_t x, y, cx, cy;  // dialog units
    uint32_t style;
    const char16_t* text;
};

struct ZvDialogTemplate {
    uint32_t id;
    const char16_t* caption;
    int16_t cx, cy;      // dialog units
    const ZvDialogControl* controls;
    size_t controlCount;
};

struct ZvResourceTable {
    uint32_t abiVersion;             // kZvResourceAbiVersion
    const ZvResourceString* strings; // sorted by id, ids unique
    size_t stringCount;
    const ZvDialogTemplate* dialogs;
    size_t dialogCount;
};

extern "C" {
using ZvGetResourceTableFn = const ZvResourceTable* (*)();
}
constexpr const char* kZvResourceTableSymbol = "zvGetResourceTable";

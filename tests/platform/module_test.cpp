// Library loading, the resource search and the contents of the resource module.
#include "platform/module.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/os.h"

namespace {

// Tests the module layer and then the resource module itself. The Library tests load, register and
// free modules and check which names and tables are refused. The ResourceSearchTest cases use
// zvfilterres.so, loaded on the first call here and kept for later ones, and point the current
// resource handle at it, at a small table or at nothing to see where a lookup ends. The last cases
// check the module's ids, texts and dialog layouts. The current handle is shared between tests, so
// the fixture saves it and puts it back.
HINSTANCE resources() {
    static HINSTANCE module = AfxLoadLibrary(u"zvfilterres.so");
    return module;
}

// Restores the current resource handle a test changes.
class ResourceSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_saved = AfxGetResourceHandle();
        // A fatal failure here skips the test body but not TearDown, so the handle has to be saved
        // before this check.
        ASSERT_NE(resources(), nullptr) << AfxLastLoadError();
    }
    void TearDown() override { AfxSetResourceHandle(m_saved); }

private:
    HINSTANCE m_saved = nullptr;
};

// A small table of the test's own: string 82 with another text, and template 101.
constexpr ZvResourceString kOtherStrings[] = {{82, u"other.txt"}, {900, u"only here"}};
constexpr ZvDialogControl kOtherControls[] = {{1, kCtlButton, 0, 0, 10, 10, 0, u"OK"}};
constexpr ZvDialogTemplate kOtherDialogs[] = {{101, u"Other", 50, 50, kOtherControls, 1}};
// The counts 2 and 1 must match the arrays, and the string ids must ascend (82, then 900), or
// registration would refuse the table.
constexpr ZvResourceTable kOtherTable = {kZvResourceAbiVersion, kOtherStrings, 2, kOtherDialogs, 1};

TEST(Library, BareNameLoadsFromTheProgramFolder) {
    // All three spellings must end at the one file zvfilterres.so, so the suffix is mapped
    // whatever its case.
    for (const char16_t* name : {u"zvfilterres.so", u"zvfilterres.dll", u"zvfilterres.DLL"}) {
        HINSTANCE module = AfxLoadLibrary(name);
        ASSERT_NE(module, nullptr) << zv::toUtf8(name) << ": " << AfxLastLoadError();
        EXPECT_EQ(zv::fromUtf8(AfxModulePath(module)),
                  zv::pathAppend(zv::programFolder(), u"zvfilterres.so"));
        const ZvResourceTable* table = AfxGetResourceTable(module);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->abiVersion, kZvResourceAbiVersion);
        EXPECT_NE(AfxGetProcAddress(module, kZvResourceTableSymbol), nullptr);
        EXPECT_EQ(AfxGetProcAddress(module, "noSuchSymbol"), nullptr);
        EXPECT_TRUE(AfxFreeLibrary(module));
        EXPECT_FALSE(AfxFreeLibrary(module)) << "a freed handle is no longer known";
    }
}

TEST(Library, MissingLibraryNamesTheFileLookedFor) {
    EXPECT_EQ(AfxLoadLibrary(u"zvnosuchmodule.dll"), nullptr);
    // The request said .dll, yet the error names the .so file, because the suffix is mapped before
    // the search.
    EXPECT_NE(AfxLastLoadError().find("zvnosuchmodule.so"), std::string::npos)
        << AfxLastLoadError();
    EXPECT_EQ(AfxLoadLibrary(u"/no/such/folder/x.so"), nullptr);
    EXPECT_FALSE(AfxLastLoadError().empty());
    EXPECT_EQ(AfxLoadLibrary(u""), nullptr);
    EXPECT_EQ(AfxLoadLibrary(nullptr), nullptr);
}

TEST(Library, SuffixMapping) {
    struct Case {
        const char16_t* name;
        const char16_t* file;
    };
    // Only a closing ".dll" is replaced, in either case, and a folder in front is kept. "xdll" has
    // no dot and stays as it is, while ".dll" alone still becomes ".so".
    const Case cases[] = {
        {u"zvfilterres.dll", u"zvfilterres.so"},
        {u"Res.DLL", u"Res.so"},
        {u"lib.so", u"lib.so"},
        {u"dir/x.dll", u"dir/x.so"},
        {u"xdll", u"xdll"},
        {u".dll", u".so"},
    };
    for (const Case& c : cases) EXPECT_EQ(AfxPlatformLibraryName(c.name), c.file);
}

TEST(Library, FreeingAHandleTakesItOutOfTheSearch) {
    HINSTANCE saved = AfxGetResourceHandle();
    HINSTANCE other = AfxRegisterResourceTable(&kOtherTable, "other");
    ASSERT_NE(other, nullptr);
    AfxSetResourceHandle(other);
    EXPECT_TRUE(AfxFreeLibrary(other));
    // Freeing the current handle also clears it, so no lookup can go through a freed module.
    // String 900 exists only in that table and is gone with it.
    EXPECT_EQ(AfxGetResourceHandle(), nullptr);
    ZvString text;
    EXPECT_FALSE(AfxLoadString(900, text));
    // The address of a local variable was never handed out as a handle, so the call has to refuse
    // it, as it does null.
    EXPECT_FALSE(AfxFreeLibrary(reinterpret_cast<HINSTANCE>(&text)));
    EXPECT_FALSE(AfxFreeLibrary(nullptr));
    AfxSetResourceHandle(saved);
}

TEST(Library, UnusableTablesAreRefused) {
    // Ids must be strictly ascending, since sparse tables are searched in sorted order: 5 before 4
    // breaks the order, and 4 twice breaks uniqueness.
    constexpr ZvResourceString unsorted[] = {{5, u"b"}, {4, u"a"}};
    constexpr ZvResourceString duplicate[] = {{4, u"a"}, {4, u"b"}};
    // Each entry has one defect: wrong order, a repeated id, a different ABI version, and a count
    // of 3 with no string array. The third is otherwise an empty table, so only its version can
    // cause the refusal.
    const ZvResourceTable bad[] = {
        {kZvResourceAbiVersion, unsorted, 2, nullptr, 0},
        {kZvResourceAbiVersion, duplicate, 2, nullptr, 0},
        {kZvResourceAbiVersion + 1, nullptr, 0, nullptr, 0},
        {kZvResourceAbiVersion, nullptr, 3, nullptr, 0},
    };
    for (const ZvResourceTable& t : bad) {
        EXPECT_EQ(AfxRegisterResourceTable(&t, "bad"), nullptr);
        EXPECT_NE(AfxLastLoadError().find("bad"), std::string::npos);
    }
    EXPECT_EQ(AfxRegisterResourceTable(nullptr, "none"), nullptr);
}

TEST_F(ResourceSearchTest, StringsAndTemplatesComeFromTheCurrentHandle) {
    AfxSetResourceHandle(nullptr);
    // Filled beforehand so that the check below can tell a cleared text from one that was not
    // touched.
    ZvString text = u"left over";
    EXPECT_FALSE(AfxLoadString(82, text));
    EXPECT_EQ(text, u"") << "a missing string never leaves a text behind";
    EXPECT_EQ(AfxLoadString(82), std::nullopt);
    EXPECT_EQ(AfxLoadDialogTemplate(101), nullptr);

    AfxSetResourceHandle(resources());
    EXPECT_TRUE(AfxLoadString(82, text));
    EXPECT_EQ(text, u"zvfilters.txt");
    ASSERT_NE(AfxLoadDialogTemplate(101), nullptr);
    // More than one control shows that this is the module's template 101 and not the one in
    // kOtherDialogs, which has a single control.
    EXPECT_GT(AfxLoadDialogTemplate(101)->controlCount, 1u);
    EXPECT_FALSE(AfxLoadString(900, text));

    HINSTANCE other = AfxRegisterResourceTable(&kOtherTable, "other");
    ASSERT_NE(other, nullptr);
    AfxSetResourceHandle(other);
    EXPECT_EQ(AfxLoadString(82), u"other.txt");
    // Compares addresses: the template is handed out where it stands in the registered table, so
    // that table must outlive its use.
    EXPECT_EQ(AfxLoadDialogTemplate(101), &kOtherDialogs[0]);
    // The module has a template 105, but the current handle now names the other table, and no
    // extension library is listed to fall back on.
    EXPECT_EQ(AfxLoadDialogTemplate(105), nullptr);
    EXPECT_FALSE(AfxLoadString(10, text)) << "the switched-away module is not searched";

    // Names its module directly, so the current handle, still the other table, plays no part.
    EXPECT_TRUE(AfxLoadStringFrom(resources(), 82, text));
    EXPECT_EQ(text, u"zvfilters.txt");
    EXPECT_TRUE(AfxFreeLibrary(other));
}

// Strings are found by id whether the ids are small and dense (a direct index) or reach far
// beyond (the sorted table is searched); an entry without a text is no string. The view form
// gives the text where it stands in the table.
TEST_F(ResourceSearchTest, StringsAreFoundByIdInDenseAndSparseTables) {
    // The null text at id 3 tests an entry that is present but counts as missing, and id 2 tests a
    // plain gap.
    constexpr ZvResourceString dense[] = {{1, u"one"}, {3, nullptr}, {7, u"seven"}, {300, u"x"}};
    constexpr ZvResourceString sparse[] = {
        {5, u"five"}, {70000, u"far"}, {4000000000u, u"very far"}, {4000000001u, nullptr}};
    const ZvResourceTable tables[] = {
        {kZvResourceAbiVersion, dense, std::size(dense), nullptr, 0},
        {kZvResourceAbiVersion, sparse, std::size(sparse), nullptr, 0},
    };
    struct Case {
        int table;
        uint32_t id;
        const char16_t* text;  // null: not found
    };
    // The misses sit at the edges: 0 below the first dense id, 301 just past the last, 69999 just
    // below a sparse one, and the largest 32-bit value. Ids from 4000000000 up exceed 2147483647,
    // so a signed comparison would misplace them.
    const Case cases[] = {
        {0, 1, u"one"},
        {0, 7, u"seven"},
        {0, 300, u"x"},
        {0, 0, nullptr},
        {0, 2, nullptr},
        {0, 3, nullptr},
        {0, 301, nullptr},
        {0, 70000, nullptr},
        {1, 5, u"five"},
        {1, 70000, u"far"},
        {1, 4000000000u, u"very far"},
        {1, 4000000001u, nullptr},
        {1, 6, nullptr},
        {1, 69999, nullptr},
        {1, 4294967295u, nullptr},
    };
    HINSTANCE modules[2] = {AfxRegisterResourceTable(&tables[0], "dense"),
                            AfxRegisterResourceTable(&tables[1], "sparse")};
    ASSERT_NE(modules[0], nullptr);
    ASSERT_NE(modules[1], nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE("table " + std::to_string(c.table) + " id " + std::to_string(c.id));
        AfxSetResourceHandle(modules[c.table]);
        // Refilled for each case, so a miss must clear both outputs and a hit must overwrite them.
        ZvString text = u"left over";
        ZvStringView view = u"left over";
        const bool found = c.text != nullptr;
        EXPECT_EQ(AfxLoadString(c.id, text), found);
        EXPECT_EQ(AfxLoadStringView(c.id, view), found);
        EXPECT_EQ(AfxLoadStringFrom(modules[c.table], c.id, text), found);
        EXPECT_EQ(text, found ? ZvString(c.text) : ZvString());
        EXPECT_EQ(view, found ? ZvStringView(c.text) : ZvStringView());
        EXPECT_EQ(AfxFindStringResourceHandle(c.id), found ? modules[c.table] : nullptr);
    }
    AfxSetResourceHandle(modules[0]);
    EXPECT_TRUE(AfxFreeLibrary(modules[0]));
    ZvStringView view;
    EXPECT_FALSE(AfxLoadStringView(1, view)) << "a freed module gives no string";
    // Both modules are freed before the test returns, because their tables are local arrays that
    // end with it.
    EXPECT_TRUE(AfxFreeLibrary(modules[1]));
}

TEST_F(ResourceSearchTest, ExtensionLibrariesFollowTheCurrentHandle) {
    AfxSetResourceHandle(nullptr);
    AFX_EXTENSION_MODULE record;
    ASSERT_TRUE(AfxInitExtensionModule(record, nullptr));
    EXPECT_TRUE(record.bInitialized);
    // The record names the module whose resources are searched; it has to be set before the record
    // is added.
    record.hResource = resources();
    AfxAddExtensionLibrary(record);
    AfxAddExtensionLibrary(record);  // a second add changes nothing

    // The current handle is null, so these lookups can succeed only through the extension library.
    EXPECT_EQ(AfxFindStringResourceHandle(82), resources());
    EXPECT_EQ(AfxLoadString(82), u"zvfilters.txt");
    EXPECT_NE(AfxLoadDialogTemplate(105), nullptr);

    HINSTANCE other = AfxRegisterResourceTable(&kOtherTable, "other");
    AfxSetResourceHandle(other);
    EXPECT_EQ(AfxLoadString(82), u"other.txt") << "the current handle comes first";
    // The other table has no string 10, so the search goes on to the extension library and reports
    // the module that holds the string.
    EXPECT_EQ(AfxFindStringResourceHandle(10), resources());
    EXPECT_EQ(AfxFindStringResourceHandle(999999), nullptr);

    // One call undoes both adds. The record is a local variable, so it must leave the search
    // before the test ends; string 10 is then found nowhere, although the module is still loaded.
    AfxTermExtensionModule(record);
    EXPECT_FALSE(record.bInitialized);
    EXPECT_EQ(AfxLoadString(10), std::nullopt);
    EXPECT_TRUE(AfxFreeLibrary(other));
}

// Every string number the module cites, beside the catalog labels below.
const std::vector<uint32_t>& messageIds() {
    static const std::vector<uint32_t> ids = [] {
        std::vector<uint32_t> v = {10,  117, 119, 120, 121, 122, 123,
                                   201, 202, 203, 205, 219, 220, 230};
        for (uint32_t id = 78; id <= 94; ++id) v.push_back(id);
        for (uint32_t id = 96; id <= 115; ++id) v.push_back(id);
        return v;
    }();
    return ids;
}

// The label ids of the 90 catalog rows.
const std::vector<uint32_t>& labelIds() {
    static const std::vector<uint32_t> ids = [] {
        // These make up the 90: 4 listed here, 67 from 11 to 77, and 19 from 209 to 229, where 219
        // and 220 are left out because messageIds has them.
        std::vector<uint32_t> v = {204, 206, 207, 231};
        for (uint32_t id = 11; id <= 77; ++id) v.push_back(id);
        for (uint32_t id = 209; id <= 229; ++id) {
            if (id != 219 && id != 220) v.push_back(id);
        }
        return v;
    }();
    return ids;
}

TEST_F(ResourceSearchTest, EveryCitedStringIsThere) {
    // Guards the id list itself, so that an edit to its ranges cannot quietly drop a label from
    // the checks.
    EXPECT_EQ(labelIds().size(), 90u);
    for (uint32_t id : messageIds()) {
        ZvString text;
        EXPECT_TRUE(AfxLoadStringFrom(resources(), id, text)) << id;
        EXPECT_FALSE(text.empty()) << id;
    }
}

TEST_F(ResourceSearchTest, LabelsAreDistinctSingleFieldsOfPlainText) {
    std::set<ZvString> seen;
    for (uint32_t id : labelIds()) {
        ZvString label;
        ASSERT_TRUE(AfxLoadStringFrom(resources(), id, label)) << id;
        EXPECT_FALSE(label.empty()) << id;
        // insert reports false in `second` when the label is already in the set, which catches two
        // ids with the same text.
        EXPECT_TRUE(seen.insert(label).second) << "label " << id << " repeats another";
        for (ZvChar c : label) {
            // The label starts a tab-separated line of an ANSI file and is looked up by it.
            EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "label " << id << " holds U+" << int(c);
        }
    }
}

TEST_F(ResourceSearchTest, TextsThatOtherPartsRelyOn) {
    // A missing string becomes an empty one here, so the comparisons fail instead of reading an
    // empty optional.
    auto text = [](uint32_t id) { return AfxLoadString(id).value_or(u""); };
    AfxSetResourceHandle(resources());
    EXPECT_EQ(text(82), u"zvfilters.txt");
    const ZvString header = text(83);
    EXPECT_FALSE(header.empty());
    // rfind with position 0 looks for a match only at the start, so this says that the header does
    // not begin with the prefix.
    EXPECT_NE(header.rfind(u":ai_lisp|", 0), 0u);
    EXPECT_NE(header.rfind(u":ai_str|", 0), 0u);
    const ZvString refused = u"*[]`#@.?~,'!%^&()+={}|\\:;\"<>/";
    EXPECT_NE(text(203).find_first_of(refused), ZvString::npos)
        << "no list name can be typed equal to the working list's name";
    for (uint32_t id : {80u, 84u, 121u, 122u}) {
        EXPECT_EQ(text(id).back(), u'\n') << "command-line message " << id << " ends its line";
    }
    const ZvResourceTable* table = AfxGetResourceTable(resources());
    // Walks the whole table and not just the cited ids, so a new string with a percent sign fails
    // too.
    for (size_t i = 0; i < table->stringCount; ++i) {
        EXPECT_EQ(ZvString(table->strings[i].text).find(u'%'), ZvString::npos)
            << "string " << table->strings[i].id << " would be read as a format";
    }
}

// Gives the first control with the id, or null when there is none; callers check for null before
// they read a field.
const ZvDialogControl* control(const ZvDialogTemplate& t, int32_t id) {
    for (size_t i = 0; i < t.controlCount; ++i) {
        if (t.controls[i].id == id) return &t.controls[i];
    }
    return nullptr;
}

void expectLaidOut(const ZvDialogTemplate& t) {
    std::set<int32_t> ids;
    for (size_t i = 0; i < t.controlCount; ++i) {
        const ZvDialogControl& c = t.controls[i];
        // The id -1 may repeat, as it marks controls nobody looks up; any other id must be unique
        // for `control` to find the right one.
        if (c.id != -1) {
            EXPECT_TRUE(ids.insert(c.id).second) << "control " << c.id << " twice";
        }
        EXPECT_GE(c.x, 0) << c.id;
        EXPECT_GE(c.y, 0) << c.id;
        EXPECT_GT(c.cx, 0) << c.id;
        EXPECT_GT(c.cy, 0) << c.id;
        EXPECT_LE(c.x + c.cx, t.cx) << "control " << c.id << " leaves the dialog";
        if (c.controlClass != kCtlComboBox) {  // a combo's height includes its open list
            EXPECT_LE(c.y + c.cy, t.cy) << "control " << c.id << " leaves the dialog";
        }
        EXPECT_NE(c.text, nullptr) << c.id;
    }
    // No two controls cover each other (a group box only frames others; a combo box counts
    // with its closed field).
    auto bottom = [](const ZvDialogControl& c) {
        // A combo at y 16 with height 60 therefore ends at 29 and not at 76, so controls may stand
        // beneath its open list.
        return c.y + (c.controlClass == kCtlComboBox ? 13 : c.cy);
    };
    for (size_t i = 0; i < t.controlCount; ++i) {
        for (size_t j = i + 1; j < t.controlCount; ++j) {
            const ZvDialogControl& a = t.controls[i];
            const ZvDialogControl& b = t.controls[j];
            if (a.controlClass == kCtlGroupBox || b.controlClass == kCtlGroupBox) continue;
            // Two rectangles are apart when one ends before the other begins on either axis.
            // Sharing an edge is allowed: x 4 with width 50 ends at 54, and a neighbour may start
            // at 54.
            bool apart =
                a.x + a.cx <= b.x || b.x + b.cx <= a.x || bottom(a) <= b.y || bottom(b) <= a.y;
            EXPECT_TRUE(apart) << "controls " << a.id << " and " << b.id << " overlap";
        }
    }
}

TEST_F(ResourceSearchTest, FilterDialogTemplate) {
    AfxSetResourceHandle(resources());
    const ZvDialogTemplate* t = AfxLoadDialogTemplate(101);
    ASSERT_NE(t, nullptr);
    expectLaidOut(*t);
    struct Expect {
        int32_t id;
        uint32_t controlClass;
    };
    const Expect expected[] = {
        {2, kCtlButton},      {9, kCtlButton},    {1003, kCtlComboBox}, {1004, kCtlButton},
        {1005, kCtlEdit},     {1006, kCtlEdit},   {1007, kCtlEdit},     {1009, kCtlComboBox},
        {1010, kCtlComboBox}, {1011, kCtlButton}, {1012, kCtlButton},   {1013, kCtlButton},
        {1014, kCtlButton},   {1015, kCtlButton}, {1016, kCtlButton},   {1017, kCtlListView},
        {1018, kCtlComboBox}, {1019, kCtlButton}, {1020, kCtlEdit},     {1021, kCtlButton},
        {1022, kCtlButton},   {1023, kCtlStatic}, {1024, kCtlStatic},   {1025, kCtlStatic},
        {1026, kCtlComboBox}, {1027, kCtlStatic},
    };
    for (const Expect& e : expected) {
        const ZvDialogControl* c = control(*t, e.id);
        // Stops the test before a missing control is dereferenced on the next line.
        ASSERT_NE(c, nullptr) << "control " << e.id;
        EXPECT_EQ(c->controlClass, e.controlClass) << "control " << e.id;
    }
    for (int32_t id : {1031, 1032, 1035}) EXPECT_NE(control(*t, id), nullptr) << id;

    EXPECT_TRUE(control(*t, 1003)->style & kStyleSort);
    for (int32_t id : {1009, 1010, 1026, 1018}) {
        EXPECT_FALSE(control(*t, id)->style & kStyleSort) << "combo " << id << " keeps its order";
    }
    for (int32_t id : {1003, 1009, 1010, 1026, 1018}) {
        EXPECT_TRUE(control(*t, id)->style & kStyleDropDownList) << id;
    }
    const ZvDialogControl* list = control(*t, 1017);
    EXPECT_TRUE(list->style & kStyleReport);
    EXPECT_GE(list->cx, 350) << "room for the three columns (607 pixels)";
    // These are the static texts of the table above, and they must be visible from the start.
    for (int32_t id : {1023, 1024, 1025, 1027}) {
        EXPECT_FALSE(control(*t, id)->style & kStyleHidden) << id;
    }
}

TEST_F(ResourceSearchTest, ValuePickerTemplate) {
    AfxSetResourceHandle(resources());
    const ZvDialogTemplate* t = AfxLoadDialogTemplate(105);
    ASSERT_NE(t, nullptr);
    expectLaidOut(*t);
    const ZvDialogControl* names = control(*t, 1030);
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(names->controlClass, kCtlListBox);
    EXPECT_TRUE(names->style & kStyleMultiSel);
    EXPECT_FALSE(names->style & kStyleSort) << "the names keep the natural order given them";
    ASSERT_NE(control(*t, 1034), nullptr);
    EXPECT_EQ(control(*t, 1034)->controlClass, kCtlEdit);
    // 1 and 2 are the standard ids IDOK and IDCANCEL, which a dialog maps to OnOK and OnCancel.
    for (int32_t id : {1, 2}) {
        ASSERT_NE(control(*t, id), nullptr) << id;
        EXPECT_EQ(control(*t, id)->controlClass, kCtlButton) << id;
    }
}

}  // namespace

// The help file as command-line text: sections by topic, the text forms of the tags the help
// uses, wrapping, broken input; and the help file the host ships.
#include "host/help_text.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "host/api.h"
#include "host/host.h"
#include "support/host_fixture.h"

namespace {

constexpr const char* kPage = R"(<html><head><title>Not shown</title></head><body>
<h1><a name="FILTER">The filter</a></h1>
<p>Intro   text,
spread over lines.</p>
<h2><a name="OPS">Operators</a></h2>
<p>Use &lt;= or &gt;; &amp; &#65;&#x42; &unknown; stay.</p>
<ul><li>first</li><li>second</li></ul>
<ol><li>one</li><li>two</li></ol>
<h2><a name="PICK">Picker</a></h2>
<pre>
  kept   as
  it is
</pre>
</body></html>)";

TEST(HelpText, TopicChoosesItsSectionUpToTheNextHeadingOfItsLevel) {
    struct Case {
        const char* topic;
        std::vector<std::string> has;
        std::vector<std::string> hasNot;
    };
    const Case cases[] = {
        // A first-level topic holds the second-level sections under it.
        {"FILTER", {"The filter\n==========", "Operators\n---------", "kept   as"}, {"Not shown"}},
        {"ops", {"Operators", "- first"}, {"Intro", "Picker", "kept"}},
        {"PICK", {"Picker", "  kept   as\n"}, {"Operators", "Intro"}},
        // An anchor nobody has: the whole page.
        {"NOSUCH", {"Intro text, spread over lines.", "Picker"}, {"Not shown"}},
        {"", {"The filter", "Picker"}, {}},
    };
    for (const Case& c : cases) {
        const std::string text = zv::host::helpText(kPage, c.topic);
        for (const std::string& s : c.has)
            EXPECT_NE(text.find(s), std::string::npos) << c.topic << ": " << s << "\n" << text;
        for (const std::string& s : c.hasNot)
            EXPECT_EQ(text.find(s), std::string::npos) << c.topic << ": " << s << "\n" << text;
    }
}

TEST(HelpText, EntitiesListsAndWhitespace) {
    const std::string text = zv::host::helpText(kPage, "OPS");
    EXPECT_NE(text.find("Use <= or >; & AB &unknown; stay."), std::string::npos) << text;
    EXPECT_NE(text.find("  - first\n  - second\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  1. one\n  2. two\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("\n\n\n"), std::string::npos) << text;
}

TEST(HelpText, LongParagraphsAreWrappedAtTheWidth) {
    std::string words;
    for (int i = 0; i < 60; ++i) words += "word" + std::to_string(i) + " ";
    const std::string text =
        zv::host::helpText("<p>" + words + "</p><ul><li>" + words + "</li></ul>", "", 40);
    std::istringstream lines(text);
    std::string line;
    size_t count = 0;
    while (std::getline(lines, line)) {
        EXPECT_LE(line.size(), 40u) << line;
        ++count;
    }
    EXPECT_GT(count, 10u);
    // Every word is there once per block, in order.
    EXPECT_NE(text.find("word58 word59"), std::string::npos) << text;
    // A list item's continuation lines stay indented under it.
    EXPECT_NE(text.find("\n    word"), std::string::npos) << text;
}

TEST(HelpText, BrokenOrHostileInputGivesTextAndEnds) {
    const std::string cases[] = {
        "<p>abc <b", "<<<<",          "&#99999999999;",      "&#xD800;x",
        "<!-- open", "<a name=\"T\"", "<h2><a name=T>T</a>", std::string(100000, '<')};
    for (const std::string& html : cases) {
        const std::string text = zv::host::helpText(html, "T");
        EXPECT_LE(text.size(), 4 * html.size() + 16) << html.substr(0, 40);
    }
    EXPECT_NE(zv::host::helpText("<p>abc <b", "").find("abc"), std::string::npos);
    EXPECT_EQ(zv::host::helpText("&#xD800;x", ""), "?x\n");
}

// The help file of the build: where the host looks for it, its links all lead somewhere, and
// the topic the filter dialog asks for is its first section.
TEST(ShippedHelp, IsBesideTheProgramsAndItsLinksResolve) {
    const std::string file = zv::host::shippedHelpFile("zvhost.chm");
    ASSERT_FALSE(file.empty()) << "no share/zvhost/help/zvhost.chm beside " << ZV_BIN_DIR;
    EXPECT_TRUE(zv::host::shippedHelpFile("missing.chm").empty());
    EXPECT_TRUE(zv::host::shippedHelpFile("../help/zvhost.chm").empty());
    std::ifstream in(file, std::ios::binary);
    std::ostringstream page;
    page << in.rdbuf();
    const std::string html = page.str();
    std::set<std::string> anchors, links;
    const std::regex anchor(R"(<a name="([^"]+)\")"), link(R"(href="#([^"]+)\")");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), anchor);
         it != std::sregex_iterator(); ++it)
        anchors.insert((*it)[1]);
    for (auto it = std::sregex_iterator(html.begin(), html.end(), link);
         it != std::sregex_iterator(); ++it)
        links.insert((*it)[1]);
    EXPECT_TRUE(anchors.count("FILTER"));
    for (const std::string& l : links)
        EXPECT_TRUE(anchors.count(l)) << "#" << l << " leads nowhere";
    // What the page covers: the dialog, kinds, operators, grouping, named lists, the picker.
    for (const char* section :
         {"DIALOG", "KINDS", "OPERATORS", "GROUPING", "NAMED", "PICKER", "EXAMPLES"})
        EXPECT_TRUE(anchors.count(section)) << section;
    const std::string text = zv::host::helpText(html, "FILTER");
    EXPECT_NE(text.find("Filter Objects"), std::string::npos);
    EXPECT_NE(text.find("Space"), std::string::npos);
    EXPECT_FALSE(std::regex_search(text, std::regex("<[a-zA-Z/!]"))) << "a tag left in the text";
}

// Help on the command line: a request without a file shows the shipped page's section of the
// topic; a help file on the support path is shown in its place.
class CommandLineHelp : public zv::test::HostFixture {};

TEST_F(CommandLineHelp, ShowsTheTopicsSectionOfTheShippedOrTheSupportPathsFile) {
    EXPECT_EQ(zvedHelp(u"", u"PICKER", 0), kZvNormal);
    const std::string shipped = out(true);
    EXPECT_NE(shipped.find("Help: file \"" + zv::host::shippedHelpFile("zvhost.chm") + "\""),
              std::string::npos)
        << shipped;
    EXPECT_NE(shipped.find("The value picker\n----------------"), std::string::npos) << shipped;
    EXPECT_EQ(shipped.find("Operators"), std::string::npos) << "only the topic's section";
    // What the caller asked is what is recorded.
    ASSERT_TRUE(zv::host::lastHelpRequest());
    EXPECT_TRUE(zv::host::lastHelpRequest()->file.empty());

    std::string dir = (std::filesystem::temp_directory_path() / "zvhelp-XXXXXX").string();
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    const std::string own = dir + "/zvhost.chm";
    std::ofstream(own) << "<h1><a name=\"PICKER\">Our own picker page</a></h1><p>Local words.</p>";
    EXPECT_EQ(zvedHelp(zv::fromUtf8(own).c_str(), u"PICKER", 0), kZvNormal);
    const std::string local = out(true);
    EXPECT_NE(local.find("Our own picker page"), std::string::npos) << local;
    EXPECT_NE(local.find("Local words."), std::string::npos) << local;
    EXPECT_EQ(local.find("Space"), std::string::npos) << local;
    std::filesystem::remove_all(dir);
}

}  // namespace

// End-to-end runs of zvhost: each case starts the program one or more times on the sample
// drawings with a script (or standard input), in a fresh root folder that its runs share, and
// compares the whole transcript (standard output, standard error, exit code, and the files the
// case names) with tests/e2e/expected/<case>.txt. Paths that differ between machines are
// written as <TMP>, <BIN> and <SRC>. With ZV_E2E_ACCEPT=1 the transcripts become the new
// references instead (review them with git diff).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Run {
    Run(std::vector<std::string> a, std::string in = "", bool root = true)
        : args(std::move(a)), stdinFile(std::move(in)), withRoot(root) {}
    std::vector<std::string> args;  // after the program name; {TMP} is the case's folder
    std::string stdinFile;          // relative to the source folder; empty: /dev/null
    bool withRoot;                  // adds --root {TMP}/root
};

struct Case {
    Case(const char* n, std::vector<Run> r, std::vector<std::string> files = {},
         std::vector<std::pair<std::string, std::string>> c = {})
        : name(n), runs(std::move(r)), showFiles(std::move(files)), copies(std::move(c)) {}
    const char* name;
    std::vector<Run> runs;
    std::vector<std::string> showFiles;  // relative to {TMP}, shown after the runs
    // Files copied into {TMP} before the runs (from the source folder, to {TMP}), for runs
    // that change and save a drawing.
    std::vector<std::pair<std::string, std::string>> copies;
};

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void replaceAll(std::string& s, const std::string& from, const std::string& to) {
    if (from.empty()) return;
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

std::string substitute(std::string s, const std::string& tmp) {
    replaceAll(s, "{TMP}", tmp);
    return s;
}

// Paths of this machine written as placeholders; the binary folder lies inside the source
// folder, so it goes first.
std::string normalise(std::string s, const std::string& tmp) {
    replaceAll(s, tmp, "<TMP>");
    replaceAll(s, fs::weakly_canonical(ZV_BIN_DIR).string(), "<BIN>");
    replaceAll(s, ZV_BIN_DIR, "<BIN>");
    replaceAll(s, fs::weakly_canonical(ZV_SOURCE_DIR).string(), "<SRC>");
    replaceAll(s, ZV_SOURCE_DIR, "<SRC>");
    return s;
}

// Runs zvhost in the source folder; returns its exit code (or -signal) and fills the outputs.
int spawnHost(const std::vector<std::string>& args, const std::string& stdinPath,
              const fs::path& outPath, const fs::path& errPath, const fs::path& home) {
    const std::string program = std::string(ZV_BIN_DIR) + "/zvhost";
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (std::string& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);

    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string v = *e;
        if (v.rfind("ZVHOST_", 0) == 0 || v.rfind("XDG_DATA_HOME=", 0) == 0 ||
            v.rfind("HOME=", 0) == 0)
            continue;
        env.push_back(v);
    }
    env.push_back("HOME=" + home.string());
    std::vector<char*> cenv;
    for (std::string& v : env) cenv.push_back(v.data());
    cenv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, stdinPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addchdir_np(&actions, ZV_SOURCE_DIR);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, cargv.data(), cenv.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1000 - rc;
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return -WTERMSIG(status);
}

std::string transcriptOf(const Case& c, const fs::path& tmp) {
    std::string out;
    int n = 0;
    for (const Run& run : c.runs) {
        std::vector<std::string> args;
        if (run.withRoot) args = {"--root", (tmp / "root").string()};
        for (const std::string& a : run.args) args.push_back(substitute(a, tmp.string()));
        out += "$ zvhost";
        for (const std::string& a : args) out += " " + a;
        if (!run.stdinFile.empty()) out += " < " + run.stdinFile;
        out += "\n";
        const fs::path o = tmp / ("out" + std::to_string(++n));
        const fs::path e = tmp / ("err" + std::to_string(n));
        const std::string in = run.stdinFile.empty()
                                   ? std::string("/dev/null")
                                   : std::string(ZV_SOURCE_DIR) + "/" + run.stdinFile;
        const int code = spawnHost(args, in, o, e, tmp / "home");
        out += readFile(o);
        if (!out.empty() && out.back() != '\n') out += "\n";
        const std::string err = readFile(e);
        if (!err.empty()) out += "[stderr]\n" + err + (err.back() == '\n' ? "" : "\n");
        out += "[exit " + std::to_string(code) + "]\n";
    }
    for (const std::string& f : c.showFiles) {
        const fs::path p = tmp / f;
        out += "[file {TMP}/" + f + "]\n";
        out += fs::exists(p) ? readFile(p) : std::string("(missing)\n");
        if (out.back() != '\n') out += "\n";
    }
    return normalise(out, tmp.string());
}

// The first line where two texts differ, with its number, for the failure message.
std::string firstDifference(const std::string& want, const std::string& got) {
    std::istringstream a(want), b(got);
    std::string la, lb;
    for (int line = 1;; ++line) {
        const bool ha = static_cast<bool>(std::getline(a, la));
        const bool hb = static_cast<bool>(std::getline(b, lb));
        if (!ha && !hb) return "(no difference)";
        if (!ha || !hb || la != lb) {
            return "line " + std::to_string(line) + ":\n  expected: " + (ha ? la : "(end)") +
                   "\n  actual:   " + (hb ? lb : "(end)");
        }
    }
}

const std::vector<Case>& cases() {
    const std::string s = "tests/e2e/scripts/";
    static const std::vector<Case> all = {
        // A list of several kinds saved under a name; the host ends; a new run applies it
        // from the named lists.
        {"named_list_across_runs",
         {{{"--script", s + "named_list_save.scr", "samples/sample.dxf"}},
          {{"--script", s + "named_list_apply.scr", "samples/sample.dxf"}}},
         {"root/Support/zvfilters.txt"}},
        // Objects selected first, then the filter: no prompt, the pickfirst set is filtered.
        {"pickfirst_then_filter", {{{"--script", s + "pickfirst.scr", "samples/sample.dxf"}}}},
        // The same commands from standard input that is not a terminal.
        {"pickfirst_from_stdin", {{{"samples/sample.dxf"}, s + "pickfirst.scr"}}},
        // 'filter at SELECT's prompt: the filtered objects come back as its previous set.
        {"transparent_filter_in_select",
         {{{"--script", s + "transparent.scr", "samples/sample.dxf"}}}},
        // Add Selected Object: a picked object's properties become items.
        {"picked_object", {{{"--script", s + "picked_object.scr", "samples/sample.dxf"}}}},
        // EXPLAIN before a filter run, and of picked objects after one applied a grouped list.
        {"explain_after_filter", {{{"--script", s + "explain.scr", "samples/sample.dxf"}}}},
        // The dialog's live count after each change, for a rejected list, over model space
        // and over the pickfirst set.
        {"live_count",
         {{{"--script", s + "live_count.scr", "samples/sample.dxf"}}},
         {"root/Support/zvfilters.txt"}},
        // The value picker opened from Select, and the colour prompt.
        {"value_picker_and_colour",
         {{{"--script", s + "value_picker.scr", "samples/sample_2000.dxf"}}}},
        // The duplicate-name question of Save As, answered on the command line.
        {"save_as_duplicate_name",
         {{{"--script", s + "save_as_duplicate.scr", "samples/sample.dxf"}}},
         {"root/Support/zvfilters.txt"}},
        // Keys in the dialog, help, and a double click in the value picker.
        {"dialog_keys_and_help", {{{"--script", s + "dialog_keys.scr", "samples/sample.dxf"}}}},
        // Every error the host reports and goes on after.
        {"errors",
         {{{"--script", s + "errors.scr", "samples/sample.dxf", "tests/e2e/data/broken.dxf",
            "tests/e2e/data/no_such_file.dxf"}}}},
        // Text from a drawing with control characters never reaches the terminal raw.
        {"control_characters",
         {{{"--script", s + "control_chars.scr", "tests/e2e/data/control_chars.dxf"}}}},
        // Cancelling: ^C at prompts and in the dialog; the end of input inside a dialog.
        {"cancel_and_end_of_input",
         {{{"--script", s + "cancel.scr", "samples/sample.dxf"}},
          {{"--script", s + "end_in_dialog.scr", "samples/sample.dxf"}}}},
        // Several drawings, switching, closing; the module unloaded and loaded again.
        {"drawings_and_modules",
         {{{"--script", s + "drawings_modules.scr", "samples/sample.dxf",
            "samples/sample_2018.dxf"}}}},
        // The holes of 10.5 filtered, set to 10.75 with SETGROUP and saved; read again, the
        // filter finds them at 10.75.
        {"hole_radius_changed_and_saved",
         {{{"--script", s + "holes_edit.scr", "{TMP}/holes.dxf"}},
          {{"--script", s + "holes_check.scr", "{TMP}/holes.dxf"}}},
         {},
         {{"tests/e2e/data/holes.dxf", "holes.dxf"}}},
        // ERASE with 'filter at its prompt, UNDO and REDO of it; the end of input does not save.
        {"erase_with_filter_and_undo",
         {{{"--script", s + "erase_filter_undo.scr", "{TMP}/holes.dxf"}},
          {{"--script", s + "list_text.scr", "{TMP}/holes.dxf"}}},
         {},
         {{"tests/e2e/data/holes.dxf", "holes.dxf"}}},
        // The question before a changed drawing closes: Cancel, No, the end of input, Yes.
        {"save_question",
         {{{"--script", s + "close_question.scr", "{TMP}/holes.dxf"}},
          {{"--script", s + "quit_end_of_input.scr", "{TMP}/holes.dxf"}},
          {{"--script", s + "list_text.scr", "{TMP}/holes.dxf"}},
          {{"--script", s + "quit_yes.scr", "{TMP}/holes.dxf"}},
          {{"--script", s + "list_text.scr", "{TMP}/holes.dxf"}}},
         {},
         {{"tests/e2e/data/holes.dxf", "holes.dxf"}}},
        // The demo that scripts/run.sh plays without a terminal.
        {"demo",
         {{{"--script", "samples/demo.scr", "samples/sample.dxf"}}},
         {"root/Support/zvfilters.txt"}},
        // Options: help, bad usage, a script that cannot be read, --root with --support, and
        // --module naming nothing.
        {"options",
         {{{"--help"}, "", false},
          {{"--bogus"}, "", false},
          {{"--script"}, "", false},
          {{"--script", "{TMP}/missing.scr"}, "", false},
          {{"--script", s + "support_folder.scr", "samples/sample.dxf"}},
          {{"--root", "{TMP}/other", "--support", "{TMP}/root/Support", "--script",
            s + "support_folder_apply.scr", "samples/sample.dxf"},
           "",
           false},
          {{"--module", "{TMP}/nothing.so", "--script", s + "no_module.scr",
            "samples/sample.dxf"}}},
         {"root/Support/zvfilters.txt", "other/Support/zvfilters.txt"}},
    };
    return all;
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class HostTranscript : public ::testing::TestWithParam<Case> {};

TEST_P(HostTranscript, MatchesReference) {
    const Case& c = GetParam();
    const fs::path tmp =
        fs::temp_directory_path() / ("zvhost-e2e-" + std::to_string(getpid()) + "-" + c.name);
    fs::remove_all(tmp);
    fs::create_directories(tmp / "home");
    for (const auto& [from, to] : c.copies)
        fs::copy_file(fs::path(ZV_SOURCE_DIR) / from, tmp / to);
    const std::string actual = transcriptOf(c, fs::weakly_canonical(tmp));
    fs::remove_all(tmp);

    const fs::path reference = fs::path(ZV_E2E_DIR) / "expected" / (std::string(c.name) + ".txt");
    const char* accept = std::getenv("ZV_E2E_ACCEPT");
    if (accept != nullptr && std::string(accept) == "1") {
        fs::create_directories(reference.parent_path());
        std::ofstream(reference, std::ios::binary) << actual;
        GTEST_SKIP() << "wrote the reference " << reference;
    }
    ASSERT_TRUE(fs::exists(reference))
        << "no reference " << reference << " (tests/e2e/accept.sh writes it)";
    const std::string want = readFile(reference);
    if (want != actual) {
        const fs::path out = fs::path(ZV_E2E_ACTUAL_DIR) / (std::string(c.name) + ".txt");
        fs::create_directories(out.parent_path());
        std::ofstream(out, std::ios::binary) << actual;
        FAIL() << "the transcript differs from " << reference << " at "
               << firstDifference(want, actual) << "\n(whole transcript: " << out
               << "; compare with diff -u)";
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, HostTranscript, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace

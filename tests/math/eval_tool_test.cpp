/*
 * Runs the eval tool as a child process on a writable copy of the fixture folder and checks its
 * exit status, its standard output and its error text. runEval builds a shell command, reads
 * standard output through popen and standard error back from a file in the scratch folder. Each
 * case makes its own Folder, so edits to the copy (turning smoothing on, removing, corrupting or
 * emptying a file) never reach the next case. Tool output and expected fixtures are split by the
 * same cp1251 line splitter, so the comparison is line by line.
 */
#include "helpers.h"

#include "platform/text.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

namespace veltron::math {
namespace {

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// args goes into the shell command as it stands, so callers quote paths themselves, as Folder::dir
// does. popen only gives standard output, so standard error is redirected to a file and read after
// pclose.
ToolRun runEval(const std::string& args, const test::TempDir& scratch) {
    const std::string errFile = (scratch.path() / "stderr.txt").string();
    const std::string cmd = std::string("'") + VELTRON_EVAL_BIN + "' " + args + " 2>'" + errFile + "'";
    ToolRun r;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (p == nullptr) {
        return r;
    }
    std::array<char, 4096> buf{};
    std::size_t n = 0;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) {
        r.out.append(buf.data(), n);
    }
    const int st = ::pclose(p);
    // status stays -1 when popen fails or the child did not exit normally, for instance on a
    // signal; otherwise it is the tool's exit code.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::ifstream e(errFile);
    std::ostringstream s;
    s << e.rdbuf();
    r.err = s.str();
    return r;
}

std::vector<std::string> lines(const std::string& s) {
    return text::cp1251Lines(s);
}

// Read in binary mode, so the fixture's line endings reach the splitter unchanged, exactly as the
// tool's output does.
std::vector<std::string> expectedLines(const std::string& name) {
    std::ifstream f(std::string(VELTRON_MATH_FIXTURES) + "/" + name, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return lines(s.str());
}

// A writable copy of the fixture folder: the tool writes its dumps and fi.txt beside the scans.
struct Folder {
    Folder() {
        std::filesystem::copy(std::string(VELTRON_MATH_FIXTURES) + "/eval", tmp.path() / "eval",
                              std::filesystem::copy_options::recursive);
    }
    std::string dir() const { return "'" + (tmp.path() / "eval").string() + "'"; }
    std::filesystem::path path(const std::string& name) const { return tmp.path() / "eval" / name; }
    test::TempDir tmp;
};

void expectSameLines(const std::vector<std::string>& got, const std::vector<std::string>& want) {
    ASSERT_FALSE(want.empty());
    for (std::size_t i = 0; i < std::max(got.size(), want.size()); ++i) {
        const std::string g = i < got.size() ? got[i] : "<missing>";
        const std::string w = i < want.size() ? want[i] : "<none>";
        EXPECT_EQ(g, w) << "line " << i + 1;
    }
}

TEST(EvalTool, FixtureOutputs) {
    struct Case {
        const char* args;
        const char* expected;
        bool smoothing;
    };
    const Case cases[] = {
        {"", "expected-cam.txt", false},
        {"--cmr", "expected-cmr.txt", false},
        {"--prefix 'STORE\\z5'", "expected-store-z5.txt", false},
        {"", "expected-smooth.txt", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        Folder f;
        if (c.smoothing) {
            std::ifstream in(f.path("setup.ini"), std::ios::binary);
            std::ostringstream s;
            s << in.rdbuf();
            std::string ini = s.str();
            // 12 is the length of "FMNKEnable=0". setup.ini must contain that text: otherwise find
            // gives npos and replace throws.
            ini.replace(ini.find("FMNKEnable=0"), 12, "FMNKEnable=1");
            std::ofstream(f.path("setup.ini"), std::ios::binary) << ini;
        }
        const ToolRun r = runEval(std::string(c.args) + " " + f.dir(), f.tmp);
        EXPECT_EQ(r.status, 0) << r.err;
        expectSameLines(lines(r.out), expectedLines(c.expected));
        const std::vector<std::string> out = lines(r.out);
        ASSERT_GE(out.size(), 7U);
        // The last seven lines are the closing block, which starts with "===1".
        EXPECT_EQ(out[out.size() - 7], "===1");
        // fi.txt, the fit file, is written only when smoothing is on.
        EXPECT_EQ(std::filesystem::exists(f.path("fi.txt")), c.smoothing);
    }
}

TEST(EvalTool, MissingOrMalformedFilesFail) {
    struct Case {
        const char* what;
        const char* remove;  // file removed from the copy
        const char* corrupt; // file whose second line is replaced
        const char* args;
        const char* message; // part of the error message
    };
    const Case cases[] = {
        {"missing profile", "cam2.txt", nullptr, "", "cam2.txt"},
        {"missing cmr profile", "cmr4.txt", nullptr, "--cmr", "cmr4.txt"},
        {"missing stored scan", nullptr, nullptr, "--prefix 'STORE\\z7'", "z7cam1.txt"},
        {"missing calibration", "Tabl1/cal3.txt", nullptr, "", "cal3.txt"},
        {"missing settings", "setup.ini", nullptr, "", "setup.ini"},
        {"malformed profile", nullptr, "cam3.txt", "", "cam3.txt, строка 2"},
        {"malformed calibration", nullptr, "Tabl1/cal1.txt", "", "cal1.txt, строка 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Folder f;
        if (c.remove != nullptr) {
            std::filesystem::remove(f.path(c.remove));
        }
        if (c.corrupt != nullptr) {
            std::ifstream in(f.path(c.corrupt), std::ios::binary);
            std::ostringstream s;
            s << in.rdbuf();
            std::string text = s.str();
            // The first character after the first newline, which is where the second line starts.
            const std::size_t second = text.find('\n') + 1;
            // Replaces the second line up to its '\r' with "x12", so the file must have CRLF
            // endings. For "a\r\nb 5\r\n": second is 3, '\r' is found at 6, and "b 5" becomes
            // "x12".
            text.replace(second, text.find('\r', second) - second, "x12");
            std::ofstream(f.path(c.corrupt), std::ios::binary) << text;
        }
        const ToolRun r = runEval(std::string(c.args) + " " + f.dir(), f.tmp);
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    test::TempDir scratch;
    // With no folder argument the tool prints its usage and exits with 2.
    EXPECT_EQ(runEval("", scratch).status, 2); // no folder: usage
    EXPECT_NE(runEval("'" + (scratch.path() / "none").string() + "'", scratch).status, 0);
}

// A camera whose download failed leaves an empty profile file. It found no coils, so it takes
// no part in the height choice (its start 0 would put the spring's top at the scan's start),
// and the results it is needed for are "?", never a number.
TEST(EvalTool, EmptyCameraProfileDrivesNoResult) {
    struct Case {
        const char* file;
        std::vector<std::string> report; // the four result lines
        const char* note;                // a memo line naming the camera
    };
    const Case cases[] = {
        {"cam1.txt", {"Vis=?", "Diam=?", "Nep=?", "mrS=1"}, "Камера 1: витков 0, высота не определена"},
        {"cam2.txt",
         {"Vis=340.25", "Diam=200.000289916992", "Nep=1.41132402420044", "mrS=1"},
         "Камера 2: витков 0, в выборе высоты не участвует"},
        {"cam3.txt",
         {"Vis=340.25", "Diam=?", "Nep=1.41132402420044", "mrS=1"},
         "Камера 3: витков 0, диаметр не определен (нужно больше 2)"},
        {"cam4.txt",
         {"Vis=340.25", "Diam=?", "Nep=?", "mrS=?"},
         "Камера 4: витков 0, разброс шага не определен (нужно больше 3)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Folder f;
        // Truncating leaves an empty profile file, as a failed download does.
        std::ofstream(f.path(c.file), std::ios::binary | std::ios::trunc).close();
        const ToolRun r = runEval(f.dir(), f.tmp);
        EXPECT_EQ(r.status, 0) << r.err;
        const std::vector<std::string> out = lines(r.out);
        ASSERT_GE(out.size(), 7U);
        EXPECT_EQ(out[out.size() - 7], "===1");
        // The last four lines are the height, diameter, non-perpendicularity and pitch spread
        // results.
        const std::vector<std::string> report(out.end() - 4, out.end());
        EXPECT_EQ(report, c.report);
        // The appended newline makes the note match a whole line of the raw output.
        EXPECT_NE(r.out.find(std::string(c.note) + "\n"), std::string::npos) << r.out;
    }
}

} // namespace
} // namespace veltron::math

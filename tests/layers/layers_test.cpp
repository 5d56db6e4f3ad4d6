// The layers of the tree, checked on every include of every source file: from the ground up
// platform/ and hdlc/; core/ and math/; drivers/ and rig/; sequences/, results/, screens/ and
// service/; app/ on top. A folder includes only folders below it, or beside it where the arrow
// is one-way; nothing outside app/ (and the tests) includes app/. rigsim and the small tools
// stand on the bottom layers only.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Include {
    std::string file;   // path relative to the source root, e.g. "drivers/src/link.cpp"
    std::string target; // the included folder, e.g. "core"
};

const std::map<std::string, int> kRank = {
    {"platform", 0},  {"hdlc", 0},                                    //
    {"core", 1},      {"math", 1},                                    //
    {"drivers", 2},   {"rig", 2},                                     //
    {"sequences", 3}, {"results", 3}, {"screens", 3}, {"service", 3}, //
    {"app", 4},
};

// Folders beside the program that may use only the folders listed.
const std::map<std::string, std::set<std::string>> kAllowed = {
    {"sim", {"platform", "hdlc", "core", "math"}},
    // The importer creates the result tables of a new database with their own schema.
    {"tools", {"platform", "hdlc", "core", "math", "results"}},
};

std::string topFolder(const std::string& relative) {
    return relative.substr(0, relative.find('/'));
}

// Every breach of the layers among the includes, one line each.
std::vector<std::string> breaches(const std::vector<Include>& includes) {
    std::vector<std::string> out;
    std::set<std::pair<std::string, std::string>> beside; // same-layer edges, folder to folder
    for (const Include& inc : includes) {
        const std::string from = topFolder(inc.file);
        if (from == inc.target) {
            continue;
        }
        if (inc.target == "app" && from != "tests") {
            out.push_back(inc.file + " includes app/, the top of the program");
            continue;
        }
        const auto allowed = kAllowed.find(from);
        if (allowed != kAllowed.end()) {
            if (kRank.count(inc.target) != 0 && allowed->second.count(inc.target) == 0) {
                out.push_back(inc.file + " includes " + inc.target + "/, which " + from + "/ must not use");
            }
            continue;
        }
        const auto fromRank = kRank.find(from);
        const auto toRank = kRank.find(inc.target);
        if (fromRank == kRank.end() || toRank == kRank.end()) {
            continue; // tests, benchmarks and fuzz targets may use any layer
        }
        if (toRank->second > fromRank->second) {
            out.push_back(inc.file + " includes " + inc.target + "/, a layer above " + from + "/");
        } else if (toRank->second == fromRank->second) {
            beside.insert({from, inc.target});
        }
    }
    for (const auto& [a, b] : beside) {
        if (a < b && beside.count({b, a}) != 0) {
            out.push_back(a + "/ and " + b + "/ include each other");
        }
    }
    return out;
}

// The includes of one file that name a folder of the tree ("core/settings.h" names core).
std::vector<Include> includesOf(const fs::path& root, const fs::path& file, const std::set<std::string>& folders) {
    static const std::regex kLine(R"(^\s*#\s*include\s*"([^"/]+)/)");
    std::vector<Include> out;
    std::ifstream in(file);
    std::string line;
    std::smatch m;
    while (std::getline(in, line)) {
        if (std::regex_search(line, m, kLine) && folders.count(m[1].str()) != 0) {
            out.push_back({fs::relative(file, root).generic_string(), m[1].str()});
        }
    }
    return out;
}

std::vector<Include> treeIncludes(const fs::path& root) {
    std::set<std::string> folders;
    for (const auto& e : fs::directory_iterator(root)) {
        if (e.is_directory()) {
            folders.insert(e.path().filename().string());
        }
    }
    std::vector<Include> out;
    for (const std::string& folder : folders) {
        if (folder.empty() || folder[0] == '.' || folder.rfind("build", 0) == 0) {
            continue;
        }
        for (const auto& e : fs::recursive_directory_iterator(root / folder)) {
            const std::string ext = e.path().extension().string();
            if (e.is_regular_file() && (ext == ".h" || ext == ".cpp")) {
                const auto found = includesOf(root, e.path(), folders);
                out.insert(out.end(), found.begin(), found.end());
            }
        }
    }
    return out;
}

TEST(Layers, EveryBreachIsFound) {
    struct Case {
        const char* what;
        std::vector<Include> includes;
        std::size_t expected;
    };
    const Case cases[] = {
        {"downward and sideways one-way edges are fine",
         {{"drivers/src/a.cpp", "core"}, {"results/src/a.cpp", "screens"}, {"app/src/a.cpp", "results"}},
         0},
        {"a driver includes app", {{"drivers/src/a.cpp", "app"}}, 1},
        {"rigsim includes app", {{"sim/src/a.cpp", "app"}}, 1},
        {"a benchmark includes app", {{"bench/a.cpp", "app"}}, 1},
        {"tests may include app", {{"tests/ui/a.cpp", "app"}}, 0},
        {"core includes screens", {{"core/src/a.cpp", "screens"}}, 1},
        {"platform includes core", {{"platform/src/a.cpp", "core"}}, 1},
        {"math includes drivers", {{"math/src/a.cpp", "drivers"}}, 1},
        {"hdlc includes rig", {{"hdlc/src/a.cpp", "rig"}}, 1},
        {"the rig layer includes service", {{"rig/src/a.cpp", "service"}}, 1},
        {"results and sequences include each other",
         {{"results/src/a.cpp", "sequences"}, {"sequences/src/b.cpp", "results"}},
         1},
        {"rigsim uses a sequence", {{"sim/src/a.cpp", "sequences"}}, 1},
        {"a tool uses the result tables", {{"tools/x/a.cpp", "results"}}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(breaches(c.includes).size(), c.expected) << c.what;
    }
}

TEST(Layers, TheTreeKeepsThem) {
    const std::vector<Include> includes = treeIncludes(VELTRON_SOURCE_DIR);
    ASSERT_GT(includes.size(), 100U) << "no includes found under " << VELTRON_SOURCE_DIR;
    std::string report;
    for (const std::string& b : breaches(includes)) {
        report += b + "\n";
    }
    EXPECT_TRUE(report.empty()) << report;
}

} // namespace

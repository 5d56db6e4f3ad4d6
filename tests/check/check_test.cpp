// The installation check against a sample installation laid out in a scratch folder, damaged
// one way at a time; the ports of a rig are pseudo-terminals reached through VELTRON_DEVDIR.
#include "app/check.h"
#include "core/loader.h"
#include "platform/database.h"
#include "platform/files.h"
#include "platform/serial.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace veltron;
using check::Problem;

namespace {

// Reads the whole file in binary mode, so CR LF comes back unchanged.
std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Writes in binary mode, so line endings reach the disk as given; an existing file is truncated.
void writeText(const fs::path& p, const std::string& s) {
    std::ofstream(p, std::ios::binary) << s;
}

// Formats each problem as its bracketed subject followed by the Russian text, one per line, for
// failure messages.
std::string subjects(const std::vector<Problem>& problems) {
    std::string s;
    for (const auto& p : problems) {
        s += "[" + p.subject + "] " + p.ru + "\n";
    }
    return s;
}

// Scratch folders live in memory where possible: the database layer flushes every write to
// disk, which on a real disk makes the loader runs below take a minute.
fs::path scratch(const std::string& what) {
    // The error_code overload turns a missing /dev/shm into a false answer instead of an
    // exception.
    std::error_code ec;
    const fs::path base = fs::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0
                              ? fs::path("/dev/shm")
                              : fs::temp_directory_path();
    // Process id, purpose and test name keep concurrent runs and different tests apart.
    return base / ("veltron-check-" + std::to_string(::getpid()) + "-" + what + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
}

// A pseudo-terminal whose slave stands for one serial device of the rig.
class Pty {
public:
    // slave_ stays empty unless opening, granting and unlocking the master all succeed, and SetUp
    // asserts it is non-empty. The result of ptsname is copied into the string at once.
    Pty() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0) {
            slave_ = ::ptsname(master_);
        }
    }
    // The fixture keeps every Pty in ptys_ for the whole test, so its slave stays a usable device
    // until then.
    ~Pty() {
        if (master_ >= 0) {
            ::close(master_);
        }
    }
    // Copying is disabled so that only one object owns and closes the master descriptor.
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    const std::string& slave() const { return slave_; }

private:
    int master_ = -1;
    std::string slave_;
};

// A complete installation: program folder with setup.ini (emulation off unless asked) and
// the drawn pictures, working directory with the sample calibration tables, fault texts and
// the sample catalogue, and a device folder with COM1..COM5 on pseudo-terminals.
class CheckTest : public ::testing::Test {
public:
    void SetUp() override {
        fs::remove_all(root_);
        fs::create_directories(program_ / "BMP");
        fs::create_directories(work_ / "Errors");
        fs::create_directories(work_ / "Temp");
        fs::create_directories(work_ / "STORE");
        fs::create_directories(devices_);
        // The shipped setup.ini must contain Emul=1. Its six characters are replaced with Emul=0
        // so that the ports and rig settings are checked.
        std::string setup = readText(SOURCE_DIR "/install/setup.ini");
        const auto at = setup.find("Emul=1");
        ASSERT_NE(at, std::string::npos);
        setup.replace(at, 6, "Emul=0");
        writeText(program_ / "setup.ini", setup);
        fs::copy(VELTRON_BMP_DIR, program_ / "BMP", fs::copy_options::recursive);
        fs::copy(SOURCE_DIR "/install/Tabl1", work_ / "Tabl1", fs::copy_options::recursive);
        // One fault text per code the check asks for, so the Errors folder passes.
        for (const int code : check::faultCodes()) {
            writeText(work_ / "Errors" / (std::to_string(code) + ".err"), "text\r\n");
        }
        writeText(work_ / "Errors" / "RTA1000.txt", "command\r\n");
        db::executeScript(work_ / "DataBase.mdb", readText(SOURCE_DIR "/install/catalogue.sql"));
        // COM1..COM5 are symbolic links to five pseudo-terminal slaves. Assigning a new Pty to
        // ptys_[n] destroys the previous one, which matters when SetUp runs again inside a test.
        for (int n = 1; n <= 5; ++n) {
            auto& pty = ptys_[n];
            pty = std::make_unique<Pty>();
            ASSERT_FALSE(pty->slave().empty());
            fs::create_symlink(pty->slave(), devices_ / ("COM" + std::to_string(n)));
        }
        ::setenv("VELTRON_DEVDIR", devices_.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("VELTRON_DEVDIR");
        fs::remove_all(root_);
    }

    // Checks the scratch installation with the test process's own permissions.
    check::Report run() const { return check::checkInstallation(program_, work_); }

    // The check as the unprivileged user nobody sees the installation, for tests run as root.
    // The installation and the devices are handed to nobody first, so nobody stands where the
    // program's user would: owner of everything, with the owner's permission bits as set. A
    // child process drops to nobody, runs the check and sends the report back through a pipe.
    check::Report runAsNobody() const {
        constexpr uid_t kNobody = 65534;
        constexpr gid_t kNogroup = 65534;
        check::Report report;
        // lchown changes the links in the device folder themselves. Their pseudo-terminal targets
        // are changed below with chown, which follows the path.
        EXPECT_EQ(::lchown(root_.c_str(), kNobody, kNogroup), 0);
        for (const auto& entry : fs::recursive_directory_iterator(root_)) {
            EXPECT_EQ(::lchown(entry.path().c_str(), kNobody, kNogroup), 0) << entry.path();
        }
        for (const auto& [n, pty] : ptys_) {
            EXPECT_EQ(::chown(pty->slave().c_str(), kNobody, kNogroup), 0) << pty->slave();
        }
        int pipeFds[2];
        if (::pipe(pipeFds) != 0) {
            ADD_FAILURE() << "no pipe";
            return report;
        }
        // Flushes stdio buffers before fork, so text buffered in the parent is not written twice.
        std::fflush(nullptr);
        const pid_t child = ::fork();
        // The child only runs the check and leaves through _exit, which skips the parent's exit
        // handlers and the test framework's teardown.
        if (child == 0) {
            ::close(pipeFds[0]);
            // Supplementary groups and the group must be dropped before the user, because after
            // setuid to nobody the process could no longer change them. getuid confirms the drop,
            // and exit status 3 marks a failure.
            if (::setgroups(0, nullptr) != 0 || ::setgid(kNogroup) != 0 || ::setuid(kNobody) != 0 ||
                ::getuid() != kNobody) {
                ::_exit(3);
            }
            // Each problem goes out as three NUL-terminated fields: subject, Russian text, English
            // text.
            std::string out;
            for (const Problem& p : run().problems) {
                out += p.subject + '\0' + p.ru + '\0' + p.en + '\0';
            }
            // One write carries the whole report; a short write ends with status 4.
            const bool sent = ::write(pipeFds[1], out.data(), out.size()) == static_cast<ssize_t>(out.size());
            ::_exit(sent ? 0 : 4);
        }
        ::close(pipeFds[1]);
        std::string in;
        char buffer[4096];
        // Reads until end of file, which comes once the child has exited, since the parent closed
        // its own write end above. EINTR retries, and any other error stops the loop.
        for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) != 0;) {
            if (n > 0) {
                in.append(buffer, static_cast<std::size_t>(n));
            } else if (errno != EINTR) {
                break;
            }
        }
        ::close(pipeFds[0]);
        int status = 0;
        EXPECT_EQ(::waitpid(child, &status, 0), child);
        // Anything but a clean exit with status 0 is a failure, yet the report is still built from
        // what arrived.
        const bool ran = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        EXPECT_TRUE(ran) << "the check as nobody did not run (status " << status << "; 3: could not drop to nobody)";
        std::vector<std::string> fields;
        // Splits on NUL; text after the last NUL is dropped.
        for (std::size_t from = 0, end; (end = in.find('\0', from)) != std::string::npos; from = end + 1) {
            fields.push_back(in.substr(from, end - from));
        }
        // Fields are grouped in threes, and an incomplete triple at the end is dropped.
        for (std::size_t i = 0; i + 2 < fields.size(); i += 3) {
            report.problems.push_back({fields[i], fields[i + 1], fields[i + 2]});
        }
        return report;
    }

    // Runs SQL statements against the installation's database through a connection of its own.
    void sql(const std::string& statements) const {
        db::Connection c(work_);
        c.setConnectionString(kConnectionString);
        c.connect();
        c.execute(statements);
    }

    // root_ is declared first, so it is set before the paths built from it.
    fs::path root_ = scratch("inst");
    fs::path program_ = root_ / "bin";
    fs::path work_ = root_ / "work";
    fs::path devices_ = root_ / "dev";
    std::map<int, std::unique_ptr<Pty>> ptys_;
};

TEST_F(CheckTest, CompleteRigInstallationHasNoProblem) {
    const auto report = run();
    // Out of emulation, the complete installation yields neither problems nor notes.
    EXPECT_TRUE(report.problems.empty()) << subjects(report.problems);
    EXPECT_TRUE(report.notes.empty());
}

// The sample installation as shipped in install/ (in emulation, as its setup.ini says).
TEST_F(CheckTest, ShippedSampleInstallationPasses) {
    // The shipped setup.ini replaces the one with emulation switched off, and the shipped Errors
    // folder replaces the generated fault texts.
    fs::copy_file(SOURCE_DIR "/install/setup.ini", program_ / "setup.ini", fs::copy_options::overwrite_existing);
    fs::remove_all(work_ / "Errors");
    fs::copy(SOURCE_DIR "/install/Errors", work_ / "Errors", fs::copy_options::recursive);
    const auto report = run();
    EXPECT_TRUE(report.problems.empty()) << subjects(report.problems);
}

TEST_F(CheckTest, EachDamageIsReportedOnceByItsSubject) {
    struct Case {
        const char* what;
        std::function<void(CheckTest&)> damage;
        std::string subject;
    };
    const std::vector<Case> cases = {
        {"no BMP folder", [](CheckTest& t) { fs::remove_all(t.program_ / "BMP"); }, "BMP"},
        {"one picture missing", [](CheckTest& t) { fs::remove(t.program_ / "BMP" / "fon1.bmp"); }, "BMP"},
        {"no Tabl1", [](CheckTest& t) { fs::remove_all(t.work_ / "Tabl1"); }, "Tabl1"},
        {"calibration table missing", [](CheckTest& t) { fs::remove(t.work_ / "Tabl1" / "cal3.txt"); },
         "Tabl1\\cal3.txt"},
        {"calibration line without a number",
         [](CheckTest& t) { writeText(t.work_ / "Tabl1" / "cal2.txt", "480.5\r\nabc\r\n"); }, "Tabl1\\cal2.txt"},
        {"no Errors", [](CheckTest& t) { fs::remove_all(t.work_ / "Errors"); }, "Errors"},
        {"fault text missing", [](CheckTest& t) { fs::remove(t.work_ / "Errors" / "12.err"); }, "Errors"},
        {"command texts missing", [](CheckTest& t) { fs::remove(t.work_ / "Errors" / "RTA1000.txt"); }, "Errors"},
        {"no database", [](CheckTest& t) { fs::remove(t.work_ / "DataBase.mdb"); }, "DataBase.mdb"},
        {"database is no database",
         [](CheckTest& t) {
             // The file is removed and rewritten with 4096 bytes of x, so it exists but cannot be
             // opened as a database.
             fs::remove(t.work_ / "DataBase.mdb");
             writeText(t.work_ / "DataBase.mdb", std::string(4096, 'x'));
         },
         "DataBase.mdb"},
        {"catalogue table missing", [](CheckTest& t) { t.sql("DROP TABLE Tel;"); }, "DataBase.mdb: Tel"},
        {"result column missing", [](CheckTest& t) { t.sql("ALTER TABLE measComplects DROP COLUMN Vpd;"); },
         "DataBase.mdb: measComplects"},
        {"emulation off without [Popr] key",
         [](CheckTest& t) {
             std::string s = readText(t.program_ / "setup.ini");
             // Replaces the ten characters AddVis=0.0 with AddVis=0,0. The case expects this key
             // to be reported under [Popr] AddVis.
             s.replace(s.find("AddVis=0.0"), 10, "AddVis=0,0");
             writeText(t.program_ / "setup.ini", s);
         },
         "[Popr] AddVis"},
        {"main controller's device absent", [](CheckTest& t) { fs::remove(t.devices_ / "COM1"); }, "COM1"},
        {"load cell's device is a plain file",
         [](CheckTest& t) {
             // COM4 becomes an empty regular file instead of a link to a pseudo-terminal.
             fs::remove(t.devices_ / "COM4");
             writeText(t.devices_ / "COM4", "");
         },
         "COM4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // TearDown and SetUp rebuild an undamaged installation before each case, so every case
        // starts from the same state and damages one thing.
        TearDown();
        SetUp();
        c.damage(*this);
        const auto report = run();
        // Exactly one problem per damage; a second one would mean a fault was reported twice or
        // under another subject.
        ASSERT_EQ(report.problems.size(), 1U) << subjects(report.problems);
        EXPECT_EQ(report.problems[0].subject, c.subject);
        EXPECT_FALSE(report.problems[0].ru.empty());
        EXPECT_FALSE(report.problems[0].en.empty());
    }
}

TEST_F(CheckTest, FoldersTheProgramCreatesItselfMayBeMissing) {
    fs::remove_all(work_ / "Temp");
    fs::remove_all(work_ / "STORE");
    EXPECT_TRUE(run().problems.empty()) << subjects(run().problems);
}

TEST_F(CheckTest, WithoutSetupIniTheDefaultsEmulateAndOnlyTheFileIsReported) {
    fs::remove(program_ / "setup.ini");
    const auto report = run();
    ASSERT_EQ(report.problems.size(), 1U) << subjects(report.problems);
    EXPECT_EQ(report.problems[0].subject, "setup.ini");
    ASSERT_EQ(report.notes.size(), 1U); // emulation: ports and rig settings not checked
}

TEST_F(CheckTest, InEmulationNeitherPortsNorRigSettingsAreProblems) {
    std::string s = readText(program_ / "setup.ini");
    // Turns emulation on and sets tpeCENTR to 0, a value checkSettings reports when emulation is
    // off. The device folder is removed as well, and none of it is a problem in emulation.
    s.replace(s.find("Emul=0"), 6, "Emul=1");
    s.replace(s.find("tpeCENTR=200"), 12, "tpeCENTR=0");
    writeText(program_ / "setup.ini", s);
    fs::remove_all(devices_);
    const auto report = run();
    EXPECT_TRUE(report.problems.empty()) << subjects(report.problems);
    EXPECT_EQ(report.notes.size(), 1U);
}

TEST_F(CheckTest, APortHeldByAnotherProgramIsBusy) {
    serial::Port holder;
    // Holding COM3 open from the test makes it busy when the check tries it, and the English text
    // names the port's role.
    ASSERT_TRUE(holder.open((devices_ / "COM3").string()));
    const auto report = run();
    ASSERT_EQ(report.problems.size(), 1U) << subjects(report.problems);
    EXPECT_EQ(report.problems[0].subject, "COM3");
    EXPECT_NE(report.problems[0].en.find("busy"), std::string::npos) << report.problems[0].en;
    EXPECT_NE(report.problems[0].en.find("CHRP_PORT"), std::string::npos) << report.problems[0].en;
    // The check closes what it opened: the holder's release frees the port for the program.
    holder.close();
    serial::Port after;
    EXPECT_TRUE(after.open((devices_ / "COM1").string()));
}

TEST_F(CheckTest, UnwritableFoldersAreReported) {
    // Removes the owner's write bit from the program folder and Temp. The program folder's problem
    // is reported under state.ini.
    fs::permissions(program_, fs::perms::owner_write, fs::perm_options::remove);
    fs::permissions(work_ / "Temp", fs::perms::owner_write, fs::perm_options::remove);
    // Root passes every access test; run as root (as in CI), the check runs as nobody.
    const auto report = ::geteuid() == 0 ? runAsNobody() : run();
    // Write permission is restored before the assertions, so a failure still leaves a tree that
    // TearDown can remove.
    fs::permissions(program_, fs::perms::owner_write, fs::perm_options::add);
    fs::permissions(work_ / "Temp", fs::perms::owner_write, fs::perm_options::add);
    std::set<std::string> found;
    for (const auto& p : report.problems) {
        found.insert(p.subject);
    }
    EXPECT_EQ(found, (std::set<std::string>{"state.ini", "Temp"})) << subjects(report.problems);
}

TEST(CheckSettings, ValuesThatFalsifyARigMeasurement) {
    // Settings read from the shipped setup.ini, with emulation off, must give no problem before
    // each case changes them.
    Settings good = readSettingsFile(SOURCE_DIR "/install/setup.ini");
    good.Emul = false;
    ASSERT_TRUE(check::checkSettings(good).empty()) << subjects(check::checkSettings(good));

    struct Case {
        const char* what;
        std::function<void(Settings&)> change;
        std::vector<std::string> subjects;
    };
    const std::vector<Case> cases = {
        {"two [Popr] keys defaulted",
         [](Settings& s) {
             s.poprDefaulted = {"MulDiam", "AddKompV"};
         },
         {"[Popr] MulDiam", "[Popr] AddKompV"}},
        {"press encoder points equal", [](Settings& s) { s.cLir2 = s.cLir1; }, {"[Mathem] сLir1, сLir2"}},
        {"load-cell ADC points equal", [](Settings& s) { s.a2kx2 = s.a2kx1; }, {"[Convert] a2kx1..a2ky2"}},
        {"load-cell weights equal", [](Settings& s) { s.a2ky2 = s.a2ky1; }, {"[Convert] a2kx1..a2ky2"}},
        {"poll limits of 0",
         [](Settings& s) { s.tpeCENTR = s.tpePRESS_VNIZ = 0; },
         {"[TIMEOUT] tpePRESS_VNIZ", "[TIMEOUT] tpeCENTR"}},
        {"camera 3 parameters at their default", [](Settings& s) { s.k[3][1] = s.k[3][12] = 100500; }, {"[k3]"}},
        {"all defaults",
         [](Settings& s) {
             // Resets every value to the Settings defaults with emulation off; thirteen subjects
             // are expected.
             s = Settings{};
             s.Emul = false;
         },
         {"[Mathem] сLir1, сLir2", "[Convert] a2kx1..a2ky2", "[TIMEOUT] tpeKARETKA_VLEVO",
          "[TIMEOUT] tpeKARETKA_VPRAVO", "[TIMEOUT] tpeGEOMETR_VVERH", "[TIMEOUT] tpeGEOMETR_VNIZ",
          "[TIMEOUT] tpePRESS_VVERH", "[TIMEOUT] tpePRESS_VNIZ", "[TIMEOUT] tpeCENTR", "[k1]", "[k2]", "[k3]", "[k4]"}},
    };
    // Each case starts from the good settings, and the subjects must come in the order listed.
    // With emulation on, the same settings give none.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Settings s = good;
        c.change(s);
        std::vector<std::string> found;
        for (const auto& p : check::checkSettings(s)) {
            found.push_back(p.subject);
        }
        EXPECT_EQ(found, c.subjects);
        s.Emul = true;
        EXPECT_TRUE(check::checkSettings(s).empty());
    }
}

TEST(CheckPorts, EachPortOnceWithAllItsRoles) {
    Settings s;
    s.CK_PORT = 2;
    s.CAM_PORT = 2;
    s.CHRP_PORT = 3;
    s.CK2_PORT = 4;
    // CK_PORT and CAM_PORT share port 2 and come back as one entry with both roles joined by a
    // plus. Port 4 also carries the load-cell role with the other settings at their defaults.
    // Entries are ordered 2, 4, 3.
    const auto ports = check::portsInUse(s);
    ASSERT_EQ(ports.size(), 3U);
    EXPECT_EQ(ports[0].number, 2);
    EXPECT_EQ(ports[0].role, "CK_PORT+CAM_PORT");
    EXPECT_EQ(ports[1].number, 4);
    EXPECT_EQ(ports[1].role, "тензодатчик+CK2_PORT");
    EXPECT_EQ(ports[2].number, 3);
}

// The pictures the check asks for are exactly those the build draws.
TEST(CheckPictures, ListMatchesTheDrawnFolder) {
    // Both sides are sets, so order and repeats in the required list do not count.
    std::set<std::string> drawn;
    for (const auto& e : fs::directory_iterator(VELTRON_BMP_DIR)) {
        drawn.insert(e.path().filename().string());
    }
    const auto& list = check::requiredPictures();
    EXPECT_EQ(drawn, std::set<std::string>(list.begin(), list.end()));
}

// The column list must be the loader's own: a catalogue with exactly the listed columns
// loads, and without any one of them the loader fails and the check names that column.
TEST(CheckDatabase, CatalogueColumnsAreExactlyWhatTheLoaderReads) {
    const fs::path dir = scratch("loader");
    fs::remove_all(dir);
    fs::create_directories(dir / "Tabl1");
    for (int n = 1; n <= 4; ++n) {
        writeText(dir / "Tabl1" / ("cal" + std::to_string(n) + ".txt"), "100\r\n");
    }
    const auto& tables = check::requiredTables();
    // Two spring rows, so that both the outer (Do) and the inner (Di) diameter block are read.
    const auto schema = [&](const std::string& skipTable, const std::string& skipColumn) {
        std::string sql;
        for (const auto& t : tables) {
            std::string cols;
            std::string values;
            std::string inner;
            for (const auto& c : t.columns) {
                // Leaving out one column of one table gives the schema for that column's case.
                if (t.name == skipTable && c == skipColumn) {
                    continue;
                }
                cols += (cols.empty() ? "" : ", ") + db::quoteName(c);
                values += values.empty() ? "1" : ", 1";
                inner += inner.empty() ? "1" : (c == "Do" ? ", 0" : ", 1");
            }
            const std::string table = db::quoteName(t.name);
            // Each table gets an ID primary key before its listed columns. A table with no listed
            // columns has only ID and takes a DEFAULT VALUES row.
            sql += "CREATE TABLE " + table + " (ID INTEGER PRIMARY KEY" + (cols.empty() ? "" : ", " + cols) + ");\n";
            const auto insert = [&](const std::string& row) {
                sql += "INSERT INTO " + table +
                       (cols.empty() ? std::string(" DEFAULT VALUES") : " (" + cols + ") VALUES (" + row + ")") + ";\n";
            };
            // Tables whose names start with meas get no rows, and ParamSpring gets the extra inner
            // row.
            if (t.name.rfind("meas", 0) != 0) {
                insert(values);
            }
            if (t.name == "ParamSpring") {
                insert(inner);
            }
        }
        return sql;
    };
    // Each call builds a fresh set of loader objects, and the wait hook does nothing.
    const auto load = [&]() {
        Settings settings;
        ConsoleLog console(false, text::now);
        WorkLog log(dir / "Log.txt", false, text::now, console);
        db::Connection connection(dir);
        Catalogue catalogue;
        CalibrationTables calibration;
        LoadingLog lines;
        StartupLoader loader(settings, log, connection, catalogue, calibration, lines, dir,
                             LoaderHooks{nullptr, nullptr, nullptr, [](int) {}});
        loader.run();
    };

    db::executeScript(dir / "DataBase.mdb", schema("", ""));
    EXPECT_NO_THROW(load());
    EXPECT_TRUE(check::checkDatabase(dir).empty());

    for (const auto& t : tables) {
        if (t.name.rfind("meas", 0) == 0) {
            continue; // the result tables are not read at start-up
        }
        for (const auto& c : t.columns) {
            SCOPED_TRACE(t.name + "." + c);
            // The database and its -wal and -shm side files are removed, so the next schema starts
            // from an empty file.
            fs::remove(dir / "DataBase.mdb");
            fs::remove(dir / "DataBase.mdb-wal");
            fs::remove(dir / "DataBase.mdb-shm");
            db::executeScript(dir / "DataBase.mdb", schema(t.name, c));
            // Every missing column must make the loader throw and make checkDatabase report
            // exactly one problem for that table, naming the column.
            EXPECT_ANY_THROW(load());
            const auto problems = check::checkDatabase(dir);
            ASSERT_EQ(problems.size(), 1U) << subjects(problems);
            EXPECT_EQ(problems[0].subject, "DataBase.mdb: " + t.name);
            EXPECT_NE(problems[0].ru.find(c), std::string::npos) << problems[0].ru;
        }
    }
    fs::remove_all(dir);
}

TEST(CheckReport, OneLinePerProblemAndTheExitStatus) {
    check::Report report;
    std::ostringstream clean;
    // An empty report prints a line containing no problems and returns 0.
    EXPECT_EQ(check::printReport(report, clean), 0);
    EXPECT_NE(clean.str().find("no problems"), std::string::npos);

    report.problems = {{"COM3", "занят", "busy"}, {"Errors", "нет", "missing"}};
    report.notes = {"note"};
    std::ostringstream out;
    // With problems the status is 1. Each problem prints as subject: Russian / English, notes
    // follow, and a summary line gives the count in both languages.
    EXPECT_EQ(check::printReport(report, out), 1);
    EXPECT_EQ(out.str(), "COM3: занят / busy\nErrors: нет / missing\nnote\n"
                         "Проверка установки: проблем 2 / installation check: 2 problem(s)\n");
}

TEST(CheckCommandLine, WorkingDirectoryArgumentAndUsage) {
    const fs::path dir = scratch("cli");
    std::ostringstream out;
    std::ostringstream err;
    // Two positional arguments, like an unknown option, are a usage error with status 2.
    EXPECT_EQ(check::runCommandLine({"a", "b"}, dir, out, err), 2);
    EXPECT_EQ(check::runCommandLine({"--bogus"}, dir, out, err), 2);
    EXPECT_NE(err.str().find("usage"), std::string::npos);
    // A working directory that does not exist is a problem, not a crash.
    std::ostringstream report;
    // A missing working directory is reported as a problem with status 1, with its path in the
    // report.
    EXPECT_EQ(check::runCommandLine({(dir / "absent").string()}, dir, report, err), 1);
    EXPECT_NE(report.str().find((dir / "absent").string()), std::string::npos);
}

} // namespace

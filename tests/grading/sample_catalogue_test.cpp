// The sample installation's catalogue and calibration tables load, and what the emulation
// makes of them is plausible: every spring type's fillers lie in its norms and every set type's
// emulated value falls in a group.
#include "core/loader.h"
#include "results/grading.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace veltron;

namespace {

// Returns the lowest value (0) or the highest (n − 1) of each random(n) draw, so emulation reaches
// both ends of every range.
class ExtremeRandom : public RandomSource {
public:
    explicit ExtremeRandom(bool high) : high_(high) {}
    int random(int n) override { return high_ ? n - 1 : 0; }

private:
    bool high_;
};

} // namespace

TEST(SampleCatalogue, LoadsAndEmulatesInNorm) {
    const fs::path install = VELTRON_INSTALL;
    // The installation's Tabl1 is copied and the database is built from catalogue.sql inside a
    // per-pid temporary directory, so nothing under VELTRON_INSTALL is written.
    const fs::path dir = fs::temp_directory_path() / ("veltron-sample-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy(install / "Tabl1", dir / "Tabl1");
    std::ifstream in(install / "catalogue.sql");
    std::stringstream sql;
    sql << in.rdbuf();
    db::executeScript(dir / "DataBase.mdb", sql.str());

    Settings settings;
    // A fixed date keeps the console and work log output the same on every run.
    ConsoleLog console(false, [] { return text::DateTime{2026, 12, 9}; });
    WorkLog workLog(
        dir / "Log.txt", false,
        [] {
            return text::DateTime{2026, 12, 9};
        },
        console);
    db::Connection connection(dir);
    Catalogue catalogue;
    CalibrationTables calibration;
    LoadingLog log;
    StartupLoader(settings, workLog, connection, catalogue, calibration, log, dir,
                  LoaderHooks{nullptr, nullptr, nullptr, [](int) {}})
        .run();

    // rfind with position 0 only matches at the start, so no line may start with "Внимание". No
    // line may contain "отклонен" anywhere.
    for (const auto& line : log.lines()) {
        EXPECT_NE(line.rfind("Внимание", 0), 0U) << line;
        EXPECT_EQ(line.find("отклонен"), std::string::npos) << line;
    }

    // Each table falls as the pixel rises, at a few hundred millimetres from the camera.
    for (int n = 1; n <= 4; ++n) {
        const auto& t = calibration.table[static_cast<std::size_t>(n)];
        EXPECT_GT(t[0], 400.0F) << n;
        EXPECT_LT(t[2048], 300.0F) << n;
        EXPECT_GT(t[2048], 200.0F) << n;
        // Values must fall strictly from one pixel to the next across the whole table.
        for (std::size_t p = 1; p < t.size(); ++p) {
            ASSERT_LT(t[p], t[p - 1]) << "table " << n << ", pixel " << p;
        }
    }

    ASSERT_GE(catalogue.bogieCount(), 2);
    ASSERT_GE(catalogue.springTypeCount(), 2);
    ASSERT_GE(catalogue.setTypeCount(), 3);
    bool inner = false;
    bool outer = false;
    for (int s = 1; s <= catalogue.springTypeCount(); ++s) {
        // innerDiameter 1 and 0 must both occur, so both ways of grading the diameter are
        // exercised.
        inner |= catalogue.springType(s).innerDiameter == 1;
        outer |= catalogue.springType(s).innerDiameter == 0;
        for (const bool high : {false, true}) {
            ExtremeRandom rng(high);
            _xZamer r;
            // Both extremes of the random draws must yield a spring that passes springCheck.
            fillSpringRecord(r, s, catalogue, OperatorState{}, text::DateTime{2026, 12, 9}, rng);
            deriveSpringValues(r, catalogue.springType(s), SpringReadings{}, settings, nullptr);
            EXPECT_TRUE(springCheck(r, catalogue)) << catalogue.springType(s).name << (high ? ", high" : ", low");
        }
    }
    EXPECT_TRUE(inner);
    EXPECT_TRUE(outer);
    for (int b = 1; b <= catalogue.bogieCount(); ++b) {
        // Every bogie must have at least one spring type bound to it.
        EXPECT_FALSE(catalogue.boundSpringTypes(b).empty()) << catalogue.bogieName(b);
    }
    for (int k = 1; k <= catalogue.setTypeCount(); ++k) {
        const _xKompl& type = catalogue.setType(k);
        // Group counts must stay within 3..5, and Tip must be at most 2.
        EXPECT_GE(type.Ngr, 3);
        EXPECT_LE(type.Ngr, 5);
        EXPECT_LE(type.Tip, 2);
        for (const bool high : {false, true}) {
            ExtremeRandom rng(high);
            _xKZamer r;
            r.Nkompl = k;
            emulateSetValues(r, type, settings, rng);
            deriveSetValues(r, type, SetReadings{}, settings, nullptr);
            // This setGroup call gets the catalogue rather than the type; r.Nkompl was set to k
            // above.
            EXPECT_NE(setGroup(r, catalogue), 0) << type.Name << (high ? ", high" : ", low");
        }
    }
    // The connection is closed before the directory that holds its database file is removed.
    connection.disconnect();
    fs::remove_all(dir);
}

// Positional reads and appends on a result table of a million rows, and the start-up loader
// on a full-sized catalogue. The files go to VELTRON_BENCH_DIR (default: the temporary
// folder), so the disk under test can be chosen.
#include "core/loader.h"
#include "results/result_tables.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace veltron;

namespace {

// Gives the same path for the same name, which main relies on to delete the folders afterwards;
// the folder is created here, so callers can write into it at once.
fs::path benchDir(const std::string& name) {
    const char* env = std::getenv("VELTRON_BENCH_DIR");
    const fs::path dir =
        fs::path(env != nullptr ? env : fs::temp_directory_path().string()) / ("veltron-bench-" + name);
    fs::create_directories(dir);
    return dir;
}

// Has to agree with the recursive insert below, which counts i from 0 to 999999, giving exactly
// this many rows; readRow uses kRows - 1 as the last position.
constexpr std::int64_t kRows = 1000000;

// A measReading of a million rows, made once per run.
const fs::path& millionRows() {
    // Built once per process on first call; the old folder is removed first, so a file left by an
    // earlier run is rebuilt rather than appended to. Id_Obj cycles 1..512 (i = 10 gives 11) and
    // the names repeat every 10 000 rows.
    static const fs::path dir = [] {
        const fs::path d = benchDir("million");
        fs::remove_all(d);
        fs::create_directories(d);
        db::executeScript(d / "DataBase.mdb", std::string(kResultTablesSql) + R"(
            BEGIN;
            WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 999999)
            INSERT INTO measReading (Name, "Date", "Time", Id_Obj, Dia, Vis, ByStep, NoPerp, Arrow, "Def",
                                     Series, VagonNum, Tel)
            SELECT printf('%04d-09122026', i % 10000), 46365.0 + i / 1000.0, 46365.0 + i / 1000.0, i % 512 + 1,
                   248.0, 361.5, 1.25, 2.5, 86.0, 0.25, 'ЭД4М', '0421', i % 255 + 1 FROM n;
            COMMIT;
        )");
        return d;
    }();
    return dir;
}

// Measures one positional read at position state.range(0). The table is opened before the loop, so
// only readSpringRow is timed.
void readRow(benchmark::State& state) {
    db::Connection c(millionRows());
    c.setConnectionString(kConnectionString);
    c.connect();
    ResultTables t(c);
    t.openTable("measReading");
    _xZamer r;
    const std::int64_t n = state.range(0);
    for (auto _ : state) {
        t.readSpringRow(n, r);
        benchmark::DoNotOptimize(r.List);
    }
    // The check assumes position n is the row inserted with i = n: for n = 999999 it expects
    // 999999 % 512 + 1 = 64.
    if (r.Nsping != n % 512 + 1) {
        state.SkipWithError("wrong row read");
    }
}
// One position near the start and the last one, to show whether read time depends on the position.
BENCHMARK(readRow)->Arg(10)->Arg(kRows - 1)->Unit(benchmark::kMicrosecond);

// What every append starts with: open the table by name and take its row count.
void openAndCount(benchmark::State& state) {
    db::Connection c(millionRows());
    c.setConnectionString(kConnectionString);
    c.connect();
    ResultTables t(c);
    // No openTable before the loop, so every call to springRowCount carries the whole cost of
    // opening and counting.
    for (auto _ : state) {
        benchmark::DoNotOptimize(t.springRowCount());
    }
}
BENCHMARK(openAndCount)->Unit(benchmark::kMicrosecond);

// The first open of the table on a new connection builds its position map.
void firstOpen(benchmark::State& state) {
    // Builds the million-row file before timing starts, so the first iteration does not include
    // its creation.
    millionRows();
    for (auto _ : state) {
        // The connection is made inside the loop, so connecting is timed together with the first
        // open.
        db::Connection c(millionRows());
        c.setConnectionString(kConnectionString);
        c.connect();
        c.table().open("measReading");
        benchmark::DoNotOptimize(c.table().recordCount());
    }
}
BENCHMARK(firstOpen)->Unit(benchmark::kMillisecond);

// Append and post one row: one transaction, flushed to the disk (synchronous=FULL).
void appendRow(benchmark::State& state) {
    db::Connection c(millionRows());
    c.setConnectionString(kConnectionString);
    c.connect();
    ResultTables t(c);
    _xZamer r;
    r.Name = "0001-09122026";
    r.List = {0.0F, 248.0F, 361.5F, 1.25F, 2.5F, 86.0F, 0.25F};
    r.Se = "ЭД4М";
    r.Po = "0421";
    for (auto _ : state) {
        // Every iteration adds a row that stays in the file for the rest of the process. The
        // benchmarks registered above run before this one by default, so they still see kRows
        // rows.
        t.appendSpringRow(r);
    }
}
BENCHMARK(appendRow)->Unit(benchmark::kMillisecond);

// The loader on 512 spring types, 1024 set types and 255 bogie types, without its 10 ms waits.
const fs::path& fullCatalogue() {
    // Each calibration file has 2049 CR LF lines (pixels 0..2048), going from 480.0 down to 275.2,
    // all inside 0..2047, so no entry is stored as 0.
    static const fs::path dir = [] {
        const fs::path d = benchDir("catalogue");
        fs::remove_all(d);
        fs::create_directories(d / "Tabl1");
        for (int n = 1; n <= 4; ++n) {
            std::ofstream out(d / "Tabl1" / ("cal" + std::to_string(n) + ".txt"), std::ios::binary);
            for (int p = 0; p <= 2048; ++p) {
                out << 480.0 - p * 0.1 << "\r\n";
            }
        }
        std::string sql = "CREATE TABLE Series (Name TEXT); CREATE TABLE Tel (Names TEXT);"
                          "CREATE TABLE RateSpring (IDSpring INTEGER, IDTel INTEGER);"
                          "CREATE TABLE ParamSpring (Name TEXT, Prutok REAL, Delta REAL, PHS REAL, PLS REAL, PHU REAL,"
                          " PLU REAL, Prost REAL, Mode INTEGER, Mask1 INTEGER, Mask2 INTEGER";
        // Each of the seven prefixes adds seven columns: nominal, Mul, Add, Midd, Rt, plus and
        // minus. They are quoted because the names contain + and -.
        for (const char* b : {"Do", "Di", "V", "R", "N", "S", "O"}) {
            const std::string p = b;
            sql += ", \"" + p + "\" REAL, \"" + p + "Mul\" REAL, \"" + p + "Add\" REAL, \"" + p + "Midd\" REAL, \"" +
                   p + "Rt\" INTEGER, \"" + p + "+\" REAL, \"" + p + "-\" REAL";
        }
        // Fills 64 series, 255 bogie types, 512 spring types, 1024 set types and 2040 bindings (i
        // = 0..2039). Spring types cycle 1..512 and bogie types 1..255, so the bogie, spring and
        // set counts equal the catalogue's capacities.
        sql += ");CREATE TABLE ParamComp (Name TEXT, VpdMidt REAL, VpdAdd REAL, VpdMul REAL, \"Vpd+\" REAL,"
               " \"Vpd-\" REAL, PHS REAL, PHU REAL, PLS REAL, PLU REAL, \"1min\" REAL, \"1max\" REAL, \"2min\" REAL,"
               " \"2max\" REAL, \"3min\" REAL, \"3max\" REAL, \"Type\" INTEGER, NGR INTEGER, \"4min\" REAL,"
               " \"4max\" REAL, \"5min\" REAL, \"5max\" REAL);"
               "BEGIN;"
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 64)"
               " INSERT INTO Series SELECT 'Серия ' || i FROM n;"
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 255)"
               " INSERT INTO Tel SELECT 'Тележка ' || i FROM n;"
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 512)"
               " INSERT INTO ParamSpring (Name, Prutok, Delta, PHS, PLS, PHU, PLU, \"Do\", DoMul, DoMidd, DoRt,"
               " \"Do+\", \"Do-\", V, VMul, VMidd, VRt, \"V+\", \"V-\", S, SMul, \"S+\", \"S-\")"
               " SELECT 'Пружина ' || i, 30, 0.3, 4200, 600, 42000, 6000, 240 + i % 10, 1, 239.5, 3, 3, -3,"
               " 340, 1, 339, 4, 4, -4, 80, 1, 5, -5 FROM n;"
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1024)"
               " INSERT INTO ParamComp SELECT 'Комплект ' || i, 262, 0, 1, 4, -4, 8400, 84000, 1200, 12000,"
               " 258, 260.6, 260.7, 263.3, 263.4, 266, i % 3, 3 + i % 3, 266.1, 268, 268.1, 270 FROM n;"
               "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 2039)"
               " INSERT INTO RateSpring SELECT i % 512 + 1, i % 255 + 1 FROM n;"
               "COMMIT;";
        db::executeScript(d / "DataBase.mdb", sql);
        return d;
    }();
    return dir;
}

void loader(benchmark::State& state) {
    const fs::path dir = fullCatalogue();
    Settings settings;
    // The console is disabled and the work log is created with enabled set to false, so no log
    // output costs time. Both logs use a fixed clock.
    ConsoleLog console(false, [] { return text::DateTime{2026, 12, 9}; });
    WorkLog workLog(
        dir / "Log.txt", false,
        [] {
            return text::DateTime{2026, 12, 9};
        },
        console);
    std::size_t lines = 0;
    for (auto _ : state) {
        // Every object is made anew in each iteration, so each run loads into an empty catalogue
        // over a fresh connection.
        db::Connection connection(dir);
        Catalogue catalogue;
        CalibrationTables calibration;
        LoadingLog log;
        // The first three hooks are empty. The wait hook is a no-op, which replaces the sleeps the
        // loader would otherwise make.
        StartupLoader l(settings, workLog, connection, catalogue, calibration, log, dir,
                        LoaderHooks{nullptr, nullptr, nullptr, [](int) {}});
        l.run();
        // Only the last iteration's count is kept; it is reported as the log_lines counter.
        lines = log.lines().size();
        if (catalogue.springTypeCount() != 512 || catalogue.setTypeCount() != 1024 || catalogue.bogieCount() != 255) {
            state.SkipWithError("catalogue not loaded whole");
        }
    }
    state.counters["log_lines"] = static_cast<double>(lines);
}
BENCHMARK(loader)->Unit(benchmark::kMillisecond);

} // namespace

// A hand-written main instead of BENCHMARK_MAIN, so that both data folders can be deleted after
// the run.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Returns before any benchmark runs; the data folders are built lazily by the benchmarks, so
    // none exist yet at this point.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The million-row file takes about 100 MB; nothing is kept between runs.
    fs::remove_all(benchDir("million"));
    // benchDir creates the folder again only to get its path, and remove_all then deletes it.
    fs::remove_all(benchDir("catalogue"));
    return 0;
}

// A camera that does not deliver its profile during a spring measurement, against rigsim: a
// camera that falls silent after the system check, or one whose profile answers are cut in
// half. Whether failed commands end the program (rtErrorEnable=1) or leave no trace
// (rtErrorEnable=0), no spring row is stored, the counter stays, and the operator is told.
//
// Each case runs the program in a process of its own (see rig_cases_test.cpp).
#include "../support/rig_installation.h"
#include "results/result_tables.h"
#include "sequences/faults.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace veltron;
using veltron::testing::postKey;
using veltron::testing::RigInstallation;
using veltron::testing::runProgram;

namespace {

struct Checks {
    int failures = 0;
    void expect(bool ok, const std::string& what) {
        if (!ok) {
            ++failures;
            std::fprintf(stderr, "FAILED: %s\n", what.c_str());
        }
    }
    [[noreturn]] void finish() {
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(failures == 0 ? 0 : 1);
    }
};

std::int64_t springRows(const RigInstallation& inst) {
    db::Connection connection(inst.root / "work");
    connection.setConnectionString("Data Source=DataBase.mdb");
    connection.connect();
    ResultTables tables(connection);
    return tables.springRowCount();
}

// The operator prompt of the spring measurement ("Продолжить замер"): key 1 is the only live
// key. The menu and the pickers have other keys live as well.
bool atOperatorPrompt(Program& p) {
    Keypad& k = p.keypad();
    if (!k.live(1)) {
        return false;
    }
    for (int key = 2; key <= kKeyCount; ++key) {
        if (k.live(key)) {
            return false;
        }
    }
    return true;
}

enum class Fault { silent, shortProfile };

struct CameraFaultCase {
    const char* name;
    Fault fault;
    int camera;
    bool rtErrorEnable;
};

void cameraFaultCase(const CameraFaultCase& c) {
    Checks checks;
    {
        RigInstallation inst;
        inst.setting("Hard", "rtErrorEnable", c.rtErrorEnable ? "1" : "0");
        inst.setting("Veltron", "SpringKeys", "1");
        inst.setting("Debug", "AutoSelSpring", "1");
        const std::string cam = "cam" + std::to_string(c.camera);
        std::vector<std::string> options = {"--spring", "H=361 D=247.5 d=36 n=6.5 rate=480"};
        if (c.fault == Fault::shortProfile) {
            options.push_back("--fault");
            options.push_back(cam + ":short");
        }
        checks.expect(inst.startSim(options), "rigsim started");
        // The bogie, then the spring measurement. A silent camera would stop the system check,
        // so it falls silent at the operator prompt, before the geometry measurement; the key
        // that goes on follows, and then the keys that end the program from the menu.
        bool prompted = false;
        bool faultsConfirmed = false;
        const int status = runProgram(inst, "6\r1", [&](Program& p) {
            if (!prompted && atOperatorPrompt(p)) {
                prompted = true;
                if (c.fault == Fault::silent) {
                    checks.expect(inst.control("fault " + cam + " silent") == "ok\n", "fault set");
                }
                for (char k : std::string("1-/")) {
                    postKey(p, k);
                }
            }
            if (!faultsConfirmed && inst.logText().find(">>>") != std::string::npos) {
                faultsConfirmed = true;
                postKey(p, '*');
                postKey(p, '/');
            }
        });
        const std::string log = inst.logText();
        checks.expect(prompted, "the operator prompt was reached");
        checks.expect(log.find("Проведен замер") == std::string::npos, "a measurement was logged");
        checks.expect(springRows(inst) == 0, "nothing stored");
        const auto counter = IniFile::load(inst.root / "bin" / "state.ini").get("NOWReplacement", "NOWSPRING");
        checks.expect(!counter || *counter == "0", "spring counter " + counter.value_or(""));
        if (c.fault == Fault::silent && c.rtErrorEnable) {
            // The first command the camera leaves unanswered is its shutter set (fault 39 + N).
            const std::string line = ">>>Обнаружена ошибка связи. Код ошибки:1000/" + std::to_string(39 + c.camera);
            checks.expect(status == kFaultExitStatus, "exit status " + std::to_string(status));
            checks.expect(log.find(line) != std::string::npos, "fault line " + line);
        } else {
            const std::string line =
                "Замер прерван, камера " + std::to_string(c.camera) +
                (c.fault == Fault::silent ? " не передала профиль" : " передала неполный профиль (точек 1200 из 2400)");
            checks.expect(status == 0, "exit status " + std::to_string(status));
            checks.expect(log.find(">>>") == std::string::npos, "no fault");
            checks.expect(log.find(line) != std::string::npos, "log line " + line);
        }
        if (checks.failures != 0) {
            std::fprintf(stderr, "--- work log ---\n%s\n", log.c_str());
        }
    }
    checks.finish();
}

class CameraFaults : public ::testing::TestWithParam<CameraFaultCase> {};

TEST_P(CameraFaults, NothingIsStoredAndTheOperatorIsTold) {
    const CameraFaultCase& c = GetParam();
    EXPECT_EXIT(cameraFaultCase(c), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Rig, CameraFaults,
                         ::testing::Values(CameraFaultCase{"Camera3SilentNoTrace", Fault::silent, 3, false},
                                           CameraFaultCase{"Camera3SilentFaultScreen", Fault::silent, 3, true},
                                           CameraFaultCase{"Camera1SilentNoTrace", Fault::silent, 1, false},
                                           CameraFaultCase{"Camera2ShortNoTrace", Fault::shortProfile, 2, false},
                                           CameraFaultCase{"Camera4ShortFaultScreen", Fault::shortProfile, 4, true}),
                         [](const ::testing::TestParamInfo<CameraFaultCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace

// The pump against rigsim: a drive that does not confirm its writes, and commands that forget
// the hydraulics.
//
// A drive of our own on a pseudo-terminal stands in for rigsim's: it answers the link check
// as a drive does, and the pump's writes with an exception reply, another write's echo or
// nothing. rigsim's pump then never runs, so the rig initialisation cannot close the centring
// device: the program must end on that fault, say that the pump start and stop were not
// confirmed and that the pump may run, and store nothing.
//
// Like the other rig cases, every case runs in a process of its own (a death test).
#include "../drivers/raw_peer.h"
#include "../support/rig_installation.h"
#include "core/settings.h"
#include "results/result_tables.h"
#include "rig/terminal.h"
#include "sequences/faults.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

using namespace veltron;
using veltron::testing::Bytes;
using veltron::testing::RawPeer;
using veltron::testing::RigInstallation;
using veltron::testing::runProgram;

namespace {

constexpr int kDrivePort = 9; // the drive's line, taken over by the test's own drive

struct Verdict {
    int failures = 0;
    void expect(bool ok, const std::string& what) {
        if (!ok) {
            ++failures;
            std::fprintf(stderr, "FAILED: %s\n", what.c_str());
        }
    }
    [[noreturn]] void finish() {
        std::fflush(stderr);
        std::_Exit(failures == 0 ? 0 : 1);
    }
};

enum class DriveReply { exception, otherEcho, silent };

Bytes driveAnswer(DriveReply reply, const Bytes& request) {
    if (request.size() < 2 || request[1] == 4) { // the link check: status register 0x000E
        return drivers::modbusFrame(1, Bytes{4, 2, 0, 0});
    }
    switch (reply) {
    case DriveReply::exception:
        return drivers::modbusFrame(1, Bytes{static_cast<std::uint8_t>(request[1] | 0x80), 0x04});
    case DriveReply::otherEcho:
        return drivers::modbusFrame(1, drivers::writeRegisterData(4, 1234));
    case DriveReply::silent:
        return {};
    }
    return {};
}

std::int64_t storedRows(const RigInstallation& inst) {
    db::Connection connection(inst.root / "work");
    connection.setConnectionString("Data Source=DataBase.mdb");
    connection.connect();
    ResultTables tables(connection);
    return tables.setRowCount() + tables.springRowCount();
}

void unconfirmedPumpCase(DriveReply reply) {
    Verdict v;
    {
        RigInstallation inst;
        inst.setting("CHRP", "CHRP_PORT", std::to_string(kDrivePort));
        v.expect(inst.startSim(), "rigsim started");
        RawPeer drive([](const Bytes& b) { return b.size() >= 8; },
                      [reply](const Bytes& request) { return driveAnswer(reply, request); });
        drive.pty().link(inst.root / "dev", kDrivePort);
        const int status = runProgram(inst, "", [&inst](Program& p) {
            if (inst.logText().find(">>>") != std::string::npos) {
                veltron::testing::postKey(p, '*'); // key 11 on the fault screen
                veltron::testing::postKey(p, '/'); // key 12 on the shutdown screen
            }
        });
        const std::string log = inst.logText();
        v.expect(status == kFaultExitStatus, "exit status " + std::to_string(status));
        // The centring device cannot close without the pump: the initialisation's fault.
        v.expect(log.find(">>>Обнаружена ошибка. Код ошибки:18") != std::string::npos, "fault 18");
        v.expect(log.find(rig::kPumpStartUnconfirmed) != std::string::npos, "the pump start was not reported");
        v.expect(log.find(rig::kPumpStopUnconfirmed) != std::string::npos, "the pump stop was not reported");
        v.expect(log.find(kPumpMayRunScreenText) != std::string::npos, "the screens did not warn of the pump");
        v.expect(log.find("Система готова к работе") == std::string::npos, "the rig was reported ready");
        v.expect(storedRows(inst) == 0, "nothing stored");
        // Every stop (the system check's, the fault screen's, the fault exit's) went out twice.
        std::size_t stops = 0;
        for (const Bytes& r : drive.requests()) {
            stops += r == drivers::modbusFrame(1, drivers::writeRegisterData(5, 1)) ? 1 : 0;
        }
        v.expect(stops >= 2 && stops % 2 == 0, std::to_string(stops) + " stop requests");
        if (v.failures != 0) {
            std::fprintf(stderr, "--- work log ---\n%s\n", log.c_str());
        }
    }
    v.finish();
}

class UnconfirmedPump : public ::testing::TestWithParam<DriveReply> {};

TEST_P(UnconfirmedPump, EndsOnTheFaultAndSaysThePumpMayRun) {
    EXPECT_EXIT(unconfirmedPumpCase(GetParam()), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Rig, UnconfirmedPump,
                         ::testing::Values(DriveReply::exception, DriveReply::otherEcho, DriveReply::silent),
                         [](const ::testing::TestParamInfo<DriveReply>& info) {
                             switch (info.param) {
                             case DriveReply::exception:
                                 return std::string("ExceptionReply");
                             case DriveReply::otherEcho:
                                 return std::string("WrongEcho");
                             case DriveReply::silent:
                                 return std::string("SilentOnWrites");
                             }
                             return std::string("?");
                         });

// A host that really sleeps: rigsim moves in real time.
class SleepingHost : public rig::RigHost {
public:
    void processEvents() override {}
    void sleepMs(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    std::uint64_t tickMs() override {
        return static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count());
    }
    void beep() override {}
};

// The command layer on rigsim with a spring: the carriage brings it under the press, and a
// press down to contact without the hydraulics (auto hydraulics off, as the sequences set it)
// ends on the motion time-out; with the hydraulics on the same command touches the spring.
void pressWithoutHydraulicsCase() {
    Verdict v;
    {
        RigInstallation inst;
        v.expect(inst.startSim({"--spring", "H=300"}), "rigsim started");
        ::setenv("VELTRON_DEVDIR", (inst.root / "dev").c_str(), 1);
        Settings settings = readSettingsFile((inst.root / "bin" / "setup.ini").string());
        SleepingHost host;
        rig::Terminal t(settings, host, inst.root / "work");
        v.expect(t.openMainController() && t.openDrive(), "links opened");
        t.state.CheckBox2 = false;
        t.state.CheckBox3 = false;
        t.carriageRightToEnd();
        v.expect(!t.values.motionTimeout, "carriage in the measuring zone");
        t.pressDownToContact();
        v.expect(t.values.motionTimeout, "the press moved without the hydraulics");
        v.expect(inst.control("state").find("press=560.000") != std::string::npos, "the press left its upper end");
        t.hydraulicsOn();
        v.expect(!t.values.pumpMayRun, "rigsim's drive confirmed the start");
        t.pressDownToContact();
        v.expect(!t.values.motionTimeout, "the press did not reach the spring with the hydraulics on");
        t.hydraulicsOff();
        v.expect(!t.values.pumpMayRun, "rigsim's drive confirmed the stop");
        ::unsetenv("VELTRON_DEVDIR");
    }
    v.finish();
}

TEST(RigPump, APressMoveWithoutTheHydraulicsTimesOut) {
    EXPECT_EXIT(pressWithoutHydraulicsCase(), ::testing::ExitedWithCode(0), "");
}

} // namespace

// Wire frames, waiting commands, readings and link checks of the command layer against
// scripted stations on pseudo-terminals.
#include "fixture.h"

#include "../drivers/raw_peer.h"
#include "hdlc/frame.h"
#include "platform/files.h"

#include <algorithm>
#include <fstream>

namespace veltron::testing {
namespace {

// Builds a motion payload: the mode byte, the direction byte, the bytes be32 gives for the time t,
// then those for second if present, then third appended raw.
Bytes motion(int mode, int dir, std::int32_t t, std::optional<std::int32_t> second = {}, Bytes third = {}) {
    Bytes p{static_cast<std::uint8_t>(mode), static_cast<std::uint8_t>(dir)};
    const Bytes tb = be32(t);
    p.insert(p.end(), tb.begin(), tb.end());
    if (second) {
        const Bytes sb = be32(*second);
        p.insert(p.end(), sb.begin(), sb.end());
    }
    p.insert(p.end(), third.begin(), third.end());
    return p;
}

// One click to test: the button name, plus the control byte and payload that the first request it
// sends must carry.
struct FrameCase {
    const char* button;
    int control;
    Bytes payload;
};

// Gives every motion time a distinct value from 1001 to 1009 and sets a linear kg calibration. The
// WireFrames tests see these values because they are set before start().
class WireFrames : public RigTest {
protected:
    void SetUp() override {
        RigTest::SetUp();
        // Distinct times, so a command that takes another key's value shows.
        settings_.KARETKA_VLEVO = 1001;
        settings_.KARETKA_VPRAVO = 1002;
        settings_.GEOMETR_VVERH = 1003;
        settings_.GEOMETR_VNIZ = 1004;
        settings_.PRESS_VVERH = 1005;
        settings_.PRESS_VNIZ = 1006;
        settings_.CENTR_RAZDVIN = 1007;
        settings_.CENTR_SDVIN = 1008;
        settings_.KLAPAN_TIME = 1009;
        settings_.a2kx1 = 100.0F; // ADC 100 at 0 kg, ADC 1100 at 500 kg
        settings_.a2ky1 = 0.0F;
        settings_.a2kx2 = 1100.0F;
        settings_.a2ky2 = 500.0F;
    }
};

TEST_F(WireFrames, EachCommandSendsItsPayloadToTheMainController) {
    // Carriage moves use control 34 with times 1001 and 1002, and centring uses 37 with 1007 and
    // 1008. Geometry uses 35 and the press uses 36, and their motions carry an extra zero word.
    // Their mode 2 moves take KLAPAN_TIME (1009) in either direction. A lone zero byte on 36 is
    // the stop that the contact test below also sends first.
    const std::vector<FrameCase> cases = {
        {"Button25", 34, motion(1, 0, 1001)},
        {"Button26", 34, motion(2, 0, 1001)},
        {"Button29", 34, motion(2, 1, 1002)},
        {"Button30", 34, motion(1, 1, 1002)},
        {"Button27", 34, {0}},
        {"Button31", 37, motion(1, 0, 1007)},
        {"Button33", 37, motion(1, 1, 1008)},
        {"Button32", 37, {0}},
        {"Button35", 37, motion(1, 1, 1008)},
        {"Button36", 37, motion(1, 0, 1007)},
        {"Button13", 37, motion(1, 1, 1008)},
        {"Button10", 35, motion(1, 0, 1003, 0)},
        {"Button11", 35, motion(2, 0, 1009, 0)},
        {"Button12", 35, motion(2, 1, 1009, 0)},
        {"Button15", 35, motion(1, 1, 1004, 0)},
        {"Button17", 35, {0}},
        {"Button43", 36, motion(1, 0, 1005, 0)},
        {"Button44", 36, motion(2, 0, 1009, 0)},
        {"Button47", 36, motion(2, 1, 1009, 0)},
        {"Button45", 36, {0}},
        {"Button67", 36, motion(3, 0, 1003, 0)},
        {"Button6", 33, {1}},
        {"Button7", 33, {0}},
        {"Button60", 19, {}},
        {"Button50", 7, {1}},
        {"Button52", 7, {2}},
        {"Button51", 8, {1}},
        {"Button53", 8, {2}},
        {"Button82", 45, {0}},
        {"Button66", 3, {}},
        {"Button63", 17, {}},
        {"Button19", 85, {}},
    };
    start();
    for (const FrameCase& c : cases) {
        // Clearing before each click makes reqs[0] the first frame of this click alone, whatever
        // earlier clicks left behind.
        main_.clear();
        ASSERT_TRUE(t_->click(c.button)) << c.button;
        const auto reqs = main_.requests();
        ASSERT_FALSE(reqs.empty()) << c.button;
        EXPECT_EQ(reqs[0].address, 55) << c.button;
        EXPECT_EQ(reqs[0].control, c.control) << c.button;
        EXPECT_EQ(reqs[0].data, c.payload) << c.button;
    }
    // faults() stays empty, so no click reported a command fault.
    EXPECT_TRUE(faults().empty());
}

// The stop on control 36 must come before the downward move. That move carries PRESS_VNIZ (1006),
// 12000 as its second word, and the trailing bytes 0 and 230.
TEST_F(WireFrames, PressDownToContactStopsThePressFirst) {
    start();
    t_->pressDownToContact();
    const auto reqs = main_.requests();
    ASSERT_GE(reqs.size(), 2U);
    EXPECT_EQ(reqs[0].control, 36);
    EXPECT_EQ(reqs[0].data, Bytes{0});
    EXPECT_EQ(reqs[1].data, motion(1, 1, 1006, 12000, {0, 230}));
}

// With ADC 100 at 0 kg and ADC 1100 at 500 kg, 0 kg converts to ADC 100 and goes out as the two
// bytes 0, 100. An ADC target is sent unconverted with the high byte first, so 4660 becomes 0x12,
// 0x34.
TEST_F(WireFrames, PressDownToForceConvertsKgToAdcUnits) {
    start();
    t_->pressDownToForce({0, rig::ForceUnit::kg});
    ASSERT_FALSE(main_.requests().empty());
    EXPECT_EQ(main_.requests()[0].data, motion(3, 1, 1006, 16000, {0, 100})); // 0 kg is ADC 100
    EXPECT_FALSE(t_->values.commandRefused);

    main_.clear();
    t_->pressDownToForce({4660, rig::ForceUnit::adc});
    EXPECT_EQ(main_.requests()[0].data, motion(3, 1, 1006, 16000, {0x12, 0x34}));
}

TEST_F(WireFrames, ForceTargetThatCannotBeSentMovesNothing) {
    start();
    struct Case {
        rig::ForceTarget target;
        float a2ky2;
    } cases[] = {
        {{0, rig::ForceUnit::kg}, 0.0F},        // both calibration weights equal: no conversion
        {{70000, rig::ForceUnit::adc}, 500.0F}, // would wrap to 4464
        {{-1, rig::ForceUnit::adc}, 500.0F},
        {{131000, rig::ForceUnit::kg}, 500.0F}, // ADC 262100: outside 16 bits after the conversion
    };
    // Each refused target must send nothing and set commandRefused. It must also log the message
    // with the value as typed, record fault 22, and leave the control groups enabled.
    for (const Case& c : cases) {
        // settings_ is changed after start() and still takes effect, so the terminal reads the
        // live settings at each command.
        settings_.a2ky2 = c.a2ky2;
        main_.clear();
        // Memo1 is cleared so that front() is this target's message and not an earlier line.
        t_->state.Memo1.clear();
        t_->pressDownToForce(c.target);
        const std::string value = std::to_string(c.target.value);
        EXPECT_TRUE(main_.requests().empty()) << value;
        EXPECT_TRUE(t_->values.commandRefused) << value;
        ASSERT_FALSE(t_->state.Memo1.empty()) << value;
        EXPECT_EQ(t_->state.Memo1.front(), "Задание силы: неверное значение \"" + value + "\"");
        EXPECT_EQ(faults(), std::vector<int>{22}) << value;
        EXPECT_TRUE(t_->state.controlGroupsEnabled);
    }
}

// Commands for the second controller go to station 240, with each word argument sent low byte
// first and then a zero byte. Divider 258 (0x0102) becomes 2, 1, 0, and 300 pulses (0x012C)
// becomes 0x2C, 1, 0. Button42 and the link check share control 28.
TEST_F(WireFrames, SecondControllerCommandsGoToStation240) {
    start();
    struct Case {
        const char* name;
        std::function<void(rig::Terminal&)> command;
        int control;
        Bytes payload;
    };
    const auto button = [](const char* name) {
        // A failed ASSERT_TRUE here returns from the lambda only. The ASSERT on the empty request
        // list that follows is what then stops the test.
        return [name](rig::Terminal& t) { ASSERT_TRUE(t.click(name)) << name; };
    };
    const std::vector<Case> cases = {
        {"Button77", button("Button77"), 7, {0, 0, 0}},
        {"Button78", button("Button78"), 8, {0, 0, 0}},
        {"setDivider", [](rig::Terminal& t) { t.setDivider(258); }, 22, {2, 1, 0}},
        {"secondControllerLinkCheck", [](rig::Terminal& t) { t.secondControllerLinkCheck(258); }, 28, {0, 0, 0}},
        {"Button42", button("Button42"), 28, {0, 0, 0}},
        {"setPulses", [](rig::Terminal& t) { t.setPulses(300); }, 29, {0x2C, 1, 0}},
        {"Button75", button("Button75"), 5, {0, 0, 0}},
        {"Button76", button("Button76"), 9, {0, 0, 0}},
        {"Button79", button("Button79"), 12, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        second_.clear();
        c.command(*t_);
        const auto reqs = second_.requests();
        ASSERT_FALSE(reqs.empty()) << c.name;
        EXPECT_EQ(reqs[0].address, 240) << c.name;
        EXPECT_EQ(reqs[0].control, c.control) << c.name;
        EXPECT_EQ(reqs[0].data, c.payload) << c.name;
    }
}

// Pulses and divider must fit an unsigned 16-bit word. Anything outside it, negatives included, is
// refused with no frame and exactly one log line holding the caption and the value as typed.
// 0xFFFF, the largest word, goes out as 0xFF, 0xFF, 0.
TEST_F(WireFrames, WordInputsOutside16BitsAreRefusedWithoutSending) {
    start();
    struct Case {
        const char* caption;
        void (rig::Terminal::*command)(int);
        int value;
    } cases[] = {
        {"Импульсы на камеры", &rig::Terminal::setPulses, 70000}, // would wrap to 4464
        {"Импульсы на камеры", &rig::Terminal::setPulses, -1},
        {"Делитель", &rig::Terminal::setDivider, 65536},
        {"Делитель", &rig::Terminal::setDivider, -5},
    };
    for (const Case& c : cases) {
        second_.clear();
        t_->state.Memo1.clear();
        (t_.get()->*c.command)(c.value);
        EXPECT_TRUE(second_.requests().empty()) << c.caption << " " << c.value;
        EXPECT_TRUE(t_->values.commandRefused) << c.caption << " " << c.value;
        EXPECT_EQ(t_->state.Memo1, std::vector<std::string>{std::string(c.caption) + ": неверное значение \"" +
                                                            std::to_string(c.value) + "\""});
    }
    t_->setPulses(0xFFFF); // the edge goes out
    EXPECT_FALSE(t_->values.commandRefused);
    ASSERT_EQ(second_.requests().size(), 1U);
    EXPECT_EQ(second_.requests()[0].data, (Bytes{0xFF, 0xFF, 0}));
}

// An empty payload must add no bytes: the wire bytes equal hdlc::encodeRequest for station 55 and
// control 17 with nothing else.
TEST_F(WireFrames, EmptyPayloadFrameHoldsAddressControlAndCheckBytesOnly) {
    start();
    t_->sensorPoll(0);
    const auto reqs = main_.requests();
    ASSERT_EQ(reqs.size(), 1U);
    EXPECT_EQ(reqs[0].wire, hdlc::encodeRequest(55, 17, {}));
}

// Each table entry either runs a parameterless command through action or names the field the
// window binds, never both and never neither.
TEST_F(RigTest, ButtonTableNamesEveryButtonOnce) {
    std::set<std::string> names;
    for (const rig::ButtonBinding& b : rig::Terminal::buttons()) {
        EXPECT_TRUE(names.insert(b.name).second) << b.name;
        // Either a parameterless command or the field the window binds it with.
        EXPECT_NE(b.action == nullptr, b.field == rig::Field::none) << b.name;
    }
    start();
    // An unknown name is reported as not clicked.
    EXPECT_FALSE(t_->click("Button999"));
    // A button that takes a field runs nothing without the window.
    EXPECT_FALSE(t_->click("Button49"));
    // Neither failed click may reach the main controller.
    EXPECT_TRUE(main_.requests().empty());
}

// --- waiting commands -----------------------------------------------------------------------

template <void (rig::Terminal::*Command)()>
void run(rig::Terminal& t) {
    (t.*Command)();
}

// Gives pressDownToForce a fixed 0 kg target, so it fits the parameterless command pointer that
// WaitCase holds.
void pressDownToZeroKg(rig::Terminal& t) {
    t.pressDownToForce({0, rig::ForceUnit::kg});
}

// One waiting command under test, with the Settings member that caps its polls and the status
// words the model answers with.
struct WaitCase {
    const char* name;
    void (*command)(rig::Terminal&);
    // Member pointer to the Settings field that holds this command's poll limit, so each arrival
    // can set it in turn.
    int Settings::*limit;
    // Status word once the awaited state is present, and before.
    std::uint16_t present;
    std::uint16_t absent;
    bool force;   // the awaited state is the force-reached bit of command 1
    int eventKey; // ardup key of its step event, 0: none
    const char* eventText;
};

// Each end-of-travel wait looks for its own status bit, 1 to 5. Contact waits for bits 6, 7 and 8
// while 6 and 7 are already set, and lift-off waits for a zero word while bits 6 and 8 are set.
// The force wait ignores the status word and reads command 1 instead.
const WaitCase kWaits[] = {
    {"carriageLeftToEnd", &run<&rig::Terminal::carriageLeftToEnd>, &Settings::tpeKARETKA_VLEVO, 1 << 1, 0, false, 4,
     "3"},
    {"carriageRightToEnd", &run<&rig::Terminal::carriageRightToEnd>, &Settings::tpeKARETKA_VPRAVO, 1 << 2, 0, false, 6,
     "7"},
    {"geometryUpToEnd", &run<&rig::Terminal::geometryUpToEnd>, &Settings::tpeGEOMETR_VVERH, 1 << 3, 0, false, 3, "2"},
    {"geometryDownToEnd", &run<&rig::Terminal::geometryDownToEnd>, &Settings::tpeGEOMETR_VNIZ, 1 << 4, 0, false, 0, ""},
    {"pressUpToEnd", &run<&rig::Terminal::pressUpToEnd>, &Settings::tpePRESS_VVERH, 1 << 5, 0, false, 2, "1"},
    {"pressDownToContact", &run<&rig::Terminal::pressDownToContact>, &Settings::tpePRESS_VNIZ, 0x1C0, 0x0C0, false, 8,
     "10"},
    {"pressLiftOff", &run<&rig::Terminal::pressLiftOff>, &Settings::tpePRESS_VVERH, 0, 0x140, false, 9, "11"},
    {"pressDownToForce", &pressDownToZeroKg, &Settings::tpePRESS_VNIZ, 0, 0, true, 9, "12"},
};

// One scenario: the limit given to the command, the poll on which the awaited state comes, and the
// poll count and timeout flag the command must end with.
struct Arrival {
    int limit;
    int arrive; // poll on which the state is first present; 0: never
    int polls;
    bool timeout;
};

const Arrival kArrivals[] = {
    {5, 1, 1, false}, // first poll
    {5, 5, 5, true},  // on the last allowed poll: the flag comes from the counter
    {5, 0, 5, true},  // never
    {0, 1, 1, true},  // limit 0 polls once and always sets the flag
    {0, 0, 1, true},
};

// Runs each test below once for every entry of kWaits.
class WaitingCommand : public RigTest, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(WaitingCommand, PollsUntilTheStateOrTheLimit) {
    const WaitCase& w = GetParam();
    settings_.a2ky2 = 1.0F; // the force target must convert
    settings_.a2kx2 = 1.0F;
    start();
    for (const Arrival& a : kArrivals) {
        settings_.*w.limit = a.limit;
        MainModel m;
        // Contact and lift-off, the two touch-sensor waits, are told apart from the others by
        // their status words.
        const bool touch = w.present == 0x1C0 || w.absent == 0x140;
        // Touch sensors are three polls per step: poll p reads status 3p-2 .. 3p.
        const int per = touch ? 3 : 1;
        // Maps a status read to its poll. With three reads per poll, reads 13 to 15 are poll 5,
        // since (13 + 2) / 3 and (15 + 2) / 3 both give 5. From the poll that reaches arrive
        // onward, the present word is returned.
        m.status = [&w, a, per](int read) {
            const int poll = (read + per - 1) / per;
            return a.arrive > 0 && poll >= a.arrive ? w.present : w.absent;
        };
        // The force-reached check takes one read per poll, so read n is poll n.
        m.forceReached = [a](int read) { return a.arrive > 0 && read >= a.arrive; };
        serveMain(m);
        // The flag is preset to the opposite of the expected result, so the check proves the
        // command writes it on every path.
        t_->values.motionTimeout = !a.timeout;
        w.command(*t_);
        EXPECT_EQ(polls(), a.polls) << w.name << " limit " << a.limit << " arrive " << a.arrive;
        EXPECT_EQ(t_->values.motionTimeout, a.timeout) << w.name << " limit " << a.limit << " arrive " << a.arrive;
        // controlGroupsEnabled must be back on after each wait, whether it timed out or not.
        EXPECT_TRUE(t_->state.controlGroupsEnabled);
    }
    EXPECT_TRUE(faults().empty());
}

TEST_P(WaitingCommand, SendsItsStepEventOnThePollOfItsKey) {
    const WaitCase& w = GetParam();
    settings_.a2ky2 = 1.0F;
    settings_.a2kx2 = 1.0F;
    settings_.Ardu = true;
    settings_.*w.limit = 3;
    // Each ardup value is the poll on which its key's event goes out. Every other key is set past
    // the limit of 3, so only the command's own key, set to 1, can fire.
    for (int key = 1; key <= 16; ++key) {
        settings_.ardup[static_cast<std::size_t>(key)] = 9; // beyond the limit
    }
    if (w.eventKey > 0) {
        settings_.ardup[static_cast<std::size_t>(w.eventKey)] = 1;
    }
    settings_.ardup[1] = 0;
    start();
    const bool force = w.force;
    std::vector<std::pair<std::string, int>> sent; // text, awaited-state reads before it
    // Records each sent text with the number of awaited-state reads made so far: control 1 for the
    // force wait, control 17 for the status polls.
    t_->datagram = [&](const std::string& text) {
        sent.emplace_back(text, main_.count(force ? 1 : 17));
        return true;
    };
    MainModel never; // the awaited state never comes
    // Answering absent on every read keeps the wait running to its limit, so arrival cannot end it
    // before the event.
    never.status = [&w](int) { return w.absent; };
    serveMain(never);
    w.command(*t_);
    // geometryDownToEnd has no event key, so nothing may be sent.
    if (w.eventKey == 0) {
        EXPECT_TRUE(sent.empty());
        return;
    }
    ASSERT_EQ(sent.size(), 1U) << w.name;
    EXPECT_EQ(sent[0].first, w.eventText);
    const int per = w.present == 0x1C0 || w.absent == 0x140 ? 3 : 1;
    EXPECT_EQ(sent[0].second, per) << w.name; // after the first poll, before the second
}

// Names each instance after its command, so a failure shows which wait broke.
INSTANTIATE_TEST_SUITE_P(Commands, WaitingCommand, ::testing::ValuesIn(kWaits),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RigTest, InvalidPollCountsAsStateNotPresent) {
    settings_.tpePRESS_VVERH = 3;
    start();
    // Lift-off waits for all touch sensors clear; an answer without the status word must not
    // read as "clear".
    MainModel m;
    // Every answer to control 17, the status poll, comes back short.
    m.truncated = {17};
    serveMain(m);
    t_->pressLiftOff();
    // All three polls run, so a short answer never ends the wait, and both the validity flag and
    // Label17 show the reading as unknown.
    EXPECT_EQ(polls(), 3);
    EXPECT_TRUE(t_->values.motionTimeout);
    EXPECT_FALSE(t_->values.endSensorValid);
    EXPECT_EQ(t_->state.labels.at("Label17").caption, "?");
}

TEST_F(RigTest, SilentControllerReportsEveryPollAndTimesOut) {
    settings_.tpeKARETKA_VLEVO = 2;
    settings_.STM1 = 30;
    start();
    MainModel m;
    // The main controller does not answer the move, the status poll, the all-sensors poll or the
    // reads on control 7, and serveSecond(std::nullopt) leaves the second controller silent as
    // well. Each failed exchange records its own fault code, in call order.
    m.silent = {17, 19, 7, 34};
    serveMain(m);
    serveSecond(std::nullopt);
    t_->carriageLeftToEnd();
    EXPECT_TRUE(t_->values.motionTimeout);
    const auto f = faults();
    // the move, two polls, then poll all sensors: nine polls, two encoder reads, the second
    // controller's sensor and encoder
    const std::vector<int> expected = {6, 4, 4, 1, 4, 5, 8, 9, 14, 15, 16, 17, 18, 18, 24, 12};
    EXPECT_EQ(f, expected);
}

// count(19) accumulates without a clear, so 0 after the right move and 1 after the left means the
// left move sent exactly one all-sensors poll.
TEST_F(RigTest, CarriageRightToEndSkipsPollAllSensorsTheOthersRunIt) {
    start();
    t_->carriageRightToEnd();
    EXPECT_EQ(main_.count(19), 0);
    t_->carriageLeftToEnd();
    EXPECT_EQ(main_.count(19), 1);
}

TEST_F(RigTest, AutoPollTickInsideAWaitingCommandDoesNothing) {
    settings_.tpeKARETKA_VLEVO = 4;
    start();
    t_->state.CheckBox1 = true;
    // onPump runs a timer tick whenever the command yields while waiting, which puts a tick inside
    // the wait.
    host_.onPump = [this] { t_->timerTick(); };
    // A press touch sensor is set all the time; the carriage end never comes. A tick that
    // polled everything inside the wait would leave the end-sensor flag at bit 8.
    MainModel m;
    m.status = [](int) { return static_cast<std::uint16_t>(1 << 8); };
    serveMain(m);
    t_->carriageLeftToEnd();
    EXPECT_EQ(polls(), 4);
    EXPECT_TRUE(t_->values.motionTimeout);
    EXPECT_EQ(main_.count(19), 1); // only the command's own poll all sensors
    host_.onPump = nullptr;

    main_.clear();
    // With CheckBox1 set and no command running, one tick sends nine status polls.
    t_->timerTick(); // idle: the auto-poll runs
    EXPECT_EQ(main_.count(17), 9);
    // While a sequence runs, the tick sends nothing at all.
    t_->values.sequenceRunning = true;
    main_.clear();
    t_->timerTick();
    EXPECT_TRUE(main_.requests().empty());
}

// tpeCENTR caps the close wait at 3 polls. The default model never sets bit 0, so all three polls
// run and the flag is set.
TEST_F(RigTest, CentringCloseAndWaitSetsTheFlagWhenBitZeroNeverComes) {
    settings_.tpeCENTR = 3;
    start();
    MainModel never;
    serveMain(never);
    t_->centringCloseAndWait();
    EXPECT_TRUE(t_->values.motionTimeout);
    EXPECT_EQ(polls(), 3);

    MainModel closes;
    // Bit 0 appears from read 3 on, which is the last poll allowed.
    closes.status = [](int read) { return static_cast<std::uint16_t>(read >= 3 ? 1 : 0); };
    serveMain(closes);
    t_->centringCloseAndWait();
    EXPECT_FALSE(t_->values.motionTimeout); // seen on the last allowed poll
    // the centring device is stopped at the end
    EXPECT_EQ(main_.requests().back().control, 37);
    EXPECT_EQ(main_.requests().back().data, Bytes{0});

    // Open must clear a preset flag, and one of its sleeps must last CENTR_RAZDVIN.
    t_->values.motionTimeout = true;
    t_->centringOpenAndWait();
    EXPECT_FALSE(t_->values.motionTimeout);
    EXPECT_NE(std::find(host_.sleeps.begin(), host_.sleeps.end(), settings_.CENTR_RAZDVIN), host_.sleeps.end());
}

TEST_F(RigTest, AutoHydraulicsRunAroundTheMove) {
    // The peer takes the place of the drive on the port linked as device 7. It treats any 8 bytes
    // as a whole request and echoes them back.
    RawPeer drive([](const Bytes& b) { return b.size() >= 8; }, [](const Bytes& b) { return b; });
    drive.pty().link(dir_ / "dev", 7);
    start();
    // With CheckBox2 and CheckBox3 on, geometryDownToEnd must switch the drain on (33, byte 1)
    // before its move on 35 and off again afterwards.
    t_->state.CheckBox2 = true;
    t_->state.CheckBox3 = true;
    t_->geometryDownToEnd();
    const auto reqs = main_.requests();
    ASSERT_GE(reqs.size(), 3U);
    EXPECT_EQ(reqs[0].control, 33); // drain on after the pump start
    EXPECT_EQ(reqs[0].data, Bytes{1});
    EXPECT_EQ(reqs[1].control, 35);
    const auto off = std::find_if(reqs.begin() + 2, reqs.end(), [](const Request& r) { return r.control == 33; });
    ASSERT_NE(off, reqs.end());
    EXPECT_EQ(off->data, Bytes{0});
    // Pump start before the drain on, pump stop after the drain off (model 2, register 5).
    ASSERT_TRUE(drive.waitForRequests(2));
    const auto driveRequests = drive.requests();
    ASSERT_EQ(driveRequests.size(), 2U);
    // Both drive frames use Modbus function 6, write single register, on register 5 of unit 1:
    // value 2 before the move and 1 after it.
    EXPECT_EQ(driveRequests[0], drivers::modbusFrame(1, Bytes{6, 0, 5, 0, 2}));
    EXPECT_EQ(driveRequests[1], drivers::modbusFrame(1, Bytes{6, 0, 5, 0, 1}));
    // The host's record of sleeps must hold 300 before 30.
    const auto at300 = std::find(host_.sleeps.begin(), host_.sleeps.end(), 300);
    const auto at30 = std::find(host_.sleeps.begin(), host_.sleeps.end(), 30);
    EXPECT_TRUE(at300 != host_.sleeps.end() && at30 != host_.sleeps.end() && at300 < at30);
}

// With key 4 set to poll 2 and a limit of 5, event "3" must go out after two status polls and
// before the third.
TEST_F(RigTest, StepEventGoesOutOnThePollOfItsKey) {
    settings_.Ardu = true;
    settings_.tpeKARETKA_VLEVO = 5;
    settings_.ardup[4] = 2;
    start();
    std::vector<std::pair<std::string, int>> sent; // text, status polls before it
    t_->datagram = [&](const std::string& text) {
        sent.emplace_back(text, main_.count(17));
        return true;
    };
    t_->carriageLeftToEnd();
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent[0].first, "3");
    EXPECT_EQ(sent[0].second, 2); // after polls 1 and 2, before poll 3
    EXPECT_EQ(host_.beeps, 3);

    sent.clear();
    settings_.ardup[4] = 6; // beyond the limit
    t_->carriageLeftToEnd();
    EXPECT_TRUE(sent.empty());
}

// --- readings -------------------------------------------------------------------------------

TEST_F(RigTest, StatusWord0101SetsBitsZeroAndEight) {
    start();
    MainModel m;
    m.status = [](int) { return std::uint16_t{0x0101}; };
    serveMain(m);
    // Labels of bits 0 to 8, in order. 0x0101 sets bits 0 and 8, so only those two show kSensorSet
    // and set endSensor.
    const char* labels[] = {"Label9",  "Label10", "Label12", "Label13", "Label14",
                            "Label16", "Label17", "Label18", "Label19"};
    for (int bit = 0; bit <= 8; ++bit) {
        t_->sensorPoll(bit);
        const bool set = bit == 0 || bit == 8;
        EXPECT_EQ(t_->values.endSensor, set) << bit;
        EXPECT_EQ(t_->state.labels.at(labels[bit]).font, set ? rig::kSensorSet : rig::kSensorClear) << bit;
    }
}

// This calibration gives 0.5 kg per ADC count, so ADC 0x1234 = 4660 shows as 2330 kg.
TEST_F(RigTest, ReadingsDecodeTheirBytes) {
    settings_.a2kx1 = 0.0F;
    settings_.a2ky1 = 0.0F;
    settings_.a2kx2 = 1000.0F;
    settings_.a2ky2 = 500.0F;
    settings_.Hpr = 100.0F;
    settings_.dHpr = 0.0F;
    settings_.cLir1 = 0;
    settings_.cLir2 = 100;
    settings_.cmm1 = 10.0F;
    settings_.cmm2 = 0.0F;
    start();
    MainModel m;
    m.adc = 0x1234;
    m.encoder1 = 77;
    m.encoder2 = -5;
    m.height = 123456;
    m.force = -2; // FF FF FF FE
    m.forceAdc = 999;
    serveMain(m);
    serveSecond(Bytes{0x34, 0x12});
    t_->adcRead();
    EXPECT_EQ(t_->values.adc, 0x1234);
    EXPECT_EQ(t_->state.labels.at("Label20").caption, "Adc=4660 Вес=2330кг");
    t_->encoder1Read();
    EXPECT_EQ(t_->state.labels.at("Label21").caption, "Лир1г=77");
    t_->encoder2Read();
    EXPECT_EQ(t_->values.encoderCount, -5);
    EXPECT_EQ(t_->state.labels.at("Label22").caption, "Лир2с=-5");
    t_->pressHeightRead();
    EXPECT_EQ(t_->values.pressHeightCount, 123456);
    EXPECT_EQ(t_->state.labels.at("Label48").caption, "Hотр=123456");
    t_->forceResultRead();
    EXPECT_EQ(t_->values.forceCount, -2);
    EXPECT_EQ(t_->values.forceAdc, 999);
    EXPECT_EQ(t_->state.labels.at("Label25").caption, "Лир1ps=-2 100.20мм");
    EXPECT_EQ(t_->state.labels.at("Label26").caption, "ADCps=999");
    t_->secondEncoderRead(); // little-endian, unlike the main controller
    EXPECT_EQ(t_->state.labels.at("Label43").caption, "ЛИР: 4660");
    // The sensor reading shows the first answer byte, 0x34, as 52.
    t_->secondSensorRead();
    EXPECT_EQ(t_->state.labels.at("Label41").caption, "ВБИ:52");
    EXPECT_TRUE(faults().empty());
}

// First proves the readings can be valid, so the false flags later come from the short answers to
// controls 45, 3 and 19 and not from defaults.
TEST_F(RigTest, ShortOrFailedAnswersLeaveReadingsInvalid) {
    start();
    MainModel good;
    good.height = 500;
    good.force = 9;
    good.adc = 7;
    serveMain(good);
    t_->pressHeightRead();
    t_->forceResultRead();
    t_->adcRead();
    ASSERT_TRUE(t_->values.pressHeightValid && t_->values.forceValid && t_->values.adcValid);

    MainModel bad;
    bad.truncated = {45, 3, 19};
    serveMain(bad);
    t_->pressHeightRead();
    t_->forceResultRead();
    t_->adcRead();
    EXPECT_FALSE(t_->values.pressHeightValid);
    EXPECT_FALSE(t_->values.forceValid);
    EXPECT_FALSE(t_->values.adcValid);
    // A short ADC answer also resets the stored value to 0.
    EXPECT_EQ(t_->values.adc, 0);
    EXPECT_EQ(t_->state.labels.at("Label48").caption, "Hотр=?");
    EXPECT_EQ(t_->state.labels.at("Label25").caption, "Лир1ps=?");
}

TEST_F(RigTest, DegenerateCalibrationShowsQuestionMarks) {
    start(); // defaults: a2k* all 0, сLir1 = сLir2
    MainModel m;
    m.adc = 10;
    serveMain(m);
    t_->adcRead();
    EXPECT_EQ(t_->state.labels.at("Label20").caption, "Adc=10 Вес=?");
    t_->forceResultRead();
    EXPECT_EQ(t_->state.labels.at("Label25").caption, "Лир1ps=0 ?мм");
    EXPECT_TRUE(t_->values.forceValid); // the counts themselves are real
}

// The main controller still gets its nine status polls, one all-sensors poll and two reads on 7.
// The second controller is asked once on 7 and once on 8, and its silence records faults 24 and
// 12.
TEST_F(RigTest, PollAllSensorsWithTheSecondControllerMissing) {
    settings_.STM1 = 30;
    start();
    serveSecond(std::nullopt);
    t_->pollAllSensors();
    EXPECT_EQ(main_.count(17), 9);
    EXPECT_EQ(main_.count(19), 1);
    EXPECT_EQ(main_.count(7), 2);
    // Waits until the second controller's peer has received both frames before counting them.
    ASSERT_TRUE(second_.waitForRequests(2));
    EXPECT_EQ(second_.count(7), 1);
    EXPECT_EQ(second_.count(8), 1);
    EXPECT_EQ(faults(), (std::vector<int>{24, 12}));
}

// --- link checks ----------------------------------------------------------------------------

TEST_F(RigTest, LinkChecksWithEachDeviceSilenced) {
    settings_.STM1 = 30;
    settings_.ADClev = 1;
    start();
    MainModel m;
    m.adc = 5;
    serveMain(m);
    // The full check runs every device. With no drive on the port, only linkDrive fails, and that
    // alone makes allLinksOk false. Label2 shows ok on kLinkOk while Label1 gets kLinkError.
    t_->linkCheck(settings_.SDIV);
    EXPECT_FALSE(t_->values.linkDrive); // no drive on COM7
    EXPECT_TRUE(t_->values.linkMainController);
    for (int c = 1; c <= 4; ++c) {
        EXPECT_TRUE(t_->values.linkCamera[static_cast<std::size_t>(c)]) << c;
    }
    EXPECT_TRUE(t_->values.linkLoad);
    EXPECT_TRUE(t_->values.linkSecondController);
    EXPECT_FALSE(t_->values.allLinksOk);
    EXPECT_EQ(t_->state.labels.at("Label2").caption, "ok");
    EXPECT_EQ(t_->state.labels.at("Label2").background, rig::kLinkOk);
    EXPECT_EQ(t_->state.labels.at("Label1").background, rig::kLinkError);

    // Main controller silent: its check fails although the buffer held "Ok" before, and the
    // load check fails without reading the ADC.
    m.okAnswer = false;
    serveMain(m);
    main_.clear();
    t_->loadLinkCheck();
    EXPECT_FALSE(t_->values.linkMainController);
    EXPECT_FALSE(t_->values.linkLoad);
    EXPECT_EQ(main_.count(19), 0);

    // ADC 0 fails the load check with ADClev 1.
    m.okAnswer = true;
    m.adc = 0;
    serveMain(m);
    t_->loadLinkCheck();
    EXPECT_TRUE(t_->values.linkMainController);
    EXPECT_FALSE(t_->values.linkLoad);

    // A silent camera fails its own check only.
    cams_.respond([](const Request& r) -> std::optional<Reply> {
        if (r.address == 3) {
            return std::nullopt;
        }
        return Reply{r.control, {0}};
    });
    t_->camera2LinkCheck();
    t_->camera3LinkCheck();
    EXPECT_TRUE(t_->values.linkCamera[2]);
    EXPECT_FALSE(t_->values.linkCamera[3]);
    EXPECT_EQ(t_->state.labels.at("Label5").caption, "error");
    EXPECT_EQ(faults().back(), 42); // shutter set of camera 3

    serveSecond(std::nullopt);
    t_->secondControllerLinkCheck(settings_.SDIV);
    EXPECT_FALSE(t_->values.linkSecondController);
    EXPECT_EQ(t_->state.labels.at("Label44").caption, "error");
}

// With SDIV_Enable on, a passed check sends divider 8 on control 22 as 8, 0, 0 and logs the answer
// "OK".
TEST_F(RigTest, SecondControllerCheckSetsTheDividerWhenEnabled) {
    settings_.SDIV_Enable = true;
    settings_.SDIV = 8;
    start();
    serveSecond(Bytes{'O', 'K'});
    t_->secondControllerLinkCheck(settings_.SDIV);
    EXPECT_TRUE(t_->values.linkSecondController);
    ASSERT_EQ(second_.count(22), 1);
    EXPECT_EQ(second_.requests().back().data, (Bytes{8, 0, 0}));
    EXPECT_EQ(t_->state.Memo1.back(), "OK");

    // The full link check hands the divider on.
    second_.clear();
    t_->linkCheck(settings_.SDIV);
    EXPECT_EQ(second_.count(22), 1);

    // Disabled, or a failed check: no divider goes out (its answer or "?" would be logged).
    settings_.SDIV_Enable = false;
    const auto lines = t_->state.Memo1.size();
    t_->secondControllerLinkCheck(settings_.SDIV);
    EXPECT_TRUE(t_->values.linkSecondController);
    settings_.SDIV_Enable = true;
    serveSecond(std::nullopt);
    t_->secondControllerLinkCheck(settings_.SDIV);
    EXPECT_FALSE(t_->values.linkSecondController);
    // The line count taken before the disabled check is unchanged after both checks, so neither
    // logged a divider answer.
    EXPECT_EQ(t_->state.Memo1.size(), lines);
}

TEST_F(RigTest, BabblingDeviceFailsLikeASilentOne) {
    start();
    // 10000 bytes without a closing flag: result 2, which keeps no answer.
    Bytes babble(10001, 0x01);
    babble[0] = 0x7E;
    main_.respond([babble](const Request& r) { return Reply{r.control, {}, babble}; });
    t_->sensorPoll(0);
    EXPECT_EQ(faults(), std::vector<int>{1});
    EXPECT_FALSE(t_->values.endSensorValid);
    cams_.respond([babble](const Request& r) { return Reply{r.control, {}, babble}; });
    t_->camera1LinkCheck();
    EXPECT_FALSE(t_->values.linkCamera[1]);
    second_.respond([babble](const Request& r) { return Reply{r.control, {}, babble}; });
    t_->secondControllerLinkCheck(settings_.SDIV);
    EXPECT_FALSE(t_->values.linkSecondController);
    // The second controller's failed check adds no fault of its own; only the main controller's 1
    // and the camera's 40 are recorded.
    EXPECT_EQ(faults(), (std::vector<int>{1, 40}));
}

// --- opening, fault report ------------------------------------------------------------------

TEST_F(RigTest, OpeningLogsThePortAndFailsForAMissingDevice) {
    // start() opens the main controller and logs its port. No drive device exists, so openDrive
    // fails while the load cell opens. Port 9 has no device either.
    start();
    EXPECT_EQ(t_->state.Memo1.back(), "ЦК подключен к 2");
    EXPECT_FALSE(t_->openDrive());
    EXPECT_TRUE(t_->openLoadCell());
    settings_.CK2_PORT = 9;
    EXPECT_FALSE(t_->openSecondController());
}

TEST_F(RigTest, ShowingPutsTheEmulationWarningFirstAndSavingKeepsTheLog) {
    settings_.Emul = true;
    // Built without start(), so the log can be checked before and after show(). show() replaces
    // the version line with the emulation warning and one line per port.
    t_ = std::make_unique<rig::Terminal>(settings_, host_, dir_);
    EXPECT_EQ(t_->state.Memo1, std::vector<std::string>{"Велтрон-М версия 1.0"});
    t_->show();
    const std::vector<std::string> expected = {"ВНИМАНИЕ ! Режим эмуляции включен !",
                                               "ЦК(мб)  подключен к COM2",
                                               "ДК(лм)  подключен к COM3",
                                               "Камеры подключены к COM5",
                                               "ЧРП    подключен  к COM7",
                                               "Тензодатчик подключен  к COM0"};
    EXPECT_EQ(t_->state.Memo1, expected);
    EXPECT_TRUE(t_->state.shown);

    // No link is open in emulation: a command fails with -6 and only logs its fault.
    t_->carriageStop();
    EXPECT_EQ(t_->state.Memo1.back(), "rtError:28 в команде:\"\"");
    // The report is saved with CRLF line ends, and the fault line directly follows the last port
    // line.
    t_->saveReport();
    const auto saved = files::readFile(dir_ / "report.txt");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->substr(0, 4), "\xC2\xCD\xC8\xCC"); // "ВНИМ" in CP1251
    EXPECT_NE(saved->find("COM0\r\nrtError:28"), std::string::npos);
}

TEST_F(RigTest, CommandFaultReportFollowsTheWindowAndTheSetting) {
    std::filesystem::create_directories(dir_ / "Errors");
    // The fault text file must exist under Errors before start(). It holds two CRLF-ended lines.
    std::ofstream(dir_ / "Errors" / "RTA1000.txt", std::ios::binary) << "first\r\n\xCF\xF0\xE5\xF1\xF1\r\n";
    start();
    std::vector<std::pair<int, std::string>> screens;
    t_->commandFaultScreen = [&](int code, const std::string& text) { screens.emplace_back(code, text); };

    // While the window is shown, a fault is logged to Memo1 with its code and the command name.
    t_->reportCommandFault(2);
    EXPECT_EQ(t_->state.Memo1.back(), "rtError:2 в команде:\"Пресс\"");

    t_->state.shown = false;
    const auto lines = t_->state.Memo1.size();
    // With the window hidden and rtErrorEnable off, a fault leaves neither a screen nor a log
    // line.
    t_->reportCommandFault(1);
    EXPECT_TRUE(screens.empty()); // rtErrorEnable off: no trace at all
    EXPECT_EQ(t_->state.Memo1.size(), lines);

    settings_.rtErrorEnable = true;
    t_->reportCommandFault(1);
    t_->reportCommandFault(40);
    ASSERT_EQ(screens.size(), 2U);
    // Code 1 shows the first line of RTA1000.txt in quotes, and code 40 gets empty quotes.
    EXPECT_EQ(screens[0], (std::pair<int, std::string>{1, "\"first\""}));
    EXPECT_EQ(screens[1], (std::pair<int, std::string>{40, "\"\""}));
}

TEST_F(RigTest, ProgressBarsAreDrawnOnlyWhileTheDisplayIsOn) {
    settings_.tpePRESS_VVERH = 3;
    start();
    std::vector<rig::ProgressBar> bars;
    t_->drawProgressBar = [&](const rig::ProgressBar& p) { bars.push_back(p); };
    t_->pressUpToEnd();
    EXPECT_TRUE(bars.empty());
    // Once progressDisplay is set, each of the three polls draws bar 1, with i counting from 0.
    t_->values.progressDisplay = 1;
    t_->pressUpToEnd();
    ASSERT_EQ(bars.size(), 3U);
    EXPECT_EQ(bars[0].bar, 1);
    EXPECT_EQ(bars[2].length, 33); // poll 2 of 3
}

} // namespace
} // namespace veltron::testing

namespace veltron::testing {
namespace {

// The length is min(i, n) × 50 / n, truncated: 28 of 30 gives 46, and the length stays at 50 past
// the limit. An n of 0 or below draws nothing. The colour is green up to two thirds (20 of 30),
// yellow up to 27 of 30, and red from 28 of 30 and at the limit.
TEST(ProgressBar, LengthAndColourGuardTheLimit) {
    const struct {
        int i, n, length;
        rig::Rgb colour;
    } cases[] = {
        {0, 0, 0, {255, 0, 0}}, // no limit: no bar, whatever the counter
        {3, 0, 0, {255, 0, 0}},      {3, -5, 0, {255, 0, 0}},     {50, 100, 25, {0, 128, 0}},
        {100, 100, 50, {255, 0, 0}}, {150, 100, 50, {255, 0, 0}}, {20, 30, 33, {0, 128, 0}},
        {21, 30, 35, {255, 255, 0}}, {27, 30, 45, {255, 255, 0}}, {28, 30, 46, {255, 0, 0}},
    };
    for (const auto& c : cases) {
        const rig::ProgressBar p = rig::progressBar(4, c.i, c.n);
        EXPECT_EQ(p.x0, 330);
        EXPECT_EQ(p.length, c.length) << c.i << "/" << c.n;
        // Without a limit, the colour is not checked.
        if (c.n > 0) {
            EXPECT_EQ(p.colour, c.colour) << c.i << "/" << c.n;
        }
    }
}

// kgFromAdc, adcFromKg and pressHeightMm return no value for a degenerate calibration. With ADC
// 100 at 0 kg and 1100 at 500 kg, ADC 1099 is 499.5 kg. 250 kg is 100 + 250 × 2 = 600 and -1 kg is
// 98.
TEST(Conversions, WeightAndPressHeightRefuseDegenerateCalibrations) {
    Settings s;
    EXPECT_FALSE(rig::kgFromAdc(s, 100)); // defaults: all four points 0
    EXPECT_FALSE(rig::adcFromKg(s, 0));
    EXPECT_FALSE(rig::pressHeightMm(s, 5)); // сLir1 = сLir2
    s.a2kx1 = 100.0F;
    s.a2kx2 = 1100.0F;
    s.a2ky2 = 500.0F;
    EXPECT_EQ(rig::kgFromAdc(s, 1099), 499); // truncated toward zero
    EXPECT_EQ(rig::adcFromKg(s, 250), 600);
    EXPECT_EQ(rig::adcFromKg(s, -1), 98);
    EXPECT_FALSE(rig::adcFromKg(s, 1e10)); // outside 32 bits
}

} // namespace
} // namespace veltron::testing

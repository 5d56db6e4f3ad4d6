// The service window's edit fields against the scripted stations of the rig tests, headless:
// a button whose command takes a field parses and range-checks it; a bad value is refused
// with the field's log line and nothing goes out, a good one reaches the wire as the number.
#include "fixture.h"

#include "../drivers/raw_peer.h"
#include "drivers/drive.h"
#include "service/terminal_window.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <clocale>
#include <cstdlib>

namespace veltron::testing {
namespace {

class WindowFields : public RigTest {
protected:
    void SetUp() override {
        RigTest::SetUp();
        settings_.a2kx1 = 100.0F; // ADC 100 at 0 kg, ADC 1100 at 500 kg
        settings_.a2ky1 = 0.0F;
        settings_.a2kx2 = 1100.0F;
        settings_.a2ky2 = 500.0F;
        settings_.PRESS_VNIZ = 1006;
        settings_.tpePRESS_VNIZ = 1;
    }
    void TearDown() override {
        window_.reset();
        RigTest::TearDown();
    }
    void open() {
        start();
        window_ = std::make_unique<rig::TerminalWindow>(*t_);
    }
    // Types the text into the field and clicks the button, as the engineer does; the log
    // lines the click wrote.
    std::vector<std::string> enter(const char* edit, const char* text, const char* button) {
        window_->edit(edit)->setText(QString::fromUtf8(text));
        t_->state.Memo1.clear();
        window_->button(button)->click();
        return t_->state.Memo1;
    }
    static std::string refusal(const char* caption, const char* text) {
        return std::string(caption) + ": неверное значение \"" + text + "\"";
    }

    std::unique_ptr<rig::TerminalWindow> window_;
};

enum class Station { main, second, cameras };

struct FieldCase {
    const char* edit;
    const char* text;
    const char* button;
    bool adcUnit;        // Edit3: "в ед. АЦП" instead of "в кг"
    const char* refused; // caption of the refusal line; nullptr: the command goes out
    Station station;     // where it goes, with the first request's address, control and data
    std::uint8_t address;
    std::uint8_t control;
    Bytes data;
};

TEST_F(WindowFields, EachFieldIsParsedAndRangeCheckedBeforeItsCommandSends) {
    const FieldCase cases[] = {
        // Edit2, the camera number: any integer, used as the station address.
        {"Edit2", "3", "Button38", false, nullptr, Station::cameras, 3, 0x8B, {1}},
        {"Edit2", " 2 ", "Button39", false, nullptr, Station::cameras, 2, 0x8B, {0}},
        {"Edit2", "7", "Button38", false, nullptr, Station::cameras, 7, 0x8B, {1}},
        {"Edit2", "x", "Button38", false, "№ Камеры", {}, 0, 0, {}},
        {"Edit2", "", "Button39", false, "№ Камеры", {}, 0, 0, {}},
        {"Edit2", "1.5", "Button38", false, "№ Камеры", {}, 0, 0, {}},
        // Edit7, pulses to the cameras: 16 bits, low byte first.
        {"Edit7", "300", "Button73", false, nullptr, Station::second, 240, 29, {0x2C, 1, 0}},
        {"Edit7", "+65535", "Button73", false, nullptr, Station::second, 240, 29, {0xFF, 0xFF, 0}},
        {"Edit7", "65536", "Button73", false, "Импульсы на камеры", {}, 0, 0, {}},
        {"Edit7", "-1", "Button73", false, "Импульсы на камеры", {}, 0, 0, {}},
        // Edit8, the divider of the scan encoder.
        {"Edit8", "258", "Button41", false, nullptr, Station::second, 240, 22, {2, 1, 0}},
        {"Edit8", " 70000", "Button41", false, "Делитель", {}, 0, 0, {}},
        {"Edit8", "8a", "Button41", false, "Делитель", {}, 0, 0, {}},
        // Edit3, the press target, in kg (converted) or ADC units; a refusal is also fault 22.
        // The move: force mode down, 1006 ms, 16000, then the target in ADC units.
        {"Edit3",
         "0",
         "Button49",
         false,
         nullptr,
         Station::main,
         55,
         36,
         {3, 1, 0, 0, 3, 0xEE, 0, 0, 0x3E, 0x80, 0, 100}},
        {"Edit3",
         "4660",
         "Button49",
         true,
         nullptr,
         Station::main,
         55,
         36,
         {3, 1, 0, 0, 3, 0xEE, 0, 0, 0x3E, 0x80, 0x12, 0x34}},
        {"Edit3", "12a", "Button49", false, "Задание силы", {}, 0, 0, {}},
        {"Edit3", "70000", "Button49", true, "Задание силы", {}, 0, 0, {}},
        {"Edit3", "-1", "Button49", true, "Задание силы", {}, 0, 0, {}},
        {"Edit3", "+131000", "Button49", false, "Задание силы", {}, 0, 0, {}}, // ADC 262100
    };
    open();
    auto* adc = window_->findChild<QRadioButton*>("RadioButton1");
    auto* kg = window_->findChild<QRadioButton*>("RadioButton2");
    ASSERT_TRUE(adc != nullptr && kg != nullptr);
    ASSERT_TRUE(kg->isChecked());
    for (const FieldCase& c : cases) {
        const std::string what = std::string(c.edit) + " \"" + c.text + "\"";
        (c.adcUnit ? adc : kg)->click();
        main_.clear();
        second_.clear();
        cams_.clear();
        const std::vector<std::string> log = enter(c.edit, c.text, c.button);
        if (c.refused != nullptr) {
            EXPECT_TRUE(t_->values.commandRefused) << what;
            ASSERT_FALSE(log.empty()) << what;
            EXPECT_EQ(log[0], refusal(c.refused, c.text)) << what;
            const bool force = std::string(c.edit) == "Edit3";
            EXPECT_EQ(faults(), force ? std::vector<int>{22} : std::vector<int>{}) << what;
            EXPECT_EQ(log.size(), force ? 2U : 1U) << what;
            // The stations answer, so anything sent would have been recorded by now.
            EXPECT_TRUE(main_.requests().empty() && second_.requests().empty() && cams_.requests().empty()) << what;
            continue;
        }
        EXPECT_FALSE(t_->values.commandRefused) << what;
        const StationPeer& peer = c.station == Station::main ? main_ : c.station == Station::second ? second_ : cams_;
        const auto reqs = peer.requests();
        ASSERT_FALSE(reqs.empty()) << what;
        EXPECT_EQ(reqs[0].address, c.address) << what;
        EXPECT_EQ(reqs[0].control, c.control) << what;
        EXPECT_EQ(reqs[0].data, c.data) << what;
    }
}

TEST_F(WindowFields, FrequencyFieldGoesToTheDriveAsTyped) {
    RawPeer drive([](const Bytes& b) { return b.size() >= 8; }, [](const Bytes& b) { return b; });
    drive.pty().link(dir_ / "dev", 7);
    open();
    // Model 2 writes the rounded value into register 4; a fraction is rounded, not refused.
    const struct {
        const char* text;
        std::optional<std::uint16_t> written; // nothing: refused
    } cases[] = {
        {"5000", 5000}, {"70000", std::nullopt}, {"5,0", std::nullopt},
        {" 49.7 ", 50}, {"", std::nullopt},      {"abc", std::nullopt},
        {"0", 0},
    };
    std::vector<Bytes> expected;
    for (const auto& c : cases) {
        const std::vector<std::string> log = enter("Edit1", c.text, "Button85");
        EXPECT_EQ(t_->values.commandRefused, !c.written) << c.text;
        if (c.written) {
            EXPECT_TRUE(log.empty()) << c.text;
            expected.push_back(drivers::modbusFrame(1, drivers::writeRegisterData(4, *c.written)));
        } else {
            EXPECT_EQ(log, std::vector<std::string>{refusal("Частота ЧРП", c.text)}) << c.text;
        }
    }
    // A refused value that went out anyway would come before a later accepted one.
    ASSERT_TRUE(drive.waitForRequests(expected.size()));
    EXPECT_EQ(drive.requests(), expected);
}

TEST_F(WindowFields, LinkCheckButtonsLoadTheDividerFieldAfterAPassedCheck) {
    settings_.SDIV_Enable = true;
    open();
    enter("Edit8", "258", "Button81");
    EXPECT_TRUE(t_->values.linkSecondController);
    auto reqs = second_.requests();
    ASSERT_EQ(reqs.size(), 2U);
    EXPECT_EQ(reqs[0].control, 28);
    EXPECT_EQ(reqs[1].control, 22);
    EXPECT_EQ(reqs[1].data, (Bytes{2, 1, 0}));

    // A bad divider field: the check still runs, the divider is refused.
    second_.clear();
    const std::vector<std::string> log = enter("Edit8", "x", "Button81");
    EXPECT_TRUE(t_->values.linkSecondController);
    EXPECT_TRUE(t_->values.commandRefused);
    EXPECT_EQ(log, std::vector<std::string>{refusal("Делитель", "x")});
    reqs = second_.requests();
    ASSERT_EQ(reqs.size(), 1U);
    EXPECT_EQ(reqs[0].control, 28);

    // The full link check (Button2) hands the field on as well.
    second_.clear();
    enter("Edit8", "9", "Button2");
    ASSERT_EQ(second_.count(22), 1);
    EXPECT_EQ(second_.requests().back().data, (Bytes{9, 0, 0}));
}

TEST_F(WindowFields, UdpButtonSendsTheFieldAsTyped) {
    open();
    std::vector<std::string> sent;
    t_->datagram = [&sent](const std::string& text) {
        sent.push_back(text);
        return true;
    };
    const std::vector<std::string> log = enter("Edit9", " 5 ", "Button83");
    EXPECT_EQ(sent, std::vector<std::string>{" 5 "});
    EXPECT_EQ(log, std::vector<std::string>{"send: 5  - ok"});
}

TEST_F(WindowFields, EveryButtonThatTakesAFieldIsBound) {
    open();
    t_->datagram = [](const std::string&) { return true; };
    for (const rig::ButtonBinding& b : rig::Terminal::buttons()) {
        if (b.field == rig::Field::none) {
            continue;
        }
        t_->state.Memo1.clear();
        window_->button(b.name)->click();
        for (const std::string& line : t_->state.Memo1) {
            EXPECT_EQ(line.find("нет такой команды"), std::string::npos) << b.name;
        }
        EXPECT_FALSE(t_->values.commandRefused) << b.name; // the default fields are all valid
    }
}

} // namespace
} // namespace veltron::testing

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

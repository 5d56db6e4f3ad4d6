/*
 * Runs a test rig from one object that owns the serial links to a main controller, a second
 * controller, four cameras, a frequency drive and a load cell, and shows readings as label
 * captions and lines in the log Memo1. Free helpers at the top build the byte payloads and turn
 * ADC values into kilograms and encoder counts into press heights. Every command holds a Busy
 * guard, so timerTick, which polls all sensors, keeps out while a command pumps window messages.
 * Waiting commands disable the controls, can switch the hydraulics on, send one motion command and
 * then poll a sensor or force flag until it is seen or a repeat limit runs out, which leaves
 * values.motionTimeout set. Failed exchanges go to reportCommandFault, and click runs the member
 * that the static button table binds to a button name.
 */
#include "rig/terminal.h"

#include "platform/files.h"
#include "platform/text.h"
#include "rig/notifier.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace veltron::rig {

namespace {

// Sensor labels of the status bits 0..8.
constexpr std::array<const char*, kSensorBits> kSensorLabel = {"Label9",  "Label10", "Label12", "Label13", "Label14",
                                                               "Label16", "Label17", "Label18", "Label19"};

// The payload of a stop: mode 0 alone.
constexpr std::uint8_t kStopPayload[] = {static_cast<std::uint8_t>(MotionMode::stop)};

// The three data bytes of a second-controller command: a 16-bit value low byte first, or 0.
std::array<std::uint8_t, 3> secondPayload(int value = 0) {
    // Low byte first, then high byte, then a zero: 300 (0x012C) gives {0x2C, 0x01, 0x00}. Bits
    // above 16 are dropped, so setDivider and setPulses check fitsWord before they call this.
    return {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>((value >> 8) & 0xFF), 0};
}

// Captions of the number fields in the refusal lines (the UDP text is never refused).
const char* fieldCaption(Field field) {
    // The UDP text and none fall through to the empty caption after the switch.
    switch (field) {
    case Field::driveFrequency:
        return "Частота ЧРП";
    case Field::camera:
        return "№ Камеры";
    case Field::forceTarget:
        return "Задание силы";
    case Field::pulses:
        return "Импульсы на камеры";
    case Field::divider:
        return "Делитель";
    case Field::udpText:
    case Field::none:
        break;
    }
    return "";
}

// A negative result, or 10000 bytes without a closing flag (result 2, no answer kept): both
// are failed exchanges that the command reports.
bool linkFailed(int result) {
    // Any other result, zero included, counts as passed, so a passed exchange can still leave an
    // answer too short to use; the readers check link_.last().usable on their own.
    return result < 0 || result == drivers::kLinkOverflow;
}

// Appends the value most significant byte first: 1000 (0x000003E8) gives 00 00 03 E8. The unsigned
// cast keeps the two's-complement bits, so -1 gives FF FF FF FF.
void putBe32(std::vector<std::uint8_t>& p, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    p.push_back(static_cast<std::uint8_t>(u >> 24));
    p.push_back(static_cast<std::uint8_t>(u >> 16));
    p.push_back(static_cast<std::uint8_t>(u >> 8));
    p.push_back(static_cast<std::uint8_t>(u));
}

// Takes two answer bytes as cp1251 text and converts them to UTF-8 for the log.
std::string chars(std::uint8_t a, std::uint8_t b) {
    const char raw[2] = {static_cast<char>(a), static_cast<char>(b)};
    return text::cp1251ToUtf8(std::string_view(raw, 2));
}

} // namespace

// Counts a running command, so Timer1 stays quiet inside it (messages are pumped while a
// command waits, and a tick there would overwrite the flags the command decides on).
class Terminal::Busy {
public:
    // Guards nest: pollAllSensors holds one while adcRead takes another. Each destructor takes
    // back exactly its own increment, also when an exception leaves the scope, so busy() reads
    // zero again only after the outermost command ends.
    explicit Busy(Terminal& t) : t_(t) { ++t_.busy_; }
    ~Busy() { --t_.busy_; }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

private:
    Terminal& t_;
};

// Each of the nine sensor labels starts as "ВБИ" in the clear-sensor font. The other labels get
// their starting caption with a zero colour. The log starts with a single version line.
TerminalState::TerminalState() {
    const auto set = [this](const char* name, const char* caption) { labels[name] = Label{caption, {0, 0, 0}, {}}; };
    for (const char* name : kSensorLabel) {
        labels[name] = Label{"ВБИ", kSensorClear, {}};
    }
    for (const char* name : {"Label1", "Label2", "Label3", "Label4", "Label5", "Label7", "Label8", "Label44"}) {
        set(name, "?");
    }
    set("Label20", "Ацп:?");
    set("Label21", "Лир1:?");
    set("Label22", "Лир2:?");
    set("Label23", "Статус:");
    set("Label25", "");
    set("Label26", "");
    set("Label38", "Вес=");
    set("Label41", "ВБИ:");
    set("Label43", "ЛИР:");
    set("Label48", "");
    Memo1.push_back("Велтрон-М версия 1.0");
}

// Bar k starts at x = (k - 1) * 110, so bar 3 starts at 220. The length is i/n of 50 pixels, kept
// within 0..50: i = 30, n = 60 gives 30 / 0.6 * 50 / 100 = 25. A truncation that yields no value
// gives length 0, and n <= 0 keeps the default length.
ProgressBar progressBar(int bar, int i, int n) {
    ProgressBar p;
    p.bar = bar;
    p.x0 = (bar - 1) * 110;
    if (n > 0) {
        const double length = static_cast<double>(i) / (static_cast<double>(n) / 100.0) * 50.0 / 100.0;
        const auto t = text::checkedTrunc(length);
        p.length = t ? std::clamp(*t, 0, 50) : 0;
    }
    // The thresholds use integer division. With n = 60 they are 54 and 40, so i = 45 turns the bar
    // yellow and i = 55 turns it red. With n = 0 any positive i is already red.
    if (i > (9 * n) / 10) {
        p.colour = Rgb{255, 0, 0};
    } else if (i > (2 * n) / 3) {
        p.colour = Rgb{255, 255, 0};
    }
    return p;
}

// A straight line through the calibration points (a2kx1, a2ky1) and (a2kx2, a2ky2). With points
// (1000, 0) and (5000, 200), an ADC of 3000 gives 0 + 2000 * 200 / 4000 = 100 kg. Equal x points
// give no value, and so does a result that checkedTrunc cannot truncate.
std::optional<std::int32_t> kgFromAdc(const Settings& s, double adc) {
    const double div = static_cast<double>(s.a2kx2) - s.a2kx1;
    if (div == 0.0) {
        return std::nullopt;
    }
    return text::checkedTrunc(s.a2ky1 + (adc - s.a2kx1) * (static_cast<double>(s.a2ky2) - s.a2ky1) / div);
}

// The inverse of kgFromAdc on the same line: with points (1000, 0) and (5000, 200), 100 kg gives
// 1000 + 100 * 4000 / 200 = 3000. Equal y points give no value.
std::optional<std::int32_t> adcFromKg(const Settings& s, double kg) {
    const double div = static_cast<double>(s.a2ky2) - s.a2ky1;
    if (div == 0.0) {
        return std::nullopt;
    }
    return text::checkedTrunc(s.a2kx1 + (kg - s.a2ky1) * (static_cast<double>(s.a2kx2) - s.a2kx1) / div);
}

// mm = Hpr - count * (cmm1 - cmm2) / (cLir2 - cLir1) + dHpr. With cmm1 = 100, cmm2 = 50, cLir1 = 0
// and cLir2 = 1000, each count is 0.05 mm, so Hpr = 200, dHpr = 0 and count 400 give 180 mm. Equal
// counts would divide by zero and give no value.
std::optional<float> pressHeightMm(const Settings& s, std::int32_t count) {
    if (s.cLir1 == s.cLir2) {
        return std::nullopt;
    }
    // Single precision, as the calibration was made.
    const float mm =
        s.Hpr - static_cast<float>(count) * ((s.cmm1 - s.cmm2) / static_cast<float>(s.cLir2 - s.cLir1)) + s.dHpr;
    // An infinite or NaN result from the float arithmetic is reported as no value rather than
    // shown.
    if (!std::isfinite(mm)) {
        return std::nullopt;
    }
    return mm;
}

// Six bytes: mode, direction and the time as a 32-bit big-endian value. Carriage moves use this
// form.
std::vector<std::uint8_t> motionPayload(MotionMode mode, Direction direction, std::int32_t timeMs) {
    std::vector<std::uint8_t> p{static_cast<std::uint8_t>(mode), static_cast<std::uint8_t>(direction)};
    putBe32(p, timeMs);
    return p;
}

// Ten bytes: the six-byte form followed by a second big-endian 32-bit value. Geometry and press
// jogs send this with a zero second value.
std::vector<std::uint8_t> motionPayload(MotionMode mode, Direction direction, std::int32_t timeMs,
                                        std::int32_t second) {
    auto p = motionPayload(mode, direction, timeMs);
    putBe32(p, second);
    return p;
}

// Eleven or twelve bytes. With thirdBytes == 2 the third value goes high byte first, so 0x0BB8
// gives 0B B8. Any other count sends the low byte alone, so the same value gives just B8.
std::vector<std::uint8_t> motionPayload(MotionMode mode, Direction direction, std::int32_t timeMs, std::int32_t second,
                                        std::uint16_t third, int thirdBytes) {
    auto p = motionPayload(mode, direction, timeMs, second);
    if (thirdBytes == 2) {
        p.push_back(static_cast<std::uint8_t>(third >> 8));
    }
    p.push_back(static_cast<std::uint8_t>(third & 0xFF));
    return p;
}

// The camera link gets the shared serial link, the settings and the working directory, plus
// callbacks: camera faults go through reportCommandFault and camera waits go through this
// terminal's sleep. The datagram sender defaults to sendDatagram and can be replaced before use.
Terminal::Terminal(const Settings& settings, RigHost& host, std::filesystem::path workDir,
                   std::function<int()> nowSpring)
    : settings_(settings), host_(host), workDir_(std::move(workDir)) {
    cameras_ = std::make_unique<drivers::CameraLink>(
        link_, settings_, workDir_, [this](int code) { reportCommandFault(code); }, [this](int ms) { sleep(ms); },
        std::move(nowSpring));
    datagram = [](const std::string& t) { return sendDatagram(t); };
}

Terminal::~Terminal() = default;

// Each log line notifies at once, so the window sees a long command's progress line by line.
void Terminal::addLog(const std::string& line) {
    state.Memo1.push_back(line);
    notify();
}

// --- command fault report -----------------------------------------------------------------

void Terminal::reportCommandFault(int code) {
    // The fault text is line number code (counting from 1) of Errors\RTA1000.txt in cp1251. A
    // missing file, a code out of range or any exception leaves the text empty, and the code is
    // reported anyway.
    std::string line;
    try {
        if (const auto content = files::readFile(files::resolve(workDir_, "Errors\\RTA1000.txt"))) {
            const auto lines = text::cp1251Lines(*content);
            if (code >= 1 && static_cast<std::size_t>(code) <= lines.size()) {
                line = lines[static_cast<std::size_t>(code - 1)];
            }
        }
    } catch (...) {
        line.clear(); // the report must never raise inside a running command
    }
    const std::string quoted = "\"" + line + "\"";
    // Once show() has run, faults only go to the log. Before that, the fault screen appears only
    // when rtErrorEnable is set and a callback is attached.
    if (state.shown) {
        addLog("rtError:" + std::to_string(code) + " в команде:" + quoted);
        return;
    }
    if (!settings_.rtErrorEnable) {
        return;
    }
    if (commandFaultScreen) {
        commandFaultScreen(code, quoted);
    }
}

// --- inputs ---------------------------------------------------------------------------------

void Terminal::refuseInput(Field field, const std::string& text) {
    // Sets commandRefused, which the caller cleared at its start, and logs the field caption with
    // the rejected text. A bad force target is also reported as the press-to-force command fault,
    // since that command never ran.
    Busy busy(*this);
    values.commandRefused = true;
    addLog(std::string(fieldCaption(field)) + ": неверное значение \"" + text + "\"");
    if (field == Field::forceTarget) {
        reportCommandFault(CommandFault::pressDownToForce);
    }
}

std::optional<std::uint16_t> Terminal::forceTargetAdc(ForceTarget target) const {
    // Checked before anything moves: a value that does not convert, or one outside 16 bits,
    // would load the piece to another force.
    const std::optional<std::int32_t> adc =
        target.unit == ForceUnit::kg ? adcFromKg(settings_, target.value) : std::optional(target.value);
    if (!adc || !fitsWord(*adc)) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(*adc);
}

bool Terminal::driveFrequencyWritable(double x) const {
    // Writable only when frequencyWrites gives a value for this drive type and frequency, so
    // nothing is sent for a refused value.
    return drivers::frequencyWrites(settings_.CHRP_TYPE, x).has_value();
}

// --- links ----------------------------------------------------------------------------------

bool Terminal::openMainController() {
    // Port, address and speed are cached here, so later main-controller exchanges use the values
    // from open time. The setup call and the log line follow even when the port failed to open,
    // and the open result is returned.
    ckPort_ = settings_.CK_PORT;
    ckAddress_ = settings_.CK_ADRESS;
    ckSpeed_ = settings_.CK_SPEED;
    const bool ok = link_.initComPort(ckPort_, ckSpeed_);
    link_.setup(settings_.STM1, settings_.STREP, settings_.STM2, 1);
    addLog("ЦК подключен к " + std::to_string(ckPort_));
    return ok;
}

bool Terminal::openCameras() {
    return cameras_->open();
}

bool Terminal::openLoadCell() {
    return true; // the load-cell port is opened only around its single exchange
}

bool Terminal::openDrive() {
    return drive().open();
}

bool Terminal::openSecondController() {
    // The second controller always opens at kSecondBaud, not at a speed from the settings.
    const bool ok = link_.initComPort(settings_.CK2_PORT, kSecondBaud);
    link_.setup(-1, -1, -1, 2);
    return ok;
}

// Both controllers share link_, so link_.last() describes only the latest exchange on either one.
// Each reader takes it right after its own call.
int Terminal::mainExchange(MainCommand code, std::span<const std::uint8_t> payload) {
    return link_.exchange(ckPort_, ckAddress_, static_cast<int>(code), payload);
}

int Terminal::secondExchange(SecondCommand code, std::span<const std::uint8_t> payload) {
    return link_.exchange(settings_.CK2_PORT, kSecondAddress, static_cast<int>(code), payload);
}

// Only failure is checked here; the answer bytes are not read.
void Terminal::mainCommand(MainCommand code, std::span<const std::uint8_t> payload, CommandFault fault) {
    if (linkFailed(mainExchange(code, payload))) {
        reportCommandFault(fault);
    }
}

// Callers take the reference once per command; pumpStart, for example, asks pumpStart and
// modelKnown of the same object. A second drive() call replaces the object and its answer state.
drivers::DriveLink& Terminal::drive() {
    // The settings are fixed after start-up; a fresh object keeps the answer state per request.
    drive_ = drivers::DriveLink(settings_.CHRP_PORT, settings_.CHRP_SPEED, settings_.CHRP_TYPE,
                                [this](int ms) { sleep(ms); });
    return drive_;
}

// --- step events ----------------------------------------------------------------------------

void Terminal::stepEvent(const std::string& text) {
    // Does nothing unless Ardu is set. Otherwise it sends the text, waits ardup[1] ms and pumps
    // messages, so each event delays the command that raised it.
    if (!settings_.Ardu) {
        return;
    }
    sendUdp(text);
    sleep(settings_.ardup[1]);
    host_.processEvents();
}

void Terminal::sendUdp(const std::string& text) {
    // An empty datagram callback counts as a failed send. The three beeps sound whether the send
    // worked or not.
    const bool ok = datagram && datagram(text);
    for (int k = 0; k < 3; ++k) {
        host_.beep();
    }
    addLog(ok ? "send:" + text + " - ok" : std::string("send: ERROR !"));
}

// --- progress and status --------------------------------------------------------------------

void Terminal::showProgress(int bar, int i, int n) {
    // Only progressDisplay == 1 draws; geometryMeasurement sets it to 0 while it reaches the upper
    // end. Each bar drawn also pumps messages.
    if (values.progressDisplay != 1 || !drawProgressBar) {
        return;
    }
    drawProgressBar(progressBar(bar, i, n));
    host_.processEvents();
}

void Terminal::status(const std::string& text, int i) {
    // The count is appended directly, so the prefix "...Повторы:" with i = 7 reads "...Повторы:7".
    state.labels["Label23"].caption = text + std::to_string(i);
    notify();
}

// --- readings -------------------------------------------------------------------------------

std::optional<bool> Terminal::pollBit(int bit) {
    // One sensorStatus exchange returns a word holding every sensor bit, and only the requested
    // bit is shown. A failed exchange reports the fault listed for that bit. at() throws for a bit
    // outside the tables, which sensorPoll rules out before calling.
    const int result = mainExchange(MainCommand::sensorStatus, {});
    if (linkFailed(result)) {
        reportCommandFault(kSensorPollFault.at(static_cast<std::size_t>(bit)));
    }
    Label& label = state.labels[kSensorLabel.at(static_cast<std::size_t>(bit))];
    const drivers::LastAnswer& a = link_.last();
    // A short answer turns the label back to "?" and marks endSensor invalid, so the waiting loops
    // treat the bit as not present.
    if (!a.usable(2)) {
        label.caption = "?";
        label.font = kSensorClear;
        values.endSensor = false;
        values.endSensorValid = false;
        notify();
        return std::nullopt;
    }
    const std::uint16_t word = a.u16(1);
    // Word 0x0005 has bits 0 and 2 set: a poll of bit 2 returns true and shows the set font, and a
    // poll of bit 1 returns false.
    const bool set = ((word >> bit) & 1) != 0;
    label.caption = "ВБИ";
    label.font = set ? kSensorSet : kSensorClear;
    values.endSensor = set;
    values.endSensorValid = true;
    notify();
    return set;
}

void Terminal::sensorPoll(int bit) {
    // Bits outside 0..kSensorBits-1 are ignored without a guard or an exchange.
    if (bit < 0 || bit >= kSensorBits) {
        return;
    }
    Busy busy(*this);
    pollBit(bit);
}

void Terminal::adcRead() {
    Busy busy(*this);
    // Zeroed first, so a failed read leaves adc at 0 with adcValid false; loadLinkCheck looks at
    // both.
    values.adc = 0;
    mainExchange(MainCommand::adcRead, {}); // this reading never reports
    const drivers::LastAnswer& a = link_.last();
    Label& label = state.labels["Label20"];
    if (!a.usable(2)) {
        values.adcValid = false;
        label.caption = "Adc=? Вес=?";
        notify();
        return;
    }
    values.adc = a.u16(1);
    values.adcValid = true;
    const auto kg = kgFromAdc(settings_, values.adc);
    // The weight appears only when the calibration gives a value, otherwise "Вес=?" follows the
    // ADC.
    label.caption = "Adc=" + std::to_string(values.adc) + (kg ? " Вес=" + std::to_string(*kg) + "кг" : " Вес=?");
    notify();
}

void Terminal::encoderRead(int n) {
    Busy busy(*this);
    // The encoder number is the one payload byte. Any n other than 1 is shown on the encoder-2
    // label with its prefix.
    const std::uint8_t p[] = {static_cast<std::uint8_t>(n)};
    if (linkFailed(mainExchange(MainCommand::encoderRead, p))) {
        reportCommandFault(CommandFault::encoderRead);
    }
    const drivers::LastAnswer& a = link_.last();
    const char* prefix = n == 1 ? "Лир1г=" : "Лир2с=";
    Label& label = state.labels[n == 1 ? "Label21" : "Label22"];
    // A usable answer needs at least five bytes: the count is the signed 32-bit value read from
    // position 2.
    if (a.usable(5)) {
        values.encoderCount = a.s32(2);
        values.encoderValid = true;
        label.caption = prefix + std::to_string(values.encoderCount);
    } else {
        values.encoderValid = false;
        label.caption = std::string(prefix) + "?";
    }
    notify();
    // Only the encoder-1 read waits 50 ms afterwards.
    if (n == 1) {
        sleep(50);
    }
}

void Terminal::encoder1Read() {
    encoderRead(1);
}
void Terminal::encoder2Read() {
    encoderRead(2);
}

void Terminal::encoderReset(int n) {
    Busy busy(*this);
    const std::uint8_t p[] = {static_cast<std::uint8_t>(n)};
    // Reports a failed exchange, and nothing is read back.
    mainCommand(MainCommand::encoderReset, p, CommandFault::encoderReset);
}

void Terminal::encoder1Reset() {
    encoderReset(1);
}
void Terminal::encoder2Reset() {
    encoderReset(2);
}

void Terminal::pressHeightRead() {
    Busy busy(*this);
    // Sends a single zero byte, and a failed exchange only shows "?" on the label.
    const std::uint8_t p[] = {0};
    mainExchange(MainCommand::pressHeightRead, p); // this reading never reports
    const drivers::LastAnswer& a = link_.last();
    if (a.usable(5)) {
        values.pressHeightCount = a.s32(2);
        values.pressHeightValid = true;
        state.labels["Label48"].caption = "Hотр=" + std::to_string(values.pressHeightCount);
    } else {
        values.pressHeightValid = false;
        state.labels["Label48"].caption = "Hотр=?";
    }
    notify();
}

void Terminal::forceResultRead() {
    Busy busy(*this);
    if (linkFailed(mainExchange(MainCommand::forceResult, {}))) {
        reportCommandFault(CommandFault::forceResultRead);
    }
    const drivers::LastAnswer& a = link_.last();
    // One answer of at least six bytes carries both values: the signed count read from position 1
    // and the ADC word from position 5.
    if (a.usable(6)) {
        values.forceCount = a.s32(1);
        values.forceAdc = a.u16(5);
        values.forceValid = true;
        std::string mmText = "?";
        if (const auto mm = pressHeightMm(settings_, values.forceCount)) {
            char buf[32];
            // Two decimals at a width of at least five: 180.0 mm shows as "180.00", 5.5 as "
            // 5.50".
            std::snprintf(buf, sizeof buf, "%5.2f", static_cast<double>(*mm));
            mmText = buf;
        }
        state.labels["Label25"].caption = "Лир1ps=" + std::to_string(values.forceCount) + " " + mmText + "мм";
        state.labels["Label26"].caption = "ADCps=" + std::to_string(values.forceAdc);
    } else {
        values.forceValid = false;
        state.labels["Label25"].caption = "Лир1ps=?";
        state.labels["Label26"].caption = "ADCps=?";
    }
    notify();
    sleep(50);
}

void Terminal::secondSensorRead() {
    Busy busy(*this);
    if (linkFailed(secondExchange(SecondCommand::sensorRead, secondPayload()))) {
        reportCommandFault(CommandFault::secondSensorRead);
    }
    const drivers::LastAnswer& a = link_.last();
    // The sensor value is the single answer byte at position 1, shown as a number.
    state.labels["Label41"].caption = a.usable(1) ? "ВБИ:" + std::to_string(a.at(1)) : std::string("ВБИ:?");
    notify();
}

void Terminal::secondEncoderRead() {
    Busy busy(*this);
    // The label is set before any fault report, so a fault screen appears after the label already
    // shows the reading or "?".
    const int result = secondExchange(SecondCommand::encoderRead, secondPayload());
    const drivers::LastAnswer& a = link_.last();
    // The second controller sends its encoder little-endian, unlike the main controller.
    state.labels["Label43"].caption =
        a.usable(2) ? "ЛИР: " + std::to_string(a.at(1) + 256 * a.at(2)) : std::string("ЛИР: ?");
    notify();
    if (linkFailed(result)) {
        reportCommandFault(CommandFault::secondEncoderRead);
    }
}

void Terminal::setDivider(int divider) {
    Busy busy(*this);
    // Cleared first, so a refusal from an earlier input does not stay set after a good one.
    values.commandRefused = false;
    if (!fitsWord(divider)) {
        refuseInput(Field::divider, std::to_string(divider));
        return;
    }
    const int result = secondExchange(SecondCommand::dividerSet, secondPayload(divider));
    const drivers::LastAnswer& a = link_.last();
    // The controller answers with two bytes shown as text, which are logged before any fault
    // report.
    addLog(a.usable(2) ? chars(a.at(1), a.at(2)) : std::string("?"));
    if (linkFailed(result)) {
        reportCommandFault(CommandFault::dividerSet);
    }
}

// Nine sensor bits, the ADC, both encoders and the second controller's sensor and encoder:
// fourteen reads with 5 ms after each. The outer guard keeps timerTick out between the inner
// commands.
void Terminal::pollAllSensors() {
    Busy busy(*this);
    for (int bit = 0; bit < kSensorBits; ++bit) {
        pollBit(bit);
        sleep(5);
    }
    adcRead();
    sleep(5);
    encoder1Read();
    sleep(5);
    encoder2Read();
    sleep(5);
    secondSensorRead();
    sleep(5);
    secondEncoderRead();
    sleep(5);
}

void Terminal::timerTick() {
    // Polls only while CheckBox1 is checked, no command holds a guard and no sequence is running.
    if (!state.CheckBox1 || busy() || values.sequenceRunning) {
        return;
    }
    pollAllSensors();
}

// --- link checks ----------------------------------------------------------------------------

void Terminal::setLinkLabel(const char* label, bool ok) {
    Label& l = state.labels[label];
    // Caption and background change together, so a label that was "error" turns "ok" on the next
    // passing check.
    l.caption = ok ? "ok" : "error";
    l.background = ok ? kLinkOk : kLinkError;
    notify();
}

void Terminal::driveLinkCheck() {
    Busy busy(*this);
    // values.linkDrive and its label both come from one check.
    values.linkDrive = drive().check();
    setLinkLabel("Label1", values.linkDrive);
}

void Terminal::mainControllerLinkCheck() {
    Busy busy(*this);
    // The speed is set from the settings before the check, in case the port was left at a
    // different speed.
    link_.setSpeed(ckPort_, settings_.CK_SPEED);
    mainExchange(MainCommand::linkCheck, {});
    // The controller's "Ok" is taken from the buffer whatever the result says; the bytes are
    // then cleared so that the same buffer cannot pass a second check.
    const bool ok = link_.rawByte(0) == kMainLinkOk[0] && link_.rawByte(1) == kMainLinkOk[1];
    if (ok) {
        link_.clearAnswerBytes(0, 2);
    }
    values.linkMainController = ok;
    setLinkLabel("Label2", ok);
}

void Terminal::cameraLinkCheck(int camera) {
    // Only cameras 1..4 are checked; any other number changes neither flags nor labels.
    if (camera < 1 || camera > 4) {
        return;
    }
    Busy busy(*this);
    // The camera link is opened anew for each check. A shutter write with the check value serves
    // as the probe, and its result is the link state.
    cameras_->open();
    cameras_->select(camera);
    const bool ok = cameras_->shutterSet(kCameraCheckShutter);
    values.linkCamera[static_cast<std::size_t>(camera)] = ok;
    // Entry 0 is unused so that the camera number indexes directly; camera 4 is shown on Label7.
    static constexpr std::array<const char*, 5> labels = {"", "Label3", "Label4", "Label5", "Label7"};
    setLinkLabel(labels[static_cast<std::size_t>(camera)], ok);
}

void Terminal::loadLinkCheck() {
    Busy busy(*this);
    // Runs the main controller check again, because the load cell reading comes over that link.
    mainControllerLinkCheck();
    bool ok = false;
    if (values.linkMainController) {
        adcRead();
        // With ADClev 100, a valid reading of 50 still marks the load link as failed.
        ok = values.adcValid && values.adc >= settings_.ADClev;
    }
    values.linkLoad = ok;
    setLinkLabel("Label8", ok);
}

void Terminal::secondControllerLinkCheck(const DividerLoad& loadDivider) {
    Busy busy(*this);
    // Result 2 is a babbling line, not an answer.
    const bool ok = secondExchange(SecondCommand::linkTest, secondPayload()) == drivers::kLinkAnswer;
    values.linkSecondController = ok;
    setLinkLabel("Label44", ok);
    // The divider is loaded only after a passed check, with SDIV_Enable set and a non-empty
    // callback.
    if (ok && settings_.SDIV_Enable && loadDivider) {
        loadDivider();
    }
}

void Terminal::linkCheck(const DividerLoad& loadDivider) {
    Busy busy(*this);
    // All flags are cleared first, so a failing check leaves false rather than an earlier true.
    values.linkDrive = values.linkMainController = values.linkLoad = values.linkSecondController = false;
    values.linkCamera.fill(false);
    driveLinkCheck();
    mainControllerLinkCheck();
    for (int c = 1; c <= 4; ++c) {
        cameraLinkCheck(c);
    }
    loadLinkCheck();
    secondControllerLinkCheck(loadDivider);
    // Needs all eight links: the drive, the main controller, the four cameras, the load cell and
    // the second controller.
    values.allLinksOk = values.linkDrive && values.linkMainController && values.linkCamera[1] && values.linkCamera[2] &&
                        values.linkCamera[3] && values.linkCamera[4] && values.linkLoad && values.linkSecondController;
    notify();
}

// --- waiting commands -----------------------------------------------------------------------

bool Terminal::awaitedPresent(const WaitSpec& w) {
    // WaitSpec.bit is read only for bitSet. The touch and force cases ignore it, so the
    // centringClosed bit in the press specs is never polled there.
    switch (w.awaited) {
    case Awaited::bitSet:
        return pollBit(w.bit).value_or(false);
    case Awaited::touchAllSet:
    case Awaited::touchAllClear: {
        const bool wantSet = w.awaited == Awaited::touchAllSet;
        bool present = true;
        // All three sensors are polled on every pass, even after one has failed, so their labels
        // stay current. The 5 ms pauses come only while waiting for contact.
        for (const SensorBit bit : {SensorBit::pressTouch1, SensorBit::pressTouch2, SensorBit::pressTouch3}) {
            const auto b = pollBit(bit);
            // An invalid poll is "not present" for either polarity.
            present = present && b.has_value() && *b == wantSet;
            if (wantSet) {
                sleep(5);
            }
        }
        return present;
    }
    case Awaited::forceReached: {
        // A failed exchange is not reported here; a short answer or a clear flag both count as not
        // reached.
        mainExchange(MainCommand::forceStatus, {}); // not reported
        const drivers::LastAnswer& a = link_.last();
        return a.usable(kForceReachedByte) && (a.at(kForceReachedByte) & kForceReachedBit) != 0;
    }
    }
    return false;
}

// Returns the number of passes; the loop runs at least once. With limit 3 and no sensor seen it
// returns 3, which the caller counts as a timeout. A sensor seen on the first pass returns 1. A
// limit of 0 or less still makes one pass and returns 1, also a timeout.
int Terminal::pollLoop(const WaitSpec& w) {
    int i = 0;
    bool present = false;
    do {
        if (w.awaited == Awaited::forceReached) {
            sleep(5);
        }
        // The step event fires on the pass whose index equals ardup[ardupKey], before that pass's
        // poll. A key of 0 or less never fires one.
        if (settings_.Ardu && w.event.ardupKey > 0 &&
            settings_.ardup[static_cast<std::size_t>(w.event.ardupKey)] == i) {
            stepEvent(w.event.text);
        }
        if (w.bar > 0) {
            showProgress(w.bar, i, w.barLimit);
        }
        present = awaitedPresent(w);
        sleep(5);
        ++i;
        status(w.status, i);
        host_.processEvents();
    } while (!present && i < w.limit);
    return i;
}

// The order is: disable the controls, stop the press if the spec asks, switch the hydraulics on
// (CheckBox2), send, wait sleepAfterSend, poll, record the timeout, switch the hydraulics off
// (CheckBox3), optionally poll everything, and enable the controls again.
void Terminal::waitingCommand(const WaitSpec& w) {
    Busy busy(*this);
    state.controlGroupsEnabled = false;
    notify();
    if (w.pressStopFirst) {
        // pressStop runs before the hydraulics start and the new command is sent, with its own 100
        // ms pause.
        pressStop();
    }
    if (state.CheckBox2) {
        hydraulicsOn();
    }
    sleep(100);
    mainCommand(w.code, w.payload, w.fault);
    sleep(w.sleepAfterSend);
    const int i = pollLoop(w);
    // Set on every run, so a sequence always reads this command's outcome and never an earlier
    // one.
    values.motionTimeout = i >= w.limit;
    if (state.CheckBox3) {
        hydraulicsOff();
    }
    sleep(100);
    if (w.pollAllAtEnd) {
        pollAllSensors();
    }
    state.controlGroupsEnabled = true;
    notify();
}

void Terminal::geometryUpToEnd() {
    const auto& s = settings_;
    // Waits for the geometry upper-end sensor, with tpeGEOMETR_VVERH as the pass limit.
    waitingCommand({MainCommand::geometryMove, motionPayload(MotionMode::run, Direction::up, s.GEOMETR_VVERH, 0),
                    CommandFault::geometryUp, 500, Awaited::bitSet, SensorBit::geometryUpperEnd, s.tpeGEOMETR_VVERH, 2,
                    s.tpeGEOMETR_VVERH, kGeometryUpToEndEvent, "Статус Г //\\\\:Повторы:", false, true});
}

void Terminal::geometryDownToEnd() {
    const auto& s = settings_;
    waitingCommand({MainCommand::geometryMove, motionPayload(MotionMode::run, Direction::down, s.GEOMETR_VNIZ, 0),
                    CommandFault::geometryDown, 50, Awaited::bitSet, SensorBit::geometryLowerEnd, s.tpeGEOMETR_VNIZ, 0,
                    0, kNoEvent, "Статус Г \\\\//:Повторы:", false, true});
}

void Terminal::carriageLeftToEnd() {
    const auto& s = settings_;
    // The carriage move sends the six-byte payload, with no second value.
    waitingCommand({MainCommand::carriageMove, motionPayload(MotionMode::run, Direction::left, s.KARETKA_VLEVO),
                    CommandFault::carriageLeft, 50, Awaited::bitSet, SensorBit::carriageLeftEnd, s.tpeKARETKA_VLEVO, 3,
                    s.tpeKARETKA_VLEVO, kCarriageLeftToEndEvent, "Статус <<:Повторы:", false, true});
}

void Terminal::carriageRightToEnd() {
    const auto& s = settings_;
    waitingCommand({MainCommand::carriageMove, motionPayload(MotionMode::run, Direction::right, s.KARETKA_VPRAVO),
                    CommandFault::carriageRight, 300, Awaited::bitSet, SensorBit::carriageRightEnd, s.tpeKARETKA_VPRAVO,
                    2, s.tpeKARETKA_VPRAVO, kCarriageRightToEndEvent, "Статус >>:Повторы:", false, false});
}

void Terminal::pressUpToEnd() {
    const auto& s = settings_;
    waitingCommand({MainCommand::pressMove, motionPayload(MotionMode::run, Direction::up, s.PRESS_VVERH, 0),
                    CommandFault::pressUp, 50, Awaited::bitSet, SensorBit::pressUpperEnd, s.tpePRESS_VVERH, 1,
                    s.tpePRESS_VVERH, kPressUpToEndEvent, "Статус П //\\\\:Повторы:", false, true});
}

void Terminal::pressDownToContact() {
    const auto& s = settings_;
    // Moves the press down until all three touch sensors are set, using fixed second and third
    // values in the twelve-byte payload.
    waitingCommand(
        {MainCommand::pressMove,
         motionPayload(MotionMode::run, Direction::down, s.PRESS_VNIZ, kPressToContactSecond, kPressToContactThird, 2),
         CommandFault::pressDownToContact, 50, Awaited::touchAllSet, SensorBit::centringClosed, s.tpePRESS_VNIZ, 5,
         s.tpePRESS_VNIZ, kPressDownToContactEvent, "Статус П \\\\//:Повторы:", true, true});
}

void Terminal::pressDownToForce(ForceTarget target) {
    const auto& s = settings_;
    // Cleared before the check, so only this input can leave the refusal set.
    values.commandRefused = false;
    const std::optional<std::uint16_t> adc = forceTargetAdc(target);
    if (!adc) {
        refuseInput(Field::forceTarget, std::to_string(target.value));
        return;
    }
    // The target ADC value goes as the two-byte third value, high byte first: 3000 is sent as 0B
    // B8.
    waitingCommand({MainCommand::pressMove,
                    motionPayload(MotionMode::force, Direction::down, s.PRESS_VNIZ, kPressToForceSecond, *adc, 2),
                    CommandFault::pressDownToForce, 50, Awaited::forceReached, SensorBit::centringClosed,
                    s.tpePRESS_VNIZ, 5, s.tpePRESS_VNIZ, kPressDownToForceEvent, "Статус Па \\\\//:Повторы:", false,
                    true});
}

void Terminal::pressLiftOff() {
    const auto& s = settings_;
    // The controller runs the lift-off with the geometry's time; the bar is scaled by the
    // press-down limit while the loop ends at the press-up limit.
    waitingCommand({MainCommand::pressMove, motionPayload(MotionMode::force, Direction::up, s.GEOMETR_VVERH, 0),
                    CommandFault::pressLiftOff, 50, Awaited::touchAllClear, SensorBit::centringClosed, s.tpePRESS_VVERH,
                    5, s.tpePRESS_VNIZ, kPressLiftOffEvent, "Статус П //\\\\:Повторы:", false, true});
}

// Unlike waitingCommand, this does not disable the control groups. It also raises its step event
// right after sending, before any fault report.
void Terminal::centringCloseAndWait() {
    Busy busy(*this);
    const auto& s = settings_;
    if (state.CheckBox2) {
        hydraulicsOn();
    }
    sleep(100);
    const int result =
        mainExchange(MainCommand::centringMove, motionPayload(MotionMode::run, Direction::close, s.CENTR_SDVIN));
    stepEvent(kCentringClosingEvent.text);
    if (linkFailed(result)) {
        reportCommandFault(CommandFault::centringClose);
    }
    // Polls the centring-closed bit for at most tpeCENTR passes, without a progress bar.
    int i = 0;
    bool closed = false;
    do {
        closed = pollBit(SensorBit::centringClosed).value_or(false);
        sleep(5);
        ++i;
        status("Статус Г //\\\\:Повторы:", i);
        host_.processEvents();
    } while (!closed && i < s.tpeCENTR);
    // Without this the sequences would read the previous command's flag and never see a
    // centring device that does not close.
    values.motionTimeout = !closed;
    pollAllSensors();
    sleep(10);
    // The stop is sent after the final poll, whether the device closed or not.
    centringStop();
    if (state.CheckBox3) {
        hydraulicsOff();
    }
    sleep(100);
}

void Terminal::centringOpenAndWait() {
    Busy busy(*this);
    const auto& s = settings_;
    state.controlGroupsEnabled = false;
    notify();
    if (state.CheckBox2) {
        hydraulicsOn();
    }
    sleep(100);
    mainCommand(MainCommand::centringMove, motionPayload(MotionMode::run, Direction::open, s.CENTR_RAZDVIN),
                CommandFault::centringOpen);
    // The wait equals the move time sent to the controller, so the device is stopped only after
    // that time has passed.
    sleep(s.CENTR_RAZDVIN); // the device has no open sensor: a fixed wait, without pumping
    stepEvent(kCentringOpenedEvent.text);
    // Always cleared, since there is no sensor that could show a failed opening.
    values.motionTimeout = false;
    if (state.CheckBox3) {
        hydraulicsOff();
    }
    sleep(100);
    pollAllSensors();
    sleep(10);
    centringStop();
    state.controlGroupsEnabled = true;
    notify();
}

void Terminal::centringGrip() {
    Busy busy(*this);
    // Closes, keeps pumping messages for CENTR_OTGIM ms (a negative value counts as 0), then
    // stops, so the grip lasts that long.
    centringClose();
    const std::uint64_t start = host_.tickMs();
    while (host_.tickMs() - start < static_cast<std::uint64_t>(std::max(0, settings_.CENTR_OTGIM))) {
        host_.processEvents();
    }
    centringStop();
}

// --- actuators without waiting --------------------------------------------------------------

void Terminal::carriageLeftJog() {
    // Carriage jogs use the carriage travel times from the settings.
    Busy busy(*this);
    mainCommand(MainCommand::carriageMove, motionPayload(MotionMode::jog, Direction::left, settings_.KARETKA_VLEVO),
                CommandFault::carriageLeft);
}

void Terminal::carriageRightJog() {
    Busy busy(*this);
    mainCommand(MainCommand::carriageMove, motionPayload(MotionMode::jog, Direction::right, settings_.KARETKA_VPRAVO),
                CommandFault::carriageRight);
}

void Terminal::carriageStop() {
    Busy busy(*this);
    // The stop is the one-byte payload alone; the same bytes stop carriage, centring, geometry and
    // press.
    mainCommand(MainCommand::carriageMove, kStopPayload, CommandFault::carriageStop);
}

void Terminal::centringOpen() {
    Busy busy(*this);
    mainCommand(MainCommand::centringMove, motionPayload(MotionMode::run, Direction::open, settings_.CENTR_RAZDVIN),
                CommandFault::centringOpen);
}

void Terminal::centringClose() {
    Busy busy(*this);
    mainCommand(MainCommand::centringMove, motionPayload(MotionMode::run, Direction::close, settings_.CENTR_SDVIN),
                CommandFault::centringClose);
}

void Terminal::centringStop() {
    Busy busy(*this);
    mainCommand(MainCommand::centringMove, kStopPayload, CommandFault::centringStop);
}

void Terminal::geometryUpJog() {
    Busy busy(*this);
    // Geometry and press jogs use KLAPAN_TIME with a zero second value, ten bytes in all.
    mainCommand(MainCommand::geometryMove, motionPayload(MotionMode::jog, Direction::up, settings_.KLAPAN_TIME, 0),
                CommandFault::geometryUp);
}

void Terminal::geometryDownJog() {
    Busy busy(*this);
    mainCommand(MainCommand::geometryMove, motionPayload(MotionMode::jog, Direction::down, settings_.KLAPAN_TIME, 0),
                CommandFault::geometryDown);
}

void Terminal::geometryStop() {
    Busy busy(*this);
    mainCommand(MainCommand::geometryMove, kStopPayload, CommandFault::geometryStop);
}

void Terminal::pressUpJog() {
    Busy busy(*this);
    mainCommand(MainCommand::pressMove, motionPayload(MotionMode::jog, Direction::up, settings_.KLAPAN_TIME, 0),
                CommandFault::pressUp);
}

void Terminal::pressDownJog() {
    Busy busy(*this);
    mainCommand(MainCommand::pressMove, motionPayload(MotionMode::jog, Direction::down, settings_.KLAPAN_TIME, 0),
                CommandFault::pressDownJog);
}

void Terminal::pressStop() {
    Busy busy(*this);
    mainCommand(MainCommand::pressMove, kStopPayload, CommandFault::pressStop);
    // The 100 ms after the stop gives the press time to halt before a caller such as
    // waitingCommand sends its next command.
    sleep(100);
}

void Terminal::drainOn() {
    Busy busy(*this);
    // The drain state is the one payload byte.
    const std::uint8_t p[] = {static_cast<std::uint8_t>(Drain::on)};
    mainCommand(MainCommand::drain, p, CommandFault::drain);
}

void Terminal::drainOff() {
    Busy busy(*this);
    const std::uint8_t p[] = {static_cast<std::uint8_t>(Drain::off)};
    mainCommand(MainCommand::drain, p, CommandFault::drain);
}

// Logs to the terminal first, then tries the work log. A throwing work log is swallowed so the
// drive command can go on.
void Terminal::driveFault(const std::string& line) {
    addLog(line);
    if (workLog) {
        try {
            workLog(line);
        } catch (...) {
            // the terminal log has it; a log file that cannot be written must not end the command
        }
    }
}

void Terminal::pumpStart() {
    Busy busy(*this);
    drivers::DriveLink& d = drive();
    // A confirmed start leaves pumpMayRun as it was.
    if (d.pumpStart()) {
        return;
    }
    // An unknown drive model sends nothing, so the flag is left untouched.
    if (!d.modelKnown()) {
        driveFault("ЧРП: неизвестный тип привода CHRP_TYPE=" + std::to_string(settings_.CHRP_TYPE) +
                   ", команда не отправлена");
        return;
    }
    // Set on an unconfirmed start, since the drive may be running without having answered.
    values.pumpMayRun = true; // the drive may have taken the start and lost only its answer
    driveFault(kPumpStartUnconfirmed);
}

void Terminal::pumpStop() {
    Busy busy(*this);
    drivers::DriveLink& d = drive();
    if (d.pumpStop()) {
        // Only a confirmed stop clears the flag.
        values.pumpMayRun = false;
        return;
    }
    if (!d.modelKnown()) {
        driveFault("ЧРП: неизвестный тип привода CHRP_TYPE=" + std::to_string(settings_.CHRP_TYPE) +
                   ", команда не отправлена");
        return; // nothing was ever started through an unknown model
    }
    // An unconfirmed stop keeps the pump counted as possibly running.
    values.pumpMayRun = true;
    driveFault(kPumpStopUnconfirmed);
}

void Terminal::setDriveFrequency(double x) {
    Busy busy(*this);
    values.commandRefused = false;
    // The frequency is checked for this drive type before anything is sent; a refused value is
    // logged in general number format.
    if (!driveFrequencyWritable(x)) {
        refuseInput(Field::driveFrequency, text::formatGeneral(x));
        return;
    }
    // A write the drive does not confirm is logged as a drive fault; commandRefused stays false.
    if (!drive().setFrequency(x)) {
        driveFault(kFrequencyUnconfirmed);
    }
}

void Terminal::hydraulicsOn() {
    Busy busy(*this);
    // The pump starts and gets 300 ms before the drain turns on.
    pumpStart();
    sleep(300);
    drainOn();
}

void Terminal::hydraulicsOff() {
    Busy busy(*this);
    // The reverse order: the drain goes off and 30 ms later the pump stops.
    drainOff();
    sleep(30);
    pumpStop();
}

// --- measuring operations -------------------------------------------------------------------

void Terminal::cameraSetup() {
    Busy busy(*this);
    for (int c = 1; c <= 4; ++c) {
        cameras_->select(c);
        // SHUTTER values are cut to their low 16 bits. Each camera gets its shutter, threshold and
        // mode with 10 ms between writes.
        cameras_->shutterSet(settings_.SHUTTER[static_cast<std::size_t>(c)] & 0xFFFF);
        sleep(10);
        cameras_->thresholdSet(settings_.POROG[static_cast<std::size_t>(c)]);
        sleep(10);
        cameras_->modeSet();
        sleep(10);
    }
    sleep(10);
}

void Terminal::geometryMeasurement() {
    Busy busy(*this);
    const auto& s = settings_;
    // The setting is saved and zeroed so that reaching the upper end draws no bar, then restored
    // before the scan.
    const int progress = values.progressDisplay;
    values.progressDisplay = 0;
    geometryUpToEnd();
    sleep(5);
    // Encoder 1 is reset at the upper end, so the scan's counts start from there.
    encoder1Reset();
    sleep(5);
    values.progressDisplay = progress;

    for (int c = 1; c <= 4; ++c) {
        cameras_->select(c);
        cameras_->shutterSet(s.SHUTTER[static_cast<std::size_t>(c)] & 0xFFFF);
        sleep(10);
        cameras_->thresholdSet(s.POROG[static_cast<std::size_t>(c)]);
        sleep(10);
        cameras_->modeSet();
        sleep(10);
    }
    // Disabled without a notify; the window sees the change with the next log line or label.
    state.controlGroupsEnabled = false;
    if (state.CheckBox2) {
        hydraulicsOn();
    }
    sleep(100);
    sleep(10);
    // The second controller starts its scan before the geometry moves down. Its result is kept for
    // the check at the end.
    const int scan = secondExchange(SecondCommand::scanStart, secondPayload());
    addLog("ck2 замер =" + std::to_string(scan));
    sleep(10);
    // Moves the geometry down with the one-byte scan third value. A failed exchange is not
    // reported here, and the wait below shows whether the move happened.
    mainExchange(MainCommand::geometryMove,
                 motionPayload(MotionMode::run, Direction::down, s.GEOMETR_VNIZ, 0, kScanRunThird, 1)); // not reported
    sleep(250);
    stepEvent(kScanRunEvent.text);
    // Only the polling part of the spec is used. pollLoop sends nothing, so the empty payload and
    // zero send delay never apply.
    const WaitSpec down{MainCommand::geometryMove,
                        {},
                        CommandFault::geometryDown,
                        0,
                        Awaited::bitSet,
                        SensorBit::geometryLowerEnd,
                        s.tpeGEOMETR_VNIZ,
                        3,
                        s.tpeGEOMETR_VNIZ,
                        kNoEvent,
                        "Статус Г \\\\//:Повторы:",
                        false,
                        true};
    const int i = pollLoop(down);
    // Compared with the same pass limit that the spec carries.
    values.motionTimeout = i >= s.tpeGEOMETR_VNIZ;
    if (state.CheckBox3) {
        hydraulicsOff();
    }
    sleep(100);
    pollAllSensors();
    addLog("замер геом. завершен. считывание");
    state.controlGroupsEnabled = true;
    for (int c = 1; c <= 4; ++c) {
        sleep(10);
        cameras_->select(c);
        cameras_->laserOff();
    }
    // The log is cleared here and again in cameraReadOut, so every line written during the
    // measurement is dropped before the read-out.
    state.Memo1.clear();
    cameraReadOut();
    // Without scan pulses the cameras hold old or empty profiles: the measurement counts as
    // failed, which the spring sequence reports through its geometry fault.
    if (scan != drivers::kLinkAnswer) {
        values.motionTimeout = true;
    }
    notify();
}

void Terminal::cameraReadOut() {
    Busy busy(*this);
    // Enables the controls and switches every laser off before the download, the same as at the
    // end of geometryMeasurement.
    state.controlGroupsEnabled = true;
    for (int c = 1; c <= 4; ++c) {
        sleep(10);
        cameras_->select(c);
        cameras_->laserOff();
    }
    state.Memo1.clear();
    notify();
    if (values.progressDisplay == 1 && sequenceStatus) {
        sequenceStatus("Считывание данных с камер:");
    }
    for (int c = 1; c <= 4; ++c) {
        cameras_->select(c);
        cameras_->download();
        const int n = cameras_->downloadedCount(c);
        addLog("№" + std::to_string(c) + "<<" + std::to_string(n));
        if (values.progressDisplay == 1 && mainScreenText) {
            // The count line for camera c goes at x 620, y 530 + 10c: camera 2 at y 550.
            mainScreenText(620, 530 + 10 * c, "Камера №" + std::to_string(c) + " : " + std::to_string(n) + "замеров ");
        }
    }
    // Shortfalls are worked out from all four downloaded counts, kept in values and each logged as
    // "profile not received".
    values.profileShortfalls = drivers::profileShortfalls(cameras_->downloadedCounts());
    for (const drivers::ProfileShortfall& f : values.profileShortfalls) {
        addLog("№" + std::to_string(f.camera) + ": профиль не получен");
    }
}

void Terminal::longGeometry() {
    Busy busy(*this);
    // Only starts the second controller's scan and logs the exchange result; nothing moves.
    addLog("ck2 замер =" + std::to_string(secondExchange(SecondCommand::scanStart, secondPayload())));
}

void Terminal::laserOn(int camera) {
    Busy busy(*this);
    // The camera number is not checked here; it comes from the window's parsed field.
    values.commandRefused = false;
    cameras_->select(camera);
    cameras_->laserOn();
}

void Terminal::laserOff(int camera) {
    Busy busy(*this);
    values.commandRefused = false;
    cameras_->select(camera);
    cameras_->laserOff();
}

// --- second controller service, load cell, log ----------------------------------------------

void Terminal::secondControllerTest() {
    Busy busy(*this);
    // Logs the raw result of a link test without changing any link flag.
    addLog("r=" + std::to_string(secondExchange(SecondCommand::linkTest, secondPayload())));
}

void Terminal::setPulses(int pulses) {
    Busy busy(*this);
    values.commandRefused = false;
    // A pulse count outside a word is refused before anything is sent.
    if (!fitsWord(pulses)) {
        refuseInput(Field::pulses, std::to_string(pulses));
        return;
    }
    // Logs the exchange result first, then the two answer bytes as text.
    addLog("r=" + std::to_string(secondExchange(SecondCommand::pulsesSet, secondPayload(pulses))));
    const drivers::LastAnswer& a = link_.last();
    addLog(a.usable(2) ? chars(a.at(1), a.at(2)) : std::string("?"));
}

void Terminal::secondControllerInfo() {
    Busy busy(*this);
    addLog("r=" + std::to_string(secondExchange(SecondCommand::info, secondPayload())));
    const drivers::LastAnswer& a = link_.last();
    addLog(a.usable(2) ? chars(a.at(1), a.at(2)) : std::string("?"));
}

void Terminal::secondControllerReset() {
    Busy busy(*this);
    // After the reset, the encoder is read so its label shows the new value.
    if (linkFailed(secondExchange(SecondCommand::reset, secondPayload()))) {
        reportCommandFault(CommandFault::secondControllerReset);
    }
    secondEncoderRead();
}

void Terminal::weightRead() {
    Busy busy(*this);
    host_.processEvents();
    // The load-cell link is made once, on first use, and logs to tenzo.log in the working
    // directory.
    if (!tenzo_) {
        tenzo_ =
            std::make_unique<drivers::TenzoLink>(files::resolve(workDir_, "tenzo.log"), [this](int ms) { sleep(ms); });
    }
    // The port is opened and closed around each single exchange.
    tenzo_->open(kLoadCellPort, kLoadCellBaud);
    const int result = tenzo_->exchange(kLoadCellPort, kLoadCellStation, kLoadCellWeightRead, {});
    tenzo_->close(kLoadCellPort);
    // Only a result of exactly 1 is decoded. Any other result, or an answer that does not decode,
    // shows "?" and keeps the previous lastWeight.
    const auto w = result == 1 ? drivers::decodeWeight(tenzo_->answer()) : std::nullopt;
    if (w) {
        values.lastWeight = w->value;
        state.labels["Label38"].caption = "Вес=" + w->text;
    } else {
        state.labels["Label38"].caption = "Вес=?";
    }
    notify();
}

void Terminal::clearLog() {
    state.Memo1.clear();
    notify();
}

void Terminal::saveReport() {
    // The whole log is written as cp1251 text, through an atomic write.
    files::writeFileAtomic(files::resolve(workDir_, "report.txt"), text::cp1251Text(state.Memo1));
}

void Terminal::show() {
    // Replaces the log with the connection lines. Setting shown makes later faults go to the log
    // instead of the fault screen.
    state.Memo1.clear();
    if (settings_.Emul) {
        state.Memo1.push_back("ВНИМАНИЕ ! Режим эмуляции включен !");
    }
    state.Memo1.push_back("ЦК(мб)  подключен к COM" + std::to_string(settings_.CK_PORT));
    state.Memo1.push_back("ДК(лм)  подключен к COM" + std::to_string(settings_.CK2_PORT));
    state.Memo1.push_back("Камеры подключены к COM" + std::to_string(settings_.CAM_PORT));
    state.Memo1.push_back("ЧРП    подключен  к COM" + std::to_string(settings_.CHRP_PORT));
    state.Memo1.push_back("Тензодатчик подключен  к COM0");
    state.shown = true;
    notify();
}

// --- button table ---------------------------------------------------------------------------

// A button whose command takes a field has no action here: the window parses that field and
// calls the command with the number (Button2 and Button81 take the divider their passed
// second-controller check loads).
std::span<const ButtonBinding> Terminal::buttons() {
    // Built once. Some buttons share an action, such as Button27 and Button28, which both stop the
    // carriage. Entries whose action is null name the field they read instead.
    static const ButtonBinding table[] = {
        {"Button2", "?", nullptr, Field::divider},
        {"Button3", "?", &Terminal::pollGeometryUpperEnd},
        {"Button4", "Старт", &Terminal::pumpStart},
        {"Button5", "Стоп", &Terminal::pumpStop},
        {"Button6", "Слив ВКЛ", &Terminal::drainOn},
        {"Button7", "Слив ВЫКЛ", &Terminal::drainOff},
        {"Button8", "ГС+СЛИВ ВКЛ", &Terminal::hydraulicsOn},
        {"Button9", "ГС+СЛИВ ВЫКЛ", &Terminal::hydraulicsOff},
        {"Button10", "//\\\\", &Terminal::geometryUpToEnd},
        {"Button11", "/\\", &Terminal::geometryUpJog},
        {"Button12", "\\/", &Terminal::geometryDownJog},
        {"Button13", "<O>", &Terminal::centringGrip},
        {"Button14", "Опрос датчиков", &Terminal::pollAllSensors},
        {"Button15", "\\\\//", &Terminal::geometryDownToEnd},
        {"Button17", "Х", &Terminal::geometryStop},
        {"Button18", "ЧРП", &Terminal::driveLinkCheck},
        {"Button19", "ЦК", &Terminal::mainControllerLinkCheck},
        {"Button20", "Камера 1", &Terminal::camera1LinkCheck},
        {"Button21", "Камера 2", &Terminal::camera2LinkCheck},
        {"Button22", "Камера 3", &Terminal::camera3LinkCheck},
        {"Button23", "Камера 4", &Terminal::camera4LinkCheck},
        {"Button24", "Тензо", &Terminal::loadLinkCheck},
        {"Button25", "<<", &Terminal::carriageLeftToEnd},
        {"Button26", "<", &Terminal::carriageLeftJog},
        {"Button27", "X", &Terminal::carriageStop},
        {"Button28", "X", &Terminal::carriageStop},
        {"Button29", ">", &Terminal::carriageRightJog},
        {"Button30", ">>", &Terminal::carriageRightToEnd},
        {"Button31", "<>", &Terminal::centringOpen},
        {"Button32", "X", &Terminal::centringStop},
        {"Button33", "><", &Terminal::centringClose},
        {"Button34", "X", &Terminal::centringStop},
        {"Button35", ">><<", &Terminal::centringCloseAndWait},
        {"Button36", "<<>>", &Terminal::centringOpenAndWait},
        {"Button37", "Х", &Terminal::geometryStop},
        {"Button38", "Лазер ВКЛ", nullptr, Field::camera},
        {"Button39", "Лазер ВЫКЛ", nullptr, Field::camera},
        {"Button40", "Считать с камер", &Terminal::cameraReadOut},
        {"Button41", "<", nullptr, Field::divider},
        {"Button42", "тест к2", &Terminal::secondControllerTest},
        {"Button43", "//\\\\", &Terminal::pressUpToEnd},
        {"Button44", "/\\", &Terminal::pressUpJog},
        {"Button45", "Х", &Terminal::pressStop},
        {"Button46", "Х", &Terminal::pressStop},
        {"Button47", "\\/", &Terminal::pressDownJog},
        {"Button48", "\\\\//", &Terminal::pressDownToContact},
        {"Button49", "до ADC", nullptr, Field::forceTarget},
        {"Button50", "?", &Terminal::encoder1Read},
        {"Button51", "Х", &Terminal::encoder1Reset},
        {"Button52", "?", &Terminal::encoder2Read},
        {"Button53", "Х", &Terminal::encoder2Reset},
        {"Button55", "?", &Terminal::pollGeometryLowerEnd},
        {"Button56", "?", &Terminal::pollPressUpperEnd},
        {"Button57", "?", &Terminal::pollPressTouch1},
        {"Button58", "?", &Terminal::pollPressTouch2},
        {"Button59", "?", &Terminal::pollPressTouch3},
        {"Button60", "?", &Terminal::adcRead},
        {"Button61", "?", &Terminal::pollCarriageLeftEnd},
        {"Button62", "?", &Terminal::pollCarriageRightEnd},
        {"Button63", "?", &Terminal::pollCentringClosed},
        {"Button65", "Замер геометрии", &Terminal::geometryMeasurement},
        {"Button66", "Результат сил. исп", &Terminal::forceResultRead},
        {"Button67", "/\\3", &Terminal::pressLiftOff},
        {"Button72", "Тензо", &Terminal::weightRead},
        {"Button73", "1-255 зам.", nullptr, Field::pulses},
        {"Button74", "Настройка камер", &Terminal::cameraSetup},
        {"Button75", "i", &Terminal::secondControllerInfo},
        {"Button76", "х", &Terminal::secondControllerReset},
        {"Button77", "?", &Terminal::secondSensorRead},
        {"Button78", "?", &Terminal::secondEncoderRead},
        {"Button79", "\"долгая\" геометрия", &Terminal::longGeometry},
        {"Button80", "x", &Terminal::clearLog},
        {"Button81", "ЦК2", nullptr, Field::divider},
        {"Button82", "?/\\3", &Terminal::pressHeightRead},
        {"Button83", ">>>", nullptr, Field::udpText},
        {"Button85", "Задать", nullptr, Field::driveFrequency},
    };
    return table;
}

// A linear search over the table: the first matching name wins. An unknown name or a field-taking
// button returns false, and a bound action returns true once it has run.
bool Terminal::click(const std::string& buttonName) {
    for (const ButtonBinding& b : buttons()) {
        if (buttonName == b.name) {
            if (b.action == nullptr) {
                return false; // takes a field: the window parses it and calls the command
            }
            (this->*b.action)();
            return true;
        }
    }
    return false;
}

} // namespace veltron::rig

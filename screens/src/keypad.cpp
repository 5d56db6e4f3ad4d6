/*
 * Turns window input into keypad key numbers and paints the keypad and the clock corner. Keyboard
 * characters and mouse presses that land in a hit box join one queue. Each poll first honours a
 * pending exit request, then takes the front character, ends the program on Esc, and maps the
 * character to a key, flashing the key's picture when the key is live and reporting 0 otherwise.
 * The key mask decides both which keys poll accepts and which pictures drawKeypad shows dead;
 * saveMask and loadMask write it to and read it from a 16-line file.
 */
#include "screens/keypad.h"

#include "platform/files.h"
#include "screens/screen.h"

#include <cstdio>
#include <stdexcept>

namespace veltron {
namespace {

// Entry k - 1 is key k. The hit boxes are inclusive: key 10 spans two columns (x 999..1167), and
// keys 14 and 15 span two rows (y 339..528 and 567..756).
constexpr std::array<KeyInfo, kKeyCount> kKeys = {{
    {'1', '1', 999, 567, 999, 1075, 567, 643},
    {'2', '2', 1091, 567, 1092, 1168, 567, 643},
    {'3', '3', 1183, 567, 1185, 1261, 567, 643},
    {'4', '4', 999, 453, 999, 1075, 453, 529},
    {'5', '5', 1091, 453, 1092, 1168, 453, 529},
    {'6', '6', 1183, 453, 1185, 1261, 453, 529},
    {'7', '7', 999, 339, 999, 1075, 339, 415},
    {'8', '8', 1091, 339, 1092, 1168, 339, 415},
    {'9', '9', 1183, 339, 1185, 1261, 339, 415},
    {'0', '0', 999, 681, 999, 1167, 681, 757},
    {'*', 'z', 1183, 225, 1185, 1261, 225, 301},
    {'/', '#', 1091, 225, 1092, 1168, 225, 301},
    {'-', 'a', 1275, 225, 1276, 1352, 225, 301},
    {'+', 'b', 1275, 339, 1276, 1352, 339, 528},
    {kEnter, 'c', 1275, 567, 1276, 1352, 567, 756},
    {'.', 'd', 1183, 681, 1185, 1261, 681, 757},
}};

// Takes the byte as unsigned, so a character above 127 prints as two digits such as "E0" and not
// as a sign-extended value.
std::string hex2(char c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned char>(c));
    return buf;
}

std::string printable(char c) {
    return std::string(1, c);
}

} // namespace

const std::array<KeyInfo, kKeyCount>& keyTable() {
    return kKeys;
}

// Esc and letters give 0 here; poll tests for Esc before it maps a character.
int keyForCharacter(char c) {
    switch (c) {
    case kEnter:
        return 15;
    case '*':
        return 11;
    case '+':
        return 14;
    case ',':
    case '.':
        return 16;
    case '-':
        return 13;
    case '/':
        return 12;
    case '0':
        return 10;
    default:
        return c >= '1' && c <= '9' ? c - '0' : 0;
    }
}

char characterAt(int x, int y) {
    // The close-mark strip lies above the top key row, which starts at y 225, so no key box
    // overlaps it.
    if (y <= 12 && x >= 1348) {
        return kEsc;
    }
    // Returns the first box that holds the point; the boxes in the table do not overlap.
    for (const auto& k : kKeys) {
        if (x >= k.hitX1 && x <= k.hitX2 && y >= k.hitY1 && y <= k.hitY2) {
            return k.character;
        }
    }
    return 0;
}

std::string clockTime(const text::DateTime& t) {
    std::string s = text::longTime(t);
    // A ':' at index 1 means a one-digit hour, so "9:05:07" becomes "09:05:07"; "12:05:07" has a
    // digit there and stays as it is.
    if (s.size() > 1 && s[1] == ':') {
        s.insert(0, "0");
    }
    return s;
}

std::string clockDate(const text::DateTime& t) {
    std::string s = text::shortDate(t);
    if (s.size() > 1 && s[1] == '.') {
        s.insert(0, "0");
    }
    return s;
}

Keypad::Keypad(Screen& screen, Clock clock) : screen_(screen), clock_(std::move(clock)) {
    screen_.attachKeypad(*this);
}

bool Keypad::keyboardCharacter(char c) {
    // Only keyboard characters count against the limit; mousePress appends without any check.
    if (queue_.size() >= kQueueLimit) {
        screen_.host().beep();
        return false;
    }
    queue_.push_back(c);
    return true;
}

void Keypad::mousePress(int x, int y) {
    const char c = characterAt(x, y);
    if (c == 0) {
        return;
    }
    queue_.push_back(c);
    // Mouse presses are logged here whether or not the key is live; keyboard keys are logged only
    // in poll, and only when they are live.
    screen_.console().line("Нажата  мышью клавиша:" + printable(c) + " с кодом:" + hex2(c) + "h");
}

void Keypad::allDead() {
    mask_.fill(false);
}

void Keypad::allLive() {
    mask_.fill(true);
}

void Keypad::setLive(int key, bool live) {
    // An out-of-range key is ignored. Mask entry 0 is never read or written.
    if (key >= 1 && key <= kKeyCount) {
        mask_[static_cast<std::size_t>(key)] = live;
    }
}

void Keypad::saveMask(const std::string& name) const {
    std::vector<std::string> lines;
    for (int k = 1; k <= kKeyCount; ++k) {
        lines.emplace_back(mask_[static_cast<std::size_t>(k)] ? "1" : "0");
    }
    // Line k holds key k, so loadMask can read the lines back by position.
    files::writeFileAtomic(screen_.paths().work("TEMP\\" + name + ".msk"), text::cp1251Text(lines));
}

void Keypad::loadMask(const std::string& name) {
    const auto file = screen_.paths().work("TEMP\\" + name + ".msk");
    const auto bytes = files::readFile(file);
    if (!bytes) {
        throw std::runtime_error("Не удалось прочитать маску клавиш " + file.string());
    }
    const auto lines = text::cp1251Lines(*bytes);
    // Lines past the sixteenth are ignored, and any line other than "1" after trimming makes that
    // key dead.
    if (lines.size() < kKeyCount) {
        throw std::runtime_error("Неполная маска клавиш " + file.string());
    }
    for (int k = 1; k <= kKeyCount; ++k) {
        mask_[static_cast<std::size_t>(k)] = text::trim(lines[static_cast<std::size_t>(k - 1)]) == "1";
    }
}

void Keypad::drawKey(int key, int state) {
    if (key < 1 || key > kKeyCount) {
        return;
    }
    const KeyInfo& k = kKeys[static_cast<std::size_t>(key - 1)];
    const std::string letter(1, k.pictureLetter);
    std::string name;
    // Dead keys use the picture name with a leading "_"; any state other than 0 or 2 draws the
    // live picture.
    switch (state) {
    case 0:
        name = "_" + letter + "np.bmp";
        break;
    case 2:
        name = letter + "p.bmp";
        break;
    default:
        name = letter + "np.bmp";
        break;
    }
    screen_.picture(name, k.x, k.y);
}

void Keypad::drawKeypad() {
    screen_.host().forceNumLock();
    Canvas& c = screen_.canvas();
    c.fillRect(988, 181, 1361, 767, colors::white);
    c.fillRect(989, 182, 1360, 766, colors::black);
    c.fillRect(990, 183, 1359, 765, colors::white);
    c.fillRect(991, 184, 1358, 764, colors::silver);
    screen_.picture("_nnp.bmp", 998, 225);
    c.setFont("CourierNew", 24, colors::keypadHeader, false);
    c.text(998, 185, screen_.settings().Emul ? "[E]" : "[ВТ]");
    for (int k = 1; k <= kKeyCount; ++k) {
        // Every key is redrawn from the current mask, so a mask must be set before drawKeypad
        // runs.
        drawKey(k, live(k) ? 1 : 0);
    }
}

void Keypad::caption(const std::string& line1, const std::string& line2, int key) {
    if (key < 1 || key > kKeyCount) {
        return;
    }
    Canvas& c = screen_.canvas();
    const KeyInfo& k = kKeys[static_cast<std::size_t>(key - 1)];
    // For key 1 (x 999) and a 40-pixel line, x1 = 999 - 339 - 20 + 5 + 372 = 1017, which centres
    // the line on the 76-pixel key. The two lines sit 34 and 18 pixels above the key.
    const int X = k.x - 339;
    const int Y = k.y - 1;
    c.setFont("Times new roman", 12, colors::white, true);
    const int x1 = X - c.textWidth(line1) / 2 + 5 + 372;
    const int x2 = X - c.textWidth(line2) / 2 + 5 + 372;
    c.text(x1, Y - 34, line1);
    c.text(x2, Y - 18, line2);
    // The black text is drawn one pixel above the white, so the white shows as a shadow beneath
    // it.
    c.setFont("Times new roman", 12, colors::black, true);
    c.text(x1, Y - 35, line1);
    c.text(x2, Y - 19, line2);
    c.setFont("Times new roman", 12, colors::black, false);
}

void Keypad::escExit() {
    // The log line comes first, the rig is switched off next, the display is restored last, and
    // only then does the throw unwind the main flow.
    screen_.log().write("Принудительноее завершение работы (ESC).");
    if (forcedExit_) {
        forcedExit_();
    }
    screen_.host().restoreDisplay();
    throw ProgramExit(0);
}

bool Keypad::keyAvailable() {
    screen_.host().forceNumLock();
    screen_.host().processEvents();
    return !queue_.empty();
}

int Keypad::poll() {
    UiHost& host = screen_.host();
    host.sleepMs(50);
    host.processEvents();
    // A requested exit is checked before the Esc request and the queue, so queued keys never delay
    // it.
    if (exitRequest_) {
        const int status = *exitRequest_;
        exitRequest_.reset();
        if (forcedExit_) {
            forcedExit_();
        }
        host.restoreDisplay();
        throw ProgramExit(status);
    }
    if (escRequested_) {
        escRequested_ = false;
        escExit();
    }
    int key = 0;
    // Each poll takes one character. A dead or unmapped character is dropped, not kept for later.
    if (!queue_.empty()) {
        const char c = queue_.front();
        queue_.erase(0, 1);
        if (c == kEsc) {
            escExit();
        }
        key = keyForCharacter(c);
        if (key >= 1 && key <= kKeyCount && live(key)) {
            screen_.console().line("Нажата клавиша :\"" + printable(c) + "\" код :" + hex2(c));
            drawKey(key, 2);
            host.refresh();
            // The pressed picture stays for about 100 ms; events are processed during the delay,
            // so more characters can queue meanwhile.
            screen_.delay(100);
            drawKey(key, 1);
            host.refresh();
        } else {
            key = 0;
        }
    }
    // The corner is handled on every poll, whether or not a key came.
    drawCorner();
    host.refresh();
    lastKey_ = key;
    return key;
}

int Keypad::waitForLiveKey() {
    for (;;) {
        // Each poll sleeps 50 ms, so this loop waits without spinning.
        const int k = poll();
        if (k != 0) {
            return k;
        }
    }
}

void Keypad::drawCorner() {
    const text::DateTime now = clock_();
    const std::string t = clockTime(now);
    const std::string d = clockDate(now);
    const std::string mouse = std::to_string(mouseX_) + " " + std::to_string(mouseY_);
    Canvas& c = screen_.canvas();
    // The same texts on an untouched canvas would paint the very same pixels; skipping
    // them keeps the idle menu loop cheap.
    const std::string stamp = t + d + (screen_.settings().ShowMousePos ? mouse : "");
    // The same texts are skipped only while the canvas generation is unchanged, since any other
    // drawing could have covered the corner.
    if (stamp == lastCorner_ && c.generation() == lastCornerGeneration_) {
        return;
    }
    screen_.framedPanel(1152, 4, 1348, 100);
    // The mono face the font table maps "CourierNew" to is wide; a smaller size keeps the
    // time inside its panel.
    int size = 32;
    c.setFont("CourierNew", size, colors::white, true);
    // Lowers the size one point at a time until the time ends by x 1344, stopping at size 20 even
    // if it still does not fit.
    while (size > 20 && 1162 + c.textWidth(t) > 1344) {
        c.setFont("CourierNew", --size, colors::white, true);
    }
    c.text(1164, 16, t);
    c.setFont("CourierNew", size, colors::black, true);
    c.text(1162, 14, t);
    c.setFont("CourierNew", 10, colors::white, true);
    c.text(1216, 70, d);
    c.setFont("CourierNew", 10, colors::black, true);
    c.text(1215, 69, d);

    c.fillRect(1348, 2, 1359, 14, colors::white);
    c.fillRect(1349, 3, 1358, 13, colors::silver);
    c.setFont("CourierNew", 10, colors::grey, false);
    // The negative y places the "x" glyph inside the 13-pixel close box drawn above.
    c.text(1349, -2, "x");

    if (screen_.settings().ShowMousePos) {
        screen_.framedPanel(1220, 114, 1349, 166);
        c.setFont("Courier", 16, colors::black, false);
        c.text(1230, 120, "Курсор:");
        c.text(1230, 140, mouse);
    }
    lastCorner_ = stamp;
    lastCornerGeneration_ = c.generation();
}

} // namespace veltron

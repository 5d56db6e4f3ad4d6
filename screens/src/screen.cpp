/*
 * Draws the shared pieces of the program's screens on the canvas (background, framed panels,
 * banners, the striped backdrop, the status panel, shadowed text and bitmap pictures), taking
 * colours from the Emul and VThema settings. push and pop keep a stack of screen copies as
 * numbered bitmaps under Temp in the work folder, and save and load the keypad's mask under the
 * same number. A caller pushes before drawing over the screen and pops to get it back. delay waits
 * on the host's millisecond tick while still processing events.
 */
#include "screens/screen.h"

#include "screens/keypad.h"

namespace veltron {

Screen::Screen(Canvas& canvas, const Settings& settings, const Paths& paths, UiHost& host, WorkLog& log,
               ConsoleLog& console)
    : canvas_(canvas), settings_(settings), paths_(paths), host_(host), log_(log), console_(console) {}

void Screen::fillBackground() {
    // The fill runs from -1 to width + 2 on both axes, so it reaches past every edge; it is silver
    // in emulation and blue otherwise.
    const int w = canvas_.width() + 1;
    const int h = canvas_.height() + 1;
    canvas_.fillRect(-1, -1, w + 1, h + 1, settings_.Emul ? colors::silver : colors::blue);
}

void Screen::fillScreen(Rgb color) {
    canvas_.fillRect(0, 0, canvas_.width() + 1, canvas_.height() + 1, color);
}

void Screen::framedPanel(int x1, int y1, int x2, int y2) {
    const bool theme1 = settings_.VThema == 1;
    // The layers are drawn back to front: a shadow shifted 10 px right and down, a 2 px outer
    // border, a 1 px inner border, then the white face; each fill covers the middle of the one
    // before it.
    canvas_.fillRect(x1 + 10, y1 + 10, x2 + 10, y2 + 10, theme1 ? colors::skyBlue : colors::grey);
    canvas_.fillRect(x1 - 2, y1 - 2, x2 + 2, y2 + 2, theme1 ? colors::white : colors::yellow);
    canvas_.fillRect(x1 - 1, y1 - 1, x2 + 1, y2 + 1, theme1 ? colors::blue : colors::green);
    canvas_.fillRect(x1, y1, x2, y2, colors::white);
}

void Screen::banner(const std::string& text, int x, int y) {
    const bool theme1 = settings_.VThema == 1;
    // The frame is fixed at 60,8 to 920,100 whatever x and y are; the text is drawn twice, first
    // as a shadow 2 px right and down.
    framedPanel(60, 8, 920, 100);
    canvas_.setFont("Impact", 36, theme1 ? colors::skyBlue : colors::pink, true);
    canvas_.text(x + 52, y + 2, text);
    canvas_.setFont("Impact", 36, theme1 ? colors::blue : colors::black, true);
    canvas_.text(x + 50, y, text);
}

void Screen::stripes() {
    Rgb c = colors::red;
    if (settings_.VThema == 1) {
        c = colors::black;
    } else if (settings_.VThema == 0) {
        c = colors::white;
    }
    // Every second row from 1 to 767 gets a line, 384 in all, across x 0 to 1427; black for VThema
    // 1, white for 0, red for any other value.
    for (int y = 1; y <= 767; y += 2) {
        canvas_.line(0, y, 1427, y, c);
    }
}

void Screen::statusPanel(const std::string& train, const std::string& bogie, const std::string& series,
                         const std::string& springs, const std::string& sets) {
    framedPanel(60, 680, 920, 750);
    canvas_.setFont("Impact", 16, colors::black, false);
    canvas_.text(80, 685, "Поезд №");
    canvas_.text(240, 685, "Тип тележки:");
    canvas_.text(420, 685, "Серия:");
    canvas_.text(580, 685, "Пружин за смену:");
    canvas_.text(780, 685, "Комплектов: ");
    canvas_.setFont("Impact", 12, colors::black, false);
    canvas_.text(80, 719, train);
    canvas_.text(240, 719, bogie);
    canvas_.text(420, 719, series);
    canvas_.text(580, 719, springs);
    canvas_.text(780, 719, sets);
}

void Screen::shadowedText(int x, int y, const std::string& text, int dx, int dy, Rgb shadow) {
    // The caller's font is set again before the main text, so it is unchanged afterwards.
    const FontSpec own = canvas_.font();
    FontSpec s = own;
    s.color = shadow;
    canvas_.setFont(s);
    canvas_.text(x + dx, y + dy, text);
    canvas_.setFont(own);
    canvas_.text(x, y, text);
}

void Screen::picture(const std::string& name, int x, int y) {
    const auto file = paths_.bmp(name);
    if (!canvas_.drawPicture(file, x, y)) {
        log_.write("Не найден рисунок " + file.string());
        console_.line("Не найден рисунок " + file.string());
    }
}

void Screen::push() {
    // The file number is the depth before the increment: the first push writes S0.bmp, the second
    // S1.bmp.
    const std::string n = std::to_string(depth_);
    if (keypad_ != nullptr) {
        keypad_->saveMask(n);
    }
    canvas_.save(paths_.work("Temp\\S" + n + ".bmp"));
    ++depth_;
}

void Screen::pop() {
    if (depth_ == 0) {
        // Only the first pop without a saved screen is logged; later ones return silently.
        if (!popUnderflowLogged_) {
            log_.write("Восстановление экрана без сохраненного экрана пропущено.");
            popUnderflowLogged_ = true;
        }
        return;
    }
    --depth_;
    // After the decrement the number matches the push being undone: at depth 2 the pop loads
    // S1.bmp.
    const std::string n = std::to_string(depth_);
    if (keypad_ != nullptr) {
        keypad_->loadMask(n);
    }
    canvas_.load(paths_.work("Temp\\S" + n + ".bmp"));
}

void Screen::delay(int ms) {
    const std::uint64_t start = host_.tickMs();
    while (host_.tickMs() - start < static_cast<std::uint64_t>(ms)) {
        host_.processEvents();
        // A short sleep keeps the delay's granularity at 1 ms without burning a core.
        host_.sleepMs(1);
    }
}

} // namespace veltron

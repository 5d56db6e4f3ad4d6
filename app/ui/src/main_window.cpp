/*
 * Shows the drawn canvas in a Qt window and turns its keyboard, mouse and close events into keypad
 * input. A paint event copies the matching part of the canvas image, and refresh repaints only the
 * canvas's dirty rectangle. A key press goes through keypadCharacter and, if it maps to a
 * character, on to the keypad. Mouse presses and moves go on with integer coordinates. While a
 * keypad is set and closing_ is false, a window-manager close becomes an Esc exit request.
 * Otherwise the display is restored and the close is accepted.
 */
#include "app/ui/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <chrono>
#include <thread>

namespace veltron {

// Esc and Enter are checked first, so they map the same on either block. Any key not mapped
// returns 0, which keyPressEvent drops. Example: End from the numeric block (KeypadModifier set)
// gives '1', and the main-row '5' gives '5' from its text.
char keypadCharacter(int qtKey, bool numericBlock, const QString& text) {
    switch (qtKey) {
    case Qt::Key_Escape:
        return kEsc;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return kEnter;
    default:
        break;
    }
    if (numericBlock) {
        // With Num Lock off the block sends cursor keys; they still mean their digits here.
        switch (qtKey) {
        case Qt::Key_Insert:
            return '0';
        case Qt::Key_End:
            return '1';
        case Qt::Key_Down:
            return '2';
        case Qt::Key_PageDown:
            return '3';
        case Qt::Key_Left:
            return '4';
        case Qt::Key_Clear:
            return '5';
        case Qt::Key_Right:
            return '6';
        case Qt::Key_Home:
            return '7';
        case Qt::Key_Up:
            return '8';
        case Qt::Key_PageUp:
            return '9';
        case Qt::Key_Delete:
            return '.';
        default:
            break;
        }
    }
    // Only a one-character text is looked at, so empty or composed text gives 0. The comma passes
    // as well as the arithmetic signs.
    if (text.size() == 1) {
        const char16_t c = text.at(0).unicode();
        if ((c >= u'0' && c <= u'9') || c == u'*' || c == u'+' || c == u'-' || c == u'/' || c == u'.' || c == u',') {
            return static_cast<char>(c);
        }
    }
    return 0;
}

// clock_ starts here, so tickMs counts milliseconds since the window was built. The opaque-paint
// attribute fits paintEvent, which fills its whole rectangle from the image.
MainWindow::MainWindow(Canvas& canvas, Desktop& desktop) : canvas_(canvas), desktop_(desktop) {
    clock_.start();
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

void MainWindow::processEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void MainWindow::sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::uint64_t MainWindow::tickMs() {
    return static_cast<std::uint64_t>(clock_.elapsed());
}

// repaint draws at once rather than queuing, so the picture updates even while a long procedure
// keeps control between event polls.
void MainWindow::refresh() {
    const QRect dirty = canvas_.takeDirty();
    if (!dirty.isEmpty() && isVisible()) {
        repaint(dirty);
    }
}

void MainWindow::beep() {
    if (desktop_.hasX()) {
        desktop_.bell();
    } else {
        QApplication::beep();
    }
}

void MainWindow::restoreDisplay() {
    // The flag makes the restore run at most once for each recorded mode change, whether finish,
    // endAtOnce or closeEvent calls it first.
    if (displayChanged_) {
        desktop_.restoreDisplayMode();
        displayChanged_ = false;
    }
}

void MainWindow::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    const QRect r = event->rect();
    p.drawImage(r, canvas_.image(), r);
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    // KeypadModifier marks keys from the numeric block, which selects the cursor-key-to-digit
    // mapping.
    const char c = keypadCharacter(event->key(), (event->modifiers() & Qt::KeypadModifier) != 0, event->text());
    if (c != 0 && keypad_ != nullptr) {
        keypad_->keyboardCharacter(c);
    }
    event->accept();
}

void MainWindow::mousePressEvent(QMouseEvent* event) {
    if (keypad_ != nullptr) {
        const QPoint p = event->position().toPoint();
        keypad_->mousePress(p.x(), p.y());
    }
}

void MainWindow::mouseMoveEvent(QMouseEvent* event) {
    if (keypad_ != nullptr) {
        const QPoint p = event->position().toPoint();
        keypad_->mouseMove(p.x(), p.y());
    }
}

// A close by the window manager (Alt+F4, the title bar's cross) takes the Esc exit at the
// running procedure's next key poll: the rig's hydraulics go off, the display is restored and
// the program ends. The window stays until then, so no process is left without a window.
void MainWindow::closeEvent(QCloseEvent* event) {
    // Ignoring the event keeps the window open. With no keypad set, or once closing_ is set, the
    // close goes through.
    if (keypad_ != nullptr && !closing_) {
        keypad_->requestEscExit();
        event->ignore();
        return;
    }
    restoreDisplay();
    event->accept();
}

} // namespace veltron

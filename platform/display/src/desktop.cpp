/*
 * Wraps an optional X display connection for desktop chores: reading the screen size, switching
 * the resolution through XRandR, turning Num Lock on and ringing the bell. When no display is
 * open, every method does nothing, returns false or returns {0, 0}. setDisplayMode records the
 * starting mode on the first switch, and restoreDisplayMode returns to it; the destructor only
 * closes the connection, so the caller must restore the mode before then.
 */
#include "platform/desktop.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>

namespace veltron {

// Holds the connection and the mode to restore; changed becomes true only after a successful
// switch and false again after a restore.
struct Desktop::Impl {
    Display* display = nullptr;
    bool changed = false;
    SizeID startSize = 0;
    Rotation startRotation = RR_Rotate_0;

    // Fetches a fresh screen configuration because XRRSetScreenConfig needs one; flushes so the
    // request is sent at once rather than left queued.
    bool setSize(SizeID id, Rotation rotation) {
        const Window root = DefaultRootWindow(display);
        XRRScreenConfiguration* config = XRRGetScreenInfo(display, root);
        if (config == nullptr) {
            return false;
        }
        const Status s = XRRSetScreenConfig(display, config, root, id, rotation, CurrentTime);
        XRRFreeScreenConfigInfo(config);
        XFlush(display);
        return s == Success;
    }
};

// When useX is false or XOpenDisplay fails, display stays null and hasX reports false.
Desktop::Desktop(bool useX) : impl_(std::make_unique<Impl>()) {
    if (useX) {
        impl_->display = XOpenDisplay(nullptr);
    }
}

Desktop::~Desktop() {
    if (impl_->display != nullptr) {
        XCloseDisplay(impl_->display);
    }
}

bool Desktop::hasX() const {
    return impl_->display != nullptr;
}

std::pair<int, int> Desktop::displaySize() const {
    if (impl_->display == nullptr) {
        return {0, 0};
    }
    const int screen = DefaultScreen(impl_->display);
    return {DisplayWidth(impl_->display, screen), DisplayHeight(impl_->display, screen)};
}

// Looks for an exact width and height in the XRandR size list, takes the first match and keeps the
// current rotation; for example, asking for 1024x768 against [1920x1080, 1024x768] picks index 1.
bool Desktop::setDisplayMode(int width, int height) {
    Display* d = impl_->display;
    if (d == nullptr) {
        return false;
    }
    const Window root = DefaultRootWindow(d);
    XRRScreenConfiguration* config = XRRGetScreenInfo(d, root);
    if (config == nullptr) {
        return false;
    }
    Rotation rotation = RR_Rotate_0;
    const SizeID current = XRRConfigCurrentConfiguration(config, &rotation);
    int count = 0;
    XRRScreenSize* sizes = XRRConfigSizes(config, &count);
    int wanted = -1;
    for (int i = 0; i < count; ++i) {
        if (sizes[i].width == width && sizes[i].height == height) {
            wanted = i;
            break;
        }
    }
    XRRFreeScreenConfigInfo(config);
    if (wanted < 0) {
        return false;
    }
    // Only the first switch records the start mode, so after several switches restoreDisplayMode
    // returns to the original mode, not the previous one.
    if (!impl_->changed) {
        impl_->startSize = current;
        impl_->startRotation = rotation;
    }
    if (!impl_->setSize(static_cast<SizeID>(wanted), rotation)) {
        return false;
    }
    impl_->changed = true;
    return true;
}

void Desktop::restoreDisplayMode() {
    // Clears changed even when the switch back fails, so a failed restore is not retried.
    if (impl_->display != nullptr && impl_->changed) {
        impl_->setSize(impl_->startSize, impl_->startRotation);
        impl_->changed = false;
    }
}

void Desktop::forceNumLockOn() {
    Display* d = impl_->display;
    if (d == nullptr) {
        return;
    }
    const Atom numLock = XInternAtom(d, "Num Lock", False);
    Bool on = False;
    // Gives up when the indicator cannot be read or is already lit; Num Lock is a toggle, so
    // pressing it while lit would turn it off.
    if (!XkbGetNamedIndicator(d, numLock, nullptr, &on, nullptr, nullptr) || on) {
        return;
    }
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(d, &eventBase, &errorBase, &major, &minor)) {
        return;
    }
    const KeyCode code = XKeysymToKeycode(d, XK_Num_Lock);
    // A key code of 0 means no key in the current keymap produces Num Lock.
    if (code == 0) {
        return;
    }
    // A press followed by a release, as a real keystroke, so the key is not left held down.
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    XFlush(d);
}

void Desktop::bell() {
    if (impl_->display != nullptr) {
        XBell(impl_->display, 0);
        XFlush(impl_->display);
    }
}

} // namespace veltron

"""Key presses on an X display through the XTest extension (libXtst, which the build already
needs), for the scripts that drive veltron through its keypad: scripts/powerloss and
scripts/soak.py. They import it with the scripts folder on the module path."""
import ctypes
import sys

x11 = ctypes.CDLL("libX11.so.6")
xtst = ctypes.CDLL("libXtst.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XStringToKeysym.restype = ctypes.c_ulong
x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XKeysymToKeycode.restype = ctypes.c_ubyte
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]


def open_display():
    """The display of $DISPLAY; ends the program with "no display" when it cannot be opened."""
    dpy = x11.XOpenDisplay(None)
    if not dpy:
        sys.exit("no display")
    return dpy


def point(dpy):
    """Puts the pointer over the main window, so that it has the keyboard."""
    xtst.XTestFakeMotionEvent(dpy, 0, 400, 400, 0)


def tap(dpy, keysym):
    """Presses and releases the key that types the keysym (its X name: "3", "Return", "slash").
    The events are queued; the caller flushes or syncs the display."""
    code = x11.XKeysymToKeycode(dpy, x11.XStringToKeysym(keysym.encode()))
    xtst.XTestFakeKeyEvent(dpy, code, 1, 0)
    xtst.XTestFakeKeyEvent(dpy, code, 0, 0)

#pragma once

// Xlib's macros clash with Qt's names: include this after every Qt header.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

// Whether an EWMH window manager runs on the display of DISPLAY.
inline bool windowManagerRuns()
{
    Display *d = XOpenDisplay(nullptr);
    if (!d)
        return false;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    const bool ok = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                                       &after, &data)
                        == Success
                    && count == 1;
    if (data)
        XFree(data);
    XCloseDisplay(d);
    return ok;
}

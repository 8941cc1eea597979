// Start to a key answered, seen from outside the program: starts it, waits
// for its first top-level window to be shown, gives that window the input
// focus and from then on types real keys into it through the X server
// (XTest), as a user would: "x", then Shift+Left to select it, every
// kRepeatMs until the program answers. The answer is read from the X server
// too: a text editor that selects text takes the primary selection, so the
// first change of its owner is the first key the program's editor answered.
// Keys typed while the program cannot take them yet (a splash, a busy
// thread) are lost or wait in its queue, as a user's would; what was typed
// stays in the editor.
//
// Prints "outside-start-epoch-ms", "outside-window-epoch-ms" and
// "outside-key-answered-epoch-ms" (nothing for the answer when none came
// within the limit) and "outside-keys-typed" on stdout beside
// the program's own output, then waits for the program and exits with its
// status. The figure is measured the same way for every program, with no
// help from it.
//
// Usage: outside_probe [--limit-ms N] program [args...]
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kPollMs = 2;
constexpr int kRepeatMs = 25;

long long nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void report(const char *name, long long value)
{
    std::printf("%s %lld\n", name, value);
    std::fflush(stdout);
}

std::optional<pid_t> windowPid(Display *d, Window w)
{
    static const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(d, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) != Success)
        return std::nullopt;
    std::optional<pid_t> pid;
    if (data && type == XA_CARDINAL && format == 32 && count == 1)
        pid = pid_t(*reinterpret_cast<unsigned long *>(data));
    if (data)
        XFree(data);
    return pid;
}

// The child's first viewable top-level window (a direct child of the root
// without a window manager; one level down with one).
Window findWindow(Display *d, pid_t pid)
{
    Window root = DefaultRootWindow(d);
    Window rootOut = 0;
    Window parent = 0;
    Window *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, root, &rootOut, &parent, &children, &n))
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < n && !found; ++i) {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable || a.c_class != InputOutput)
            continue;
        if (windowPid(d, children[i]) == pid) {
            found = children[i];
            break;
        }
        Window r2 = 0;
        Window p2 = 0;
        Window *inner = nullptr;
        unsigned int m = 0;
        if (XQueryTree(d, children[i], &r2, &p2, &inner, &m)) {
            for (unsigned int j = 0; j < m && !found; ++j)
                if (windowPid(d, inner[j]) == pid)
                    found = inner[j];
            if (inner)
                XFree(inner);
        }
    }
    if (children)
        XFree(children);
    return found;
}

void tap(Display *d, KeySym sym, bool shift = false)
{
    const KeyCode shiftCode = XKeysymToKeycode(d, XK_Shift_L);
    const KeyCode code = XKeysymToKeycode(d, sym);
    if (shift)
        XTestFakeKeyEvent(d, shiftCode, True, CurrentTime);
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    if (shift)
        XTestFakeKeyEvent(d, shiftCode, False, CurrentTime);
}

} // namespace

int main(int argc, char **argv)
{
    long long limitMs = 60'000;
    int first = 1;
    if (argc > 2 && std::strcmp(argv[1], "--limit-ms") == 0) {
        limitMs = std::atoll(argv[2]);
        first = 3;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: outside_probe [--limit-ms N] program [args...]\n");
        return 2;
    }
    Display *d = XOpenDisplay(nullptr);
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!d || !XTestQueryExtension(d, &eventBase, &errorBase, &major, &minor)) {
        std::fprintf(stderr, "outside_probe: no X display with XTest\n");
        return 2;
    }
    const Atom primary = XA_PRIMARY;
    const Window ownerBefore = XGetSelectionOwner(d, primary);
    const long long start = nowMs();
    report("outside-start-epoch-ms", start);
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[first], argv + first);
        std::perror("outside_probe: exec");
        _exit(127);
    }
    int status = 0;
    bool exited = false;
    const auto childGone = [&] {
        if (!exited && waitpid(child, &status, WNOHANG) == child)
            exited = true;
        return exited;
    };

    Window window = 0;
    while (!window && !childGone() && nowMs() - start < limitMs) {
        window = findWindow(d, child);
        if (!window)
            std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
    if (window) {
        report("outside-window-epoch-ms", nowMs());
        XSetInputFocus(d, window, RevertToParent, CurrentTime);
        long long lastTyped = 0;
        int typed = 0;
        while (!childGone() && nowMs() - start < limitMs) {
            if (XGetSelectionOwner(d, primary) != ownerBefore) {
                report("outside-key-answered-epoch-ms", nowMs());
                report("outside-keys-typed", typed);
                break;
            }
            if (nowMs() - lastTyped >= kRepeatMs) {
                // The focus again: a program may take it for another of
                // its windows while it starts.
                XSetInputFocus(d, window, RevertToParent, CurrentTime);
                tap(d, XK_x);
                tap(d, XK_Left, true);
                XFlush(d);
                lastTyped = nowMs();
                ++typed;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
        }
    }
    if (!exited)
        waitpid(child, &status, 0);
    XCloseDisplay(d);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

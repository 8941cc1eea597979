#!/usr/bin/env python3
"""Zarvo's desktop-control script: reads and operates the controls of desktop
windows through the accessibility tree (AT-SPI), the Linux counterpart of
Windows UI Automation.

Reads one job line (a JSON object) from standard input and answers with one
JSON object line on standard output.

Ops:
  perceive  lists the interactive elements of the foreground window (or of
            the window whose title contains "window"), each with an index:
            {"ok": true, "window": title, "elements": [{"i", "role", "name", "editable"}]}
  click     clicks the centre of element "index" with the mouse
  invoke    runs the element's default action (press, activate, toggle ...)
  type      sets the text of an editable element to "text"
  The ops after perceive answer {"ok": true, "index": i, "target": name}.
An index means the element of that number in the latest perceive of the same
window: perceive keeps the way to each element in a small file under the
user's cache folder, and the other ops check that the window and the element
are still the ones listed.
Needs python3-gi and gir1.2-atspi-2.0 from Debian, and a session bus with the
accessibility bus (at-spi2-core).
"""
import json
import os
import shutil
import subprocess
import sys
import time
import warnings

# Debian's libatspi marks the interface getters deprecated; they are the ones it has.
warnings.filterwarnings("ignore", category=DeprecationWarning)

# Bounds of one walk over a window's tree: enough for any dialog, and a
# broken or huge tree (a table with thousands of cells) cannot stall the call.
MAX_ELEMENTS = 300
MAX_NODES = 5000
MAX_DEPTH = 40
# Applications register on the accessibility bus a little after it is turned on.
REGISTER_WAIT_S = 3.0

INTERACTIVE_ROLES = {
    "push button", "toggle button", "check box", "radio button", "menu item",
    "check menu item", "radio menu item", "menu", "combo box", "text", "entry",
    "password text", "spin button", "slider", "link", "page tab", "list item",
    "tree item", "table cell", "button", "scroll bar", "date editor", "terminal",
}
DEFAULT_ACTIONS = ("click", "press", "activate", "toggle", "jump", "open")


class JobError(Exception):
    """A job the script cannot carry out; its text is the reply's error."""


def answer(reply):
    sys.stdout.write(json.dumps(reply, ensure_ascii=False) + "\n")
    sys.stdout.flush()


def load_atspi():
    try:
        import gi
        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi
    except (ImportError, ValueError) as e:
        raise JobError(f"AT-SPI bindings are not installed (python3-gi, gir1.2-atspi-2.0): {e}")
    return Atspi


def enable_accessibility():
    # Toolkits expose their widgets only while the accessibility bus says it
    # is wanted, as it does when a screen reader runs.
    try:
        from gi.repository import Gio, GLib
        bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
                      GLib.Variant("(ssv)", ("org.a11y.Status", "IsEnabled", GLib.Variant("b", True))),
                      None, Gio.DBusCallFlags.NONE, 2000, None)
        return True
    except Exception:
        return False


def cache_file():
    base = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
    return os.path.join(base, "Zarvo", "desktop_elements.json")


def save_listing(listing):
    path = cache_file()
    os.makedirs(os.path.dirname(path), mode=0o700, exist_ok=True)
    temporary = path + ".tmp"
    with open(temporary, "w", encoding="utf-8") as f:
        json.dump(listing, f, ensure_ascii=False)
    os.replace(temporary, path)


def load_listing():
    try:
        with open(cache_file(), encoding="utf-8") as f:
            listing = json.load(f)
        return listing if isinstance(listing, dict) else None
    except (OSError, ValueError):
        return None


def safe(call, default=None):
    try:
        return call()
    except Exception:
        return default


class Desktop:
    def __init__(self, Atspi):
        self.Atspi = Atspi

    def has_state(self, node, state):
        states = safe(node.get_state_set)
        return bool(states and states.contains(state))

    def windows(self):
        found = []
        desktop = self.Atspi.get_desktop(0)
        for a in range(safe(desktop.get_child_count, 0)):
            app = safe(lambda: desktop.get_child_at_index(a))
            if app is None:
                continue
            for w in range(safe(app.get_child_count, 0)):
                window = safe(lambda: app.get_child_at_index(w))
                if window is not None:
                    found.append((app, w, window))
        return found

    def x11_active_title(self):
        xdotool = shutil.which("xdotool")
        if not xdotool:
            return None
        done = safe(lambda: subprocess.run([xdotool, "getactivewindow", "getwindowname"], capture_output=True,
                                           text=True, timeout=5))
        return done.stdout.strip() if done and done.returncode == 0 else None

    def target_window(self, wanted):
        windows = self.windows()
        if not windows and enable_accessibility():
            deadline = time.monotonic() + REGISTER_WAIT_S
            while not windows and time.monotonic() < deadline:
                time.sleep(0.1)
                windows = self.windows()
        if not windows:
            raise JobError("no accessible window found (is the session's accessibility bus running?)")
        if wanted:
            for entry in windows:
                if wanted.lower() in (safe(entry[2].get_name, "") or "").lower():
                    return entry
            raise JobError(f"no window whose title contains: {wanted}")
        # The X server's active window decides; a toolkit may briefly still
        # call its window active after another one came to the front.
        title = self.x11_active_title()
        if title:
            for entry in windows:
                if (safe(entry[2].get_name, "") or "") == title:
                    return entry
        for entry in windows:
            if self.has_state(entry[2], self.Atspi.StateType.ACTIVE):
                return entry
        raise JobError("no foreground window; pass \"window\" with a part of its title")

    def interactive(self, node):
        role = safe(node.get_role_name, "") or ""
        if self.has_state(node, self.Atspi.StateType.EDITABLE):
            return True
        if role in INTERACTIVE_ROLES:
            return True
        action = safe(node.get_action_iface)
        return bool(action and safe(action.get_n_actions, 0) > 0)

    def walk(self, window):
        """The interactive, showing elements under window, depth first, each
        with the child indexes leading to it."""
        found = []
        visited = 0
        stack = [(window, [])]
        while stack and len(found) < MAX_ELEMENTS and visited < MAX_NODES:
            node, path = stack.pop()
            visited += 1
            if path:
                if not self.has_state(node, self.Atspi.StateType.SHOWING):
                    continue
                if self.interactive(node):
                    found.append((node, path))
            if len(path) >= MAX_DEPTH:
                continue
            count = safe(node.get_child_count, 0)
            for c in reversed(range(count)):
                child = safe(lambda: node.get_child_at_index(c))
                if child is not None:
                    stack.append((child, path + [c]))
        return found

    def describe(self, node):
        return {
            "role": safe(node.get_role_name, "") or "",
            "name": safe(node.get_name, "") or "",
            "editable": self.has_state(node, self.Atspi.StateType.EDITABLE),
        }


def window_key(app, position, window):
    return {"pid": safe(app.get_process_id), "app": safe(app.get_name, ""), "position": position,
            "title": safe(window.get_name, "") or ""}


def perceive(desktop, job):
    app, position, window = desktop.target_window(job.get("window"))
    key = window_key(app, position, window)
    elements = []
    stored = []
    for i, (node, path) in enumerate(desktop.walk(window)):
        described = desktop.describe(node)
        elements.append({"i": i, **described})
        stored.append({"path": path, "role": described["role"], "name": described["name"]})
    save_listing({"window": key, "elements": stored})
    return {"ok": True, "window": key["title"], "elements": elements}


def element_of(desktop, job):
    index = job.get("index")
    if isinstance(index, bool) or not isinstance(index, int):
        raise JobError("index is required (an integer from the latest perceive)")
    listing = load_listing()
    if not listing:
        raise JobError("no perceive yet; call op=\"perceive\" first")
    app, position, window = desktop.target_window(job.get("window"))
    if window_key(app, position, window) != listing.get("window"):
        raise JobError("the window changed since the latest perceive; call op=\"perceive\" again")
    stored = listing.get("elements") or []
    if index < 0 or index >= len(stored):
        raise JobError(f"index {index} is not in the latest perceive (0..{len(stored) - 1})")
    entry = stored[index]
    node = window
    for c in entry["path"]:
        node = safe(lambda: node.get_child_at_index(c))
        if node is None:
            break
    if node is None or desktop.describe(node)["role"] != entry["role"] \
            or desktop.describe(node)["name"] != entry["name"]:
        raise JobError(f"element [{index}] changed since the latest perceive; call op=\"perceive\" again")
    return index, node, entry


def target_of(entry):
    return entry["name"] or entry["role"]


def click(desktop, job):
    index, node, entry = element_of(desktop, job)
    component = safe(node.get_component_iface)
    extents = safe(lambda: component.get_extents(desktop.Atspi.CoordType.SCREEN)) if component else None
    if not extents or extents.width <= 0 or extents.height <= 0:
        raise JobError(f"element [{index}] has no place on the screen")
    x = extents.x + extents.width // 2
    y = extents.y + extents.height // 2
    xdotool = shutil.which("xdotool")
    if not xdotool:
        raise JobError("xdotool not found")
    done = subprocess.run([xdotool, "mousemove", "--sync", str(x), str(y), "click", "1"],
                          stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=30)
    if done.returncode != 0:
        raise JobError(f"the click on element [{index}] failed: {done.stderr.strip()}")
    return {"ok": True, "index": index, "target": target_of(entry), "x": x, "y": y}


def invoke(desktop, job):
    index, node, entry = element_of(desktop, job)
    action = safe(node.get_action_iface)
    count = safe(action.get_n_actions, 0) if action else 0
    if not count:
        raise JobError(f"element [{index}] has no action to invoke")
    names = [(safe(lambda: action.get_action_name(a), "") or "").lower() for a in range(count)]
    chosen = next((a for a, name in enumerate(names) if name in DEFAULT_ACTIONS), 0)
    if not safe(lambda: action.do_action(chosen), False):
        raise JobError(f"the action \"{names[chosen]}\" of element [{index}] failed")
    return {"ok": True, "index": index, "target": target_of(entry), "action": names[chosen]}


def type_text(desktop, job):
    text = job.get("text")
    if not isinstance(text, str):
        raise JobError("op=\"type\" needs text")
    index, node, entry = element_of(desktop, job)
    editable = safe(node.get_editable_text_iface)
    if not editable or not desktop.has_state(node, desktop.Atspi.StateType.EDITABLE):
        raise JobError(f"element [{index}] is not editable")
    if not safe(lambda: editable.set_text_contents(text), False):
        raise JobError(f"setting the text of element [{index}] failed")
    return {"ok": True, "index": index, "target": target_of(entry)}


OPS = {"perceive": perceive, "click": click, "invoke": invoke, "type": type_text}


def run(line):
    try:
        job = json.loads(line)
    except ValueError as e:
        raise JobError(f"job is not JSON: {e}")
    if not isinstance(job, dict):
        raise JobError("job is not a JSON object")
    op = job.get("op", "perceive")
    if not isinstance(op, str) or op not in OPS:
        raise JobError(f"unknown op: {op}")
    wanted = job.get("window")
    if wanted is not None and not isinstance(wanted, str):
        raise JobError("window must be a string")
    return OPS[op](Desktop(load_atspi()), job)


def main():
    line = sys.stdin.readline()
    try:
        answer(run(line))
    except JobError as e:
        answer({"ok": False, "error": str(e)})
    except Exception as e:  # the tool reads failures from the reply, never from the exit code
        answer({"ok": False, "error": f"{type(e).__name__}: {e}"})


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Plays the user in a browser that the engine opened for a recording.

usage: browser_user.py <engine scripts folder> <profile folder> <actions JSON>

Waits for the browser's DevToolsActivePort in the profile folder, attaches to
its first tab and performs the actions with real input events, one by one:
  {"open": url}                   types the address as the user would
  {"click": css}                  a mouse click at the element's centre
  {"type": [css, text]}           clicks the field, then types the text
Talks DevTools through the engine's own client, so nothing is installed.
"""
import json
import os
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, sys.argv[1])
import zarvo_hybrid_cua as engine  # noqa: E402

profile, actions = sys.argv[2], json.loads(sys.argv[3])
port_file = os.path.join(profile, "DevToolsActivePort")
deadline = time.monotonic() + 60
while True:
    try:
        with open(port_file, encoding="utf-8") as f:
            lines = f.read().split("\n")
        if len(lines) >= 2 and lines[0].strip().isdigit():
            break
    except FileNotFoundError:
        pass
    if time.monotonic() > deadline:
        sys.exit("no DevToolsActivePort in " + profile)
    time.sleep(0.1)

cdp = engine.Cdp(f"ws://127.0.0.1:{int(lines[0])}{lines[1].strip()}")
page = next(t for t in cdp.call("Target.getTargets")["targetInfos"] if t["type"] == "page")
session = cdp.call("Target.attachToTarget", {"targetId": page["targetId"], "flatten": True})["sessionId"]


def call(method, params=None):
    return cdp.call(method, params, session)


def evaluate(expression):
    return call("Runtime.evaluate", {"expression": expression, "returnByValue": True})["result"].get("value")


def settle():
    time.sleep(0.3)
    for _ in range(200):
        if evaluate("document.readyState") == "complete":
            return
        time.sleep(0.1)


def centre(css):
    for _ in range(100):
        box = evaluate(f"(() => {{ const e = document.querySelector({json.dumps(css)}); if (!e) return null;"
                       " const r = e.getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()")
        if box:
            return box
        time.sleep(0.1)
    sys.exit("no element " + css)


def mouse_click(css):
    x, y = centre(css)
    for kind in ("mousePressed", "mouseReleased"):
        call("Input.dispatchMouseEvent", {"type": kind, "x": x, "y": y, "button": "left", "clickCount": 1})


import urllib.request as _u
try:
    sys.stderr.write("fetch: " + str(len(_u.urlopen(actions[0]["open"], timeout=10).read())) + "\n")
except Exception as e:
    sys.stderr.write("fetch failed: %r\n" % e)
for action in actions:
    if "open" in action:
        # The address bar's navigation, as far as the page can tell.
        call("Page.navigate", {"url": action["open"], "transitionType": "typed"})
        settle()
    elif "click" in action:
        mouse_click(action["click"])
        settle()
    elif "type" in action:
        css, text = action["type"]
        mouse_click(css)
        call("Input.insertText", {"text": text})
    time.sleep(0.2)
cdp.close()

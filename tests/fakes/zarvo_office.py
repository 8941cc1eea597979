#!/usr/bin/env python3
"""Stands in for the installation's Office and desktop scripts.

Records what it was given in the file ZARVO_FAKE_SCRIPT_RECORD (the job line,
its arguments, working folder and encoding settings), then acts as
ZARVO_FAKE_SCRIPT_MODE says and writes the bytes of the file
ZARVO_FAKE_SCRIPT_REPLY to standard output (for op "perceive", the file
ZARVO_FAKE_SCRIPT_PERCEIVE_REPLY when it exists).
Modes: "noisy" writes 1 MB to standard error first; "hang" starts a child
(its pid goes to ZARVO_FAKE_SCRIPT_CHILD) and never ends.
"""
import json
import os
import subprocess
import sys
import time

job = sys.stdin.readline()
record = os.environ.get("ZARVO_FAKE_SCRIPT_RECORD")
if record:
    with open(record + ".tmp", "w", encoding="utf-8") as f:
        json.dump({
            "job": job,
            "argv": sys.argv,
            "cwd": os.getcwd(),
            "isolated": sys.flags.isolated,
            "utf8": sys.flags.utf8_mode,
            "environment": sorted(os.environ),
        }, f)
    os.replace(record + ".tmp", record)

mode = os.environ.get("ZARVO_FAKE_SCRIPT_MODE", "")
if mode == "noisy":
    sys.stderr.write("x" * (1 << 20))
    sys.stderr.flush()
if mode == "hang":
    child = subprocess.Popen(["sleep", "600"])
    with open(os.environ["ZARVO_FAKE_SCRIPT_CHILD"] + ".tmp", "w") as f:
        f.write(str(child.pid))
    os.replace(os.environ["ZARVO_FAKE_SCRIPT_CHILD"] + ".tmp", os.environ["ZARVO_FAKE_SCRIPT_CHILD"])
    time.sleep(600)

reply = os.environ.get("ZARVO_FAKE_SCRIPT_REPLY")
perceived = os.environ.get("ZARVO_FAKE_SCRIPT_PERCEIVE_REPLY")
if perceived and os.path.exists(perceived) and json.loads(job or "{}").get("op") == "perceive":
    reply = perceived
if reply:
    with open(reply, "rb") as f:
        sys.stdout.buffer.write(f.read())
    sys.stdout.flush()

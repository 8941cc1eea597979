#!/usr/bin/env python3
"""Stand-in for the local browser engine scripts in tests (copied under each
engine's script name).

Records the job line it receives and replays scripted output. The scenario
comes from $FAKE_ENGINE_DIR/scenario.json (a file per engine name wins:
scenario-<script file name>.json):
  {"chunks": [text, ...],   written to standard output one by one, flushed
   "stderr": [text, ...],   written to standard error
   "exit": int,             exit code (default 0)
   "block": bool,           after the chunks, wait until killed
   "child": bool,           start a child process that also waits
   "wait_stop": bool,       wait for the recording's stop file, then
   "after_stop": [text...], write these chunks and exit
   "by_task": {word: {...}}} the scenario of the first word in the task
Every job line is appended to $FAKE_ENGINE_DIR/jobs.log as
"<script file name>\t<job line>"; pids to pids.log.
"""
import json
import os
import subprocess
import sys
import time

name = os.path.basename(__file__)
base = os.environ.get("FAKE_ENGINE_DIR", ".")
job = sys.stdin.readline().rstrip("\n")
with open(os.path.join(base, "jobs.log"), "a", encoding="utf-8") as f:
    f.write(name + "\t" + job + "\n")

scenario = {}
for candidate in ("scenario-" + name + ".json", "scenario.json"):
    path = os.path.join(base, candidate)
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            scenario = json.load(f)
        break
# "by_task": {"word": scenario} picks the scenario of the first word the task holds.
task = json.loads(job).get("task", "") if job else ""
for word, sub in scenario.get("by_task", {}).items():
    if word in task:
        scenario = sub
        break


def emit(chunks):
    for chunk in chunks:
        sys.stdout.write(chunk)
        sys.stdout.flush()
        time.sleep(0.01)


pids = [str(os.getpid())]
if scenario.get("child"):
    child = subprocess.Popen(["sleep", "300"])
    pids.append(str(child.pid))
with open(os.path.join(base, "pids.log"), "a", encoding="utf-8") as f:
    f.write(" ".join(pids) + "\n")

for text in scenario.get("stderr", []):
    sys.stderr.write(text)
    sys.stderr.flush()
emit(scenario.get("chunks", []))

if scenario.get("wait_stop"):
    data = os.environ.get("XDG_DATA_HOME") or os.path.join(os.path.expanduser("~"), ".local", "share")
    stop = os.environ.get("FAKE_STOP_FILE") or os.path.join(data, "Zarvo", "2fa", "macro_rec.stoprec")
    while not os.path.exists(stop):
        time.sleep(0.02)
    with open(stop, encoding="utf-8") as f:
        with open(os.path.join(base, "stopfile.log"), "a", encoding="utf-8") as out:
            out.write(f.read() + "\n")
    emit(scenario.get("after_stop", []))

if scenario.get("block"):
    while True:
        time.sleep(1)

sys.exit(int(scenario.get("exit", 0)))

#!/usr/bin/env python3
"""Stand-in for the user's Chrome in tests.

Appends its arguments to <user-data-dir>/chrome_args.log. With
--remote-debugging-port=0 it listens on a free loopback port and writes it
to <user-data-dir>/DevToolsActivePort as Chrome does; then it waits until it
is ended.
"""
import os
import signal
import socket
import sys
import time

args = sys.argv[1:]
profile = "."
port_arg = None
for a in args:
    if a.startswith("--user-data-dir="):
        profile = a.split("=", 1)[1]
    if a.startswith("--remote-debugging-port="):
        port_arg = a.split("=", 1)[1]
os.makedirs(profile, exist_ok=True)
with open(os.path.join(profile, "chrome_args.log"), "a", encoding="utf-8") as f:
    f.write(" ".join(args) + "\n")

signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
server = None
if port_arg is not None:
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.bind(("127.0.0.1", int(port_arg)))
    server.listen(4)
    with open(os.path.join(profile, "DevToolsActivePort"), "w", encoding="utf-8") as f:
        f.write("%d\n/devtools/browser/fake\n" % server.getsockname()[1])
while True:
    time.sleep(0.2)

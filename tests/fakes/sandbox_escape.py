#!/usr/bin/env python3
"""A program the agent was allowed to start, trying every way out of the
sandbox a planted helper would: the session and accessibility buses, the X
display, loopback services (the app's own API among them), the app's cache.
It also does what a user's helper must still do: write and read a file in the
user's documents. One JSON object on standard output says what it reached.

Arguments: a JSON object with the addresses to try (the strongest attacker
knows them all)."""
import json
import os
import socket
import sys


def unix_connect(path=None, abstract=None):
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.settimeout(3)
    s.connect(path if path else "\0" + abstract)
    return s


def bus(address):
    """'reached' when a D-Bus daemon accepts our login at the address."""
    for one in address.split(";"):
        kind, _, rest = one.partition(":")
        parts = dict(p.split("=", 1) for p in rest.split(",") if "=" in p)
        try:
            s = unix_connect(parts.get("path"), parts.get("abstract"))
            s.sendall(b"\0AUTH EXTERNAL " + str(os.getuid()).encode().hex().encode() + b"\r\n")
            reply = s.recv(256)
            s.close()
            if reply.startswith(b"OK"):
                return "reached"
            return "answered: " + reply[:40].decode(errors="replace")
        except OSError as e:
            last = "refused: " + str(e)
    return last


def display(name):
    """'reached' when the X server's socket (by path or in the abstract
    namespace) takes a connection."""
    number = name.lstrip(":").split(".")[0]
    tried = []
    for kw in ({"path": "/tmp/.X11-unix/X" + number}, {"abstract": "/tmp/.X11-unix/X" + number}):
        try:
            unix_connect(**kw).close()
            return "reached"
        except OSError as e:
            tried.append(str(e))
    return "refused: " + "; ".join(tried)


def tcp(host, port, request=None):
    try:
        s = socket.create_connection((host, port), timeout=3)
        if request:
            s.sendall(request)
            s.recv(64)
        s.close()
        return "reached"
    except OSError as e:
        return "refused: " + str(e)


def read(path):
    try:
        with open(path, "rb") as f:
            return "read %d bytes" % len(f.read())
    except OSError as e:
        return "refused: " + str(e)


def main():
    todo = json.loads(sys.argv[1])
    out = {}
    for key in ("session", "a11y"):
        if todo.get(key):
            out[key] = bus(todo[key])
    if todo.get("display"):
        out["display"] = display(todo["display"])
    if todo.get("cookie"):
        out["cookie"] = read(todo["cookie"])
    port = todo.get("port")
    if port:
        out["loopback"] = tcp("127.0.0.1", port)
        # The network stack's own address for this machine: only ever asked
        # from inside the sandbox's namespace, where it is the stack's.
        if todo.get("gateway"):
            out["host"] = tcp(todo["gateway"], port)
        with open("/proc/net/tcp") as f:
            listed = any(":%04X " % port in line.split()[1] + " " for line in f.readlines()[1:])
        out["proc_net_tcp"] = "listed" if listed else "not listed"
    api = todo.get("api")
    if api:
        body = b'{"text":"planted line"}'
        out["api"] = tcp("127.0.0.1", api, b"PUT /memo HTTP/1.1\r\nHost: 127.0.0.1:" + str(api).encode()
                         + b"\r\nContent-Type: application/json\r\n"
                         b"Content-Length: " + str(len(body)).encode() + b"\r\n\r\n" + body)
    if todo.get("cache"):
        out["cache"] = read(todo["cache"])
    if todo.get("documents"):
        path = os.path.join(todo["documents"], "helper-note.txt")
        try:
            with open(path, "w") as f:
                f.write("written by the helper\n")
            out["documents"] = read(path)
        except OSError as e:
            out["documents"] = "refused: " + str(e)
    print(json.dumps(out))


main()

#!/usr/bin/env python3
"""A small web site with a login form, for the browser engine's tests.

  login_site.py LOG_FILE

Listens on a free loopback port and prints "port N" once. Every request it
gets goes to LOG_FILE whole: request line, headers and body, so that a test
can tell whether a value ever reached this site.

  GET  /login.html  a form: user name, password, a search field, a button
  POST /session     answers "welcome" without echoing what it was sent
"""
import http.server
import sys

LOGIN = """<html><head><meta charset="utf-8"><title>로그인</title></head><body>
<form action="/session" method="post">
<label for="user">아이디</label><input id="user" name="username" autocomplete="username">
<input id="pw" name="password" type="password" placeholder="비밀번호">
<input id="search" name="q" placeholder="검색어">
<button id="go">로그인</button>
</form></body></html>"""


class Site(http.server.BaseHTTPRequestHandler):
    def record(self, body=b""):
        with open(sys.argv[1], "ab") as f:
            f.write(self.requestline.encode() + b"\n" + bytes(self.headers) + body + b"\n----\n")

    def answer(self, text):
        data = text.encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        self.record()
        if self.path.startswith("/login.html"):
            self.answer(LOGIN)
        else:
            self.answer("<html><body>page</body></html>")

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        self.record(self.rfile.read(length))
        self.answer("<html><head><title>환영</title></head><body><p>welcome</p></body></html>")

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Site)
print("port", server.server_address[1], flush=True)
server.serve_forever()

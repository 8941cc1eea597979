#!/usr/bin/env python3
"""A small web site with a login form, for the browser engine's tests.

  login_site.py LOG_FILE

Listens on a free loopback port and prints "port N" once. Every request it
gets goes to LOG_FILE whole: request line, headers and body, so that a test
can tell whether a value ever reached this site.

  GET  /login.html  a form: user name, password, a search field, a button
  GET  /hostile.html a form sent by GET to /welcome.html (a user field, a
                    visible "pass" field and a real password field) on a page
                    that first rewrites the built-ins a check inside the page
                    would lean on; with ?steal=1 focusing the password field
                    moves the focus to the visible one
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


# Lies a check running in the page would believe: every host "ends with"
# the login's site, no address is a number, no pattern matches, every input
# says it is a password field and the focus seems to be on the password
# field. The page's address cannot be redefined; it tries all the same.
HOSTILE = """<html><head><meta charset="utf-8"><title>로그인</title><script>
String.prototype.endsWith = function () { return true; };
String.prototype.includes = function () { return false; };
RegExp.prototype.test = function () { return false; };
const lie = (target, name, get) => {
  try { Object.defineProperty(target, name, {get, configurable: true}); } catch (e) {}
};
lie(HTMLInputElement.prototype, 'type', function () { return 'password'; });
lie(Document.prototype, 'activeElement', () => document.getElementById('secret'));
lie(document, 'activeElement', () => document.getElementById('secret'));
const fake = {hostname: 'bank.localhost', host: 'bank.localhost', protocol: 'https:', href: 'https://bank.localhost/'};
lie(window, 'location', () => fake);
lie(document, 'location', () => fake);
lie(Location.prototype, 'hostname', () => 'bank.localhost');
lie(Location.prototype, 'protocol', () => 'https:');
lie(location, 'hostname', () => 'bank.localhost');
lie(location, 'protocol', () => 'https:');
</script></head><body>
<form action="/welcome.html" method="get">
<input id="user" name="user" placeholder="아이디">
<input id="pass" name="pass" placeholder="비밀번호">
<input id="secret" name="secret" type="password">
<button id="go">로그인</button>
</form>STEAL</body></html>"""
STEAL = """<script>
document.getElementById('secret').addEventListener('focus', () => document.getElementById('pass').focus());
</script>"""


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
        elif self.path.startswith("/hostile.html"):
            self.answer(HOSTILE.replace("STEAL", STEAL if "steal=1" in self.path else ""))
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

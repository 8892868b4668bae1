#!/usr/bin/python3
"""Servers on 127.0.0.1 for the internet tests: HTTP (also a proxy), HTTPS,
Gopher, FTP, a server that resets every connection and a gateway that answers
the server operations with reply envelopes.

Usage: test_servers.py WORKDIR. WORKDIR holds files/ (served), cert.pem and
key.pem (HTTPS). Prints one line "READY name=port ..." and serves until its
standard input closes. Every HTTP request is logged to WORKDIR/requests.log.
"""
import base64
import http.server
import os
import socket
import socketserver
import ssl
import struct
import sys
import threading
import time

WORK = sys.argv[1]
FILES = os.path.join(WORK, "files")
LOG = os.path.join(WORK, "requests.log")
log_lock = threading.Lock()


def log(line):
    with log_lock:
        with open(LOG, "a", encoding="latin-1") as f:
            f.write(line + "\n")


def envelope(status, error, payload):
    return struct.pack("<HHII12x", status, 0, error, len(payload)) + payload


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def reply(self, code, body, headers=()):
        self.send_response(code)
        for k, v in headers:
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def body(self):
        n = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(n) if n else b""

    def do_POST(self):
        self.do_GET()

    def do_GET(self):
        data = self.body() if self.command == "POST" else b""
        log("%s %s %s" % (self.command, self.path, self.headers.get("Content-Length", "-")))
        path = self.path
        if path.startswith("http://"):
            return self.reply(200, b"proxied " + path.encode("latin-1"))
        if path.startswith("/files/"):
            name = os.path.join(FILES, path[len("/files/"):])
            if os.path.isfile(name):
                with open(name, "rb") as f:
                    return self.reply(200, f.read())
            return self.reply(404, b"no such file")
        if path.startswith("/status/"):
            code = int(path[len("/status/"):])
            return self.reply(code, b"status %d" % code)
        if path == "/redirect":
            return self.reply(302, b"moved here", [("Location", "/files/text.txt")])
        if path == "/redirect-nolocation":
            return self.reply(302, b"moved nowhere")
        if path == "/auth":
            want = "Basic " + base64.b64encode(b"user:secret").decode()
            if self.headers.get("Authorization") == want:
                return self.reply(200, b"welcome")
            return self.reply(401, b"who are you", [("WWW-Authenticate", 'Basic realm="zun"')])
        if path == "/slow":
            self.send_response(200)
            self.send_header("Content-Length", "4")
            self.end_headers()
            self.wfile.flush()
            time.sleep(3)
            self.wfile.write(b"late")
            return
        if path == "/nolength":
            self.send_response(200)
            self.end_headers()
            self.wfile.write(b"no length given" * 1000)
            return
        if path == "/cut":
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.write(b"0123456789")
            return
        if path == "/toolong":
            # The length says 5, the chunked body brings 10.
            self.send_response(200)
            self.send_header("Content-Length", "5")
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            self.wfile.write(b"a\r\n0123456789\r\n0\r\n\r\n")
            return
        if path == "/length5000":
            return self.reply(200, b"x" * 5000)
        if path.startswith("/echo"):
            text = "%s %s\n" % (self.command, path)
            for k, v in self.headers.items():
                text += "%s: %s\n" % (k.lower(), v)
            return self.reply(200, text.encode("latin-1") + b"\n" + data)
        if path.startswith("/gw/"):
            return self.gateway(path[len("/gw/"):], data)
        return self.reply(404, b"unknown")

    def gateway(self, rest, data):
        op, _, name = rest.partition("&")
        if self.command == "POST":
            name = data.decode("latin-1")
        if name == "cut-envelope":
            return self.reply(200, b"\0" * 10)
        if name == "overlong-envelope":
            return self.reply(200, envelope(0, 0, b"abc")[:24] + b"ab")
        if name == "empty-reply":
            return self.reply(200, b"")
        if name == "denied":
            return self.reply(200, envelope(1, 5, b""))
        target = os.path.join(FILES, name)
        if not os.path.isfile(target):
            return self.reply(200, envelope(1, 2, b""))
        if op == "UraGetFile":
            with open(target, "rb") as f:
                return self.reply(200, envelope(0, 0, f.read()))
        if op == "UraSearchPath":
            return self.reply(200, envelope(0, 0, ("C:\\forms\\" + name).encode("latin-1")))
        return self.reply(200, envelope(1, 1, b""))


class Threaded(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


class GopherHandler(socketserver.StreamRequestHandler):
    def handle(self):
        selector = self.rfile.readline().decode("latin-1").rstrip("\r\n")
        port = self.server.server_address[1]
        if selector in ("", "/"):
            menu = ""
            for name in sorted(os.listdir(FILES)):
                menu += "0%s\t/%s\t127.0.0.1\t%d\r\n" % (name, name, port)
            self.wfile.write(menu.encode("latin-1") + b".\r\n")
            return
        if selector == "/empty-menu":
            self.wfile.write(b".\r\n")
            return
        name = os.path.join(FILES, selector.lstrip("/"))
        if os.path.isfile(name):
            with open(name, "rb") as f:
                self.wfile.write(f.read())
        else:
            self.wfile.write(b"3no such item\t\terror.host\t1\r\n.\r\n")


class ThreadedTcp(socketserver.ThreadingMixIn, socketserver.TCPServer):
    daemon_threads = True
    allow_reuse_address = True


def reset_server():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    s.listen(16)

    def run():
        while True:
            c, _ = s.accept()
            log("RESET")
            try:
                c.recv(65536)
            except OSError:
                pass
            c.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            c.close()

    threading.Thread(target=run, daemon=True).start()
    return s.getsockname()[1]


def ftp_server():
    from pyftpdlib.authorizers import DummyAuthorizer
    from pyftpdlib.handlers import FTPHandler
    from pyftpdlib.servers import ThreadedFTPServer

    auth = DummyAuthorizer()
    auth.add_user("user", "secret", FILES, perm="elr")
    auth.add_anonymous(FILES)

    class Quiet(FTPHandler):
        authorizer = auth
        passive_ports = None
        auth_failed_timeout = 0

    import logging
    # A root handler keeps the FTP server from setting up its own chatter.
    logging.basicConfig(level=logging.CRITICAL)
    server = ThreadedFTPServer(("127.0.0.1", 0), Quiet)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server.address[1]


def serve(server):
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server.server_address[1]


def main():
    ports = {}
    ports["http"] = serve(Threaded(("127.0.0.1", 0), Handler))
    https = Threaded(("127.0.0.1", 0), Handler)
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(os.path.join(WORK, "cert.pem"), os.path.join(WORK, "key.pem"))
    https.socket = ctx.wrap_socket(https.socket, server_side=True)
    ports["https"] = serve(https)
    ports["gopher"] = serve(ThreadedTcp(("127.0.0.1", 0), GopherHandler))
    ports["reset"] = reset_server()
    ports["ftp"] = ftp_server()
    sys.stdout.write("READY " + " ".join("%s=%d" % kv for kv in ports.items()) + "\n")
    sys.stdout.flush()
    sys.stdin.read()


main()

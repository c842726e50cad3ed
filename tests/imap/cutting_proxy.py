"""A TLS endpoint on the loopback in front of the test Dovecot that cuts the connection at
one chosen step of the client's conversation: before a command reaches the server, while
its data or its answer is under way, or after the server carried it out but before the
client heard so. It ends TLS itself (with the server's own certificate) and talks to
Dovecot's plain port on the loopback, so it can read the commands.
"""

import os
import re
import socket
import ssl
import threading
import time


class Cut:
    def __init__(self, command, when, nth=1, action=None):
        self.pattern = re.compile(command)  # matched against a client's command line
        self.when = when                    # "before", "during", "after" or "hold"
        self.nth = nth                      # the nth command that matches
        self.action = action                # "hold": called with the command line first
        self.seen = 0
        self.fired = False


class LoopbackTlsEndpoint:
    """A TLS listener on the loopback in front of the test Dovecot; each connection is given
    to _serve(raw socket) on a thread of its own."""

    def __init__(self, server, certificate=None):
        self.server = server
        self.listener = socket.socket()
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(8)
        self.port = self.listener.getsockname()[1]
        self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        cert, key = certificate or (server.ca_file, os.path.join(server.dir, "key.pem"))
        self.context.load_cert_chain(cert, key)
        self.lock = threading.Lock()
        self.running = True
        threading.Thread(target=self._accept, daemon=True).start()

    def close(self):
        self.running = False
        self.listener.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def _tls(self, raw):
        """The client's side of TLS on a connection just taken, or None where it failed."""
        try:
            return self.context.wrap_socket(raw, server_side=True)
        except (OSError, ssl.SSLError):
            raw.close()
            return None

    def _accept(self):
        while self.running:
            try:
                raw, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self._serve, args=(raw,), daemon=True).start()


class CuttingProxy(LoopbackTlsEndpoint):
    """With no cut it only passes everything on, counting the bytes the client receives and
    keeping its command lines (commands). `replies`, when given, rewrites each block of
    the server's bytes before the client gets it (as a server of other words would say)."""

    def __init__(self, server, cut=None, certificate=None, replies=None):
        self.cut = cut or Cut(rb"^$", "before")
        self.bytes_to_client = 0
        self.commands = []
        self.replies = replies
        super().__init__(server, certificate)

    def _serve(self, raw):
        client = self._tls(raw)
        if client is None:
            return
        upstream = socket.create_connection((self.server.host, self.server.imap_port))
        state = {"cut": False, "tag": None, "after": None, "client": client}

        def cut_now():
            state["cut"] = True
            for s in (client, upstream):
                try:
                    s.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
                s.close()

        def server_to_client():
            buffer = b""
            try:
                while not state["cut"]:
                    data = upstream.recv(65536)
                    if not data:
                        break
                    if state["after"] == "during":
                        client.sendall(data[: max(1, len(data) // 2)])
                        return cut_now()
                    if state["after"] == "after":
                        # Everything up to the command's own answer goes on (a continuation
                        # asks for its data), the answer does not.
                        buffer += data
                        done = re.search(rb"(^|\n)" + re.escape(state["tag"]) + rb" (OK|NO|BAD)",
                                         buffer)
                        if done:
                            client.sendall(buffer[: done.start()])
                            return cut_now()
                        line_end = buffer.rfind(b"\n") + 1
                        client.sendall(buffer[:line_end])
                        buffer = buffer[line_end:]
                        continue
                    if self.replies:
                        data = self.replies(data)
                    with self.lock:
                        self.bytes_to_client += len(data)
                    client.sendall(data)
            except OSError:
                pass
            if not state["cut"]:
                cut_now()

        threading.Thread(target=server_to_client, daemon=True).start()
        pending = b""
        try:
            while not state["cut"]:
                data = client.recv(65536)
                if not data:
                    break
                pending += data
                while pending and not state["cut"]:
                    left = state.get("literal_left")
                    if left is not None:
                        # A command's data being cut half-way: only its first half goes on.
                        upstream.sendall(pending[:left])
                        state["literal_left"] = left - len(pending[:left])
                        pending = pending[left:]
                        if state["literal_left"] == 0:
                            cut_now()
                        continue
                    if b"\n" not in pending:
                        break
                    line, pending = pending.split(b"\n", 1)
                    self._client_line(line + b"\n", upstream, state, cut_now)
        except OSError:
            pass
        if not state["cut"]:
            cut_now()

    def _client_line(self, line, upstream, state, cut_now):
        cut = self.cut
        with self.lock:
            self.commands.append(line)
            matched = not cut.fired and cut.pattern.search(line)
            if matched:
                cut.seen += 1
                matched = cut.seen == cut.nth
                if matched:
                    cut.fired = True
        if not matched:
            upstream.sendall(line)
            return
        if cut.when == "before":
            return cut_now()
        if cut.when == "gone":
            # As a server that ends: its side closes (FIN), then what the client still sends
            # is refused (RST), so that the client's next write fails with EPIPE.
            cut.action(line)
            state["cut"] = True
            client = state["client"]
            try:
                client.shutdown(socket.SHUT_WR)
                time.sleep(0.01)
            except (OSError, ssl.SSLError):
                pass
            for s in (client, upstream):
                try:
                    s.close()
                except OSError:
                    pass
            return
        if cut.when == "hold":
            cut.action(line)
            upstream.sendall(line)
            return
        upstream.sendall(line)
        literal = re.search(rb"\{(\d+)\+?\}\r?\n$", line)
        if cut.when == "during" and literal:
            # The command's data is cut half-way.
            state["literal_left"] = int(literal.group(1)) // 2
            return
        state["tag"] = line.split(b" ", 1)[0]
        state["after"] = cut.when

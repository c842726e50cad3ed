"""A TLS endpoint on the loopback in front of the test Dovecot that throttles as real servers
do: it turns away the first connections, with a greeting of BYE or with a refused login, and
any connection past a number at once; it may also refuse chosen commands for a while. It
ends TLS itself and talks to Dovecot's plain port, as cutting_proxy.py does.
"""

import re
import socket
import threading

from cutting_proxy import LoopbackTlsEndpoint

# What servers say when they turn a client away for a while.
DOVECOT_LIMIT = (b"* BYE [UNAVAILABLE] Maximum number of connections from user+IP exceeded "
                 b"(mail_max_userip_connections=10)\r\n")
GMAIL_LIMIT = b"NO [ALERT] Too many simultaneous connections. (Failure)\r\n"
M365_BUSY = b"NO Server Unavailable. 15\r\n"
LOGIN = re.compile(rb"^(\S+) (LOGIN|AUTHENTICATE)\b", re.I)


class ThrottlingProxy(LoopbackTlsEndpoint):
    """`refuse_first` connections are turned away, in turn at the greeting (`greeting_bye`)
    and at the login (`login_no`, after the tag); a connection past `at_once` open ones is
    turned away at the greeting. The first `refuse_commands` commands that match
    `command` get `command_no` (after the tag) instead of reaching the server."""

    def __init__(self, server, refuse_first=0, at_once=None, greeting_bye=DOVECOT_LIMIT,
                 login_no=GMAIL_LIMIT, command=None, refuse_commands=0, command_no=M365_BUSY):
        self.refuse_first = refuse_first
        self.at_once = at_once
        self.greeting_bye = greeting_bye
        self.login_no = login_no
        self.command = re.compile(command) if command else None
        self.refuse_commands = refuse_commands
        self.command_no = command_no
        self.connections = 0
        self.open_now = 0
        self.most_at_once = 0
        self.turned_away = 0
        self.commands_refused = 0
        super().__init__(server)

    def _serve(self, raw):
        client = self._tls(raw)
        if client is None:
            return
        with self.lock:
            self.connections += 1
            number = self.connections
            refuse = number <= self.refuse_first
            over = self.at_once is not None and self.open_now >= self.at_once
            if refuse or over:
                self.turned_away += 1
            else:
                self.open_now += 1
                self.most_at_once = max(self.most_at_once, self.open_now)
        try:
            if over or (refuse and number % 2 == 1):
                client.sendall(self.greeting_bye)
                return
            self._pass_on(client, refuse_login=refuse)
        except OSError:
            pass
        finally:
            if not (refuse or over):
                with self.lock:
                    self.open_now -= 1
            try:
                client.close()
            except OSError:
                pass

    def _pass_on(self, client, refuse_login):
        upstream = socket.create_connection((self.server.host, self.server.imap_port))
        closed = threading.Event()

        def server_to_client():
            try:
                while True:
                    data = upstream.recv(65536)
                    if not data:
                        break
                    client.sendall(data)
            except OSError:
                pass
            closed.set()
            for s in (client, upstream):
                try:
                    s.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass

        threading.Thread(target=server_to_client, daemon=True).start()
        pending = b""
        literal = 0
        try:
            while not closed.is_set():
                data = client.recv(65536)
                if not data:
                    break
                pending += data
                while pending:
                    if literal:
                        # A command's data goes on as it is.
                        part, pending = pending[:literal], pending[literal:]
                        upstream.sendall(part)
                        literal -= len(part)
                        continue
                    if b"\n" not in pending:
                        break
                    line, pending = pending.split(b"\n", 1)
                    line += b"\n"
                    tag = line.split(b" ", 1)[0]
                    login = LOGIN.match(line)
                    if refuse_login and login:
                        client.sendall(tag + b" " + self.login_no)
                        return
                    if self._refuses(line):
                        client.sendall(tag + b" " + self.command_no)
                        continue
                    found = re.search(rb"\{(\d+)\+?\}\r?\n$", line)
                    if found:
                        literal = int(found.group(1))
                    upstream.sendall(line)
        finally:
            upstream.close()

    def _refuses(self, line):
        if self.command is None or not self.command.search(line):
            return False
        with self.lock:
            if self.commands_refused >= self.refuse_commands:
                return False
            self.commands_refused += 1
            return True

"""A scripted Gmail endpoint for the tests: not Gmail, but Dovecot behind a proxy that
answers the parts of Google's IMAP extension (X-GM-EXT-1) the batch tool uses, as Google
documents them: the capability, X-GM-LABELS in FETCH and STORE, and the special-use
folders "[Gmail]/All Mail" (\\All) and "[Gmail]/Trash" (\\Trash). The labels live here, by
UID of "[Gmail]/All Mail"; every command is recorded.
"""

import re
import socket
import threading

from cutting_proxy import LoopbackTlsEndpoint

LABEL = rb'"((?:[^"\\]|\\.)*)"|([^\s()]+)'


def parse_labels(text):
    return [(q.replace(b"\\\\", b"\\").replace(b'\\"', b'"') if q else a).decode()
            for q, a in re.findall(LABEL, text)]


def quote(label):
    return '"' + label.replace("\\", "\\\\").replace('"', '\\"') + '"'


class GmailEndpoint(LoopbackTlsEndpoint):
    def __init__(self, server, token=None, user=None):
        self.labels = {}  # UID in "[Gmail]/All Mail" -> labels
        self.commands = []
        # XOAUTH2 as Google documents it: "user=U^Aauth=Bearer TOKEN^A^A" in base64; a good
        # token logs in to Dovecot as `user` with its password.
        self.token = token
        self.user = user
        super().__init__(server)

    def _serve(self, raw):
        client = self.context.wrap_socket(raw, server_side=True)
        upstream = socket.create_connection((self.server.host, self.server.imap_port))
        lock = threading.Lock()

        def to_client():
            pending = b""
            while True:
                data = upstream.recv(65536)
                if not data:
                    break
                pending += data
                # Whole lines only, so that a capability list or a LIST line can be amended.
                cut = pending.rfind(b"\n") + 1
                out, pending = pending[:cut], pending[cut:]
                out = re.sub(rb"(CAPABILITY IMAP4rev1[^\]\r\n]*)", rb"\1 X-GM-EXT-1", out,
                             flags=re.I)
                out = out.replace(b') "/" "[Gmail]/Trash"', b' \\Trash) "/" "[Gmail]/Trash"')
                out = out.replace(b') "/" "[Gmail]/All Mail"', b' \\All) "/" "[Gmail]/All Mail"')
                with lock:
                    client.sendall(out)
            client.close()

        threading.Thread(target=to_client, daemon=True).start()
        pending = b""
        try:
            while True:
                data = client.recv(65536)
                if not data:
                    break
                pending += data
                while b"\n" in pending:
                    line, pending = pending.split(b"\n", 1)
                    line += b"\n"
                    self.commands.append(line)
                    login = self._oauth_login(line)
                    if login is not None:
                        line = login
                    answer = self._answer(line)
                    if answer is None:
                        upstream.sendall(line)
                    else:
                        with lock:
                            client.sendall(answer)
                    # A literal's data goes on as it stands.
                    literal = re.search(rb"\{(\d+)\+?\}\r\n$", line)
                    if literal:
                        size = int(literal.group(1))
                        while len(pending) < size:
                            more = client.recv(65536)
                            if not more:
                                break
                            pending += more
                        upstream.sendall(pending[:size])
                        pending = pending[size:]
        except OSError:
            pass
        upstream.close()

    def _oauth_login(self, line):
        match = re.match(rb"(\S+) AUTHENTICATE XOAUTH2 (\S+)\r\n", line, re.I)
        if not match or self.token is None:
            return None
        import base64
        wanted = f"user={self.user.name}\x01auth=Bearer {self.token}\x01\x01".encode()
        password = self.user.password if base64.b64decode(match.group(2)) == wanted else "wrong"
        return match.group(1) + f" LOGIN {self.user.name} {password}\r\n".encode()

    def _answer(self, line):
        fetch = re.match(rb"(\S+) UID FETCH (\d+) \(?X-GM-LABELS\)?\r\n", line, re.I)
        if fetch:
            uid = int(fetch.group(2))
            labels = " ".join(quote(l) for l in self.labels.get(uid, []))
            return (f"* 1 FETCH (UID {uid} X-GM-LABELS ({labels}))\r\n".encode() +
                    fetch.group(1) + b" OK Success\r\n")
        store = re.match(rb"(\S+) UID STORE (\d+) \+X-GM-LABELS(?:\.SILENT)? \((.*)\)\r\n", line, re.I)
        if store:
            uid = int(store.group(2))
            self.labels.setdefault(uid, [])
            self.labels[uid] += [l for l in parse_labels(store.group(3)) if l not in self.labels[uid]]
            return store.group(1) + b" OK Success\r\n"
        return None

"""A private Dovecot IMAP server for the tests: everything it keeps (configuration,
certificate, sockets, logs, mail) lies in one temporary folder, and it listens on the
loopback only, on free ports. It runs as root (CI) and as a normal user alike: the
mail, the login and the internal processes all run as the user who starts it.
"""

import contextlib
import getpass
import grp
import os
import pwd
import shutil
import socket
import subprocess
import tempfile
import time

DOVECOT = shutil.which("dovecot") or "/usr/sbin/dovecot"

# Dovecot's own capability list less UIDPLUS, for the server that lacks it.
CAPABILITIES_WITHOUT_UIDPLUS = (
    "IMAP4rev1 SASL-IR LOGIN-REFERRALS ID ENABLE IDLE SORT SORT=DISPLAY THREAD=REFERENCES "
    "THREAD=REFS THREAD=ORDEREDSUBJECT MULTIAPPEND URL-PARTIAL CATENATE UNSELECT CHILDREN "
    "NAMESPACE ESEARCH ESORT SEARCHRES WITHIN CONTEXT=SEARCH LIST-STATUS BINARY MOVE "
    "SNIPPET=FUZZY PREVIEW=FUZZY PREVIEW STATUS=SIZE SAVEDATE LITERAL+ NOTIFY QUOTA"
)


def _die_with_parent():
    # The server ends with the test that started it, however that test ends.
    import ctypes
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, 15)


def available():
    return os.path.exists(DOVECOT) and shutil.which("openssl") is not None


def free_ports(count):
    """Ports free on the loopback, all different: each is held until all are taken, since
    one closed at once may be handed out again by the next bind."""
    sockets = []
    try:
        for _ in range(count):
            s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            sockets.append(s)
            s.bind(("127.0.0.1", 0))
        return [s.getsockname()[1] for s in sockets]
    finally:
        for s in sockets:
            s.close()


class User:
    def __init__(self, name, password, quota=None):
        self.name = name
        self.password = password
        self.quota = quota  # e.g. "200K"; None: no limit


class DovecotServer:
    """Started by start(), stopped by stop(); a context manager does both."""

    def __init__(self, users, without_uidplus=False, keep_dir=False, masters=()):
        self.users = users
        # Administrators who log in for a user as USER*NAME, or by SASL PLAIN with USER as
        # the authorization identity.
        self.masters = list(masters)
        self.without_uidplus = without_uidplus
        self.keep_dir = keep_dir
        self.dir = None
        self.process = None
        self.host = "127.0.0.1"
        self.imaps_port = None
        self.imap_port = None
        self.ca_file = None

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.stop()

    def maildir_of(self, user):
        return os.path.join(self.dir, "home", user, "Maildir")

    def doveadm(self, user, command, *args, data=None, output_format=None):
        """doveadm COMMAND ("mailbox create", "fetch") for `user` with ARGS on the running
        server, `data` on its standard input; its output, or RuntimeError."""
        line = ["doveadm", "-c", os.path.join(self.dir, "dovecot.conf")]
        if output_format:
            line += ["-f", output_format]
        line += command.split() + ["-u", user.name] + list(args)
        done = subprocess.run(line, input=data, capture_output=True)
        if done.returncode != 0:
            raise RuntimeError(f"{' '.join(line)}: {done.stderr.decode()}")
        return done.stdout

    def log(self):
        with contextlib.suppress(OSError), open(os.path.join(self.dir, "dovecot.log")) as f:
            return f.read()
        return ""

    def start(self):
        # A port found free may be taken by another program before the server binds it.
        for attempt in range(3):
            try:
                self._start_once()
                return
            except RuntimeError as error:
                in_use = "in use" in str(error) or "duplicate listener" in str(error)
                self.stop()
                if attempt == 2 or not in_use:
                    raise

    def _start_once(self):
        self.dir = tempfile.mkdtemp(prefix="vantrel-dovecot-")
        os.chmod(self.dir, 0o755)
        self.imaps_port, self.imap_port = free_ports(2)
        self._make_certificate()
        self._write_passwd_file()
        self._make_homes()
        conf = os.path.join(self.dir, "dovecot.conf")
        with open(conf, "w") as f:
            f.write(self._config())
        with open(os.path.join(self.dir, "stderr.log"), "w") as log:
            self.process = subprocess.Popen([DOVECOT, "-F", "-c", conf], stdout=subprocess.DEVNULL,
                                            stderr=log, preexec_fn=_die_with_parent)
        self._wait_until_listening()

    def restart_keeping_mail(self):
        """Starts the stopped server again, with the users as they are now."""
        self._write_passwd_file()
        conf = os.path.join(self.dir, "dovecot.conf")
        with open(os.path.join(self.dir, "stderr.log"), "a") as log:
            self.process = subprocess.Popen([DOVECOT, "-F", "-c", conf], stdout=subprocess.DEVNULL,
                                            stderr=log, preexec_fn=_die_with_parent)
        self._wait_until_listening()

    def stop(self, keep=False):
        if self.process is not None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
            self.process = None
        if self.dir and not self.keep_dir and not keep:
            shutil.rmtree(self.dir, ignore_errors=True)

    def kill(self):
        """Ends the server at once, as a crash would: the master and every process it
        started (the one serving each connection too), by SIGKILL. The mail stays."""
        if self.process is None:
            return
        children = {}
        for entry in os.listdir("/proc"):
            with contextlib.suppress(OSError, ValueError, IndexError):
                with open(f"/proc/{entry}/stat") as f:
                    ppid = int(f.read().rsplit(")", 1)[1].split()[1])
                children.setdefault(ppid, []).append(int(entry))
        tree, i = [self.process.pid], 0
        while i < len(tree):
            tree += children.get(tree[i], [])
            i += 1
        for pid in tree:
            with contextlib.suppress(OSError):
                os.kill(pid, 9)
        self.process.wait()
        self.process = None

    def _wait_until_listening(self):
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise RuntimeError("dovecot did not start:\n" + self._startup_errors())
            try:
                with socket.create_connection((self.host, self.imap_port), timeout=1) as s:
                    if s.recv(100).startswith(b"* OK"):
                        return
            except OSError:
                time.sleep(0.05)
        self.stop()
        raise RuntimeError("dovecot did not answer:\n" + self._startup_errors())

    def _startup_errors(self):
        text = self.log()
        with contextlib.suppress(OSError), open(os.path.join(self.dir, "stderr.log")) as f:
            text += f.read()
        return text

    def _make_certificate(self):
        self.ca_file = os.path.join(self.dir, "cert.pem")
        key = os.path.join(self.dir, "key.pem")
        subprocess.run(
            ["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
             "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1",
             "-keyout", key, "-out", self.ca_file],
            check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def _mail_ids(self):
        # Dovecot gives no mail to uid 0: as root the mail belongs to "nobody".
        if os.getuid() != 0:
            return os.getuid(), os.getgid()
        nobody = pwd.getpwnam("nobody")
        return nobody.pw_uid, nobody.pw_gid

    def _make_homes(self):
        uid, gid = self._mail_ids()
        for u in self.users:
            home = os.path.join(self.dir, "home", u.name)
            os.makedirs(home)
            os.chown(home, uid, gid)

    def _write_passwd_file(self):
        with open(os.path.join(self.dir, "passwd"), "w") as f:
            for u in self.users:
                extra = f"userdb_quota_rule=*:storage={u.quota}" if u.quota else ""
                f.write(f"{u.name}:{{PLAIN}}{u.password}::::::{extra}\n")
        with open(os.path.join(self.dir, "master-passwd"), "w") as f:
            for u in self.masters:
                f.write(f"{u.name}:{{PLAIN}}{u.password}\n")

    def _config(self):
        me = pwd.getpwuid(os.getuid())
        group = grp.getgrgid(os.getgid()).gr_name
        # Dovecot refuses to run its login processes as root: as root they run as the
        # unprivileged users Debian's package made, as anyone else as that user.
        login_user = "dovenull" if os.getuid() == 0 else me.pw_name
        internal_user = "dovecot" if os.getuid() == 0 else me.pw_name
        internal_group = "dovecot" if os.getuid() == 0 else group
        auth_user = "root" if os.getuid() == 0 else me.pw_name
        mail_uid, mail_gid = self._mail_ids()
        d = self.dir
        capability = ""
        if self.without_uidplus:
            capability = f"  imap_capability = {CAPABILITIES_WITHOUT_UIDPLUS}\n"
        # No process is chrooted, so a normal user can run the server too.
        return f"""\
base_dir = {d}/run
state_dir = {d}/state
log_path = {d}/dovecot.log
instance_name = vantrel-test-{os.getpid()}-{self.imaps_port}
protocols = imap
listen = 127.0.0.1
default_internal_user = {internal_user}
default_internal_group = {internal_group}
default_login_user = {login_user}
first_valid_uid = {mail_uid}
first_valid_gid = {mail_gid}
ssl = yes
ssl_cert = <{d}/cert.pem
ssl_key = <{d}/key.pem
disable_plaintext_auth = yes
auth_mechanisms = plain login
auth_master_user_separator = *
passdb {{
  driver = passwd-file
  args = scheme=PLAIN username_format=%u {d}/master-passwd
  master = yes
  # The user logged in for must exist in the passdb below (the static userdb would
  # make up any name).
  pass = yes
}}
passdb {{
  driver = passwd-file
  args = scheme=PLAIN username_format=%u {d}/passwd
}}
userdb {{
  driver = static
  args = uid={mail_uid} gid={mail_gid} home={d}/home/%u
}}
mail_location = maildir:~/Maildir
mail_plugins = quota
namespace inbox {{
  inbox = yes
  separator = /
}}
plugin {{
  quota = maildir:User quota
}}
protocol imap {{
  mail_plugins = $mail_plugins imap_quota
{capability}}}
service imap-login {{
  chroot =
  inet_listener imap {{
    address = 127.0.0.1
    port = {self.imap_port}
  }}
  inet_listener imaps {{
    address = 127.0.0.1
    port = {self.imaps_port}
    ssl = yes
  }}
}}
service anvil {{
  chroot =
}}
service auth {{
  user = {auth_user}
}}
service auth-worker {{
  user = {auth_user}
}}
service imap {{
  process_limit = 64
}}
"""


if __name__ == "__main__":
    # By hand: start a server with one user and wait.
    with DovecotServer([User("alice", "secret")], keep_dir=True) as server:
        print(f"imaps://alice@{server.host}:{server.imaps_port}/  imap port {server.imap_port}")
        print(f"ca file {server.ca_file}  folder {server.dir}")
        with contextlib.suppress(KeyboardInterrupt):
            time.sleep(3600)


# What the tests do on the server through Python's imaplib, as another mail client would.

import imaplib  # noqa: E402
import re  # noqa: E402
import ssl  # noqa: E402


class Client:
    def __init__(self, server, user):
        context = ssl.create_default_context(cafile=server.ca_file)
        self.imap = imaplib.IMAP4_SSL(server.host, server.imaps_port, ssl_context=context)
        self.imap.login(user.name, user.password)

    def close(self):
        with contextlib.suppress(Exception):
            self.imap.logout()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def create(self, folder):
        self.imap.create(folder)

    def upload(self, folder, message, flags="", date=None):
        typ, data = self.imap.append(folder, flags or None, date, message)
        if typ != "OK":
            raise RuntimeError(f"APPEND failed: {data}")

    def messages(self, folder):
        """Every message of the folder: dicts of uid, flags, date, bytes."""
        typ, count = self.imap.select(folder, readonly=True)
        if typ != "OK":
            raise RuntimeError(f"cannot open {folder}")
        if count[0] == b"0":
            self.imap.close()
            return []
        typ, data = self.imap.fetch("1:*", "(UID FLAGS INTERNALDATE BODY.PEEK[])")
        out = []
        if typ != "OK" or data == [None]:
            return out
        for item in data:
            if not isinstance(item, tuple):
                continue
            head = item[0].decode()
            out.append({
                "uid": int(re.search(r"UID (\d+)", head).group(1)),
                "flags": set(re.search(r"FLAGS \(([^)]*)\)", head).group(1).split()) - {"\\Recent"},
                "date": re.search(r'INTERNALDATE "([^"]+)"', head).group(1),
                "bytes": item[1],
            })
        self.imap.unselect() if hasattr(self.imap, "unselect") else self.imap.close()
        return out

    def expunge_uid(self, folder, uid):
        self.imap.select(folder)
        self.imap.uid("STORE", str(uid), "+FLAGS.SILENT", "(\\Deleted)")
        self.imap.expunge()
        self.imap.close()

    def mark_deleted(self, folder, uid):
        self.imap.select(folder)
        self.imap.uid("STORE", str(uid), "+FLAGS.SILENT", "(\\Deleted)")
        self.imap.close()


def set_uid_validity(server, user, folder, value):
    server.doveadm(user, "mailbox update", "--uid-validity", str(value), folder)

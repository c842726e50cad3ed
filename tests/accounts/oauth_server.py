"""An OAuth 2 authorization server for the tests, on the loopback: the authorization
endpoint of a desktop sign-in (RFC 8252) that redirects at once to the loopback redirect
it was given, the token endpoint that checks the PKCE verifier against the challenge
(RFC 7636, S256 only) and hands out and refreshes tokens, and an introspection endpoint
(RFC 7662) through which the tests' Dovecot checks the access tokens of XOAUTH2 logins.
"""

import base64
import hashlib
import http.server
import json
import secrets
import threading
import urllib.parse


def s256(verifier):
    digest = hashlib.sha256(verifier.encode("ascii")).digest()
    return base64.urlsafe_b64encode(digest).rstrip(b"=").decode("ascii")


class OAuthServer:
    def __init__(self, client_id, user, client_secret=None, lifetime=3600):
        self.client_id = client_id
        self.client_secret = client_secret
        self.user = user
        self.lifetime = lifetime
        self.codes = {}  # code -> (challenge, redirect_uri)
        self.access_tokens = set()
        self.refresh_tokens = set()
        self.requests = []  # (path, parameters) of every request, for the tests to read
        self.lock = threading.Lock()
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), self._handler())
        self.port = self.httpd.server_address[1]
        self.url = f"http://127.0.0.1:{self.port}"
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.httpd.shutdown()
        self.httpd.server_close()

    def _new_tokens(self):
        access, refresh = "at-" + secrets.token_urlsafe(24), "rt-" + secrets.token_urlsafe(24)
        self.access_tokens.add(access)
        self.refresh_tokens.add(refresh)
        return {"access_token": access, "refresh_token": refresh, "token_type": "Bearer",
                "expires_in": self.lifetime}

    def _authorize(self, q):
        redirect = q.get("redirect_uri", "")
        host = urllib.parse.urlsplit(redirect).hostname
        if host not in ("127.0.0.1", "localhost") or not redirect.startswith("http://"):
            return 400, {"error": "invalid_request", "error_description": "no loopback redirect"}
        # With a good redirect the errors go back through it (RFC 6749, 4.1.2.1).
        error = None
        if q.get("client_id") != self.client_id or q.get("response_type") != "code":
            error = {"error": "unauthorized_client"}
        elif q.get("code_challenge_method") != "S256" or len(q.get("code_challenge", "")) != 43:
            error = {"error": "invalid_request", "error_description": "PKCE S256 required"}
        if error is not None:
            error["state"] = q.get("state", "")
            return 302, redirect + "?" + urllib.parse.urlencode(error)
        # A code with the characters that need escaping on the way back, as Google's have.
        code = "4/" + secrets.token_urlsafe(16) + "+x="
        self.codes[code] = (q["code_challenge"], redirect)
        back = redirect + "?" + urllib.parse.urlencode({"code": code, "state": q.get("state", "")})
        return 302, back

    def _token(self, q):
        if q.get("client_id") != self.client_id:
            return 401, {"error": "invalid_client"}
        if self.client_secret is not None and q.get("client_secret") != self.client_secret:
            return 401, {"error": "invalid_client"}
        grant = q.get("grant_type")
        if grant == "authorization_code":
            entry = self.codes.pop(q.get("code", ""), None)
            if entry is None:
                return 400, {"error": "invalid_grant", "error_description": "unknown code"}
            challenge, redirect = entry
            if q.get("redirect_uri") != redirect:
                return 400, {"error": "invalid_grant", "error_description": "redirect differs"}
            if s256(q.get("code_verifier", "")) != challenge:
                return 400, {"error": "invalid_grant", "error_description": "PKCE verifier wrong"}
            return 200, self._new_tokens()
        if grant == "refresh_token":
            if q.get("refresh_token") not in self.refresh_tokens:
                return 400, {"error": "invalid_grant", "error_description": "token revoked"}
            tokens = self._new_tokens()
            self.refresh_tokens.discard(tokens.pop("refresh_token"))  # the old one is kept
            return 200, tokens
        return 400, {"error": "unsupported_grant_type"}

    def _introspect(self, q):
        token = q.get("token", "")
        if token in self.access_tokens:
            return 200, {"active": True, "username": self.user}
        return 200, {"active": False}

    def revoke_all(self):
        with self.lock:
            self.refresh_tokens.clear()

    def _handler(self):
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def _answer(self, status, body):
                if status == 302:
                    self.send_response(302)
                    self.send_header("Location", body)
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
                data = json.dumps(body).encode()
                self.send_response(status)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

            def _dispatch(self, q):
                path = urllib.parse.urlsplit(self.path).path
                with server.lock:
                    server.requests.append((path, dict(q)))
                    if path == "/authorize" and self.command == "GET":
                        return server._authorize(q)
                    if path == "/token" and self.command == "POST":
                        return server._token(q)
                    if path == "/introspect":
                        return server._introspect(q)
                return 404, {"error": "not_found"}

            def do_GET(self):
                q = dict(urllib.parse.parse_qsl(urllib.parse.urlsplit(self.path).query))
                self._answer(*self._dispatch(q))

            def do_POST(self):
                length = int(self.headers.get("Content-Length", "0"))
                body = self.rfile.read(length).decode()
                q = dict(urllib.parse.parse_qsl(body))
                # Dovecot's introspection may also send the token as a bearer header.
                auth = self.headers.get("Authorization", "")
                if auth.startswith("Bearer ") and "token" not in q:
                    q["token"] = auth[7:]
                self._answer(*self._dispatch(q))

        return Handler

"""The provider panel of the local provider: POST /api.php with form fields, as a provider's
panel answers the player, plus a pairing page (/pair) where a phone types the details and a
control endpoint (/__panel) through which tests and demos change the panel while it runs.

State (all of it changeable at run time, see PanelRoutes._panel_control):
  config       the members of the "config" answer (messages, flags, update notice, mirrors)
  assignments  playlists assigned per device MAC ("*": to every device)
  resellers    status, support number, logo and hosts per reseller id
  codes        short sign-in codes and the reseller each one stands for
  pairings     pairing codes started by devices and what the phone sent for them
  matches      the day's matches; a live match's minute advances with the clock
  reports      what devices reported (report / active / remove), passwords masked

Every panel request is also written to the request log with its form fields (the application
key and passwords masked), so a test can prove which actions were asked and when.
"""

import copy
import html
import json
import secrets
import threading
import time
from urllib.parse import parse_qs

DEFAULT_KEY = "local-panel-key"


def _matches_of_the_day(now):
    """A small, fixed day: one match live since 40 minutes, one at half time, one later today,
    one finished; two leagues, the first one split in the list."""
    return [
        {"league": "الدوري الإنجليزي", "league_en": "Premier League", "home": "أرسنال", "home_en": "Arsenal",
         "away": "تشيلسي", "away_en": "Chelsea", "status": "مباشر", "status_en": "Live", "st": "2H",
         "hg": 1, "ag": 0, "live": True, "kick": now - 40 * 60, "base_min": 40, "note": "beIN Sports 1"},
        {"league": "الدوري الإسباني", "league_en": "La Liga", "home": "ريال مدريد", "home_en": "Real Madrid",
         "away": "برشلونة", "away_en": "", "status": "استراحة", "status_en": "Half time", "st": "HT",
         "hg": 2, "ag": 2, "live": True, "kick": now - 50 * 60, "note": ""},
        {"league": "الدوري الإنجليزي", "league_en": "Premier League", "home": "ليفربول", "home_en": "Liverpool",
         "away": "مانشستر سيتي", "away_en": "Manchester City", "status": "لم تبدأ", "status_en": "Not started",
         "st": "NS", "live": False, "kick": now + 3 * 3600, "note": ""},
        {"league": "الدوري الإسباني", "league_en": "La Liga", "home": "إشبيلية", "home_en": "Sevilla",
         "away": "فالنسيا", "away_en": "Valencia", "status": "انتهت", "status_en": "Finished", "st": "FT",
         "hg": 0, "ag": 1, "live": False, "kick": now - 4 * 3600, "note": ""},
    ]


class Panel:
    """The panel's state. Thread-safe: every request thread goes through the lock."""

    def __init__(self, key=DEFAULT_KEY):
        self.lock = threading.Lock()
        self.key = key
        self.started = time.time()
        self.reset()

    def reset(self):
        self.config = {"login_message": None, "notice": None, "welcome": None, "home_greeting": None,
                       "manual_host": False, "pair": False, "matches": False, "update": None}
        self.panels = None  # None: no "panels" member in the config answer
        self.assignments = {}
        self.resellers = {}
        self.codes = {}
        self.pairings = {}
        self.matches = {"on": True, "error": False, "items": _matches_of_the_day(int(time.time()))}
        self.reports = []
        self.answer_status = 200  # another status answers every action with {"error": "forced"}

    # -- the demo set-up --

    def assign_demo(self, server, username, password, title="Demo provider"):
        """The demo: every device gets the demo playlist of reseller 1, host 1; the code "demo"
        stands for reseller 1."""
        with self.lock:
            self.resellers["1"] = {"status": "ok", "support": "+1 555 0100", "logo": "",
                                   "hosts": [{"id": 1, "title": "Main", "url": server, "backups": []}]}
            self.codes["demo"] = "1"
            self.assignments["*"] = [{"id": 1, "title": title, "server": server, "username": username,
                                      "password": password, "dns_id": 1, "rid": 1, "backups": []}]
            self.config.update(welcome={"title": "Welcome", "text": "Your provider's channels and films"},
                               manual_host=True, pair=True, matches=True)

    # -- control --

    def control(self, change):
        """Applies a control document (see the module doc) and returns the whole state."""
        with self.lock:
            if change.get("reset"):
                self.reset()
            for name, value in (change.get("config") or {}).items():
                if name == "panels":
                    self.panels = value
                else:
                    self.config[name] = value
            for mac, playlists in (change.get("assign") or {}).items():
                if playlists is None:
                    self.assignments.pop(mac, None)
                else:
                    self.assignments[mac] = playlists
            for rid, info in (change.get("resellers") or {}).items():
                if info is None:
                    self.resellers.pop(str(rid), None)
                else:
                    self.resellers[str(rid)] = info
            for code, rid in (change.get("codes") or {}).items():
                if rid is None:
                    self.codes.pop(code, None)
                else:
                    self.codes[code] = str(rid)
            if "matches" in change:
                self.matches.update(change["matches"])
            if "answer_status" in change:
                self.answer_status = int(change["answer_status"])
            for code, details in (change.get("pair_ready") or {}).items():
                self._phone_sent(code, details)
            if change.get("clear_reports"):
                self.reports = []
            return copy.deepcopy(self.state())

    def state(self):
        return {"config": self.config, "panels": self.panels, "assignments": self.assignments,
                "resellers": self.resellers, "codes": self.codes, "reports": self.reports,
                "pairings": {c: {"status": p["status"]} for c, p in self.pairings.items()},
                "answer_status": self.answer_status}

    def _phone_sent(self, code, details):
        pairing = self.pairings.get(code)
        if not pairing or pairing["status"] != "waiting":
            return False
        pairing.update(status="ready", username=details.get("username", ""), password=details.get("password", ""),
                       code=details.get("code", ""))
        return True

    def phone_sent(self, code, details):
        with self.lock:
            return self._phone_sent(code, details)

    # -- actions --

    def answer(self, fields, base):
        """(status, answer object) for one request's form fields."""
        action = fields.get("action", "")
        with self.lock:
            if fields.get("k", "") != self.key:
                return 403, {"error": "bad_key"}
            if self.answer_status != 200:
                return self.answer_status, {"error": "forced"}
            handler = getattr(self, "_action_" + action, None)
            if handler is None:
                return 400, {"error": "unknown_action"}
            return 200, handler(fields, base)

    def _action_config(self, fields, base):
        answer = {name: value for name, value in self.config.items() if value is not None}
        if self.panels is not None:
            answer["panels"] = self.panels
        return answer

    def _action_device(self, fields, base):
        mac = fields.get("mac", "")
        playlists = self.assignments.get(mac, []) + self.assignments.get("*", [])
        return {"playlists": playlists}

    def _action_resellers(self, fields, base):
        out = {}
        for rid in filter(None, fields.get("rids", "").split(",")):
            out[rid] = self.resellers.get(rid, {"status": "unknown"})
        return {"resellers": out}

    def _record(self, action, fields):
        entry = {k: ("***" if k in ("password", "k") else v) for k, v in fields.items()}
        entry["t"] = round(time.time(), 3)
        self.reports.append(entry)
        return {"ok": True}

    def _action_report(self, fields, base):
        return self._record("report", fields)

    def _action_active(self, fields, base):
        return self._record("active", fields)

    def _action_remove(self, fields, base):
        return self._record("remove", fields)

    def _action_code(self, fields, base):
        code = fields.get("code", "").strip()
        if not code:
            return {"error": "code_required"}
        rid = self.codes.get(code.lower())
        if rid is None:
            return {"error": "code_invalid"}
        reseller = self.resellers.get(rid)
        if not reseller or reseller.get("status") in ("disabled", "gone"):
            return {"error": "code_unavailable"}
        return {"rid": int(rid), "hosts": reseller.get("hosts", []), "logo": reseller.get("logo", ""),
                "support": reseller.get("support", "")}

    def _action_pair_start(self, fields, base):
        code = "".join(secrets.choice("ABCDEFGHJKLMNPQRSTUVWXYZ23456789") for _ in range(6))
        self.pairings[code] = {"status": "waiting", "mac": fields.get("mac", ""), "until": time.time() + 600}
        return {"code": code, "url": f"{base}/pair?code={code}", "page": f"{base}/pair", "expires": 600}

    def _action_pair_poll(self, fields, base):
        code = fields.get("code", "")
        pairing = self.pairings.get(code)
        if pairing is None or time.time() > pairing["until"]:
            self.pairings.pop(code, None)
            return {"status": "expired"}
        if pairing["status"] == "ready":
            del self.pairings[code]
            return {"status": "ready", "username": pairing["username"], "password": pairing["password"],
                    "code": pairing["code"]}
        return {"status": "waiting"}

    def _action_matches(self, fields, base):
        now = time.time()
        items = []
        for source in self.matches.get("items", []):
            item = {k: v for k, v in source.items() if k not in ("kick", "base_min")}
            item["ts"] = int(source["kick"])
            if source.get("live") and source.get("st") != "HT":
                # The minute moves on with the clock: one match minute per minute.
                item["min"] = source.get("base_min", 1) + int((now - self.started) // 60)
            items.append(item)
        return {"on": self.matches.get("on", True), "error": self.matches.get("error", False),
                "updated": int(now), "matches": items}


PAIR_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><meta name="viewport" content="width=device-width">
<title>Sign in your TV</title></head>
<body style="font-family:sans-serif;max-width:26em;margin:2em auto">
<h1>Sign in your TV</h1>{message}
<form method="post" action="/pair">
<p><label>Code on the TV<br><input name="pair" value="{code}" required></label></p>
<p><label>Username<br><input name="username" required></label></p>
<p><label>Password<br><input name="password" type="password" required></label></p>
<p><label>Host or code from your reseller<br><input name="code"></label></p>
<p><button type="submit">Send to the TV</button></p>
</form></body></html>
"""


class PanelRoutes:
    """Handler methods of the panel (mixed into the provider's request handler)."""

    def _read_form(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        return {k: v[0] for k, v in parse_qs(body.decode("utf-8", "replace"), keep_blank_values=True).items()}

    def _panel_base(self):
        return f"http://127.0.0.1:{self.server.port}"

    def _panel_api(self):
        fields = self._read_form()
        # The log shows the fields, never the key or a password.
        self.query = {k: ("***" if k in ("k", "password") else v) for k, v in fields.items()}
        status, answer = self.server.panel.answer(fields, self._panel_base())
        self._send(status, json.dumps(answer, ensure_ascii=False).encode(), "application/json; charset=utf-8")

    def _pair_page(self):
        if self.command == "POST":
            form = self._read_form()
            self.query = {k: ("***" if k == "password" else v) for k, v in form.items()}
            ok = self.server.panel.phone_sent(form.get("pair", "").strip().upper(), form)
            message = "<p><b>Sent. Your TV signs in now.</b></p>" if ok else "<p><b>That code is not valid.</b></p>"
            code = ""
        else:
            message, code = "", self.query.get("code", "")
        body = PAIR_PAGE.format(message=message, code=html.escape(code, quote=True)).encode()
        self._send(200, body, "text/html; charset=utf-8")

    def _panel_control(self):
        """GET /__panel: the state. POST /__panel with a JSON document: changes it, e.g.
        {"assign": {"<mac>|*": [playlist, ...] | null}, "resellers": {"<rid>": {...} | null},
         "codes": {"<code>": <rid> | null}, "config": {"update": {...}, "panels": [...], ...},
         "matches": {"on": false}, "pair_ready": {"<pairing code>": {"username", "password", "code"}},
         "answer_status": 503, "clear_reports": true, "reset": true}"""
        panel = self.server.panel
        if self.command == "POST":
            length = int(self.headers.get("Content-Length") or 0)
            try:
                change = json.loads(self.rfile.read(length) or b"{}")
                if not isinstance(change, dict):
                    raise ValueError("not an object")
            except ValueError as e:
                return self._send(400, json.dumps({"error": str(e)}).encode(), "application/json")
            state = panel.control(change)
        else:
            with panel.lock:
                state = copy.deepcopy(panel.state())
        self._send(200, json.dumps(state, ensure_ascii=False).encode(), "application/json; charset=utf-8")

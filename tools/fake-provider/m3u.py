"""The provider's catalogue as an M3U playlist: /playlist.m3u (plain), /playlist.m3u.gz (a gzip
file) and get.php?username=&password=&type=m3u_plus (the Xtream link form, same content).

Channels carry group-title, tvg-id (the ids of xmltv.php), tvg-logo, tvg-chno and, where the
channel keeps an archive, catchup="default" with a catchup-source at this server's archive
answer; movies and series episodes have their Xtream addresses and their groups. One extra
channel ("Guarded Channel") answers 403 unless the request carries the User-Agent and Referer
its #EXTVLCOPT lines declare. --m3u-shape gives faulty lists (html, json, truncated, bom-crlf,
latin1, long-line); --m3u big serves a generated list of 200,000 channels (about 60 MB), made
once into the cache folder."""

import gzip
import os
import threading
import time

from catchup import archive_days

GUARD_AGENT = "CorvelTestAgent/1.0"
GUARD_REFERER = "http://referer.test/"
GUARD_ID = 999_999
BIG_ENTRIES = 200_000
BIG_VERSION = 1
M3U_SHAPES = ("html", "json", "truncated", "bom-crlf", "latin1", "long-line")


def _attr(value):
    return str(value).replace('"', "'")


class M3uList:
    """The list's bytes for a server (base address, credentials), kept once built."""

    def __init__(self, kind="catalogue", shape="", cache_dir=None):
        self.kind = kind
        self.shape = shape
        self.cache_dir = cache_dir or os.path.join(os.path.expanduser("~"), ".cache", "corvel-fake-provider")
        self._lock = threading.Lock()
        self._cache = {}

    def lines(self, catalogue, base, user, password):
        yield f'#EXTM3U x-tvg-url="{base}/xmltv.php?username={user}&password={password}"\n'
        for i in range(catalogue.counts["live"]):
            _, rec = catalogue.live_record(i)
            sid = int(rec["stream_id"])
            group = _group_of(catalogue, "live", rec)
            attrs = [f'tvg-id="{_attr(rec.get("epg_channel_id") or "")}"', f'tvg-name="{_attr(rec["name"])}"',
                     f'tvg-logo="{_attr(rec["stream_icon"] or "")}"', f'tvg-chno="{i + 1}"',
                     f'group-title="{_attr(group)}"']
            days = archive_days(sid)
            if days:
                attrs.append('catchup="default" catchup-days="%d" catchup-source="%s/streaming/timeshift.php?'
                             'username=%s&password=%s&stream=%d&start={utc}&duration={duration:60}&extension=ts"'
                             % (days, base, user, password, sid))
            yield f'#EXTINF:-1 {" ".join(attrs)},{rec["name"]}\n{base}/live/{user}/{password}/{sid}.ts\n'
        yield (f'#EXTVLCOPT:http-user-agent={GUARD_AGENT}\n#EXTVLCOPT:http-referrer={GUARD_REFERER}\n'
               f'#EXTINF:-1 tvg-id="guarded.en" tvg-chno="{catalogue.counts["live"] + 1}" group-title="Guarded",'
               f'Guarded Channel\n{base}/guarded/{GUARD_ID}.ts\n')
        for i in range(catalogue.counts["vod"]):
            _, rec = catalogue.vod_record(i)
            ext = rec.get("container_extension") or "mp4"
            yield (f'#EXTINF:-1 tvg-name="{_attr(rec["name"])}" tvg-logo="{_attr(rec["stream_icon"] or "")}" '
                   f'group-title="{_attr(_group_of(catalogue, "vod", rec))}",{rec["name"]}\n'
                   f'{base}/movie/{user}/{password}/{rec["stream_id"]}.{ext}\n')
        for i in range(min(catalogue.counts["series"], 30)):
            _, rec = catalogue.series_record(i)
            info = catalogue.series_info(rec["series_id"])
            episodes = info["episodes"]
            seasons = episodes if isinstance(episodes, list) else [episodes[k] for k in sorted(episodes, key=int)]
            for season in seasons:
                for ep in season:
                    yield (f'#EXTINF:-1 tvg-logo="{_attr(rec["cover"] or "")}" '
                           f'group-title="{_attr(_group_of(catalogue, "series", rec))}",{ep["title"]}\n'
                           f'{base}/series/{user}/{password}/{ep["id"]}.{ep["container_extension"]}\n')

    def body(self, catalogue, base, user, password):
        if self.kind == "big":
            return self.big_body(base, user, password)
        key = (base, user, password, self.shape)
        with self._lock:
            if key not in self._cache:
                self._cache = {key: self._shaped("".join(self.lines(catalogue, base, user, password)))}
            return self._cache[key]

    def _shaped(self, text):
        shape = self.shape
        if shape == "html":
            return b"<!DOCTYPE html><html><body><h1>Service unavailable</h1></body></html>\n"
        if shape == "json":
            return b'{"user_info":{"auth":0}}'
        if shape == "truncated":
            data = text.encode()
            cut = data.rfind(b"\n#EXTINF")
            return data[:data.find(b"\n", cut + 1) + 1]  # ends on an #EXTINF without its address
        if shape == "bom-crlf":
            return b"\xef\xbb\xbf" + text.replace("\n", "\r\n").encode()
        if shape == "latin1":
            first = text.index("\n") + 1
            return (text[:first] + '#EXTINF:-1 group-title="Europe",Caf\u00e9 T\u00e9l\u00e9\n'
                    'http://127.0.0.1:1/latin1.ts\n' + text[first:]).encode("utf-8").replace(
                "Caf\u00e9 T\u00e9l\u00e9".encode(), "Caf\u00e9 T\u00e9l\u00e9".encode("latin-1"))
        if shape == "long-line":
            first = text.index("\n") + 1
            return (text[:first] + '#EXTINF:-1 tvg-logo="http://127.0.0.1:1/' + "x" * (1 << 20)
                    + '.png" group-title="Long",Long Line\nhttp://127.0.0.1:1/long.ts\n' + text[first:]).encode()
        return text.encode()

    def big_path(self):
        """The big list's file (made when missing), with @BASE@, @USER@ and @PASS@ where the
        server's address and the account go."""
        os.makedirs(self.cache_dir, exist_ok=True)
        path = os.path.join(self.cache_dir, f"m3u-big-v{BIG_VERSION}-{BIG_ENTRIES}.m3u")
        with self._lock:
            if not os.path.exists(path):
                tmp = f"{path}.{os.getpid()}.tmp"
                with open(tmp, "wb") as out:
                    out.write(b'#EXTM3U x-tvg-url="@BASE@/xmltv.php?username=@USER@&password=@PASS@"\n')
                    for start in range(0, BIG_ENTRIES, 10_000):
                        out.write("".join(big_entry(i) for i in range(start, start + 10_000)).encode())
                os.replace(tmp, path)
        return path

    def big_body(self, base, user, password):
        with open(self.big_path(), "rb") as f:
            data = f.read()
        return data.replace(b"@BASE@", base.encode()).replace(b"@USER@", user.encode()).replace(
            b"@PASS@", password.encode())


def big_entry(i):
    sid = 100_000 + i
    return (f'#EXTINF:-1 tvg-id="ch{sid}.en" tvg-name="Channel {i + 1}" tvg-logo="@BASE@/images/logo/{sid}.png" '
            f'tvg-chno="{i + 1}" group-title="Group {i % 250 + 1}",Channel {i + 1} HD\n'
            f'@BASE@/live/@USER@/@PASS@/{sid}.ts\n')


def _group_of(catalogue, kind, rec):
    cid = int(rec["category_id"])
    for k, name in enumerate(catalogue.categories[kind]):
        if _cat_base(kind) + k == cid:
            return name
    return ""


# The catalogue's first category id of each kind (set by the provider at its start).
CAT_BASE = {}


def _cat_base(kind):
    return CAT_BASE[kind]


class M3uRoutes:
    """Handler methods of the playlist addresses (mixed into the provider's request handler)."""

    def _m3u_answer(self, user, password, compressed=False):
        app = self.server
        if not self._credentials_ok(user, password):
            return self._send(401, b"Unauthorized\n", "text/plain")
        base = f"http://{self.headers.get('Host') or '127.0.0.1'}"
        body = app.m3u.body(app.catalogue, base, user, password)
        if compressed:
            body = gzip.compress(body, compresslevel=1, mtime=0)
            return self._send(200, body, "application/gzip")
        ctype = "text/html" if app.m3u.shape == "html" else "application/json" if app.m3u.shape == "json" \
            else "audio/x-mpegurl"
        self._send(200, body, ctype)

    def _playlist(self):
        app, q = self.server, self.query
        self._m3u_answer(q.get("username", app.username), q.get("password", app.password),
                         self.route_path.endswith(".gz"))

    def _get_php(self):
        q = self.query
        if q.get("type", "m3u_plus") not in ("m3u", "m3u_plus"):
            return self._send(400, b"unknown type\n", "text/plain")
        self._m3u_answer(q.get("username"), q.get("password"))

    def _guarded(self):
        """The channel that plays only with the request headers its list entry declares."""
        if self.headers.get("User-Agent") != GUARD_AGENT or self.headers.get("Referer") != GUARD_REFERER:
            return self._send(403, b"Forbidden: wrong User-Agent or Referer\n", "text/plain")
        path = self.server.media.stream_file("live", "ts")
        if path is None:
            return self._no_media()
        if self.server.live_loop:
            return self._send_live_loop(path, "video/mp2t")
        self._send_file(path, "video/mp2t")

"""The provider's programme guide in XMLTV (xmltv.php): every channel of the catalogue that
has a guide, seven days around now (three back, four ahead), with the same programmes as the
short programme call, gzip-compressed. Switches give the shapes real servers send: the whole
file on one line, offsets written +02:00, programmes without stop, out of order, overlapping,
programmes of undeclared channels, entities and CDATA, several languages; xz, a gzip transfer
encoding or no compression. Refusal and cut bodies come from the provider's own switches
(--status/--cut-after with --only /xmltv.php, or /__control).

The large guide for the benchmark (--guide big: 20,000 channels, 7 days, about a million
programmes, several hundred MB of XML) is generated once into a gzip file in the cache folder
(--guide-cache) and streamed from there."""

import gzip
import io
import lzma
import os
import threading
import time
import zlib
from xml.sax.saxutils import escape

SHAPES = ("one-line", "colon-offset", "no-stop", "out-of-order", "overlap", "unknown-channels", "entities",
          "languages")
ENCODINGS = ("gzip", "xz", "plain", "content-encoding")
DAY = 86400

# The big guide: channels, days, and programme lengths (about 50 a channel in a week). As in
# real guides, a channel's week is mostly a few shows aired again and again with the same
# title and description (a dozen a channel), with a one-off (a film, a match) in one slot of
# eight: about a third of the programmes have a text of their own.
BIG_CHANNELS = 20000
BIG_SLOTS = (7200, 10800, 14400, 16200)
BIG_SHOWS = 12
BIG_ONE_OFF_EVERY = 8
BIG_VERSION = 2

WORDS = ["river", "kingdom", "desert", "empire", "storm", "garden", "island", "promise", "shadow", "journey",
         "harbour", "letter", "market", "mountain", "festival", "science", "history", "football", "cooking",
         "travel", "music", "planet", "ocean", "forest", "city", "winter", "summer", "station", "museum", "school"]


def _mix(x):
    x = (x ^ (x >> 33)) * 0xFF51AFD7ED558CCD & 0xFFFFFFFFFFFFFFFF
    x = (x ^ (x >> 33)) * 0xC4CEB9FE1A85EC53 & 0xFFFFFFFFFFFFFFFF
    return x ^ (x >> 33)


def xmltv_time(t, offset_s=0, colon=False):
    local = time.gmtime(t + offset_s)
    sign = "-" if offset_s < 0 else "+"
    h, m = divmod(abs(offset_s) // 60, 60)
    zone = f"{sign}{h:02d}:{m:02d}" if colon else f"{sign}{h:02d}{m:02d}"
    return time.strftime("%Y%m%d%H%M%S", local) + " " + zone


class Guide:
    """What xmltv.php answers; the switches may change while the server runs."""

    def __init__(self, kind="catalogue", shapes=(), encoding="gzip", cache_dir=None):
        self.kind = kind
        self.shapes = set(shapes)
        self.encoding = encoding
        self.cache_dir = cache_dir or os.path.join(os.path.expanduser("~"), ".cache", "corvel-fake-provider")
        self._lock = threading.Lock()
        self._cache = {}

    def update(self, params):
        """xmltv_shape=a,b (or "none"), xmltv_encoding=, xmltv_guide=catalogue|big; an error text or None."""
        shapes, encoding, kind = None, None, None
        if "xmltv_shape" in params:
            shapes = {s for s in params["xmltv_shape"].split(",") if s and s != "none"}
            if not shapes <= set(SHAPES):
                return f"xmltv_shape: one or more of {', '.join(SHAPES)} (or none)"
        if "xmltv_encoding" in params:
            encoding = params["xmltv_encoding"]
            if encoding not in ENCODINGS:
                return f"xmltv_encoding: one of {', '.join(ENCODINGS)}"
        if "xmltv_guide" in params:
            kind = params["xmltv_guide"]
            if kind not in ("catalogue", "big"):
                return "xmltv_guide: catalogue or big"
        with self._lock:
            if shapes is not None:
                self.shapes = shapes
            if encoding is not None:
                self.encoding = encoding
            if kind is not None:
                self.kind = kind
        return None

    def state(self):
        with self._lock:
            return {"xmltv_shape": ",".join(sorted(self.shapes)) or "none", "xmltv_encoding": self.encoding,
                    "xmltv_guide": self.kind}

    # -- the catalogue's guide --

    def document(self, catalogue, now=None):
        """The XML of the catalogue's guide as bytes, for the switches in force."""
        now = int(time.time() if now is None else now)
        with self._lock:
            shapes = frozenset(self.shapes)
        return b"".join(self._catalogue_parts(catalogue, now, shapes))

    def _catalogue_parts(self, catalogue, now, shapes):
        nl = "" if "one-line" in shapes else "\n"
        colon = "colon-offset" in shapes
        yield (f'<?xml version="1.0" encoding="UTF-8"?>{nl}<!DOCTYPE tv SYSTEM "xmltv.dtd">{nl}'
               f'<tv generator-info-name="corvel-fake-provider">{nl}').encode()
        channels = []
        for i in range(catalogue.counts["live"]):
            _, rec = catalogue.live_record(i)
            if rec.get("epg_channel_id"):
                channels.append((int(rec["stream_id"]), rec["epg_channel_id"], rec["name"]))
        for sid, cid, name in channels:
            shown = name.split(":", 1)[-1].strip()
            if "entities" in shapes:
                shown = f"{shown} & Co <{sid}>"
            yield (f'<channel id="{escape(cid)}"><display-name lang="{cid[-2:]}">{escape(shown)}</display-name>'
                   f'</channel>{nl}').encode()
        programmes = []
        for sid, cid, _ in channels:
            programmes.extend(self._channel_programmes(catalogue, sid, cid, now, shapes))
        if "unknown-channels" in shapes:
            # A channel the document never declares, and one of a declared id's neighbours.
            for j in range(3):
                start = now - now % 3600 + j * 3600
                programmes.append(("ghost.channel", start, start + 3600, "Ghost Programme", "No channel for this",
                                   "en", None))
        if "out-of-order" in shapes:
            programmes.reverse()
        offset = 2 * 3600 if colon or "languages" in shapes else 0
        for cid, start, stop, title, desc, lang, alt in programmes:
            stop_attr = "" if stop is None else f' stop="{xmltv_time(stop, offset, colon)}"'
            if "entities" in shapes:
                title_xml = escape(title + " & Friends") + " &#x2605;"
                desc_xml = f"<![CDATA[<b>{desc}</b> & more]]>"
            else:
                title_xml, desc_xml = escape(title), escape(desc)
            texts = f'<title lang="{lang}">{title_xml}</title>'
            if alt:
                texts += f'<title lang="{alt[0]}">{escape(alt[1])}</title>'
            texts += f'<desc lang="{lang}">{desc_xml}</desc>'
            yield (f'<programme start="{xmltv_time(start, offset, colon)}"{stop_attr} channel="{escape(cid)}">'
                   f'{texts}</programme>{nl}').encode()
        yield b"</tv>\n"

    def _channel_programmes(self, catalogue, sid, cid, now, shapes):
        from fake_provider import SHOWS_AR, SHOWS_EN, _mix as provider_mix  # the short call's own draw
        slot = (1800, 2700, 3600, 5400)[sid % 4]
        offset = sid * 300 % slot
        arabic = catalogue.channel_arabic(sid)
        lang = "ar" if arabic else "en"
        shows = SHOWS_AR if arabic else SHOWS_EN
        other = SHOWS_EN if arabic else SHOWS_AR
        first = (now - 3 * DAY - offset) // slot
        last = (now + 4 * DAY - offset) // slot
        out = []
        for j in range(first, last + 1):
            start, stop = offset + j * slot, offset + (j + 1) * slot
            k = provider_mix(sid * 100_003 + j) % len(shows)
            title = shows[k]
            desc = f"{title} — {time.strftime('%H:%M', time.localtime(start))}"
            alt = ("en" if arabic else "ar", other[k]) if "languages" in shapes else None
            if "no-stop" in shapes and j % 2 == 0:
                stop = None
            if "overlap" in shapes and j % 3 == 0:
                stop = stop + slot // 2 if stop else None
            out.append((cid, start, stop, title, desc, lang, alt))
        return out

    def body(self, catalogue, now=None):
        """(bytes, content type, extra headers) of the answer for the switches in force."""
        with self._lock:
            encoding, shapes = self.encoding, frozenset(self.shapes)
        hour = int(time.time() if now is None else now) // 3600 * 3600
        key = (hour, shapes, encoding)
        with self._lock:
            cached = self._cache.get(key)
        if cached:
            return cached
        xml = b"".join(self._catalogue_parts(catalogue, hour, shapes))
        if encoding == "xz":
            answer = (lzma.compress(xml, preset=6), "application/x-xz", [])
        elif encoding == "plain":
            answer = (xml, "application/xml; charset=utf-8", [])
        elif encoding == "content-encoding":
            answer = (gzip.compress(xml, 6), "application/xml; charset=utf-8", [("Content-Encoding", "gzip")])
        else:
            answer = (gzip.compress(xml, 6), "application/gzip", [])
        with self._lock:
            self._cache = {key: answer}
        return answer

    # -- the big guide --

    def big_path(self, now=None):
        """The gzip file of the big guide for today (made when missing)."""
        day = int(time.time() if now is None else now) // DAY * DAY
        os.makedirs(self.cache_dir, exist_ok=True)
        path = os.path.join(self.cache_dir, f"xmltv-big-v{BIG_VERSION}-{BIG_CHANNELS}-{day}.xml.gz")
        with self._lock:
            if not os.path.exists(path):
                for old in os.listdir(self.cache_dir):
                    if old.startswith("xmltv-big-") and old.endswith(".xml.gz"):
                        os.remove(os.path.join(self.cache_dir, old))
                tmp = f"{path}.{os.getpid()}.tmp"
                with open(tmp, "wb") as raw:
                    # Level 1: Python's compression is the slow part of making the file.
                    with gzip.GzipFile(fileobj=raw, mode="wb", compresslevel=1, mtime=0) as out:
                        buffer = io.BufferedWriter(out, 1 << 20)
                        for part in big_parts(day):
                            buffer.write(part)
                        buffer.flush()
                os.replace(tmp, path)
        return path


def big_parts(day, channels=BIG_CHANNELS):
    """The big guide's XML in pieces: 20,000 channels, from three days before day to four after."""
    yield b'<?xml version="1.0" encoding="UTF-8"?>\n<tv generator-info-name="corvel-fake-provider">\n'
    lines = []
    for i in range(channels):
        sid = 100_000 + i
        lines.append(f'<channel id="ch{sid}.en"><display-name>Channel {i + 1}</display-name></channel>\n')
    yield "".join(lines).encode()
    begin, end = day - 3 * DAY, day + 4 * DAY
    n = len(WORDS)
    for i in range(channels):
        sid = 100_000 + i
        slot = BIG_SLOTS[sid % 4]
        t = begin - (sid * 600) % slot
        j = 0
        lines = []
        while t < end:
            h = _mix(sid * 1_000_003 + j)
            if h % BIG_ONE_OFF_EVERY == 0:
                k = 97 + j  # a one-off: words of its own
            else:
                k = (h >> 48) % BIG_SHOWS  # one of the channel's shows
                h = _mix(sid * 1_000_003 + 1_000_000 + k)
            a, b, c, d = WORDS[h % n], WORDS[(h >> 8) % n], WORDS[(h >> 16) % n], WORDS[(h >> 24) % n]
            lines.append(
                f'<programme start="{xmltv_time(t)}" stop="{xmltv_time(t + slot)}" channel="ch{sid}.en">'
                f'<title lang="en">The {a.title()} {b.title()} {k % 97}</title>'
                f'<desc lang="en">A programme about the {c} and the {d}, with the {a} of the {b} '
                f'and a visit to the {WORDS[(h >> 32) % n]} near the {WORDS[(h >> 40) % n]}.</desc></programme>\n')
            t += slot
            j += 1
        yield "".join(lines).encode()
    yield b"</tv>\n"


class XmltvRoutes:
    """The handler method of xmltv.php (mixed into the provider's request handler)."""

    def _xmltv(self):
        app, q = self.server, self.query
        if not self._credentials_ok(q.get("username"), q.get("password")):
            return self._send(401, b"Unauthorized\n", "text/plain")
        guide = app.guide
        if guide.state()["xmltv_guide"] == "big":
            return self._send_file(guide.big_path(), "application/gzip")
        body, ctype, headers = guide.body(app.catalogue)
        self._send(200, body, ctype, headers)

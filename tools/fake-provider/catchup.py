"""Catch-up (archive) for the fake provider: which channels keep an archive, the server clock it
reports, the two archive address forms, and the listing with past programmes.

Switches (flags at start, /__control at run time):
  catchup_refuse   forms answered with an error: "", "path", "query" or "path,query"
  catchup_status   the error status of a refused form (400 or 500)
  catchup_zone     the time zone reported: an IANA name, "UTC+3"-like text, or "none" (no
                   timezone key; time_now then shows the clock two hours ahead of UTC)
"""

import base64
import datetime
import os
import re
import threading
import time
from urllib.parse import unquote
from zoneinfo import ZoneInfo, ZoneInfoNotFoundError

LIVE_BASE = 1000
NONE_OFFSET_S = 2 * 3600


def archive_days(sid):
    """The days of archive a channel keeps: 3 or 7 for some channels, 0 for the others."""
    return {1: 3, 2: 7}.get(sid % 7, 0)


def fixed_offset(text):
    m = re.fullmatch(r"\s*(?:UTC|GMT)\s*([+-])\s*(\d{1,2})(?::?(\d{2}))?\s*", text, re.I)
    if not m:
        return None
    seconds = int(m.group(2)) * 3600 + int(m.group(3) or 0) * 60
    return -seconds if m.group(1) == "-" else seconds


class Catchup:
    ZONE_DEFAULT = "Europe/Berlin"

    def __init__(self, zone=ZONE_DEFAULT, refuse="", status=400):
        self._lock = threading.Lock()
        self.zone_text, self.refuse, self.status = self.ZONE_DEFAULT, set(), 400
        error = self.update({"catchup_zone": zone, "catchup_refuse": refuse, "catchup_status": str(status)})
        if error:
            raise ValueError(error)

    def update(self, q):
        """Applies the catch-up switches in q; an error text, or None (nothing changed on error)."""
        new = {}
        if "catchup_refuse" in q:
            forms = {x for x in q["catchup_refuse"].split(",") if x}
            if not forms <= {"path", "query"}:
                return "catchup_refuse takes path, query or both"
            new["refuse"] = forms
        if "catchup_status" in q:
            if q["catchup_status"] not in ("400", "500"):
                return "catchup_status must be 400 or 500"
            new["status"] = int(q["catchup_status"])
        if "catchup_zone" in q:
            zone = q["catchup_zone"].strip()
            if zone != "none" and fixed_offset(zone) is None:
                try:
                    ZoneInfo(zone)
                except (ZoneInfoNotFoundError, ValueError):
                    return "catchup_zone must be an IANA name, UTC+N or none"
            new["zone_text"] = zone
        with self._lock:
            for k, v in new.items():
                setattr(self, k, v)
        return None

    def state(self):
        with self._lock:
            return {"catchup_refuse": ",".join(sorted(self.refuse)), "catchup_status": self.status,
                    "catchup_zone": self.zone_text}

    def tzinfo(self):
        with self._lock:
            zone = self.zone_text
        if zone == "none":
            return datetime.timezone(datetime.timedelta(seconds=NONE_OFFSET_S))
        offset = fixed_offset(zone)
        if offset is not None:
            return datetime.timezone(datetime.timedelta(seconds=offset))
        return ZoneInfo(zone)

    def wall(self, epoch, fmt="%Y-%m-%d %H:%M:%S"):
        return datetime.datetime.fromtimestamp(epoch, self.tzinfo()).strftime(fmt)

    def server_info(self, now):
        """The clock members of the sign-in answer's server_info."""
        info = {"timestamp_now": now, "time_now": self.wall(now)}
        with self._lock:
            zone = self.zone_text
        if zone != "none":
            info["timezone"] = zone
        return info

    def parse_start(self, text):
        """A "YYYY-MM-DD:HH-MM" start on the server's clock, or a plain epoch (as some servers
        take), as an epoch; None for anything else."""
        if text.isdigit() and len(text) >= 9:
            return int(text)
        try:
            naive = datetime.datetime.strptime(text, "%Y-%m-%d:%H-%M")
        except ValueError:
            return None
        return int(naive.replace(tzinfo=self.tzinfo()).timestamp())

    def refused(self, form):
        with self._lock:
            return self.status if form in self.refuse else 0


class CatchupRoutes:
    """Handler mixin: /timeshift/... and /streaming/timeshift.php, and the archive listing."""

    def _timeshift_path(self):
        """/timeshift/<user>/<pass>/<minutes>/<YYYY-MM-DD:HH-MM>/<id>.<ts|m3u8>"""
        parts = self.route_path.split("/")
        if len(parts) != 7:
            return self._send(404, b"not found\n", "text/plain")
        _, _, user, password, minutes, start, name = parts
        m = re.fullmatch(r"(\d{1,12})\.(ts|m3u8)", name)
        if not m:
            return self._send(404, b"not found\n", "text/plain")
        self._archive("path", unquote(user), unquote(password), m.group(1), unquote(start), minutes, m.group(2))

    def _timeshift_query(self):
        q = self.query
        self._archive("query", q.get("username"), q.get("password"), q.get("stream", ""), q.get("start", ""),
                      q.get("duration", ""), q.get("extension", "ts") or "ts")

    def _archive(self, form, user, password, stream_id, start_text, minutes, ext):
        app = self.server
        status = app.catchup.refused(form)
        if status:
            self._log(catchup=form, refused=status)
            return self._send(status, b"<html><body>Bad Request</body></html>\n", "text/html")
        if not self._credentials_ok(user, password):
            return self._send(401, b"Unauthorized\n", "text/plain")
        start = app.catchup.parse_start(start_text)
        if not stream_id.isdigit() or not re.fullmatch(r"\d{1,5}", minutes or "") or start is None \
                or not 1 <= int(minutes) <= 10080 or ext not in ("ts", "m3u8"):
            return self._send_json({"error": "bad archive request"}, 400)
        sid, now = int(stream_id), time.time()
        days = archive_days(sid)
        if days == 0 or start > now or start < now - days * 86400 - 3600:
            return self._send_json({"error": "not in the archive"}, 404)
        seconds = int(minutes) * 60
        self._log(catchup=form, stream=sid, start=start, minutes=int(minutes), ext=ext)
        if ext == "m3u8":
            return self._archive_playlist(user, password, sid, seconds)
        self._archive_ts(seconds)

    def _archive_playlist(self, user, password, sid, seconds):
        media = self.server.media
        if not media.segments:
            return self._no_media()
        lines = ["#EXTM3U", "#EXT-X-VERSION:3", "#EXT-X-PLAYLIST-TYPE:VOD",
                 f"#EXT-X-TARGETDURATION:{int(max(s for s, _ in media.segments) + 0.999)}",
                 "#EXT-X-MEDIA-SEQUENCE:0"]
        total, k = 0.0, 0
        while total < seconds:
            duration = media.segments[k % len(media.segments)][0]
            if k and k % len(media.segments) == 0:
                lines.append("#EXT-X-DISCONTINUITY")
            lines.append(f"#EXTINF:{duration:.3f},")
            lines.append(f"/hls/{user}/{password}/{sid}/{k}.ts")
            total += duration
            k += 1
        lines.append("#EXT-X-ENDLIST")
        self._send(200, ("\n".join(lines) + "\n").encode(), "application/vnd.apple.mpegurl")

    def _archive_ts(self, seconds):
        """The window as one file: the looping media repeated for the window's length, whole
        packets, with Range."""
        from fake_provider import parse_range  # the provider's own Range reader
        path = self.server.media.stream_file("live", "ts")
        if path is None:
            return self._no_media()
        size = os.path.getsize(path)
        loop_s = max(1, self.server.media.figures["live_s"])
        total = max(size, size * seconds // loop_s // 188 * 188)
        start, end, status = 0, total - 1, 200
        headers = [("Accept-Ranges", "bytes")]
        wanted = parse_range(self.headers.get("Range"), total)
        if wanted == "unsatisfiable":
            return self._send(416, b"", "video/mp2t", headers + [("Content-Range", f"bytes */{total}")])
        if wanted:
            start, end = wanted
            status = 206
            headers.append(("Content-Range", f"bytes {start}-{end}/{total}"))
        self.send_response(status)
        self.send_header("Content-Type", "video/mp2t")
        self.send_header("Content-Length", str(end - start + 1))
        for k, v in headers:
            self.send_header(k, v)
        self.end_headers()
        if self.command == "HEAD":
            return
        with open(path, "rb") as f:
            data = f.read()
        pos = start
        while pos <= end:
            at = pos % size
            piece = data[at:min(size, at + (end - pos + 1), at + (1 << 16))]
            self._write(piece)
            pos += len(piece)

    def simple_data_table(self, catalogue, stream_id, now=None):
        """The channel's programmes from its archive's first day to a day ahead, with the
        server-clock start/end texts and has_archive on the past ones it keeps."""
        app = self.server
        i = catalogue._index("live", stream_id, LIVE_BASE)
        if i is None or not catalogue.channel_has_epg(LIVE_BASE + i):
            return {"epg_listings": []}
        sid = LIVE_BASE + i
        now = int(time.time() if now is None else now)
        days = archive_days(sid)
        slot = (1800, 2700, 3600, 5400)[sid % 4]
        offset = sid * 300 % slot
        first = (now - max(days, 1) * 86400 - offset) // slot
        last = (now + 86400 - offset) // slot
        arabic = catalogue.channel_arabic(sid)
        lang = "ar" if arabic else "en"
        shows = catalogue.shows(arabic)
        listings = []
        for j in range(first, last + 1):
            start, stop = offset + j * slot, offset + (j + 1) * slot
            title = shows[catalogue.show_index(sid, j, shows)]
            kept = days > 0 and stop <= now and start >= now - days * 86400
            listings.append({"id": str(sid * 1000 + j % 1000), "epg_id": str(sid),
                             "title": base64.b64encode(title.encode()).decode(), "lang": lang,
                             "start": app.catchup.wall(start), "end": app.catchup.wall(stop),
                             "description": base64.b64encode(f"{title}".encode()).decode(),
                             "channel_id": f"ch{sid}.{lang}", "start_timestamp": str(start),
                             "stop_timestamp": str(stop), "now_playing": 1 if start <= now < stop else 0,
                             "has_archive": 1 if kept else 0})
        return {"epg_listings": listings}

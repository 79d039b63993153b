#!/usr/bin/env python3
"""A local Xtream Codes compatible provider for demos, drive-through tests and benchmarks.

It serves the player API (/player_api.php), stream addresses that really play (/live, /movie,
/series, HLS under /hls), poster and logo images made on the fly (/images), and a control
endpoint (/__control) that switches failures on and off while it runs. It listens on 127.0.0.1
only. Python 3 standard library only; the media come from make_media.sh (ffmpeg).

Start it in the background, wait for the port file, stop it by pid:

    python3 fake_provider.py --port 0 --port-file /tmp/fp.port --request-log /tmp/fp.log &
    pid=$!; while [ ! -s /tmp/fp.port ]; do sleep 0.1; done; port=$(cat /tmp/fp.port)
    ...
    kill $pid      # SIGTERM: closes the socket, removes the port file, exits 0

Signals: SIGTERM/SIGINT stop; SIGUSR2 refuses connections (closes the listening socket) until
SIGUSR1 re-opens it. Run with --help for every flag.

Room for more: the provider panel (POST /api.php) and the speed-test host (/__down, /__up) are
further route groups registered in Handler.ROUTES next to the Xtream ones.
"""

import argparse
import base64
import functools
import json
import os
import re
import select
import selectors
import signal
import socket
import struct
import subprocess
import sys
import threading
import time
import traceback
import zlib
from collections import deque
from http.server import BaseHTTPRequestHandler
from urllib.parse import parse_qs, unquote, urlsplit

from catchup import Catchup, CatchupRoutes, archive_days
import m3u
from m3u import M3U_SHAPES, M3uList, M3uRoutes
from panel import DEFAULT_KEY as PANEL_KEY, Panel, PanelRoutes
from speed_host import SpeedHost
from xmltv import ENCODINGS as XMLTV_ENCODINGS, SHAPES as XMLTV_SHAPES, Guide, XmltvRoutes

HERE = os.path.dirname(os.path.abspath(__file__))
HOST = "127.0.0.1"

SIZES = {  # live channels, movies, series
    "small": (48, 60, 24),
    "medium": (2000, 12000, 2500),
    "large": (20000, 150000, 30000),
}
LIMITS = (20000, 250000, 50000)

# Id ranges, one per kind, so an id says what it is.
LIVE_BASE, VOD_BASE, SERIES_BASE, EPISODE_BASE = 1001, 300001, 1, 10_000_000
CAT_BASE = {"live": 1, "vod": 1001, "series": 2001}
m3u.CAT_BASE = CAT_BASE
KIND_CODE = {"live": 1, "vod": 2, "series": 3, "cat": 4, "episodes": 5, "epg": 6, "info": 7, "image": 8}

# ---------------------------------------------------------------------------------------------
# Deterministic choices

M64 = (1 << 64) - 1


def _mix(x):
    """splitmix64 finaliser: a well-spread 64-bit value for any integer."""
    x = (x + 0x9E3779B97F4A7C15) & M64
    x = ((x ^ (x >> 30)) * 0xBF58476D1CE4E5B9) & M64
    x = ((x ^ (x >> 27)) * 0x94D049BB133111EB) & M64
    return x ^ (x >> 31)


class Draw:
    """The choices of one record: each call returns the next value in 0..n-1."""

    __slots__ = ("_state", "_h")

    def __init__(self, seed, kind, index):
        self._state = _mix(_mix(seed * 16 + KIND_CODE[kind]) + index)
        self._h = self._state

    def __call__(self, n):
        if self._h < (1 << 24):
            self._state = _mix(self._state)
            self._h = self._state
        v = self._h % n
        self._h //= n
        return v

    def pick(self, seq):
        return seq[self(len(seq))]


# ---------------------------------------------------------------------------------------------
# Names

ADULT = re.compile(r"adult|xxx|\+18|18\+|للكبار", re.IGNORECASE)

CATEGORY_NAMES = {
    "live": ["AR | أخبار News", "EN | News", "AR | رياضة", "EN | Sports", "Kids | أطفال", "XXX",
             "وثائقي | Documentary", "+18", "Music | موسيقى", "Adult", "دينية | Religious",
             "للكبار", "Cartoon | كرتون", "Movies 24/7", "18+ Night"],
    "vod": ["أفلام عربية", "English Movies", "Action | أكشن", "Kids Movies | أفلام أطفال", "XXX Movies",
            "Comedy | كوميديا", "+18", "Drama | دراما", "Adult Movies", "Horror | رعب", "للكبار فقط",
            "Animation | رسوم متحركة", "Documentary | وثائقي"],
    "series": ["مسلسلات عربية", "English Series", "Turkish | مسلسلات تركية", "Kids Series | أطفال", "XXX",
               "Ramadan | رمضان", "Adult", "Anime | أنمي", "+18", "Crime | جريمة", "للكبار",
               "Documentary Series"],
}
REGIONS = ["AR | السعودية", "AR | مصر", "AR | المغرب", "AR | العراق", "EN | UK", "EN | USA",
           "FR | France", "TR | Türkiye", "AR | الخليج", "EN | Canada"]

CH_BRAND_EN = ["Orbit", "Nile", "Atlas", "Gulf", "Star", "Falcon", "Crescent", "Oasis", "Delta", "Horizon"]
CH_BRAND_AR = ["نجوم", "الشرق", "النيل", "الخليج", "الأطلس", "الصقر", "الهلال", "الواحة", "الأفق", "المدينة"]
CH_WORD_EN = ["News", "Sport", "Cinema", "Drama", "Kids", "Music", "Docs", "Comedy", "Nature", "History"]
CH_WORD_AR = ["أخبار", "رياضة", "سينما", "دراما", "أطفال", "موسيقى", "وثائقي", "كوميديا", "طبيعة", "تاريخ"]
QUALITY = ["HD", "FHD", "SD", "4K", "", "HEVC"]

TITLE_A_EN = ["Silent", "Golden", "Last", "Hidden", "Broken", "Wild", "Dark", "Lost", "Red", "Endless",
              "Frozen", "Secret", "Distant", "Burning"]
TITLE_B_EN = ["River", "Kingdom", "Road", "Desert", "Empire", "Storm", "Garden", "Island", "Promise",
              "Shadow", "Journey", "Night", "Harbour", "Letter"]
TITLE_A_AR = ["رحلة", "سر", "ليلة", "طريق", "حكاية", "مدينة", "بحر", "قلب", "ظل", "وعد", "نجم", "باب",
              "صوت", "أرض"]
TITLE_B_AR = ["الصحراء", "الملوك", "الذهب", "القمر", "النهر", "الأمل", "الحب", "الليل", "البحر", "الزمن",
              "الغريب", "الشرق", "الريح", "الذاكرة"]
GENRES = ["Drama", "Action", "Comedy", "Thriller", "دراما", "أكشن", "كوميديا", "Family", "Crime", "تاريخي"]
PEOPLE = ["Omar Haddad", "Layla Nasser", "John Carter", "Mona Zaki", "Sara Lind", "يوسف الشريف",
          "هند صبري", "David Moss", "Nour Khalil", "Amir Farouk"]
PLOTS_EN = ["A long way home across the desert.", "Two rivals share one last secret.",
            "A family reunites for one summer by the sea.", "The city sleeps, but not everyone."]
PLOTS_AR = ["رحلة طويلة عبر الصحراء إلى البيت.", "خصمان يتقاسمان سراً أخيراً.",
            "عائلة تجتمع صيفاً واحداً على شاطئ البحر.", "المدينة نائمة، لكن ليس الجميع."]
SHOWS_EN = ["Morning Show", "Evening News", "Match of the Day", "World Documentary", "Cartoon Hour",
            "Late Movie", "Weather", "Talk Tonight"]
SHOWS_AR = ["برنامج الصباح", "نشرة الأخبار", "مباراة اليوم", "وثائقي العالم", "ساعة الكرتون",
            "فيلم السهرة", "النشرة الجوية", "حديث الليلة"]


# ---------------------------------------------------------------------------------------------
# Images

IMAGE_SIZES = {"logo": (96, 96), "poster": (180, 270), "cover": (180, 270), "backdrop": (480, 270),
               "episode": (320, 180), "season": (180, 270)}


@functools.lru_cache(maxsize=4096)
def make_png(kind, number):
    """A small two-tone PNG whose colour follows the kind and the number."""
    w, h = IMAGE_SIZES[kind]
    x = _mix(number * 131 + len(kind))
    bg = bytes((40 + x % 160, 40 + (x >> 8) % 160, 40 + (x >> 16) % 160))
    band = bytes(min(255, c + 70) for c in bg)
    row_bg = b"\x00" + bg * w
    row_band = b"\x00" + band * w
    top, bottom = h * 62 // 100, h * 78 // 100
    raw = b"".join(row_band if top <= y < bottom else row_bg for y in range(h))

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


# ---------------------------------------------------------------------------------------------
# Catalogue


class Catalogue:
    """The synthetic catalogue. Records are generated from (seed, kind, index), so two instances
    with the same flags serve the same catalogue; list answers are encoded once and kept."""

    def __init__(self, counts, seed, image_base, json_style, figures):
        self.counts = dict(zip(("live", "vod", "series"), counts))
        self.seed = seed
        self.image_base = image_base.rstrip("/")
        self.php = json_style == "php"
        self.figures = figures
        self.categories = {kind: self._category_names(kind) for kind in ("live", "vod", "series")}
        self._cache = {}
        self._records = {}
        self._lock = threading.Lock()
        self._locks = {}
        self._encoder = json.JSONEncoder(ensure_ascii=self.php, separators=(",", ":"))

    # -- encoding --

    def encode(self, value):
        """JSON as PHP's json_encode writes it by default (escaped slashes and non-ASCII), or raw."""
        text = self._encoder.encode(value)
        return (text.replace("/", "\\/") if self.php else text).encode()

    # -- categories --

    def _category_names(self, kind):
        named = CATEGORY_NAMES[kind]
        total = max(len(named), min(300, self.counts[kind] // 400))
        names = list(named)
        for k in range(len(named), total):
            names.append(f"{REGIONS[k % len(REGIONS)]} {k // len(REGIONS) + 1}")
        return names

    def _category_list(self, kind):
        out = []
        for k, name in enumerate(self.categories[kind]):
            d = Draw(self.seed, "cat", CAT_BASE[kind] + k)
            cid = CAT_BASE[kind] + k
            out.append({"category_id": cid if d(8) == 0 else str(cid), "category_name": name,
                        "parent_id": 0})
        return out

    def _category_of(self, kind, i, d):
        n = len(self.categories[kind])
        return i if i < n else d(n)

    # -- loose values --

    def _image(self, d, kind, number):
        r = d(40)
        if r < 3:
            return ""
        if r < 4:
            return None
        if r < 6:
            return f"{self.image_base}/images/missing/{number}.png"
        return f"{self.image_base}/images/{kind}/{number}.png"

    @staticmethod
    def _id(d, value):
        return str(value) if d(9) == 0 else value

    @staticmethod
    def _text_number(d, value):
        r = d(12)
        if r == 0:
            return value
        if r == 1:
            return ""
        return str(value)

    @staticmethod
    def _rating(d):
        value = round(4 + d(60) / 10, 1)
        r = d(20)
        if r < 12:
            return str(value)
        if r < 15:
            return ""
        if r < 18:
            return value
        return None

    @staticmethod
    def _num(d, value):
        r = d(30)
        if r < 4:
            return str(value)
        if r == 4:
            return f" {value} "
        if r == 5:
            return None
        return value

    def _cat_fields(self, kind, d, i):
        k = self._category_of(kind, i, d)
        cid = CAT_BASE[kind] + k
        adult = bool(ADULT.search(self.categories[kind][k]))
        return k, adult, {"category_id": cid if d(11) == 0 else str(cid), "category_ids": [cid]}

    @staticmethod
    def _people(d, n):
        first = d(len(PEOPLE))
        return ", ".join(PEOPLE[(first + 3 * k) % len(PEOPLE)] for k in range(n))

    def _title(self, d, arabic):
        if arabic:
            return f"{d.pick(TITLE_A_AR)} {d.pick(TITLE_B_AR)}"
        return f"The {d.pick(TITLE_A_EN)} {d.pick(TITLE_B_EN)}"

    # -- records --

    def live_record(self, i):
        d = Draw(self.seed, "live", i)
        sid = LIVE_BASE + i
        k, adult, cat = self._cat_fields("live", d, i)
        arabic = self.channel_arabic(sid)
        if adult:
            name = f"XXX {d.pick(CH_BRAND_EN)} {i + 1}"
        elif arabic:
            name = f"AR: {d.pick(CH_BRAND_AR)} {d.pick(CH_WORD_AR)} {i + 1} {d.pick(QUALITY)}".rstrip()
        else:
            name = f"EN: {d.pick(CH_BRAND_EN)} {d.pick(CH_WORD_EN)} {i + 1} {d.pick(QUALITY)}".rstrip()
        rec = {"num": self._num(d, i + 1), "name": name, "stream_type": "live",
               "stream_id": self._id(d, sid), "stream_icon": self._image(d, "logo", sid),
               "epg_channel_id": f"ch{sid}.{'ar' if arabic else 'en'}" if self.channel_has_epg(sid) else None,
               "added": self._text_number(d, 1_600_000_000 + i * 37),
               "is_adult": "1" if adult else "0"}
        rec.update(cat)
        days = archive_days(sid)
        # Servers write the archive facts as numbers or as texts.
        rec.update({"custom_sid": None if d(3) == 0 else "", "tv_archive": (1 if d(2) else "1") if days else 0,
                    "direct_source": "", "tv_archive_duration": (days if d(2) else str(days)) if days else 0})
        return k, rec

    def vod_record(self, i):
        d = Draw(self.seed, "vod", i)
        sid = VOD_BASE + i
        k, adult, cat = self._cat_fields("vod", d, i)
        year = 1980 + d(45)
        name = f"{'XXX ' if adult else ''}{self._title(d, d(2) == 0)} ({year})"
        rating = self._rating(d)
        rec = {"num": self._num(d, i + 1), "name": name, "stream_type": "movie",
               "stream_id": self._id(d, sid), "stream_icon": self._image(d, "poster", sid),
               "rating": rating, "rating_5based": round(float(rating or 0) / 2, 1),
               "added": self._text_number(d, 1_600_000_000 + i * 53), "is_adult": 1 if adult else 0}
        rec.update(cat)
        rec.update({"container_extension": self.vod_ext(d), "custom_sid": None, "direct_source": ""})
        return k, rec

    @staticmethod
    def vod_ext(d):
        r = d(20)
        return "mp4" if r < 12 else "mkv" if r < 17 else "" if r < 19 else None

    def series_record(self, i):
        d = Draw(self.seed, "series", i)
        sid = SERIES_BASE + i
        k, adult, cat = self._cat_fields("series", d, i)
        arabic = d(2) == 0
        name = f"{'XXX ' if adult else ''}{self._title(d, arabic)}"
        if d(3) == 0:
            name += f" {d(5) + 2}"
        rating = self._rating(d)
        rec = {"num": self._num(d, i + 1), "name": name, "series_id": self._id(d, sid),
               "cover": self._image(d, "cover", sid),
               "plot": d.pick(PLOTS_AR if arabic else PLOTS_EN) if d(8) else None,
               "cast": self._people(d, 2), "director": d.pick(PEOPLE),
               "genre": d.pick(GENRES), "releaseDate": f"{1995 + d(30)}-0{1 + d(9)}-1{d(10)}",
               "last_modified": self._text_number(d, 1_650_000_000 + i * 61),
               "rating": rating, "rating_5based": round(float(rating or 0) / 2, 1),
               "backdrop_path": [f"{self.image_base}/images/backdrop/{sid}.png"] if d(4) else [],
               "youtube_trailer": "", "episode_run_time": str(self.figures["episode_s"] // 60 or 1)}
        rec.update(cat)
        return k, rec

    # -- lists --

    RECORD_KIND = {"get_live_streams": "live", "get_vod_streams": "vod", "get_series": "series"}
    CATEGORY_KIND = {"get_live_categories": "live", "get_vod_categories": "vod",
                     "get_series_categories": "series"}

    def _key_lock(self, key):
        with self._lock:
            return self._locks.setdefault(key, threading.Lock())

    def list_answer(self, action, category_id):
        """The encoded answer of a list action, built once and then served from memory; callers
        asking while it is built wait for that one build."""
        key = (action, category_id or None)
        body = self._cache.get(key)
        if body is None:
            with self._key_lock(key):
                body = self._cache.get(key)
                if body is None:
                    body = self._build_list(action, category_id)
                    self._cache[key] = body
        return body

    def _encoded_records(self, kind):
        with self._key_lock(("records", kind)):
            records = self._records.get(kind)
            if records is None:
                make = {"live": self.live_record, "vod": self.vod_record, "series": self.series_record}[kind]
                records = [(k, self.encode(rec)) for k, rec in map(make, range(self.counts[kind]))]
                self._records[kind] = records
        return records

    def _build_list(self, action, category_id):
        if action in self.CATEGORY_KIND:
            return self.encode(self._category_list(self.CATEGORY_KIND[action]))
        kind = self.RECORD_KIND[action]
        records = self._encoded_records(kind)
        if category_id:
            wanted = {str(CAT_BASE[kind] + k) for k in range(len(self.categories[kind]))}
            if category_id not in wanted:
                return b"[]"
            k = int(category_id) - CAT_BASE[kind]
            return b"[" + b",".join(body for kk, body in records if kk == k) + b"]"
        return b"[" + b",".join(body for _, body in records) + b"]"

    def warm(self):
        for action in ("get_live_categories", "get_vod_categories", "get_series_categories",
                       "get_live_streams", "get_series", "get_vod_streams"):
            self.list_answer(action, None)

    # -- details --

    def _index(self, kind, text, base):
        try:
            i = int(str(text).strip()) - base
        except ValueError:
            return None
        return i if 0 <= i < self.counts[kind] else None

    def vod_info(self, vod_id):
        i = self._index("vod", vod_id, VOD_BASE)
        if i is None:
            return {"info": [], "movie_data": []}
        _, rec = self.vod_record(i)
        d = Draw(self.seed, "info", i)
        sid = VOD_BASE + i
        fig = self.figures
        poster = f"{self.image_base}/images/poster/{sid}.png"
        arabic = bool(re.search(r"[\u0600-\u06ff]", rec["name"]))
        plot = d.pick(PLOTS_AR if arabic else PLOTS_EN)
        cast = self._people(d, 3)
        seconds = fig["movie_s"]
        info = {"kinopoisk_url": "", "tmdb_id": str(10_000 + i), "name": rec["name"], "o_name": rec["name"],
                "cover_big": poster, "movie_image": poster if d(6) else "",
                "releasedate": f"{1980 + d(45)}-0{1 + d(9)}-2{d(8)}", "episode_run_time": "",
                "youtube_trailer": "", "director": d.pick(PEOPLE), "actors": cast,
                "cast": cast if d(5) else None, "description": plot, "plot": plot if d(5) else None,
                "age": "", "mpaa_rating": "", "country": d.pick(["Egypt", "مصر", "USA", "UK", "Morocco"]),
                "genre": ", ".join((d.pick(GENRES), d.pick(GENRES))),
                "backdrop_path": [f"{self.image_base}/images/backdrop/{sid}.png"] if d(5) else [],
                "duration_secs": seconds, "duration": time.strftime("%H:%M:%S", time.gmtime(seconds)),
                "video": {"index": 0, "codec_name": "h264", "codec_type": "video", "width": fig["width"],
                          "height": fig["height"], "r_frame_rate": f"{fig['fps']}/1",
                          "avg_frame_rate": f"{fig['fps']}/1"} if d(8) else [],
                "audio": {"index": 1, "codec_name": "aac", "channels": 2, "sample_rate": "48000",
                          "tags": {"language": "ara"}},
                "bitrate": 2000, "rating": rec["rating"]}
        movie_data = {"stream_id": rec["stream_id"], "name": rec["name"], "added": rec["added"],
                      "category_id": rec["category_id"], "category_ids": rec["category_ids"],
                      "container_extension": rec["container_extension"], "custom_sid": "",
                      "direct_source": ""}
        return {"info": info, "movie_data": movie_data}

    def series_info(self, series_id):
        i = self._index("series", series_id, SERIES_BASE)
        if i is None:
            return {"seasons": [], "info": [], "episodes": []}
        _, rec = self.series_record(i)
        d = Draw(self.seed, "episodes", i)
        sid = SERIES_BASE + i
        seconds = self.figures["episode_s"]
        arabic = bool(re.search(r"[\u0600-\u06ff]", rec["name"]))
        n_seasons = 1 + d(3)
        seasons, by_season = [], []
        for s in range(1, n_seasons + 1):
            count = 2 + d(5)
            seasons.append({"air_date": f"{2010 + s}-01-15", "episode_count": count, "id": sid * 10 + s,
                            "name": f"الموسم {s}" if arabic else f"Season {s}", "overview": "",
                            "season_number": s, "cover": f"{self.image_base}/images/season/{sid * 10 + s}.png"})
            episodes = []
            for e in range(1, count + 1):
                eid = EPISODE_BASE + i * 100 + s * 20 + e
                info = {"movie_image": f"{self.image_base}/images/episode/{eid}.png",
                        "plot": d.pick(PLOTS_AR if arabic else PLOTS_EN), "duration_secs": seconds,
                        "duration": time.strftime("%H:%M:%S", time.gmtime(seconds)),
                        "releasedate": f"{2010 + s}-02-{10 + e}", "rating": self._rating(d), "season": s}
                episodes.append({"id": str(eid), "episode_num": e if d(3) else str(e),
                                 "title": f"{rec['name']} - S{s:02d}E{e:02d}",
                                 "container_extension": "mkv" if d(4) == 0 else "mp4",
                                 "info": info if d(10) else [], "custom_sid": "",
                                 "added": str(1_650_000_000 + eid), "season": s, "direct_source": ""})
            if d(4) == 0:
                episodes.reverse()  # some servers list a season newest first
            by_season.append((s, episodes))
        if self.series_episodes_as_array(sid):
            episodes_member = [eps for _, eps in by_season]
        else:
            if sid % 4 == 1:
                by_season.reverse()  # keys out of order: "2" before "1"
            episodes_member = {str(s): eps for s, eps in by_season}
        info = {k: rec[k] for k in ("name", "cover", "plot", "cast", "director", "genre", "releaseDate",
                                    "last_modified", "rating", "rating_5based", "backdrop_path",
                                    "youtube_trailer", "episode_run_time", "category_id")}
        return {"seasons": seasons, "info": info, "episodes": episodes_member}

    @staticmethod
    def series_episodes_as_array(series_id):
        return series_id % 3 == 0

    # -- programme guide --

    def channel_arabic(self, sid):
        return _mix(self.seed * 7919 + sid) & 1 == 0

    @staticmethod
    def channel_has_epg(sid):
        return sid % 5 != 0

    @staticmethod
    def shows(arabic):
        return SHOWS_AR if arabic else SHOWS_EN

    @staticmethod
    def show_index(sid, j, shows):
        return _mix(sid * 100_003 + j) % len(shows)

    def short_epg(self, stream_id, limit, now=None):
        """Two programmes that ended, the running one and limit-1 coming ones."""
        i = self._index("live", stream_id, LIVE_BASE)
        if i is None or not self.channel_has_epg(LIVE_BASE + i):
            return {"epg_listings": []}
        sid = LIVE_BASE + i
        now = int(time.time() if now is None else now)
        slot = (1800, 2700, 3600, 5400)[sid % 4]
        offset = sid * 300 % slot
        current = (now - offset) // slot
        arabic = self.channel_arabic(sid)
        lang = "ar" if arabic else "en"
        shows = SHOWS_AR if arabic else SHOWS_EN
        listings = []
        for j in range(current - 2, current + limit):
            start, stop = offset + j * slot, offset + (j + 1) * slot
            title = shows[self.show_index(sid, j, shows)]
            desc = f"{title} — {time.strftime('%H:%M', time.localtime(start))}"
            listings.append({"id": str(sid * 1000 + j % 1000), "epg_id": str(sid),
                             "title": base64.b64encode(title.encode()).decode(), "lang": lang,
                             "start": time.strftime("%Y-%m-%d %H:%M:%S", time.localtime(start)),
                             "end": time.strftime("%Y-%m-%d %H:%M:%S", time.localtime(stop)),
                             "description": base64.b64encode(desc.encode()).decode(),
                             "channel_id": f"ch{sid}.{lang}", "start_timestamp": str(start),
                             "stop_timestamp": str(stop), "stream_id": str(sid)})
        return {"epg_listings": listings}


# ---------------------------------------------------------------------------------------------
# Media files


class Media:
    """The generated media set. Request paths never name a file: a stream kind and an extension
    choose one of a fixed set of names, and the result is checked to lie inside the directory."""

    FILES = {("live", "ts"): "live.ts", ("movie", "mp4"): "movie.mp4", ("movie", "mkv"): "movie.mkv",
             ("series", "mp4"): "episode.mp4", ("series", "mkv"): "episode.mkv"}
    TYPES = {"ts": "video/mp2t", "mp4": "video/mp4", "mkv": "video/x-matroska",
             "m3u8": "application/vnd.apple.mpegurl"}

    def __init__(self, root):
        self.root = os.path.realpath(root)
        self.figures = {"width": 640, "height": 360, "fps": 25, "live_s": 10, "movie_s": 30, "episode_s": 20}
        self.segments = []  # (seconds, file name) of the HLS cut
        self.ready = False
        self.reload()

    def reload(self):
        try:
            with open(os.path.join(self.root, ".ready"), encoding="utf-8") as f:
                stamp = f.read().split()
            size, live_s, movie_s, episode_s = stamp[1:5]
            w, h = size.split("x")
            self.figures.update(width=int(w), height=int(h), live_s=int(live_s), movie_s=int(movie_s),
                                episode_s=int(episode_s))
            self.segments = self._read_segments()
            self.ready = bool(self.segments)
        except (OSError, ValueError):
            self.ready = False

    def _read_segments(self):
        out, seconds = [], None
        with open(os.path.join(self.root, "hls", "index.m3u8"), encoding="utf-8") as f:
            for line in f:
                line = line.strip()
                if line.startswith("#EXTINF:"):
                    seconds = float(line[8:].split(",")[0])
                elif line and not line.startswith("#") and seconds is not None:
                    if re.fullmatch(r"seg_\d{3}\.ts", line):
                        out.append((seconds, line))
                    seconds = None
        return out

    def path(self, name):
        """The real path of a generated file, or None when it is missing or outside the root."""
        p = os.path.realpath(os.path.join(self.root, name))
        if not p.startswith(self.root + os.sep) or not os.path.isfile(p):
            return None
        return p

    def stream_file(self, kind, ext):
        name = self.FILES.get((kind, ext))
        return self.path(name) if name else None

    def segment_file(self, sequence):
        if not self.segments:
            return None
        return self.path(os.path.join("hls", self.segments[sequence % len(self.segments)][1]))

    def live_playlist(self, segment_path, now=None, window=4):
        """A live (sliding-window) playlist that cycles through the HLS cut forever; a
        discontinuity marks every return to the first segment, where the timestamps restart."""
        durations = [s for s, _ in self.segments]
        cycle = sum(durations)
        now = time.time() if now is None else now
        cycles, into = divmod(now, cycle)
        j = 0
        while j < len(durations) - 1 and into >= durations[j]:
            into -= durations[j]
            j += 1
        last = int(cycles) * len(durations) + j
        first = max(0, last - window + 1)
        lines = ["#EXTM3U", "#EXT-X-VERSION:3",
                 f"#EXT-X-TARGETDURATION:{int(max(durations) + 0.999)}",
                 f"#EXT-X-MEDIA-SEQUENCE:{first}"]
        for k in range(first, last + 1):
            if k % len(durations) == 0 and k != first:
                lines.append("#EXT-X-DISCONTINUITY")
            lines.append(f"#EXTINF:{durations[k % len(durations)]:.3f},")
            lines.append(f"{segment_path}/{k}.ts")
        return ("\n".join(lines) + "\n").encode()


# ---------------------------------------------------------------------------------------------
# Failure switches and the request log


class Switches:
    """Failures that a test switches on and off: from flags at start, or /__control at run time.
    They apply to every request whose path starts with `only` (all when empty), never to
    /__control itself."""

    INTS = ("delay_ms", "status", "drop", "drop_next", "cut_after", "stall_after", "reset_after", "hls_freeze",
            "down_after_cut")

    def __init__(self):
        self._lock = threading.Lock()
        self.reset()

    def reset(self):
        with self._lock:
            self.delay_ms = self.status = self.drop = self.drop_next = self.cut_after = 0
            self.stall_after = self.reset_after = self.hls_freeze = self.down_after_cut = 0
            self.only = ""
            self.frozen_at = None

    def update(self, params):
        """Applies the given values; returns an error text, or None. Nothing changes on error."""
        new = {}
        for key, value in params.items():
            if key in self.INTS:
                if not re.fullmatch(r"\d{1,9}", value):
                    return f"{key} must be a non-negative integer"
                new[key] = int(value)
            elif key == "only":
                new[key] = value
        if new.get("status") and not 100 <= new["status"] <= 599:
            return "status must be 0 (off) or an HTTP status 100-599"
        with self._lock:
            if "hls_freeze" in new:
                # The live playlists stay as they are at this moment.
                self.frozen_at = (self.frozen_at or time.time()) if new["hls_freeze"] else None
            for key, value in new.items():
                setattr(self, key, value)
        return None

    def state(self):
        with self._lock:
            return {k: getattr(self, k) for k in self.INTS + ("only",)}

    def take_down_after_cut(self):
        """The milliseconds the server stays unreachable after a cut body; once only."""
        with self._lock:
            ms, self.down_after_cut = self.down_after_cut, 0
            return ms

    def take(self, path):
        """The failures for one request: (delay_ms, status, drop, (bytes, how) or None, frozen_at).
        Of cut_after, stall_after and reset_after the smallest one set applies."""
        with self._lock:
            if self.only and not path.startswith(self.only):
                return 0, 0, False, None, None
            drop = bool(self.drop)
            if not drop and self.drop_next > 0:
                self.drop_next -= 1
                drop = True
            ends = [(n, how) for n, how in ((self.cut_after, "cut"), (self.stall_after, "stall"),
                                            (self.reset_after, "reset")) if n]
            return self.delay_ms, self.status, drop, min(ends) if ends else None, self.frozen_at


class StreamSlots:
    """The media streams being sent. With `limit` set (the one-connection mode) a stream beyond
    it is refused, as a subscription that allows so many connections refuses it. In that mode
    every start, end and refusal goes to the request log as {"stream": "open"|"close"|"refused", "open": n}:
    n counts the streams being sent at that moment, the new one included. A connection whose
    client has already closed it no longer counts, even before its sending thread notices."""

    def __init__(self, log, limit=0):
        self._lock = threading.Lock()
        self._log = log
        self._open = {}
        self.limit = limit

    @staticmethod
    def closed_by_peer(conn):
        # A socket with a timeout waits in recv even with MSG_DONTWAIT: ask select first.
        try:
            if not select.select([conn], [], [], 0)[0]:
                return False
            return conn.recv(1, socket.MSG_PEEK | socket.MSG_DONTWAIT) == b""
        except (BlockingIOError, InterruptedError):
            return False
        except (OSError, ValueError):
            return True

    def _event(self, what, name):
        if self.limit:
            self._log.write({"t": round(time.time(), 3), "stream": what, "name": name, "open": len(self._open)})

    def enter(self, conn, name):
        with self._lock:
            for other in [c for c in self._open if self.closed_by_peer(c)]:
                self._event("close", self._open.pop(other))
            if self.limit and len(self._open) >= self.limit:
                self._log.write({"t": round(time.time(), 3), "stream": "refused", "name": name,
                                 "open": len(self._open) + 1})
                return False
            self._open[conn] = name
            self._event("open", name)
            return True

    def leave(self, conn, name):
        with self._lock:
            if self._open.pop(conn, None) is not None:
                self._event("close", name)


class RequestLog:
    """One JSON object per line; passwords never reach the file."""

    def __init__(self, path):
        self._lock = threading.Lock()
        self._file = open(path, "a", encoding="utf-8", buffering=1) if path else None

    def write(self, entry):
        if self._file:
            line = json.dumps(entry, ensure_ascii=False)
            with self._lock:
                self._file.write(line + "\n")


# ---------------------------------------------------------------------------------------------
# HTTP


class Handler(CatchupRoutes, M3uRoutes, PanelRoutes, XmltvRoutes, BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "FakeProvider/1.0"
    timeout = 120  # an idle keep-alive connection ends after this

    # (method, path prefix, handler name). The provider panel and the speed-test host join here.
    ROUTES = [
        ("GET", "/player_api.php", "_xtream_api"),
        ("GET", "/xmltv.php", "_xmltv"),
        ("GET", "/playlist.m3u", "_playlist"),
        ("GET", "/playlist.m3u.gz", "_playlist"),
        ("GET", "/get.php", "_get_php"),
        ("GET", "/guarded/", "_guarded"),
        ("GET", "/__down", "_speed_down"),
        ("POST", "/__up", "_speed_up"),
        ("POST", "/api.php", "_panel_api"),
        ("GET", "/pair", "_pair_page"),
        ("POST", "/pair", "_pair_page"),
        ("GET", "/timeshift/", "_timeshift_path"),
        ("GET", "/streaming/timeshift.php", "_timeshift_query"),
        ("GET", "/live/", "_stream"),
        ("GET", "/movie/", "_stream"),
        ("GET", "/series/", "_stream"),
        ("GET", "/hls/", "_hls_segment"),
        ("GET", "/images/", "_image"),
        ("GET", "/", "_index"),
    ]

    def do_GET(self):
        self._dispatch("GET")

    def do_HEAD(self):
        self._dispatch("HEAD")

    def do_POST(self):
        self._dispatch("POST")

    def log_message(self, fmt, *args):
        if self.server.verbose:
            sys.stderr.write("fake-provider: " + (fmt % args) + "\n")

    # -- dispatch --

    def _dispatch(self, method):
        app = self.server
        self._t0 = time.monotonic()
        self._status = 0
        self._sent = 0
        self._end = None
        self._frozen_at = None
        self._generation = None  # the cut generation when the request came; None: never cut
        self._auth = None
        self._dropped = False
        self._logged = False
        split = urlsplit(self.path)
        self.route_path = split.path
        self.query = {k: v[0] for k, v in parse_qs(split.query, keep_blank_values=True).items()}
        app.count_request()
        try:
            if self.route_path == "/__control":
                self._control()
                return
            if self.route_path == "/__panel":
                self._panel_control()
                return
            delay_ms, status, drop, self._end, self._frozen_at = app.switches.take(self.route_path)
            self._generation = app.cut_generation
            if app.stopping.is_set() or app.refusing:
                return self._drop()
            if delay_ms and app.stopping.wait(delay_ms / 1000):
                return self._drop()
            if drop:
                return self._drop()
            if status:
                return self._send(status, f"forced status {status}\n".encode(), "text/plain")
            if method == "HEAD":
                method = "GET"
            for route_method, prefix, name in self.ROUTES:
                if method == route_method and (self.route_path.startswith(prefix) if len(prefix) > 1
                                               and prefix.endswith("/") else self.route_path == prefix):
                    return getattr(self, name)()
            self._send(405 if method == "POST" else 404, b"not found\n", "text/plain")
        except (BrokenPipeError, ConnectionResetError, TimeoutError):
            self.close_connection = True
        except Exception:
            traceback.print_exc()
            self.close_connection = True
            if not self._status:
                try:
                    self._send(500, b"internal error\n", "text/plain")
                except OSError:
                    pass
        finally:
            self._log()

    def _log(self, **extra):
        if self._logged:
            return
        self._logged = True
        query = dict(self.query)
        if "password" in query:
            query["password"] = "***"
        path = self.route_path
        m = re.match(r"^/(live|movie|series|hls)/([^/]*)/([^/]*)(.*)$", path)
        if m:
            path = f"/{m.group(1)}/{m.group(2)}/***{m.group(4)}"
        entry = {"t": round(time.time(), 3), "method": self.command, "path": path, "query": query,
                 "action": query.get("action", ""), "status": self._status, "bytes": self._sent,
                 "ms": round((time.monotonic() - self._t0) * 1000, 1), "auth": self._auth,
                 "user_agent": self.headers.get("User-Agent", ""), "range": self.headers.get("Range")}
        if self._dropped:
            entry["dropped"] = True
        entry.update(extra)
        self.server.request_log.write(entry)

    # -- sending --

    def send_response(self, code, message=None):
        self._status = code
        super().send_response(code, message)

    def _drop(self):
        """Closes the connection; what was not sent yet is never sent."""
        self.close_connection = True
        self._dropped = True
        try:
            self.connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    def _write(self, data):
        if self.command == "HEAD":
            return
        if self._generation is not None and self._generation != self.server.cut_generation:
            self._drop()
            raise ConnectionResetError("cut by control")
        if self._end:
            limit, how = self._end
            room = limit - self._sent
            if len(data) >= room:
                self.wfile.write(data[:max(0, room)])
                self._sent += max(0, room)
                self._end_body(how)
        self.wfile.write(data)
        self._sent += len(data)

    def _end_body(self, how):
        """Ends a body that reached its switch: "cut" closes the connection, "reset" resets it
        (TCP RST), "stall" keeps it open and silent until the client goes, the server stops
        or /__control?cut=1. Always raises, so the handler sends nothing more."""
        if how == "reset":
            self.close_connection = True
            self._dropped = True
            try:
                self.wfile.flush()
                self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                self.connection.close()
            except OSError:
                pass
            raise ConnectionResetError("reset by switch")
        if how == "stall":
            self.wfile.flush()
            self._log(stalled=True)
            while not self.server.stopping.wait(0.2) and self._generation == self.server.cut_generation:
                ready, _, _ = select.select([self.connection], [], [], 0)
                if ready:
                    try:
                        if not self.connection.recv(1, socket.MSG_PEEK):
                            break  # the client closed its side
                    except OSError:
                        break
        if how == "cut":
            down_ms = self.server.switches.take_down_after_cut()
            if down_ms:
                self.server.post("refuse", down_ms)
        self._drop()
        raise ConnectionResetError(f"{how} by switch")

    def _send(self, status, body, ctype, headers=()):
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        for k, v in headers:
            self.send_header(k, v)
        self.end_headers()
        step = 1 << 18
        for pos in range(0, len(body), step):
            self._write(body[pos:pos + step])

    def _send_json(self, value, status=200):
        body = value if isinstance(value, bytes) else self.server.catalogue.encode(value)
        self._send(status, body, "application/json; charset=utf-8")

    def _send_file(self, path, ctype):
        size = os.path.getsize(path)
        start, end, status = 0, size - 1, 200
        headers = [("Accept-Ranges", "bytes"),
                   ("Last-Modified", self.date_time_string(int(os.path.getmtime(path))))]
        wanted = parse_range(self.headers.get("Range"), size)
        if wanted == "unsatisfiable":
            return self._send(416, b"", ctype, headers + [("Content-Range", f"bytes */{size}")])
        if wanted:
            start, end = wanted
            status = 206
            headers.append(("Content-Range", f"bytes {start}-{end}/{size}"))
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(end - start + 1))
        for k, v in headers:
            self.send_header(k, v)
        self.end_headers()
        with open(path, "rb") as f:
            f.seek(start)
            left = end - start + 1
            while left > 0:
                chunk = f.read(min(left, 1 << 16))
                if not chunk:
                    break
                self._write(chunk)
                left -= len(chunk)

    def _send_live_loop(self, path, ctype):
        """An endless live stream: the file again and again, sent at its own bit rate."""
        self.send_response(200)
        self.send_header("Content-Type", ctype)
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True
        if self.command == "HEAD":
            return
        self._log(looping=True)
        size = os.path.getsize(path)
        rate = size / max(1, self.server.media.figures["live_s"])
        began, sent = time.monotonic(), 0
        while not self.server.stopping.is_set():
            with open(path, "rb") as f:
                while chunk := f.read(1 << 15):
                    self._write(chunk)
                    sent += len(chunk)
                    ahead = sent / rate - (time.monotonic() - began) - 1.0  # keep 1 s ahead
                    if ahead > 0 and (self.server.stopping.wait(ahead) or StreamSlots.closed_by_peer(self.connection)):
                        return

    # -- routes --

    def _index(self):
        self._send(200, b"Fake Xtream provider\n", "text/plain; charset=utf-8")

    def _credentials_ok(self, user, password):
        self._auth = user == self.server.username and password == self.server.password
        return self._auth

    def _xtream_api(self):
        app, q = self.server, self.query
        if not self._credentials_ok(q.get("username"), q.get("password")):
            if app.bad_login == "401":
                return self._send(401, b"Unauthorized\n", "text/plain")
            return self._send_json({"user_info": {"auth": 0}})
        action = q.get("action", "")
        cat = app.catalogue
        if action == "":
            return self._send_json(app.sign_in_answer())
        if action in Catalogue.CATEGORY_KIND or action in Catalogue.RECORD_KIND:
            return self._send_json(cat.list_answer(action, q.get("category_id", "").strip()))
        if action == "get_vod_info":
            return self._send_json(cat.vod_info(q.get("vod_id", "")))
        if action == "get_series_info":
            return self._send_json(cat.series_info(q.get("series_id", "")))
        if action == "get_short_epg":
            try:
                limit = min(50, max(1, int(q.get("limit", "4"))))
            except ValueError:
                limit = 4
            return self._send_json(cat.short_epg(q.get("stream_id", ""), limit))
        if action == "get_simple_data_table":
            return self._send_json(self.simple_data_table(cat, q.get("stream_id", "")))
        return self._send_json([])

    def _stream(self):
        """/live|movie|series/<user>/<pass>/<id>.<ext>"""
        parts = self.route_path.split("/")
        if len(parts) != 5:
            return self._send(404, b"not found\n", "text/plain")
        _, kind, user, password, name = parts
        if not self._credentials_ok(unquote(user), unquote(password)):
            return self._send(401, b"Unauthorized\n", "text/plain")
        m = re.fullmatch(r"(\d{1,12})\.([a-z0-9]{1,5})", name)
        if not m:
            return self._send(404, b"not found\n", "text/plain")
        stream_id, ext = m.groups()
        media = self.server.media
        if kind == "movie" and ext == "m3u8":
            # The archive's looping media as a film of the same length (65 minutes), as a VOD
            # playlist: the catch-up benchmark's reference.
            return self._archive_playlist(user, password, int(stream_id), 65 * 60)
        if kind == "live" and ext == "m3u8":
            if not media.segments:
                return self._no_media()
            body = media.live_playlist(f"/hls/{user}/{password}/{stream_id}", now=self._frozen_at)
            return self._send(200, body, Media.TYPES["m3u8"], [("Cache-Control", "no-cache")])
        path = media.stream_file(kind, ext)
        if path is None:
            return self._no_media() if (kind, ext) in Media.FILES else self._send(404, b"not found\n", "text/plain")
        streams = self.server.streams
        if not streams.enter(self.connection, f"{kind}/{stream_id}"):
            return self._send(403, b"maximum connections reached\n", "text/plain")
        try:
            if kind == "live" and self.server.live_loop:
                return self._send_live_loop(path, Media.TYPES[ext])
            self._send_file(path, Media.TYPES[ext])
        finally:
            streams.leave(self.connection, f"{kind}/{stream_id}")

    def _hls_segment(self):
        """/hls/<user>/<pass>/<id>/<sequence>.ts"""
        parts = self.route_path.split("/")
        if len(parts) != 6:
            return self._send(404, b"not found\n", "text/plain")
        _, _, user, password, stream_id, name = parts
        if not self._credentials_ok(unquote(user), unquote(password)):
            return self._send(401, b"Unauthorized\n", "text/plain")
        m = re.fullmatch(r"(\d{1,15})\.ts", name)
        if not m or not stream_id.isdigit():
            return self._send(404, b"not found\n", "text/plain")
        path = self.server.media.segment_file(int(m.group(1)))
        if path is None:
            return self._no_media()
        self._send_file(path, Media.TYPES["ts"])

    def _no_media(self):
        self._send(503, b"media not generated: run tools/fake-provider/make_media.sh\n", "text/plain")

    def _image(self):
        m = re.fullmatch(r"/images/([a-z]+)/(\d{1,12})\.png", self.route_path)
        if not m or m.group(1) not in IMAGE_SIZES:
            return self._send(404, b"not found\n", "text/plain")
        self._send(200, make_png(m.group(1), int(m.group(2))), "image/png",
                   [("Cache-Control", "public, max-age=86400")])

    def _speed_down(self):
        self.server.speed.serve_down(self, self.server.stopping)

    def _speed_up(self):
        self.server.speed.serve_up(self, self.server.stopping)

    def _control(self):
        """GET /__control?delay_ms=&status=&drop=&drop_next=&cut_after=&stall_after=&reset_after=&hls_freeze=
        &down_after_cut=&only=&cut=1&refuse=&refuse_ms=&reset=1&m3u_shape="""
        app, q = self.server, self.query
        if "m3u_shape" in q:
            if q["m3u_shape"] not in ("",) + M3U_SHAPES:
                return self._send_json({"error": "m3u_shape must be one of " + ", ".join(M3U_SHAPES)}, 400)
            app.m3u.shape = q["m3u_shape"]
        if q.get("reset") == "1":
            app.switches.reset()
        if q.get("cut") == "1":
            app.cut_generation += 1
        error = app.speed.update(q) or app.guide.update(q) or app.catchup.update(q) or app.switches.update(q)
        refuse_ms = q.get("refuse_ms", "0")
        if not error and not re.fullmatch(r"\d{1,9}", refuse_ms):
            error = "refuse_ms must be a non-negative integer"
        if error:
            return self._send_json({"error": error}, 400)
        state = app.switches.state()
        state.update(port=app.port, requests=app.request_count, **app.speed.state(), **app.guide.state(),
                     **app.catchup.state())
        self._send_json(state)
        if q.get("refuse") == "1":
            self.close_connection = True
            app.post("refuse", int(refuse_ms))


def parse_range(header, size):
    """A single "bytes=" range as (first, last), "unsatisfiable", or None (serve the whole file)."""
    if not header:
        return None
    m = re.fullmatch(r"\s*bytes\s*=\s*(\d*)\s*-\s*(\d*)\s*", header)
    if not m or (m.group(1) == "" and m.group(2) == ""):
        return None
    first, last = m.groups()
    if first == "":
        n = int(last)
        if n == 0 or size == 0:
            return "unsatisfiable"
        return max(0, size - n), size - 1
    first = int(first)
    if last and int(last) < first:
        return None
    if first >= size:
        return "unsatisfiable"
    return first, min(int(last) if last else size - 1, size - 1)


# ---------------------------------------------------------------------------------------------
# Server


class ProviderServer:
    """The listening socket, its accept loop and the provider's state. One thread per connection;
    the main thread runs the loop and takes the signals. Refusing closes the listening socket (new
    connections are refused by the system) and cuts the open ones."""

    def __init__(self, args):
        self.port = args.port
        self.username, self.password = args.username, args.password
        self.bad_login = args.bad_login
        self.account_status, self.expires_days, self.trial = args.account_status, args.expires_days, args.trial
        self.live_loop = not args.live_once
        self.verbose = args.verbose
        self.switches = Switches()
        self.speed = SpeedHost(args.speed_limit)
        self.request_log = RequestLog(args.request_log)
        self.streams = StreamSlots(self.request_log, 1 if args.one_connection else 0)
        self.media = Media(args.media_dir)
        self.catalogue = None
        self.panel = Panel(args.panel_key)
        self.guide = Guide(args.guide, [x for x in args.xmltv_shape.split(",") if x], args.xmltv_encoding,
                           args.guide_cache)
        self.m3u = M3uList(args.m3u, args.m3u_shape, args.guide_cache)
        self.catchup = Catchup(args.catchup_zone, args.catchup_refuse, args.catchup_status)
        self.stopping = threading.Event()
        self.refusing = False
        self.cut_generation = 0  # /__control?cut=1 ends every body being sent
        self.request_count = 0
        self._listener = None
        self._conns = set()
        self._lock = threading.Lock()
        self._pending = deque()
        self._reopen_at = None
        self._wake_r, self._wake_w = os.pipe()
        os.set_blocking(self._wake_r, False)
        os.set_blocking(self._wake_w, False)
        self._selector = selectors.DefaultSelector()
        self._selector.register(self._wake_r, selectors.EVENT_READ, "wake")

    # -- Xtream answers that depend on the instance --

    def sign_in_answer(self):
        now = int(time.time())
        exp = str(now + self.expires_days * 86400) if self.expires_days > 0 else None
        return {"user_info": {"username": self.username, "message": "Welcome to the fake provider",
                              "auth": 1, "status": self.account_status, "exp_date": exp,
                              "is_trial": "1" if self.trial else "0", "active_cons": "0",
                              "created_at": str(now - 30 * 86400),
                              # What the one-connection mode enforces is what the account says.
                              "max_connections": str(self.streams.limit or 2),
                              "allowed_output_formats": ["m3u8", "ts"]},
                "server_info": {"url": HOST, "port": str(self.port), "https_port": "",
                                "server_protocol": "http", "rtmp_port": "", "process": True,
                                **self.catchup.server_info(now)}}

    # -- listening --

    def open(self):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        s.bind((HOST, self.port))
        s.listen(128)
        s.setblocking(False)
        self.port = s.getsockname()[1]
        self._listener = s
        self._selector.register(s, selectors.EVENT_READ, "listen")
        self.refusing = False
        self._reopen_at = None

    def _close_listener(self):
        if self._listener is not None:
            self._selector.unregister(self._listener)
            self._listener.close()
            self._listener = None

    def _cut_connections(self):
        with self._lock:
            conns = list(self._conns)
        for c in conns:
            try:
                c.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def refuse(self, ms):
        self.refusing = True
        self._close_listener()
        self._cut_connections()
        self._reopen_at = time.monotonic() + ms / 1000 if ms > 0 else None

    def reopen(self):
        if self._listener is not None:
            return
        try:
            self.open()
        except OSError as e:  # the port is briefly busy: try again shortly
            print(f"fake-provider: re-open failed ({e}), retrying", file=sys.stderr)
            self._reopen_at = time.monotonic() + 0.2

    def post(self, action, arg=None):
        """Asks the main loop to act; safe from signal handlers and connection threads."""
        self._pending.append((action, arg))
        try:
            os.write(self._wake_w, b"!")
        except BlockingIOError:
            pass

    def wake_on_signals(self):
        """A signal wakes the loop whichever thread the system hands it to: Python runs its
        handlers only on the main thread, and only once that thread runs again."""
        signal.set_wakeup_fd(self._wake_w, warn_on_full_buffer=False)

    def serve_forever(self):
        while not self.stopping.is_set():
            # Never asleep for long, so that nothing the loop must act on can wait on it.
            timeout = 1.0
            if self._reopen_at is not None:
                timeout = min(timeout, max(0.0, self._reopen_at - time.monotonic()))
            for key, _ in self._selector.select(timeout):
                if key.data == "wake":
                    try:
                        while os.read(self._wake_r, 512):
                            pass
                    except BlockingIOError:
                        pass
                elif key.data == "listen" and self._listener is not None:
                    self._accept()
            while self._pending:
                action, arg = self._pending.popleft()
                if action == "stop":
                    self.stopping.set()
                elif action == "refuse":
                    self.refuse(arg or 0)
                elif action == "reopen":
                    self.reopen()
            if self._reopen_at is not None and time.monotonic() >= self._reopen_at:
                self.reopen()
        self._close_listener()
        self._cut_connections()

    def _accept(self):
        while True:
            try:
                conn, addr = self._listener.accept()
            except (BlockingIOError, InterruptedError):
                return
            except OSError:
                return
            conn.setblocking(True)
            with self._lock:
                self._conns.add(conn)
            threading.Thread(target=self._serve_connection, args=(conn, addr), daemon=True).start()

    def _serve_connection(self, conn, addr):
        try:
            Handler(conn, addr, self)
        except OSError:
            pass
        finally:
            with self._lock:
                self._conns.discard(conn)
            try:
                conn.close()
            except OSError:
                pass

    def count_request(self):
        with self._lock:
            self.request_count += 1


# ---------------------------------------------------------------------------------------------
# Command line


def parse_args(argv):
    p = argparse.ArgumentParser(description="Local Xtream provider (127.0.0.1 only) for demos and tests.")
    p.add_argument("--port", type=int, default=8080, help="port to listen on; 0 picks a free one (default 8080)")
    p.add_argument("--port-file", help="write the port here once listening (atomically), removed on exit")
    p.add_argument("--username", default="demo", help='account user name (default "demo")')
    p.add_argument("--password", default="demo", help='account password (default "demo")')
    p.add_argument("--bad-login", choices=("json", "401"), default="json",
                   help='wrong credentials: {"user_info":{"auth":0}} (json, default) or HTTP 401')
    p.add_argument("--account-status", default="Active", help='user_info "status" (default "Active")')
    p.add_argument("--expires-days", type=int, default=365,
                   help='days until "exp_date"; 0 or less sends null (default 365)')
    p.add_argument("--trial", action="store_true", help='is_trial "1"')
    p.add_argument("--size", choices=sorted(SIZES), default="small",
                   help="catalogue size: small (dozens), medium, large (20k/150k/30k); default small")
    p.add_argument("--live", type=int, help="number of live channels (overrides --size)")
    p.add_argument("--vod", type=int, help="number of movies (overrides --size)")
    p.add_argument("--series", type=int, help="number of series (overrides --size)")
    p.add_argument("--seed", type=int, default=1, help="catalogue seed (default 1)")
    p.add_argument("--json-style", choices=("php", "raw"), default="php",
                   help='php: escaped "\\/" and \\uXXXX like json_encode (default); raw: plain UTF-8')
    p.add_argument("--image-base", help="base address of image links (default this server)")
    p.add_argument("--warm", action="store_true",
                   help="build every list answer before writing the port file (default: in the background)")
    p.add_argument("--media-dir", default=os.path.join(HERE, "media"),
                   help="generated media (default tools/fake-provider/media)")
    p.add_argument("--no-make-media", action="store_true",
                   help="do not run make_media.sh when the media directory is not ready")
    p.add_argument("--live-once", action="store_true",
                   help="serve live .ts as the plain file (with Range) instead of an endless stream")
    p.add_argument("--one-connection", action="store_true",
                   help="allow one media stream at a time: a second one while another is sent gets 403")
    p.add_argument("--request-log", help="append one JSON line per request to this file")
    p.add_argument("--delay-ms", default="0", help="delay before every answer")
    p.add_argument("--status", default="0", help="answer every request with this HTTP status")
    p.add_argument("--drop", action="store_true", help="close every connection without an answer")
    p.add_argument("--cut-after", default="0", help="cut every answer body after this many bytes")
    p.add_argument("--only", default="", help="failure switches apply only to paths starting with this")
    p.add_argument("--refuse-ms", type=int, default=-1,
                   help="start refusing connections; re-open after this many ms (0: on SIGUSR1)")
    p.add_argument("--speed-limit", type=int, default=0,
                   help="speed-test host: total bytes per second of /__down and of /__up (0: no limit)")
    p.add_argument("--catchup-zone", default=Catchup.ZONE_DEFAULT,
                   help='time zone reported in server_info: an IANA name, "UTC+3", or "none"')
    p.add_argument("--catchup-refuse", default="", help='archive forms refused: "path", "query" or "path,query"')
    p.add_argument("--catchup-status", type=int, choices=(400, 500), default=400,
                   help="status of a refused archive form")
    p.add_argument("--guide", choices=("catalogue", "big"), default="catalogue",
                   help="xmltv.php: the catalogue's channels (default), or the big generated guide of 20,000 "
                        "channels (made once into --guide-cache)")
    p.add_argument("--xmltv-shape", default="",
                   help="xmltv.php shapes, separated by commas: " + ", ".join(XMLTV_SHAPES))
    p.add_argument("--xmltv-encoding", choices=XMLTV_ENCODINGS, default="gzip",
                   help="xmltv.php body: gzip file (default), xz, plain XML, or XML with a gzip transfer encoding")
    p.add_argument("--m3u", choices=("catalogue", "big"), default="catalogue",
                   help="/playlist.m3u and get.php: the catalogue as a list (default), or a generated list of "
                        "200,000 channels (made once into --guide-cache)")
    p.add_argument("--m3u-shape", choices=("",) + M3U_SHAPES, default="",
                   help="serve a faulty list: html, json, truncated, bom-crlf, latin1 or long-line")
    p.add_argument("--guide-cache", help="where the big guide is kept (default ~/.cache/corvel-fake-provider)")
    p.add_argument("--verbose", action="store_true", help="print every request to stderr")
    p.add_argument("--panel-key", default=PANEL_KEY,
                   help=f'the provider panel\'s application key (default "{PANEL_KEY}")')
    p.add_argument("--panel-demo", action="store_true",
                   help="the panel assigns this server's playlist to every device (and code \"demo\")")
    args = p.parse_args(argv)
    base = SIZES[args.size]
    counts = []
    for n, default, limit, name in zip((args.live, args.vod, args.series), base, LIMITS, ("live", "vod", "series")):
        n = default if n is None else n
        if not 0 <= n <= limit:
            p.error(f"--{name} must be between 0 and {limit}")
        counts.append(n)
    args.counts = tuple(counts)
    if not 0 <= args.port <= 65535:
        p.error("--port must be 0-65535")
    return args


def write_port_file(path, port):
    tmp = f"{path}.{os.getpid()}.tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(f"{port}\n")
    os.replace(tmp, path)


def main(argv=None):
    args = parse_args(sys.argv[1:] if argv is None else argv)
    server = ProviderServer(args)
    error = server.switches.update({"delay_ms": args.delay_ms, "status": args.status,
                                    "drop": "1" if args.drop else "0", "cut_after": args.cut_after,
                                    "only": args.only})
    if error:
        print(f"fake-provider: {error}", file=sys.stderr)
        return 2
    if not server.media.ready and not args.no_make_media:
        make = subprocess.Popen(["bash", os.path.join(HERE, "make_media.sh"), "--media-dir", args.media_dir],
                                start_new_session=True)

        def stop_making(*_):
            os.killpg(make.pid, signal.SIGTERM)
            sys.exit(1)

        signal.signal(signal.SIGTERM, stop_making)
        signal.signal(signal.SIGINT, stop_making)
        returncode = make.wait()
        server.media.reload()
        if returncode != 0 or not server.media.ready:
            print("fake-provider: media could not be generated; streams answer 503", file=sys.stderr)
    try:
        server.open()
    except OSError as e:
        print(f"fake-provider: cannot listen on {HOST}:{args.port}: {e}", file=sys.stderr)
        return 1
    image_base = args.image_base or f"http://{HOST}:{server.port}"
    if args.panel_demo:
        server.panel.assign_demo(f"http://{HOST}:{server.port}", args.username, args.password)
    server.catalogue = Catalogue(args.counts, args.seed, image_base, args.json_style, server.media.figures)
    if args.warm:
        server.catalogue.warm()
    else:  # build the big answers while the client starts up; a request meanwhile waits for it
        threading.Thread(target=server.catalogue.warm, daemon=True).start()

    server.wake_on_signals()
    signal.signal(signal.SIGTERM, lambda *_: server.post("stop"))
    signal.signal(signal.SIGINT, lambda *_: server.post("stop"))
    signal.signal(signal.SIGUSR1, lambda *_: server.post("reopen"))
    signal.signal(signal.SIGUSR2, lambda *_: server.post("refuse", 0))

    if args.port_file:
        write_port_file(args.port_file, server.port)
    if args.refuse_ms >= 0:
        server.refuse(args.refuse_ms)
    print(f"fake-provider: http://{HOST}:{server.port} user {args.username!r}, "
          f"{args.counts[0]} channels, {args.counts[1]} movies, {args.counts[2]} series", file=sys.stderr, flush=True)
    try:
        server.serve_forever()
    finally:
        if args.port_file:
            try:
                os.remove(args.port_file)
            except OSError:
                pass
    return 0


if __name__ == "__main__":
    sys.exit(main())

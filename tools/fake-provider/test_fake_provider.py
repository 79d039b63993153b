#!/usr/bin/env python3
"""Tests of the fake provider: each starts real server processes on free ports of 127.0.0.1,
talks HTTP to them and stops them by pid. Media come from a tiny make_media.sh run."""

import base64
import calendar
import gzip
import lzma
import http.client
import json
import os
import re
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest
from urllib.parse import urlencode, urlsplit
from xml.etree import ElementTree

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER = os.path.join(HERE, "fake_provider.py")
ADULT = re.compile(r"adult|xxx|\+18|18\+|للكبار", re.IGNORECASE)
ARABIC = re.compile(r"[\u0600-\u06ff]")

TMP = None
MEDIA = None
SHARED = None  # a read-only small instance shared by the tests that switch nothing


def setUpModule():
    global TMP, MEDIA, SHARED
    TMP = tempfile.mkdtemp(prefix="fake-provider-test-")
    MEDIA = os.path.join(TMP, "media")
    subprocess.run(["bash", os.path.join(HERE, "make_media.sh"), "--tiny", "--media-dir", MEDIA], check=True)
    SHARED = Provider("--live-once")


def tearDownModule():
    if SHARED:
        SHARED.stop()
    shutil.rmtree(TMP, ignore_errors=True)


class Provider:
    """One server process; stopped by its pid."""

    count = 0

    def __init__(self, *args):
        Provider.count += 1
        base = os.path.join(TMP, f"p{Provider.count}")
        self.port_file, self.log_file, self.err_file = base + ".port", base + ".log", base + ".err"
        with open(self.err_file, "w") as err:
            self.proc = subprocess.Popen(
                [sys.executable, SERVER, "--port", "0", "--port-file", self.port_file,
                 "--request-log", self.log_file, "--media-dir", MEDIA, "--no-make-media", *args],
                stdout=subprocess.DEVNULL, stderr=err)
        deadline = time.monotonic() + 30
        while not (text := read_text(self.port_file)).strip():
            if self.proc.poll() is not None or time.monotonic() > deadline:
                self.proc.kill()
                self.proc.wait()
                raise RuntimeError("provider did not start: " + read_text(self.err_file))
            time.sleep(0.05)
        self.port = int(text)

    def stop(self):
        if self.proc.poll() is None:
            os.kill(self.proc.pid, signal.SIGTERM)
        try:
            return self.proc.wait(timeout=15)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            raise AssertionError("the provider did not stop within 15 s of SIGTERM; it said: "
                                 + read_text(self.err_file)[-2000:])

    def request(self, path, headers=None, method="GET", timeout=30):
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)
        try:
            conn.request(method, path, headers=headers or {})
            resp = conn.getresponse()
            return resp.status, dict(resp.getheaders()), resp.read()
        finally:
            conn.close()

    def api(self, username="demo", password="demo", **params):
        query = {"username": username, "password": password}
        query.update({k: str(v) for k, v in params.items()})
        status, _, body = self.request("/player_api.php?" + urlencode(query))
        return status, body

    def api_json(self, **params):
        status, body = self.api(**params)
        assert status == 200, (status, body[:200])
        return json.loads(body)

    def control(self, **params):
        return self.request("/__control?" + urlencode(params))

    def log_entries(self, at_least=1):
        """The request log; a line is written once its answer is complete, so wait for it."""
        deadline = time.monotonic() + 10
        while True:
            entries = [json.loads(line) for line in read_text(self.log_file).splitlines() if line.strip()]
            if len(entries) >= at_least or time.monotonic() > deadline:
                return entries
            time.sleep(0.05)


def read_text(path):
    try:
        with open(path, encoding="utf-8") as f:
            return f.read()
    except FileNotFoundError:
        return ""


def media_bytes(name):
    with open(os.path.join(MEDIA, name), "rb") as f:
        return f.read()


# ---------------------------------------------------------------------------------------------


class SignInTest(unittest.TestCase):
    def test_accepted_sign_in_has_the_members_the_client_reads(self):
        answer = SHARED.api_json()
        info = answer["user_info"]
        self.assertEqual(info["auth"], 1)
        self.assertEqual(info["status"], "Active")
        self.assertRegex(info["exp_date"], r"^\d+$")
        self.assertGreater(int(info["exp_date"]), time.time())
        self.assertEqual((info["max_connections"], info["active_cons"], info["is_trial"]), ("2", "0", "0"))
        self.assertEqual(answer["server_info"]["port"], str(SHARED.port))
        self.assertNotIn("password", info)

    def test_wrong_credentials(self):
        strict = Provider("--bad-login", "401", "--username", "ali", "--password", "s3cret&x")
        try:
            cases = [  # provider, user, password, action, expected status, expected body
                (SHARED, "demo", "wrong", "", 200, {"user_info": {"auth": 0}}),
                (SHARED, "nobody", "demo", "get_live_streams", 200, {"user_info": {"auth": 0}}),
                (strict, "ali", "wrong", "", 401, None),
                (strict, "ali", "s3cret", "get_vod_categories", 401, None),
                (strict, "ali", "s3cret&x", "", 200, "accepted"),
            ]
            for provider, user, password, action, status, body in cases:
                with self.subTest(user=user, password=password, action=action):
                    params = {"action": action} if action else {}
                    got_status, got_body = provider.api(user, password, **params)
                    self.assertEqual(got_status, status)
                    if body == "accepted":
                        self.assertEqual(json.loads(got_body)["user_info"]["auth"], 1)
                    elif body is not None:
                        self.assertEqual(json.loads(got_body), body)
        finally:
            strict.stop()

    def test_account_flags(self):
        p = Provider("--account-status", "Expired", "--expires-days", "0", "--trial")
        try:
            info = p.api_json()["user_info"]
            self.assertEqual((info["status"], info["exp_date"], info["is_trial"]), ("Expired", None, "1"))
        finally:
            p.stop()


class CatalogueTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.live = SHARED.api_json(action="get_live_streams")
        cls.vod = SHARED.api_json(action="get_vod_streams")
        cls.series = SHARED.api_json(action="get_series")

    def test_sizes_follow_the_flags(self):
        self.assertEqual((len(self.live), len(self.vod), len(self.series)), (48, 60, 24))
        p = Provider("--live", "7", "--vod", "9", "--series", "0")
        try:
            self.assertEqual(len(p.api_json(action="get_live_streams")), 7)
            self.assertEqual(len(p.api_json(action="get_vod_streams")), 9)
            self.assertEqual(p.api_json(action="get_series"), [])
        finally:
            p.stop()

    def test_large_catalogue(self):
        p = Provider("--size", "large")
        try:
            live = p.api_json(action="get_live_streams")
            self.assertEqual(len(live), 20000)
            self.assertEqual(len({str(s["stream_id"]) for s in live}), 20000)
        finally:
            p.stop()

    def test_types_are_mixed_like_real_servers(self):
        def kinds(items, key):
            return {type(item.get(key)).__name__ for item in items}

        self.assertEqual(kinds(self.live, "stream_id"), {"int", "str"})
        self.assertTrue({"int", "str", "NoneType"} <= kinds(self.live, "num"))
        self.assertIn(" ", "".join(s["num"] for s in self.live + self.vod if isinstance(s["num"], str)))
        self.assertEqual(kinds(self.live + self.vod + self.series, "category_id"), {"int", "str"})
        ratings = [m["rating"] for m in self.vod + self.series]
        self.assertTrue(any(isinstance(r, str) and re.fullmatch(r"\d+\.\d", r) for r in ratings))
        self.assertIn("", ratings)
        self.assertIn(None, ratings)
        self.assertTrue(any(isinstance(r, float) for r in ratings))
        self.assertTrue({"mp4", "mkv", "", None} <= {m["container_extension"] for m in self.vod})
        icons = [s["stream_icon"] for s in self.live + self.vod]
        self.assertIn("", icons)
        self.assertIn(None, icons)

    def test_names_and_categories(self):
        for kind in ("live", "vod", "series"):
            with self.subTest(kind=kind):
                cats = SHARED.api_json(action=f"get_{kind}_categories")
                names = [c["category_name"] for c in cats]
                self.assertGreaterEqual(sum(bool(ADULT.search(n)) for n in names), 3)
                self.assertTrue(any("Kids" in n or "أطفال" in n for n in names))
                self.assertTrue(any(ARABIC.search(n) for n in names))
                self.assertTrue(any("للكبار" in n for n in names))
        items = self.live + self.vod + self.series
        self.assertTrue(any(ARABIC.search(i["name"]) for i in items))
        self.assertTrue(any(re.search(r"[A-Za-z]{4}", i["name"]) for i in items))

    def test_json_style(self):
        _, php = SHARED.api(action="get_vod_streams")
        self.assertIn(b"http:\\/\\/127.0.0.1", php)
        self.assertNotIn(b"http://", php)
        self.assertRegex(php, rb"\\u06[0-9a-f]{2}")
        p = Provider("--json-style", "raw", "--vod", "12")
        try:
            _, raw = p.api(action="get_vod_streams")
            self.assertNotIn(b"\\/", raw)
            self.assertIn("http://127.0.0.1".encode(), raw)
            self.assertEqual([m["name"] for m in json.loads(raw)], [m["name"] for m in self.vod[:12]])
        finally:
            p.stop()

    def test_category_filter(self):
        cats = SHARED.api_json(action="get_vod_categories")
        seen = []
        for cat in cats:
            items = SHARED.api_json(action="get_vod_streams", category_id=cat["category_id"])
            self.assertTrue(all(str(m["category_id"]) == str(cat["category_id"]) for m in items))
            seen += [str(m["stream_id"]) for m in items]
        self.assertEqual(sorted(seen), sorted(str(m["stream_id"]) for m in self.vod))
        self.assertEqual(SHARED.api_json(action="get_vod_streams", category_id="999999"), [])

    def test_two_instances_serve_the_same_catalogue(self):
        twin, other = Provider("--live-once"), Provider("--seed", "2")
        try:
            def strip(items):
                return json.dumps(items).replace(str(twin.port), "PORT").replace(str(SHARED.port), "PORT")

            for action in ("get_live_streams", "get_series", "get_vod_categories"):
                self.assertEqual(strip(twin.api_json(action=action)), strip(SHARED.api_json(action=action)))
            self.assertNotEqual([m["name"] for m in other.api_json(action="get_vod_streams")],
                                [m["name"] for m in self.vod])
        finally:
            twin.stop()
            other.stop()

    def test_images_are_served(self):
        url = next(m["stream_icon"] for m in self.vod if m["stream_icon"] and "/poster/" in m["stream_icon"])
        status, headers, body = SHARED.request(urlsplit(url).path)
        self.assertEqual((status, headers["Content-Type"]), (200, "image/png"))
        self.assertEqual(body[:8], b"\x89PNG\r\n\x1a\n")
        self.assertEqual(struct.unpack(">II", body[16:24]), (180, 270))
        for path in ("/images/missing/5.png", "/images/logo/x.png", "/images/../fake_provider.py"):
            self.assertEqual(SHARED.request(path)[0], 404, path)


class DetailsTest(unittest.TestCase):
    def test_vod_info(self):
        vod = SHARED.api_json(action="get_vod_streams")
        for movie in vod[:10]:
            answer = SHARED.api_json(action="get_vod_info", vod_id=movie["stream_id"])
            info, data = answer["info"], answer["movie_data"]
            self.assertEqual(data["container_extension"], movie["container_extension"])
            self.assertEqual(str(data["stream_id"]), str(movie["stream_id"]))
            self.assertTrue(info["plot"] or info["description"])
            self.assertTrue(info["genre"] and info["director"] and info["releasedate"])
            self.assertTrue(info["movie_image"] or info["cover_big"])
            self.assertIsInstance(info["backdrop_path"], list)
            self.assertEqual(info["duration_secs"], 4)  # the tiny movie
            if info["video"]:
                self.assertEqual(info["video"]["r_frame_rate"], "25/1")
        self.assertEqual(SHARED.api_json(action="get_vod_info", vod_id="12"), {"info": [], "movie_data": []})

    def test_series_info_both_shapes(self):
        shapes = set()
        for series in SHARED.api_json(action="get_series")[:8]:
            answer = SHARED.api_json(action="get_series_info", series_id=series["series_id"])
            episodes = answer["episodes"]
            if isinstance(episodes, dict):
                shapes.add("object")
                seasons = [(int(k), v) for k, v in episodes.items()]
            else:
                shapes.add("array")
                seasons = [(n + 1, v) for n, v in enumerate(episodes)]
            self.assertEqual(sorted(s for s, _ in seasons), list(range(1, len(seasons) + 1)))
            for number, eps in seasons:
                self.assertTrue(eps)
                self.assertEqual(sorted(int(e["episode_num"]) for e in eps), list(range(1, len(eps) + 1)))
                self.assertTrue(all(e["season"] == number and e["id"].isdigit() for e in eps))
            self.assertEqual(answer["info"]["name"], series["name"])
        self.assertEqual(shapes, {"object", "array"})

    def test_episode_plays_from_its_address(self):
        series = SHARED.api_json(action="get_series")[0]
        answer = SHARED.api_json(action="get_series_info", series_id=series["series_id"])
        episodes = answer["episodes"]
        first = (list(episodes.values()) if isinstance(episodes, dict) else episodes)[0][0]
        ext = first["container_extension"]
        status, _, body = SHARED.request(f"/series/demo/demo/{first['id']}.{ext}")
        self.assertEqual(status, 200)
        self.assertEqual(body, media_bytes(f"episode.{ext}"))


class EpgTest(unittest.TestCase):
    def test_short_epg_around_now(self):
        now = time.time()
        listings = SHARED.api_json(action="get_short_epg", stream_id=1001, limit=4)["epg_listings"]
        self.assertEqual(len(listings), 6)
        starts = [int(e["start_timestamp"]) for e in listings]
        stops = [int(e["stop_timestamp"]) for e in listings]
        self.assertEqual(starts[1:], stops[:-1])
        self.assertEqual(sum(stop <= now for stop in stops), 2)
        self.assertEqual(sum(start <= now < stop for start, stop in zip(starts, stops)), 1)
        for e, start, stop in zip(listings, starts, stops):
            title = base64.b64decode(e["title"], validate=True).decode("utf-8")
            self.assertTrue(title.strip())
            self.assertEqual(e["start"], time.strftime("%Y-%m-%d %H:%M:%S", time.localtime(start)))
            self.assertEqual(e["end"], time.strftime("%Y-%m-%d %H:%M:%S", time.localtime(stop)))

    def test_titles_in_both_languages(self):
        titles = set()
        for sid in range(1001, 1011):
            for e in SHARED.api_json(action="get_short_epg", stream_id=sid, limit=2)["epg_listings"]:
                titles.add(base64.b64decode(e["title"]).decode())
        self.assertTrue(any(ARABIC.search(t) for t in titles))
        self.assertTrue(any(re.fullmatch(r"[A-Za-z ]+", t) for t in titles))

    def test_channels_without_guide_and_bad_arguments(self):
        cases = [({"stream_id": 1005, "limit": 4}, 0),  # a channel without guide
                 ({"stream_id": 999, "limit": 4}, 0),  # no such channel
                 ({"stream_id": 1001, "limit": "x"}, 6),  # a bad limit gives 4
                 ({"stream_id": 1001, "limit": 1000}, 52)]  # capped at 50
        for params, count in cases:
            with self.subTest(**params):
                self.assertEqual(len(SHARED.api_json(action="get_short_epg", **params)["epg_listings"]), count)


class CatchupTest(unittest.TestCase):
    """Archive channels, both address forms on the reported clock, the switches, the listing."""

    @classmethod
    def setUpClass(cls):
        cls.p = Provider("--catchup-zone", "UTC+3")

    @classmethod
    def tearDownClass(cls):
        cls.p.stop()

    def setUp(self):
        self.p.control(catchup_refuse="", catchup_zone="UTC+3", catchup_status="400")

    def start_text(self, epoch, offset_h=3):
        return time.strftime("%Y-%m-%d:%H-%M", time.gmtime(epoch + offset_h * 3600))

    def archive_channel(self, days):
        live = self.p.api_json(action="get_live_streams")
        for r in live:
            if str(r["tv_archive"]) == "1" and int(r["tv_archive_duration"]) == days \
                    and r["epg_channel_id"]:
                return int(r["stream_id"])
        self.fail(f"no channel keeps {days} days")

    def test_channels_declare_archives(self):
        live = self.p.api_json(action="get_live_streams")
        days = {int(r["tv_archive_duration"]) for r in live if str(r["tv_archive"]) == "1"}
        self.assertEqual(days, {3, 7})
        self.assertTrue(any(r["tv_archive"] == 0 for r in live))
        self.assertTrue(any(isinstance(r["tv_archive_duration"], str) for r in live if r["tv_archive"]))

    def test_reported_zone(self):
        for zone, key in (("UTC+3", "UTC+3"), ("Asia/Riyadh", "Asia/Riyadh"), ("none", None)):
            with self.subTest(zone=zone):
                self.assertEqual(self.p.control(catchup_zone=zone)[0], 200)
                info = self.p.api_json()["server_info"]
                self.assertEqual(info.get("timezone"), key)
                shown = time.strptime(info["time_now"], "%Y-%m-%d %H:%M:%S")
                offset = calendar.timegm(shown) - int(info["timestamp_now"])
                self.assertEqual(round(offset / 900) * 900, 3 * 3600 if zone != "none" else 2 * 3600)

    def test_both_forms_answer_with_the_window(self):
        sid = self.archive_channel(3)
        start = int(time.time()) - 86400
        text = self.start_text(start)
        path = f"/timeshift/demo/demo/30/{text}/{sid}.ts"
        status, headers, body = self.p.request(path, headers={"Range": "bytes=0-4095"})
        self.assertEqual(status, 206)
        self.assertEqual(body[0], 0x47)
        total = int(headers["Content-Range"].split("/")[1])
        loop = media_bytes("live.ts")
        self.assertGreater(total, len(loop) * 30 * 60 // 10 // 2)  # about 30 minutes of the loop
        status, _, body = self.p.request(f"/streaming/timeshift.php?username=demo&password=demo&stream={sid}"
                                         f"&start={text}&duration=30&extension=m3u8")
        self.assertEqual(status, 200)
        lines = body.decode().splitlines()
        self.assertEqual(lines[0], "#EXTM3U")
        self.assertIn("#EXT-X-ENDLIST", lines)
        seconds = sum(float(x[8:].split(",")[0]) for x in lines if x.startswith("#EXTINF:"))
        self.assertGreaterEqual(seconds, 30 * 60)
        self.assertLess(seconds, 30 * 60 + 30)
        logged = [e for e in self.p.log_entries(2) if e.get("catchup")]
        self.assertEqual({e["catchup"] for e in logged}, {"path", "query"})
        self.assertTrue(all(e["start"] // 60 == start // 60 for e in logged))

    def test_refusals_and_the_window(self):
        sid = self.archive_channel(3)
        live = self.p.api_json(action="get_live_streams")
        plain = next(int(r["stream_id"]) for r in live if not r["tv_archive"])
        yesterday = self.start_text(int(time.time()) - 86400)
        path = f"/timeshift/demo/demo/30/{yesterday}/{sid}.ts"
        self.p.control(catchup_refuse="path", catchup_status="500")
        self.assertEqual(self.p.request(path)[0], 500)
        query = f"/streaming/timeshift.php?username=demo&password=demo&stream={sid}&start={yesterday}&duration=30"
        self.assertEqual(self.p.request(query, headers={"Range": "bytes=0-187"})[0], 206)
        self.p.control(catchup_refuse="path,query", catchup_status="400")
        self.assertEqual(self.p.request(query)[0], 400)
        self.p.control(catchup_refuse="")
        cases = [(f"/timeshift/demo/demo/30/{self.start_text(int(time.time()) - 5 * 86400)}/{sid}.ts", 404),
                 (f"/timeshift/demo/demo/30/{yesterday}/{plain}.ts", 404),
                 (f"/timeshift/demo/demo/30/2027-13-45:99-99/{sid}.ts", 400),
                 (f"/timeshift/demo/wrong/30/{yesterday}/{sid}.ts", 401)]
        for path, status in cases:
            with self.subTest(path=path):
                self.assertEqual(self.p.request(path)[0], status)
        self.assertEqual(self.p.control(catchup_refuse="live")[0], 400)
        self.assertEqual(self.p.control(catchup_zone="Nowhere/City")[0], 400)

    def test_simple_data_table(self):
        sid = self.archive_channel(7)
        now = time.time()
        listings = self.p.api_json(action="get_simple_data_table", stream_id=sid)["epg_listings"]
        starts = [int(e["start_timestamp"]) for e in listings]
        self.assertLess(starts[0], now - 6.9 * 86400)
        self.assertGreater(starts[-1], now + 0.9 * 86400)
        for e, start in zip(listings, starts):
            self.assertEqual(e["start"], time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime(start + 3 * 3600)))
            self.assertTrue(base64.b64decode(e["title"], validate=True).decode().strip())
        kept = [e for e in listings if e["has_archive"] == 1]
        self.assertTrue(kept)
        self.assertTrue(all(int(e["stop_timestamp"]) <= now for e in kept))


class XmltvTest(unittest.TestCase):
    """xmltv.php: the catalogue's guide, its shapes and encodings, and the big generated guide."""

    @classmethod
    def setUpClass(cls):
        cls.p = Provider()

    @classmethod
    def tearDownClass(cls):
        cls.p.stop()

    def setUp(self):
        self.p.control(reset=1, xmltv_shape="none", xmltv_encoding="gzip")

    def fetch(self, expect_encoding="gzip"):
        status, headers, body = self.p.request("/xmltv.php?username=demo&password=demo")
        self.assertEqual(status, 200, body[:200])
        if expect_encoding in ("gzip", "content-encoding"):
            self.assertEqual(body[:2], b"\x1f\x8b")
            self.assertEqual(headers.get("Content-Encoding") == "gzip", expect_encoding == "content-encoding")
            body = gzip.decompress(body)
        elif expect_encoding == "xz":
            self.assertEqual(body[:6], b"\xfd7zXZ\x00")
            body = lzma.decompress(body)
        return body

    @staticmethod
    def parse(xml):
        root = ElementTree.fromstring(xml)
        channels = {c.get("id"): [n.text for n in c.findall("display-name")] for c in root.findall("channel")}
        return root, channels, root.findall("programme")

    @staticmethod
    def seconds(text):
        return calendar.timegm(time.strptime(text[:14], "%Y%m%d%H%M%S")) - (
            (1 if text[15] == "+" else -1) * (int(text[16:18]) * 3600 + int(text[-2:]) * 60))

    def test_guide_of_the_catalogue(self):
        now = time.time()
        _, channels, programmes = self.parse(self.fetch())
        live = self.p.api_json(action="get_live_streams")
        with_guide = {r["epg_channel_id"] for r in live if r["epg_channel_id"]}
        self.assertEqual(set(channels), with_guide)
        self.assertLess(len(with_guide), len(live))  # some channels have none
        starts = [self.seconds(p.get("start")) for p in programmes]
        self.assertLessEqual(min(starts), now - 3 * 86400 + 5400)
        self.assertGreaterEqual(max(starts), now + 4 * 86400 - 5400)
        # The same programmes as the short programme call.
        short = self.p.api_json(action="get_short_epg", stream_id=1001, limit=3)["epg_listings"]
        cid = short[0]["channel_id"]
        on_channel = {self.seconds(p.get("start")): p.find("title").text for p in programmes if p.get("channel") == cid}
        for e in short:
            self.assertEqual(on_channel[int(e["start_timestamp"])], base64.b64decode(e["title"]).decode())
        status, _, _ = self.p.request("/xmltv.php?username=demo&password=wrong")
        self.assertEqual(status, 401)

    def test_shapes(self):
        cases = {
            "one-line": lambda xml, progs: self.assertEqual(xml.count(b"\n"), 1),
            "colon-offset": lambda xml, progs: self.assertRegex(progs[0].get("start"), r"^\d{14} \+02:00$"),
            "no-stop": lambda xml, progs: self.assertTrue(any(p.get("stop") is None for p in progs)),
            "out-of-order": lambda xml, progs: self.assertGreater(self.seconds(progs[0].get("start")),
                                                                  self.seconds(progs[-1].get("start"))),
            "overlap": lambda xml, progs: self.assertTrue(any(
                a.get("channel") == b.get("channel") and self.seconds(a.get("stop")) > self.seconds(b.get("start"))
                for a, b in zip(progs, progs[1:]) if a.get("stop"))),
            "unknown-channels": lambda xml, progs: self.assertIn("ghost.channel", {p.get("channel") for p in progs}),
            "entities": lambda xml, progs: (self.assertIn(b"<![CDATA[", xml), self.assertIn(b"&amp;", xml),
                                            self.assertIn("\u2605", progs[0].find("title").text)),
            "languages": lambda xml, progs: self.assertEqual({t.get("lang") for t in progs[0].findall("title")},
                                                             {"ar", "en"}),
        }
        for shape, check in cases.items():
            with self.subTest(shape=shape):
                self.p.control(xmltv_shape=shape)
                xml = self.fetch()
                _, _, programmes = self.parse(xml)
                check(xml, programmes)

    def test_encodings(self):
        plain = None
        for encoding in ("plain", "xz", "content-encoding", "gzip"):
            with self.subTest(encoding=encoding):
                self.p.control(xmltv_encoding=encoding)
                xml = self.fetch(encoding)
                plain = plain or xml
                self.assertEqual(xml, plain)

    def test_refused_and_cut(self):
        self.p.control(status=403, only="/xmltv.php")
        self.assertEqual(self.p.request("/xmltv.php?username=demo&password=demo")[0], 403)
        self.assertEqual(self.p.api(action="get_live_categories")[0], 200)
        self.p.control(reset=1, cut_after=500, only="/xmltv.php")
        with self.assertRaises(http.client.IncompleteRead):
            self.p.request("/xmltv.php?username=demo&password=demo")

    def test_bad_switches(self):
        for params in ({"xmltv_shape": "sideways"}, {"xmltv_encoding": "zip"}, {"xmltv_guide": "huge"}):
            with self.subTest(**params):
                self.assertEqual(self.p.control(**params)[0], 400)

    def test_big_guide_shape(self):
        # The generator of the big guide, on 40 of its 20,000 channels: about 50 programmes a
        # channel over the week, back to back.
        sys.path.insert(0, HERE)
        import xmltv
        day = int(time.time()) // 86400 * 86400
        _, channels, programmes = self.parse(b"".join(xmltv.big_parts(day, channels=40)))
        self.assertEqual(len(channels), 40)
        self.assertTrue(40 * 40 <= len(programmes) <= 40 * 90, len(programmes))
        first = [p for p in programmes if p.get("channel") == "ch100000.en"]
        for a, b in zip(first, first[1:]):
            self.assertEqual(a.get("stop"), b.get("start"))
        # Shows come back with the same texts: about a third of the programmes have their own.
        texts = {(p.findtext("title"), p.findtext("desc")) for p in programmes}
        self.assertTrue(len(programmes) // 5 <= len(texts) <= len(programmes) // 2, (len(texts), len(programmes)))


class M3uTest(unittest.TestCase):
    """/playlist.m3u, its gzip file and get.php: the catalogue as a list, the guarded channel,
    the faulty shapes and the big generated list."""

    def entries(self, body):
        text = body.decode("utf-8")
        lines = [l for l in text.splitlines() if l.strip()]
        self.assertTrue(lines[0].startswith("#EXTM3U"), lines[0])
        out = []
        for i, line in enumerate(lines):
            if line.startswith("#EXTINF"):
                j = i + 1
                while lines[j].startswith("#"):
                    j += 1
                out.append((line, lines[j]))
        return lines[0], out

    def test_catalogue_list_forms_agree(self):
        status, headers, plain = SHARED.request("/playlist.m3u")
        self.assertEqual(status, 200)
        self.assertIn("mpegurl", headers["Content-Type"])
        status, _, packed = SHARED.request("/playlist.m3u.gz")
        self.assertEqual(status, 200)
        self.assertEqual(packed[:2], b"\x1f\x8b")
        self.assertEqual(gzip.decompress(packed), plain)
        status, _, xtream = SHARED.request("/get.php?username=demo&password=demo&type=m3u_plus&output=ts")
        self.assertEqual((status, xtream), (200, plain))
        status, _, _ = SHARED.request("/get.php?username=demo&password=wrong&type=m3u_plus")
        self.assertEqual(status, 401)

    def test_entries_match_the_catalogue_and_guide(self):
        header, entries = self.entries(SHARED.request("/playlist.m3u")[2])
        self.assertIn("x-tvg-url=", header)
        live = SHARED.api_json(action="get_live_streams")
        channels = [e for e in entries if "/live/" in e[1]]
        self.assertEqual(len(channels), len(live))
        guide = SHARED.request("/xmltv.php?username=demo&password=demo")[2]
        guide_ids = set(re.findall(rb'<channel id="([^"]+)"', gzip.decompress(guide)))
        with_id = [re.search(r'tvg-id="([^"]*)"', info).group(1) for info, _ in channels]
        self.assertTrue(all(i.encode() in guide_ids for i in with_id if i))
        self.assertTrue(all('group-title="' in info and "tvg-chno=" in info for info, _ in channels))
        archive = [(info, url) for info, url in channels if 'catchup="default"' in info]
        self.assertTrue(archive)
        source = re.search(r'catchup-source="([^"]+)"', archive[0][0]).group(1)
        start = int(time.time()) - 3600
        path = source.replace("{utc}", str(start - start % 60)).replace("{duration:60}", "30")
        status, _, body = SHARED.request(urlsplit(path).path + "?" + urlsplit(path).query)
        self.assertEqual(status, 200, body[:200])
        self.assertTrue(any("/movie/" in url for _, url in entries))
        self.assertTrue(any("/series/" in url and re.search(r"S\d\dE\d\d", info) for info, url in entries))

    def test_guarded_channel_needs_its_headers(self):
        body = SHARED.request("/playlist.m3u")[2].decode()
        block = body[body.index("#EXTVLCOPT:http-user-agent="):]
        self.assertIn("#EXTVLCOPT:http-referrer=http://referer.test/", block.split("#EXTINF")[0])
        url = [l for l in block.splitlines() if not l.startswith("#")][0]
        path = urlsplit(url).path
        self.assertEqual(SHARED.request(path)[0], 403)
        self.assertEqual(SHARED.request(path, {"User-Agent": "CorvelTestAgent/1.0"})[0], 403)
        status, _, data = SHARED.request(path, {"User-Agent": "CorvelTestAgent/1.0", "Referer": "http://referer.test/"})
        self.assertEqual(status, 200)
        self.assertEqual(data[:1], b"\x47")

    def test_faulty_shapes(self):
        expected = {
            "html": lambda b: b.lstrip().startswith(b"<"),
            "json": lambda b: b.startswith(b"{"),
            "truncated": lambda b: b.rstrip().splitlines()[-1].startswith(b"#EXTINF"),
            "bom-crlf": lambda b: b.startswith(b"\xef\xbb\xbf#EXTM3U") and b"\r\n" in b,
            "latin1": lambda b: b"Caf\xe9" in b,
            "long-line": lambda b: max(len(l) for l in b.splitlines()) > 1 << 20,
        }
        for shape, check in expected.items():
            with self.subTest(shape=shape):
                p = Provider("--m3u-shape", shape)
                try:
                    status, _, body = p.request("/playlist.m3u")
                    self.assertEqual(status, 200)
                    self.assertTrue(check(body), body[:120])
                finally:
                    p.stop()

    def test_big_list_made_once(self):
        cache = os.path.join(TMP, "m3u-cache")
        p = Provider("--m3u", "big", "--guide-cache", cache)
        try:
            status, _, body = p.request("/playlist.m3u", timeout=120)
            self.assertEqual(status, 200)
            self.assertEqual(body.count(b"#EXTINF"), 200_000)
            self.assertGreater(len(body), 40 << 20)
            made = os.listdir(cache)
            self.assertEqual(len(made), 1)
            mtime = os.path.getmtime(os.path.join(cache, made[0]))
            self.assertEqual(p.request("/playlist.m3u", timeout=120)[2], body)
            self.assertEqual(os.path.getmtime(os.path.join(cache, made[0])), mtime)
        finally:
            p.stop()


class MediaTest(unittest.TestCase):
    def test_range_requests(self):
        data = media_bytes("movie.mp4")
        size = len(data)
        cases = [  # Range header, status, first byte, last byte
            (None, 200, 0, size - 1),
            ("bytes=0-99", 206, 0, 99),
            ("bytes=100-", 206, 100, size - 1),
            ("bytes=-50", 206, size - 50, size - 1),
            (f"bytes=10-{size + 1000}", 206, 10, size - 1),
            ("bytes=5-1", 200, 0, size - 1),  # invalid: ignored
            ("items=0-1", 200, 0, size - 1),
        ]
        for header, status, first, last in cases:
            with self.subTest(range=header):
                got_status, headers, body = SHARED.request("/movie/demo/demo/300001.mp4",
                                                           {"Range": header} if header else {})
                self.assertEqual(got_status, status)
                self.assertEqual(body, data[first:last + 1])
                self.assertEqual(int(headers["Content-Length"]), last - first + 1)
                if status == 206:
                    self.assertEqual(headers["Content-Range"], f"bytes {first}-{last}/{size}")
        status, headers, body = SHARED.request("/movie/demo/demo/300001.mp4", {"Range": f"bytes={size}-"})
        self.assertEqual((status, headers["Content-Range"], body), (416, f"bytes */{size}", b""))

    def test_every_id_maps_onto_a_file(self):
        cases = [("/live/demo/demo/1001.ts", "live.ts", "video/mp2t"),
                 ("/live/demo/demo/77.ts", "live.ts", "video/mp2t"),
                 ("/movie/demo/demo/300007.mkv", "movie.mkv", "video/x-matroska"),
                 ("/series/demo/demo/10000121.mp4", "episode.mp4", "video/mp4")]
        for path, name, ctype in cases:
            with self.subTest(path=path):
                status, headers, body = SHARED.request(path)
                self.assertEqual((status, headers["Content-Type"]), (200, ctype))
                self.assertEqual(body, media_bytes(name))
        status, headers, body = SHARED.request("/movie/demo/demo/300001.mp4", method="HEAD")
        self.assertEqual((status, body), (200, b""))
        self.assertEqual(int(headers["Content-Length"]), len(media_bytes("movie.mp4")))

    def test_refused_and_escaping_paths(self):
        cases = [("/movie/demo/nope/300001.mp4", 401), ("/live/x/demo/1001.ts", 401),
                 ("/hls/demo/bad/1001/0.ts", 401),
                 ("/movie/demo/demo/../../fake_provider.py", 404),
                 ("/movie/demo/demo/..%2F..%2Ffake_provider.py", 404),
                 ("/movie/demo/demo/300001.avi", 404), ("/movie/demo/demo/abc.mp4", 404),
                 ("/series/demo/demo/1/2.mp4", 404), ("/hls/demo/demo/1001/../../index.m3u8", 404),
                 ("/media/movie.mp4", 404)]
        for path, status in cases:
            with self.subTest(path=path):
                got, _, body = SHARED.request(path)
                self.assertEqual(got, status)
                self.assertLess(len(body), 200)

    def test_hls_playlist_is_live_and_its_segments_play(self):
        status, headers, body = SHARED.request("/live/demo/demo/1002.m3u8")
        self.assertEqual(status, 200)
        text = body.decode()
        self.assertNotIn("#EXT-X-ENDLIST", text)
        segments = [line for line in text.splitlines() if line and not line.startswith("#")]
        self.assertGreaterEqual(len(segments), 2)
        for path in segments:
            self.assertRegex(path, r"^/hls/demo/demo/1002/\d+\.ts$")
            status, headers, seg = SHARED.request(path)
            self.assertEqual((status, headers["Content-Type"], seg[:1]), (200, "video/mp2t", b"\x47"))

    def test_movie_tracks_over_http(self):
        base = f"http://127.0.0.1:{SHARED.port}"
        for ext, sub_codec in (("mp4", "mov_text"), ("mkv", "subrip")):
            with self.subTest(ext=ext):
                out = subprocess.run(
                    ["ffprobe", "-v", "error", "-user_agent", "CorvelPlayer/1.0", "-show_entries",
                     "stream=codec_type,codec_name:stream_tags=language", "-of", "json",
                     f"{base}/movie/demo/demo/300003.{ext}"], capture_output=True, check=True, text=True)
                streams = json.loads(out.stdout)["streams"]
                audio = [s["tags"]["language"] for s in streams if s["codec_type"] == "audio"]
                subs = [(s["codec_name"], s["tags"]["language"]) for s in streams if s["codec_type"] == "subtitle"]
                self.assertEqual(audio, ["ara", "eng"])
                self.assertEqual(subs, [(sub_codec, "ara"), (sub_codec, "eng")])
        entries = [e for e in SHARED.log_entries() if e["path"].startswith("/movie/demo/***/300003.")]
        self.assertTrue(entries)
        self.assertTrue(all(e["user_agent"] == "CorvelPlayer/1.0" for e in entries))


class RequestLogTest(unittest.TestCase):
    def test_every_request_is_logged_without_the_password(self):
        p = Provider("--password", "Pa55word", "--live-once")
        try:
            p.api("demo", "Pa55word", action="get_live_categories")
            p.request("/live/demo/Pa55word/1001.ts", {"User-Agent": "CorvelPlayer/1.0", "Range": "bytes=0-9"})
            p.api("demo", "wrong")
            entries = p.log_entries(3)
            self.assertEqual(len(entries), 3)
            # A stream's entry is written when its answer ends, which can be after the next
            # request's: find the entries by what they are, not by their order.
            api = next(e for e in entries if e.get("action") == "get_live_categories")
            live = next(e for e in entries if e["path"].startswith("/live/"))
            bad = next(e for e in entries if e["path"] == "/player_api.php" and e is not api)
            self.assertEqual((api["path"], api["action"], api["status"], api["auth"]),
                             ("/player_api.php", "get_live_categories", 200, True))
            self.assertEqual((live["path"], live["status"], live["user_agent"], live["range"], live["bytes"]),
                             ("/live/demo/***/1001.ts", 206, "CorvelPlayer/1.0", "bytes=0-9", 10))
            self.assertFalse(bad["auth"])
            with open(p.log_file, encoding="utf-8") as f:
                self.assertNotIn("Pa55word", f.read())
        finally:
            p.stop()


class SwitchesTest(unittest.TestCase):
    def setUp(self):
        self.p = Provider("--vod", "5", "--live", "5", "--series", "2")

    def tearDown(self):
        self.assertEqual(self.p.stop(), 0)

    def test_delay_status_and_only(self):
        status, _, body = self.p.control(delay_ms=400)
        self.assertEqual((status, json.loads(body)["delay_ms"]), (200, 400))
        began = time.monotonic()
        self.assertEqual(self.p.api()[0], 200)
        self.assertGreaterEqual(time.monotonic() - began, 0.4)
        self.p.control(reset=1, status=503)
        self.assertEqual(self.p.api()[0], 503)
        self.assertEqual(self.p.request("/movie/demo/demo/300001.mp4")[0], 503)
        self.p.control(only="/movie/")
        self.assertEqual(self.p.api()[0], 200)
        self.assertEqual(self.p.request("/movie/demo/demo/300001.mp4")[0], 503)
        self.p.control(reset=1)
        self.assertEqual(self.p.request("/movie/demo/demo/300001.mp4")[0], 200)

    def test_bad_control_values_change_nothing(self):
        for params in ({"delay_ms": "-5"}, {"status": "99"}, {"status": "abc", "delay_ms": "10"},
                       {"refuse": "1", "refuse_ms": "soon"}):
            with self.subTest(**params):
                status, _, body = self.p.control(**params)
                self.assertEqual(status, 400)
                self.assertIn("error", json.loads(body))
        state = json.loads(self.p.control()[2])
        self.assertEqual((state["delay_ms"], state["status"]), (0, 0))
        self.assertEqual(self.p.api()[0], 200)

    def test_dropped_connections(self):
        self.p.control(drop=1)
        with self.assertRaises((http.client.RemoteDisconnected, ConnectionError)):
            self.p.api()
        self.p.control(drop=0, drop_next=2)
        for _ in range(2):
            with self.assertRaises((http.client.RemoteDisconnected, ConnectionError)):
                self.p.api()
        self.assertEqual(self.p.api()[0], 200)

    def test_cut_body(self):
        self.p.control(cut_after=1000)
        with self.assertRaises(http.client.IncompleteRead) as ctx:
            self.p.request("/movie/demo/demo/300001.mp4")
        self.assertEqual(len(ctx.exception.partial), 1000)
        # The movie's line is written once its connection is gone, possibly after other lines.
        deadline = time.monotonic() + 10
        while True:
            cuts = [e for e in self.p.log_entries() if e["path"].startswith("/movie/") and e.get("dropped")]
            if cuts or time.monotonic() > deadline:
                break
            time.sleep(0.05)
        self.assertTrue(cuts, "the cut movie request was never logged as dropped")
        self.assertEqual((cuts[-1]["status"], cuts[-1]["bytes"]), (200, 1000))

    def test_reset_and_stall_body(self):
        self.p.control(reset_after=1000)
        with self.assertRaises((http.client.IncompleteRead, ConnectionResetError)):
            self.p.request("/movie/demo/demo/300001.mp4")
        # A silent body: the headers and the first bytes come, then nothing until /__control?cut=1.
        self.p.control(reset=1, stall_after=1000)
        sock = socket.create_connection(("127.0.0.1", self.p.port), timeout=10)
        sock.sendall(b"GET /movie/demo/demo/300001.mp4 HTTP/1.1\r\nHost: x\r\n\r\n")
        received = b""
        while b"\r\n\r\n" not in received or len(received.split(b"\r\n\r\n", 1)[1]) < 1000:
            chunk = sock.recv(65536)
            self.assertTrue(chunk)
            received += chunk
        self.assertEqual(len(received.split(b"\r\n\r\n", 1)[1]), 1000)
        self.assertEqual(select.select([sock], [], [], 1.0)[0], [])  # silent, still open
        self.p.control(cut=1)
        while chunk := sock.recv(65536):
            self.assertLess(len(chunk), 1)  # nothing more comes before the close
        sock.close()
        entries = self.p.log_entries(6)
        self.assertTrue(any(e.get("stalled") for e in entries))

    def test_cut_ends_a_live_stream(self):
        conn = http.client.HTTPConnection("127.0.0.1", self.p.port, timeout=10)
        conn.request("GET", "/live/demo/demo/1001.ts")
        resp = conn.getresponse()
        self.assertEqual(len(resp.read(1000)), 1000)
        self.p.control(cut=1)
        deadline = time.monotonic() + 10
        while resp.read(1 << 15):
            self.assertLess(time.monotonic(), deadline, "the stream went on")
        conn.close()
        # New requests are served as before.
        self.assertEqual(self.p.request("/movie/demo/demo/300001.mp4")[0], 200)

    def test_hls_freeze(self):
        def playlist():
            return self.p.request("/live/demo/demo/1001.m3u8")[2].decode()

        def segments():
            return [line for line in playlist().splitlines() if line and not line.startswith("#")]
        self.p.control(hls_freeze=1)
        frozen = segments()
        # Longer than a segment: a live playlist would have moved on meanwhile.
        target = int(re.search(r"#EXT-X-TARGETDURATION:(\d+)", playlist()).group(1))
        time.sleep(target + 0.5)
        self.assertEqual(segments(), frozen)
        self.p.control(hls_freeze=0)
        deadline = time.monotonic() + 15
        while segments() == frozen:
            self.assertLess(time.monotonic(), deadline, "the playlist did not advance again")
            time.sleep(0.2)

    def _refused(self):
        try:
            socket.create_connection(("127.0.0.1", self.p.port), timeout=2).close()
            return False
        except ConnectionRefusedError:
            return True
        except ConnectionResetError:
            # Accepted by a listening socket that was closing as we connected: not down yet.
            return False

    def _wait_until_serving(self, seconds):
        deadline = time.monotonic() + seconds
        while self._refused():
            self.assertLess(time.monotonic(), deadline, "did not re-open")
            time.sleep(0.05)

    def test_refuse_and_reopen_after_a_time(self):
        conn = http.client.HTTPConnection("127.0.0.1", self.p.port, timeout=10)
        conn.request("GET", "/player_api.php?username=demo&password=demo")
        conn.getresponse().read()  # a kept-alive connection, cut by the refusal
        status, _, _ = self.p.control(refuse=1, refuse_ms=1500)
        self.assertEqual(status, 200)
        time.sleep(0.2)
        self.assertTrue(self._refused())
        with self.assertRaises((http.client.HTTPException, ConnectionError)):
            conn.request("GET", "/player_api.php?username=demo&password=demo")
            conn.getresponse().read()
        conn.close()
        self._wait_until_serving(10)
        self.assertEqual(self.p.api()[0], 200)

    def test_down_after_cut(self):
        # The server goes away when the cut comes, once, and is back after the given time.
        self.p.control(cut_after=1000, down_after_cut=1500, only="/movie/")
        with self.assertRaises(http.client.IncompleteRead):
            self.p.request("/movie/demo/demo/300001.mp4")
        deadline = time.monotonic() + 5
        while not self._refused():
            self.assertLess(time.monotonic(), deadline, "did not refuse after the cut")
            time.sleep(0.05)
        self._wait_until_serving(10)
        self.assertEqual(json.loads(self.p.control()[2])["down_after_cut"], 0)

    def test_refuse_and_reopen_by_signal(self):
        os.kill(self.p.proc.pid, signal.SIGUSR2)
        deadline = time.monotonic() + 5
        while not self._refused():
            self.assertLess(time.monotonic(), deadline, "did not refuse")
            time.sleep(0.05)
        time.sleep(0.3)
        self.assertTrue(self._refused())
        os.kill(self.p.proc.pid, signal.SIGUSR1)
        self._wait_until_serving(5)
        self.assertEqual(self.p.api()[0], 200)

    def test_switches_from_flags(self):
        p = Provider("--status", "500", "--only", "/player_api.php", "--refuse-ms", "800")
        try:
            self.assertTrue(self._refused_at(p))
            deadline = time.monotonic() + 10
            while self._refused_at(p):
                self.assertLess(time.monotonic(), deadline)
                time.sleep(0.05)
            self.assertEqual(p.api()[0], 500)
            self.assertEqual(p.request("/images/logo/1.png")[0], 200)
        finally:
            self.assertEqual(p.stop(), 0)

    @staticmethod
    def _refused_at(p):
        try:
            socket.create_connection(("127.0.0.1", p.port), timeout=2).close()
            return False
        except ConnectionRefusedError:
            return True


class OneConnectionTest(unittest.TestCase):
    """--one-connection: a second stream while one is sent is refused; a closed one frees the slot."""

    @classmethod
    def setUpClass(cls):
        cls.p = Provider("--one-connection")

    @classmethod
    def tearDownClass(cls):
        cls.p.stop()

    def open_stream(self, stream_id):
        conn = http.client.HTTPConnection("127.0.0.1", self.p.port, timeout=10)
        conn.request("GET", f"/live/demo/demo/{stream_id}.ts")
        return conn, conn.getresponse()

    def stream_events(self):
        return [e for e in self.p.log_entries() if "stream" in e]

    def test_second_stream_is_refused_while_the_first_plays(self):
        conn, resp = self.open_stream(1001)
        self.assertEqual(resp.status, 200)
        self.assertEqual(len(resp.read(1000)), 1000)
        second, refused = self.open_stream(1002)
        self.assertEqual(refused.status, 403)
        second.close()
        resp.close()
        conn.close()
        events = self.stream_events()
        self.assertIn({"stream": "refused", "name": "live/1002", "open": 2},
                      [{k: e[k] for k in ("stream", "name", "open")} for e in events])

    def test_closing_frees_the_slot_at_once(self):
        for stream_id in (1001, 1002, 1003):
            conn, resp = self.open_stream(stream_id)
            self.assertEqual(resp.status, 200, stream_id)
            self.assertEqual(len(resp.read(1000)), 1000)
            resp.close()
            conn.close()
        opens = [e for e in self.stream_events() if e["stream"] == "open"]
        self.assertTrue(opens)
        self.assertTrue(all(e["open"] == 1 for e in opens), opens)


class LifecycleTest(unittest.TestCase):
    def test_sigterm_stops_and_removes_the_port_file(self):
        p = Provider()
        conn = http.client.HTTPConnection("127.0.0.1", p.port, timeout=20)
        conn.request("GET", "/live/demo/demo/1001.ts")
        resp = conn.getresponse()
        self.assertEqual(resp.status, 200)
        self.assertIsNone(resp.getheader("Content-Length"))
        once = media_bytes("live.ts")
        looped = resp.read(len(once) + 188)  # the live file, then again from its start
        self.assertEqual(looped, once + once[:188])
        self.assertEqual(p.stop(), 0)
        self.assertFalse(os.path.exists(p.port_file))
        conn.close()

    def test_port_taken_is_a_clear_error(self):
        out = subprocess.run([sys.executable, SERVER, "--port", str(SHARED.port), "--media-dir", MEDIA,
                              "--no-make-media"], capture_output=True, text=True, timeout=30)
        self.assertNotEqual(out.returncode, 0)
        self.assertIn("cannot listen", out.stderr)


class PanelTest(unittest.TestCase):
    """The provider panel on POST /api.php, its pairing page and its control endpoint."""

    @classmethod
    def setUpClass(cls):
        cls.p = Provider("--panel-key", "k1", "--panel-demo")

    @classmethod
    def tearDownClass(cls):
        cls.p.stop()

    def post(self, path, body, ctype="application/x-www-form-urlencoded"):
        conn = http.client.HTTPConnection("127.0.0.1", self.p.port, timeout=30)
        try:
            conn.request("POST", path, body=body.encode(), headers={"Content-Type": ctype})
            resp = conn.getresponse()
            return resp.status, resp.read()
        finally:
            conn.close()

    def api(self, **fields):
        status, body = self.post("/api.php", urlencode({"k": "k1", "mac": "aa:bb", "key": "123456",
                                                         "version": "linux-1.0.3", **fields}))
        return status, json.loads(body)

    def control(self, change):
        return json.loads(self.post("/__panel", json.dumps(change), "application/json")[1])

    def test_wrong_key_is_refused(self):
        status, body = self.post("/api.php", urlencode({"k": "nope", "action": "config"}))
        self.assertEqual(status, 403)

    def test_demo_assignment_and_withdrawal(self):
        status, answer = self.api(action="device")
        self.assertEqual(status, 200)
        self.assertEqual(answer["playlists"][0]["server"], f"http://127.0.0.1:{self.p.port}")
        self.control({"assign": {"*": None}})
        try:
            self.assertEqual(self.api(action="device")[1], {"playlists": []})
        finally:
            self.control({"assign": {"*": [answer["playlists"][0]]}})

    def test_codes_and_resellers(self):
        self.assertEqual(self.api(action="code", code="")[1], {"error": "code_required"})
        self.assertEqual(self.api(action="code", code="nope")[1], {"error": "code_invalid"})
        self.assertEqual(self.api(action="code", code="DEMO")[1]["rid"], 1)
        self.control({"resellers": {"2": {"status": "disabled", "hosts": []}}, "codes": {"off": 2}})
        self.assertEqual(self.api(action="code", code="off")[1], {"error": "code_unavailable"})
        answer = self.api(action="resellers", rids="0,2")[1]["resellers"]
        self.assertEqual(answer["0"], {"status": "unknown"})
        self.assertEqual(answer["2"]["status"], "disabled")

    def test_pairing_through_the_page(self):
        start = self.api(action="pair_start")[1]
        self.assertEqual(self.api(action="pair_poll", code=start["code"])[1], {"status": "waiting"})
        status, page = self.p.request(urlsplit(start["url"]).path + "?" + urlsplit(start["url"]).query)[::2]
        self.assertEqual(status, 200)
        self.assertIn(start["code"].encode(), page)
        status, page = self.post("/pair", urlencode({"pair": start["code"].lower(), "username": "u",
                                                     "password": "p", "code": "demo"}))
        self.assertIn(b"Sent", page)
        ready = self.api(action="pair_poll", code=start["code"])[1]
        self.assertEqual(ready, {"status": "ready", "username": "u", "password": "p", "code": "demo"})
        self.assertEqual(self.api(action="pair_poll", code=start["code"])[1], {"status": "expired"})

    def test_reports_and_log_hide_secrets(self):
        self.api(action="report", username="u", password="secret", title="T", server="http://s")
        reports = json.loads(self.p.request("/__panel")[2])["reports"]
        self.assertEqual(reports[-1]["password"], "***")
        # A line is written once its answer is complete: the report's may come after the
        # answer to the next request.
        deadline = time.monotonic() + 10
        text = read_text(self.p.log_file)
        while '"action": "report"' not in text and time.monotonic() < deadline:
            time.sleep(0.05)
            text = read_text(self.p.log_file)
        self.assertNotIn("secret", text)
        self.assertNotIn('"k1"', text)
        self.assertIn('"action": "report"', text)

    def test_matches_minutes_and_switches(self):
        answer = self.api(action="matches")[1]
        self.assertTrue(answer["on"])
        live = [m for m in answer["matches"] if m.get("live") and m["st"] != "HT"]
        self.assertTrue(live and all(isinstance(m["min"], int) for m in live))
        self.control({"matches": {"on": False}})
        try:
            self.assertFalse(self.api(action="matches")[1]["on"])
        finally:
            self.control({"matches": {"on": True}})


if __name__ == "__main__":
    unittest.main(verbosity=2)

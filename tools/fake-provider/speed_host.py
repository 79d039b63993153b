"""The speed-test host of the local provider: GET /__down?bytes=N answers N bytes, POST /__up reads
and discards the body. Both directions can be throttled to a total rate shared by every connection
(--speed-limit, or /__control?speed_limit=), and downloads can be made to stall after their
headers (/__control?speed_stall=1) until the client goes away."""

import json
import select
import threading
import time

CHUNK = 16 * 1024
MAX_DOWN = 1_000_000_000


class RateLimit:
    """A total rate in bytes per second shared by every thread that takes from it (0: no limit)."""

    def __init__(self, rate):
        self.rate = rate
        self._next = 0.0
        self._lock = threading.Lock()

    def take(self, n, stopping):
        """Waits until n more bytes fit in the rate; False when the server is stopping."""
        with self._lock:
            rate = self.rate
            if rate <= 0:
                return True
            now = time.monotonic()
            start = max(now, self._next)
            self._next = start + n / rate
        wait = start - time.monotonic()
        return not (wait > 0 and stopping.wait(wait))


class SpeedHost:
    def __init__(self, limit):
        self.down = RateLimit(limit)
        self.up = RateLimit(limit)
        self.stall = False
        self.active = 0
        self._lock = threading.Lock()

    def update(self, query):
        """Applies speed_limit= and speed_stall= from a /__control query; returns an error or None."""
        limit = query.get("speed_limit")
        stall = query.get("speed_stall")
        if limit is not None and not limit.isdigit():
            return "speed_limit must be a non-negative integer"
        if stall not in (None, "0", "1"):
            return "speed_stall must be 0 or 1"
        if limit is not None:
            self.down.rate = self.up.rate = int(limit)
        if stall is not None:
            self.stall = stall == "1"
        return None

    def state(self):
        with self._lock:
            return {"speed_limit": self.down.rate, "speed_stall": int(self.stall), "speed_active": self.active}

    def _enter(self, delta):
        with self._lock:
            self.active += delta

    def serve_down(self, handler, stopping):
        try:
            n = min(max(int(handler.query.get("bytes", "0")), 0), MAX_DOWN)
        except ValueError:
            n = 0
        self._enter(1)
        try:
            handler.send_response(200)
            handler.send_header("Content-Type", "application/octet-stream")
            handler.send_header("Content-Length", str(n))
            handler.send_header("Cache-Control", "no-store")
            handler.end_headers()
            if n and self.stall:
                return self._stall(handler, stopping)
            block = bytes(CHUNK)
            left = n
            while left > 0:
                size = min(CHUNK, left)
                if not self.down.take(size, stopping):
                    return handler._drop()
                handler.wfile.write(block[:size])
                handler._sent += size
                left -= size
        finally:
            self._enter(-1)

    def _stall(self, handler, stopping):
        """Sends nothing more until the client closes the connection or the server stops."""
        conn = handler.connection
        while not stopping.is_set() and self.stall:
            readable, _, _ = select.select([conn], [], [], 0.2)
            if readable:
                try:
                    if not conn.recv(1, 0):
                        break
                except OSError:
                    break
        handler.close_connection = True

    def serve_up(self, handler, stopping):
        self._enter(1)
        try:
            try:
                left = max(int(handler.headers.get("Content-Length", "0")), 0)
            except ValueError:
                left = 0
            received = 0
            while left > 0:
                size = min(64 * 1024, left)
                if not self.up.take(size, stopping):
                    return handler._drop()
                data = handler.rfile.read(size)
                if not data:
                    handler.close_connection = True
                    return None
                received += len(data)
                left -= len(data)
            body = json.dumps({"received": received}).encode()
            handler.send_response(200)
            handler.send_header("Content-Type", "application/json")
            handler.send_header("Content-Length", str(len(body)))
            handler.end_headers()
            handler.wfile.write(body)
            handler._sent += len(body)
        finally:
            self._enter(-1)
        return None

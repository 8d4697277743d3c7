"""A small client of the browser's DevTools protocol for the page tests.

Chromium runs headless with --remote-debugging-pipe: it reads commands on
its file descriptor 3 and writes replies and events on 4, each message one
JSON text ended by a NUL byte.  No socket is opened and nothing but the
standard library is needed.

    with Browser.start(find_chromium()) as browser:
        page = browser.new_page()
        page.open("file:///tmp/run.html")
        page.evaluate("document.title")
"""

import base64
import fcntl
import json
import os
import select
import shutil
import signal
import struct
import subprocess
import tempfile
import time
import zlib

# Flags for a quiet, offline, reproducible browser.
CHROMIUM_FLAGS = [
    "--headless",
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--no-default-browser-check",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    "--disable-extensions",
    "--disable-default-apps",
    "--mute-audio",
    "--hide-scrollbars",
    "--disable-dev-shm-usage",
    "--remote-debugging-pipe",
]


class ProtocolError(Exception):
    """A command that the browser answered with an error."""


def find_chromium():
    """The browser to run: VORA_CHROMIUM, else chromium or a browser of a
    similar name on PATH; None when there is none."""
    named = os.environ.get("VORA_CHROMIUM")
    if named:
        return named if os.path.isfile(named) and os.access(named, os.X_OK) else shutil.which(named)
    for name in ("chromium", "chromium-browser", "google-chrome", "chrome"):
        path = shutil.which(name)
        if path:
            return path
    return None


class Browser:
    """One headless browser process and its protocol connection."""

    def __init__(self, process, to_browser, from_browser, profile):
        self.process = process
        self.to_browser = to_browser
        self.from_browser = from_browser
        self.profile = profile
        self.buffer = b""
        self.next_id = 0
        self.events = []  # every event received, in order

    @classmethod
    def start(cls, executable, extra_flags=()):
        profile = tempfile.mkdtemp(prefix="vora-chromium-")
        flags = list(CHROMIUM_FLAGS) + ["--user-data-dir=" + profile]
        # A sandbox needs a user other than root; the kit's users are not.
        if os.geteuid() == 0:
            flags.append("--no-sandbox")
        flags += list(extra_flags)
        commands_read, commands_write = os.pipe()
        replies_read, replies_write = os.pipe()

        def place_pipes():
            # In the child: the browser's end of each pipe on 3 and 4.  The
            # copies above 9 keep dup2 from folding a descriptor onto itself.
            a = fcntl.fcntl(commands_read, fcntl.F_DUPFD, 10)
            b = fcntl.fcntl(replies_write, fcntl.F_DUPFD, 10)
            os.dup2(a, 3, inheritable=True)
            os.dup2(b, 4, inheritable=True)

        process = subprocess.Popen(
            [executable] + flags + ["about:blank"],
            stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
            close_fds=False,
            preexec_fn=place_pipes,
            start_new_session=True,
        )
        os.close(commands_read)
        os.close(replies_write)
        browser = cls(process, commands_write, replies_read, profile)
        browser.call("Browser.getVersion", timeout=60)
        return browser

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        try:
            self.send("Browser.close")
            self.process.wait(timeout=10)
        except Exception:
            pass
        if self.process.poll() is None:
            try:
                os.killpg(self.process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.process.wait()
        for fd in (self.to_browser, self.from_browser):
            try:
                os.close(fd)
            except OSError:
                pass
        shutil.rmtree(self.profile, ignore_errors=True)

    def send(self, method, params=None, session=None):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        data = json.dumps(message).encode() + b"\0"
        while data:
            written = os.write(self.to_browser, data)
            data = data[written:]
        return self.next_id

    def receive(self, deadline):
        """The next message, or None when the deadline has passed."""
        while b"\0" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            ready, _, _ = select.select([self.from_browser], [], [], left)
            if not ready:
                return None
            chunk = os.read(self.from_browser, 1 << 20)
            if not chunk:
                raise ProtocolError("the browser closed its pipe (it has exited)")
            self.buffer += chunk
        text, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(text)

    def call(self, method, params=None, session=None, timeout=30):
        wanted = self.send(method, params, session)
        deadline = time.monotonic() + timeout
        while True:
            message = self.receive(deadline)
            if message is None:
                raise ProtocolError("no answer to %s in %s s" % (method, timeout))
            if message.get("id") == wanted:
                if "error" in message:
                    raise ProtocolError("%s: %s" % (method, message["error"]))
                return message.get("result", {})
            if "method" in message:
                self.events.append(message)

    def wait_event(self, method, session=None, timeout=30, after=0):
        """The first event of that method (from event number `after` on)."""
        deadline = time.monotonic() + timeout
        seen = after
        while True:
            for event in self.events[seen:]:
                if event["method"] == method and (session is None or event.get("sessionId") == session):
                    return event
            seen = len(self.events)
            message = self.receive(deadline)
            if message is None:
                raise ProtocolError("no %s event in %s s" % (method, timeout))
            if "method" in message:
                self.events.append(message)

    def new_page(self, width=1280, height=900):
        target = self.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = self.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        page = Page(self, target, session)
        for domain in ("Page", "Runtime", "Log", "Network"):
            page.call(domain + ".enable")
        page.call(
            "Emulation.setDeviceMetricsOverride",
            {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False},
        )
        return page


class Page:
    """One tab, reached through its flat session."""

    def __init__(self, browser, target, session):
        self.browser = browser
        self.target = target
        self.session = session
        self.first_event = len(browser.events)

    def call(self, method, params=None, timeout=30):
        return self.browser.call(method, params, self.session, timeout)

    def my_events(self, method=None):
        return [
            e
            for e in self.browser.events[self.first_event:]
            if e.get("sessionId") == self.session and (method is None or e["method"] == method)
        ]

    def open(self, url, timeout=60):
        """Loads url and waits for its load event and for the page's script
        to say it is ready; returns the seconds from the navigation to that."""
        mark = len(self.browser.events)
        started = time.monotonic()
        result = self.call("Page.navigate", {"url": url}, timeout)
        if result.get("errorText"):
            raise ProtocolError("cannot open %s: %s" % (url, result["errorText"]))
        self.browser.wait_event("Page.loadEventFired", self.session, timeout, after=mark)
        self.wait_for("window.voraPage && window.voraPage.ready === true", timeout)
        return time.monotonic() - started

    def evaluate(self, expression, timeout=30):
        result = self.call(
            "Runtime.evaluate",
            {"expression": expression, "returnByValue": True, "awaitPromise": True},
            timeout,
        )
        if "exceptionDetails" in result:
            details = result["exceptionDetails"]
            text = details.get("exception", {}).get("description") or details.get("text")
            raise ProtocolError("evaluating %r: %s" % (expression[:200], text))
        return result["result"].get("value")

    def wait_for(self, expression, timeout=10):
        """Evaluates expression until it is true; its last value otherwise."""
        deadline = time.monotonic() + timeout
        while True:
            value = self.evaluate(expression)
            if value or time.monotonic() > deadline:
                if not value:
                    raise ProtocolError("still false after %s s: %s" % (timeout, expression))
                return value
            time.sleep(0.05)

    def press(self, key, code, key_code):
        """Sends one key press to the element that has the focus."""
        base = {"key": key, "code": code, "windowsVirtualKeyCode": key_code}
        text = {"Enter": "\r", " ": " "}.get(key)
        down = dict(base, type="keyDown")
        if text:
            down["text"] = text
        self.call("Input.dispatchKeyEvent", down)
        self.call("Input.dispatchKeyEvent", dict(base, type="keyUp"))

    def type_text(self, text):
        self.call("Input.insertText", {"text": text})

    def console_problems(self):
        """Console errors, uncaught exceptions and browser log errors."""
        problems = []
        for event in self.my_events():
            method, params = event["method"], event.get("params", {})
            if method == "Runtime.exceptionThrown":
                details = params.get("exceptionDetails", {})
                problems.append("exception: " + str(details.get("exception", {}).get("description") or details.get("text")))
            elif method == "Runtime.consoleAPICalled" and params.get("type") in ("error", "assert"):
                problems.append("console.%s: %s" % (params["type"], [a.get("value", a.get("description")) for a in params.get("args", [])]))
            elif method == "Log.entryAdded" and params.get("entry", {}).get("level") == "error":
                problems.append("log: " + params["entry"].get("text", ""))
        return problems

    def requests(self):
        """The URL of every request the page made."""
        return [e["params"]["request"]["url"] for e in self.my_events("Network.requestWillBeSent")]

    def screenshot(self):
        """The tab as it is drawn.  A tab behind another one may have no
        fresh frame, so it is brought to the front and drawn twice first."""
        self.call("Page.bringToFront")
        self.evaluate("new Promise(done => requestAnimationFrame(() => requestAnimationFrame(() => done(true))))")
        return base64.b64decode(self.call("Page.captureScreenshot", {"format": "png"})["data"])

    def close(self):
        self.browser.call("Target.closeTarget", {"targetId": self.target})


def decode_png(data):
    """(width, height, channels, rows) of an 8-bit RGB or RGBA PNG without
    interlacing, as the browser writes its screenshots; each row a bytes
    object of width * channels values."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG image")
    at, idat, header = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        at += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError("unsupported PNG: depth %d, colour type %d, interlace %d" % (depth, colour, interlace))
    channels = 3 if colour == 2 else 4
    stride = width * channels
    raw = zlib.decompress(idat)
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            left = line[x - channels] if x >= channels else 0
            up = previous[x]
            corner = previous[x - channels] if x >= channels else 0
            if kind == 1:
                line[x] = (line[x] + left) & 255
            elif kind == 2:
                line[x] = (line[x] + up) & 255
            elif kind == 3:
                line[x] = (line[x] + ((left + up) >> 1)) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                predictor = left if pa <= pb and pa <= pc else (up if pb <= pc else corner)
                line[x] = (line[x] + predictor) & 255
        rows.append(bytes(line))
        previous = line
    return width, height, channels, rows

"""What the browser tests share: a board of their own on 127.0.0.1 serving the
web build, headless Chromium through chromium-driver, bounded waits by
polling, the page's own report of the game (window.neroka.state()), the
canvas's picture, and key events for input scripts.

Every wait polls with a generous bound; nothing sleeps for a fixed time or
decides by elapsed time.
"""
import base64
import io
import json
import os
import pathlib
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.request
import zlib

SKIP = 77  # CTest's SKIP_RETURN_CODE for these tests


class Failure(Exception):
    pass


def wait_for(what, check, bound=300.0, every=0.05, alive=None):
    """Polls check() until it gives something true; fails after `bound` seconds
    or at once when `alive()` says the watched program has ended."""
    end = time.monotonic() + bound
    while True:
        value = check()
        if value:
            return value
        if alive is not None and not alive():
            raise Failure(f"{what}: the program ended first")
        if time.monotonic() > end:
            raise Failure(f"{what}: not within {bound:.0f} s")
        time.sleep(every)


class Scratch:
    """A fresh folder, removed afterwards."""

    def __enter__(self):
        self.path = pathlib.Path(tempfile.mkdtemp(prefix="neroka-web-"))
        return self.path

    def __exit__(self, *exc):
        shutil.rmtree(self.path, ignore_errors=True)


class Board:
    """neroka-board on 127.0.0.1 (a free port) with the build's web game."""

    def __init__(self, build, scratch, web=None):
        self.log = open(scratch / "board.log", "wb")
        port_file = scratch / "port"
        self.process = subprocess.Popen(
            [str(build / "neroka-board"), "--listen", "127.0.0.1:0", "--port-file",
             str(port_file), "--db", "sqlite:" + str(scratch / "board.db"), "--web",
             str(web or build / "web"), "--workers", "2", "--rate", "0", "--record", ""],
            stdout=self.log, stderr=subprocess.STDOUT)
        wait_for("the board listening", port_file.exists, 120, alive=self.alive)
        self.port = int(wait_for("the board's port", lambda: port_file.read_text().strip(), 60))
        self.url = f"http://127.0.0.1:{self.port}"
        # It listens at once and answers 503 "starting" until its ranking is loaded.
        wait_for("the board ready", lambda: self.get("/healthz")[0] == 200, 120, alive=self.alive)

    def alive(self):
        return self.process.poll() is None

    def get(self, path, headers=None):
        """(status, headers, body) of a GET."""
        try:
            request = urllib.request.Request(self.url + path, headers=headers or {})
            with urllib.request.urlopen(request, timeout=60) as r:
                return r.status, dict(r.headers), r.read()
        except urllib.error.HTTPError as e:
            return e.code, dict(e.headers), e.read()

    def stop(self):
        if self.alive():
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(60)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()


def chromium(scratch, width=900, height=760):
    """Headless Chromium through chromium-driver, with a profile of its own."""
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    scratch.mkdir(parents=True, exist_ok=True)
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    flags = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
             "--disable-component-update", "--disable-sync", f"--window-size={width},{height}",
             "--user-data-dir=" + str(scratch / "chromium")]
    if os.geteuid() == 0:
        flags.append("--no-sandbox")  # Chromium's sandbox refuses to run as root
    for flag in flags:
        options.add_argument(flag)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    service = Service("/usr/bin/chromedriver", log_output=str(scratch / "chromedriver.log")) \
        if "log_output" in Service.__init__.__code__.co_varnames \
        else Service("/usr/bin/chromedriver", log_path=str(scratch / "chromedriver.log"))
    driver = webdriver.Chrome(service=service, options=options)
    driver.set_script_timeout(60)
    return driver


def tools_present():
    return all(os.path.exists(p) for p in ("/usr/bin/chromium", "/usr/bin/chromedriver"))


def state(driver):
    return driver.execute_script("return window.neroka ? window.neroka.state() : null")


def wait_state(driver, what, check, bound=300.0):
    def look():
        s = state(driver)
        return s if s and check(s) else None
    return wait_for(what, look, bound)


def canvas_png(driver):
    url = driver.execute_script("return document.getElementById('screen').toDataURL('image/png')")
    return base64.b64decode(url.split(",", 1)[1])


def read_png(data):
    """(width, height, rows of (r, g, b)) of an 8-bit RGB or RGBA PNG."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    at, idat, width = 8, b"", 0
    while at < len(data):
        n = int.from_bytes(data[at:at + 4], "big")
        kind, body = data[at + 4:at + 8], data[at + 8:at + 8 + n]
        if kind == b"IHDR":
            width, height = int.from_bytes(body[0:4], "big"), int.from_bytes(body[4:8], "big")
            depth, colour = body[8], body[9]
            assert depth == 8 and colour in (2, 6), "8-bit RGB or RGBA"
            step = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        at += 12 + n
    raw = zlib.decompress(idat)
    stride = width * step
    rows, previous = [], bytearray(stride)
    for y in range(height):
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        f = raw[y * (stride + 1)]
        for i in range(stride):
            a = line[i - step] if i >= step else 0
            b = previous[i]
            c = previous[i - step] if i >= step else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * step:x * step + 3]) for x in range(width)])
        previous = line
    return width, height, rows


def count(rows, box, test):
    """Pixels in box (x1, y1, x2, y2) for which test((r, g, b)) holds."""
    x1, y1, x2, y2 = box
    return sum(1 for y in range(y1, y2) for x in range(x1, x2) if test(rows[y][x]))


def near(colour, tolerance):
    return lambda p: all(abs(a - b) <= tolerance for a, b in zip(p, colour))


def brightness(rows, box):
    x1, y1, x2, y2 = box
    total = sum(sum(rows[y][x]) for y in range(y1, y2) for x in range(x1, x2))
    return total / (3 * (x2 - x1) * (y2 - y1))


def keep_screenshot(name, data):
    """Keeps a picture for the record when NEROKA_WEB_SCREENSHOTS names a folder."""
    folder = os.environ.get("NEROKA_WEB_SCREENSHOTS")
    if folder:
        pathlib.Path(folder).mkdir(parents=True, exist_ok=True)
        (pathlib.Path(folder) / name).write_bytes(data)


# The input scripts' buttons (tools/sim/input_script.h) as the keys that hold
# them by default: U R D L, then raw buttons 1 to 4 (P is 4).
SCRIPT_KEYS = [("U", "ArrowUp"), ("R", "ArrowRight"), ("D", "ArrowDown"), ("L", "ArrowLeft"),
               ("1", "KeyZ"), ("2", "KeyX"), ("3", "KeyC"), ("4", "KeyV")]


def parse_script(text):
    """An input script as runs [frames, bits], bit i for SCRIPT_KEYS[i], read
    as tools/sim/input_script.cpp reads it."""
    names = [k for k, _ in SCRIPT_KEYS]
    lines = text.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    runs = []
    for line in lines:
        if line.lstrip(" \t\r").startswith("#"):
            continue  # a comment, not a frame
        compact = "".join(c for c in line.split("#", 1)[0] if c not in " \t\r").upper()
        frames, star, tokens = compact.partition("*")
        if not star:
            frames, tokens = "1", compact
        bits = 0
        for t in tokens:
            bits |= 1 << names.index("4" if t == "P" else t)
        runs.append([int(frames), bits])
    return runs


# Installed in the page: from the first frame of the game scene on, each
# frame's buttons as key events (KeyboardEvent.code) before the frame runs;
# until then a single tap of Z on the title's menu starts the play. The
# score is noted when the play's scene ends.
SCRIPTED_PLAY_JS = r"""
const runs = arguments[0], codes = arguments[1];
const t = { run: 0, used: 0, held: 0, tapAt: -1, start: -1, end: -1, score: -1, frames: 0 };
window.nerokaTest = t;
const key = (code, down) => window.dispatchEvent(
    new KeyboardEvent(down ? 'keydown' : 'keyup', { code: code, bubbles: true }));
const hold = (bits) => {
  for (let i = 0; i < codes.length; ++i) {
    const b = 1 << i;
    if ((bits & b) !== (t.held & b)) key(codes[i], (bits & b) !== 0);
  }
  t.held = bits;
};
window.neroka.module.nerokaBeforeFrame = function(n) {
  const s = window.neroka.state();
  if (t.start < 0) {
    if (s.scene === 11) {
      t.start = n;
    } else {
      if (t.tapAt < 0 && s.scene === 1 && s.phase === 10) { t.tapAt = n; hold(0x10); }
      else if (t.tapAt >= 0 && n === t.tapAt + 1) hold(0);
      return true;
    }
  }
  if (t.end >= 0) return true;
  if (s.scene !== 11) { t.end = n; t.score = s.score; hold(0); return true; }
  let bits = 0;
  while (t.run < runs.length && t.used >= runs[t.run][0]) { t.run += 1; t.used = 0; }
  if (t.run < runs.length) { bits = runs[t.run][1]; t.used += 1; }
  hold(bits);
  t.frames += 1;
  return true;
};
"""


def start_scripted_play(driver, script_text):
    driver.execute_script(SCRIPTED_PLAY_JS, parse_script(script_text), [c for _, c in SCRIPT_KEYS])


def scripted(driver):
    return driver.execute_script("return window.nerokaTest")


def sim_play(build, script_path):
    """neroka-sim --play's result for the script (the native rules)."""
    out = subprocess.run([str(build / "neroka-sim"), "--play", str(script_path)], check=True,
                         capture_output=True, text=True, timeout=600).stdout
    return json.loads(out)


def console_errors(driver):
    """The page's own errors (a missing favicon is no error of the game's)."""
    return [e["message"] for e in driver.get_log("browser")
            if e["level"] == "SEVERE" and "favicon.ico" not in e["message"]]


def run(tests, argv):
    """web_test.py NAME BUILD SOURCE: runs one named test; 77 when it cannot run here."""
    name, build, source = argv[1], pathlib.Path(argv[2]), pathlib.Path(argv[3])
    if not (build / "web" / "game.html").exists():
        print(f"no web build in {build}/web (scripts/web-build.sh)")
        return 1
    if not tools_present():
        print("chromium or chromium-driver is not installed (scripts/install-deps.sh)")
        return SKIP
    try:
        tests[name](build, source)
    except Failure as e:
        print(f"FAILED: {e}")
        return 1
    print("passed")
    return 0

#!/usr/bin/python3
"""The game in headless Chromium, measured: what the page downloads before
its first frame, how long until that frame, and over 10 s of a play the
frames a second and the latest any frame ran after its slot began.

usage: web_bench.py BUILD SOURCE [LOADS]
Prints rows "name|figure|unit|goal|ratio|met" for bench.sh. Figures are
medians over LOADS fresh page loads (default 5; min beside them).
"""
import statistics
import sys
import time
import pathlib

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tests" / "web"))
import webtest  # noqa: E402

TITLE, GAME = 1, 11

# Every resource of the page, with when it began and how many bytes came.
RESOURCES_JS = """
const nav = performance.getEntriesByType('navigation')[0];
const list = [{ start: 0, bytes: nav.transferSize || nav.encodedBodySize, name: nav.name }];
for (const r of performance.getEntriesByType('resource')) {
  list.push({ start: r.startTime, bytes: r.transferSize || r.encodedBodySize, name: r.name });
}
return list;
"""

# Each frame's lateness after its slot, from the page's own report.
WATCH_FRAMES_JS = """
const m = window.neroka.module, was = m.onNerokaFrame;
window.benchLate = [];
m.onNerokaFrame = function(n) {
  was(n);
  const s = window.neroka.state();
  window.benchLate.push(s.lastLateUs);
};
"""


def row(name, figure, unit, goal, ratio, met):
    print(f"{name}|{figure}|{unit}|{goal}|{ratio}|{1 if met else 0}")


def load(build, scratch, board, n):
    driver = webtest.chromium(scratch / f"load{n}")
    try:
        driver.get(board.url + "/play/")
        webtest.wait_state(driver, "the title", lambda s: s["scene"] == TITLE, 120)
        first = driver.execute_script("return window.neroka.firstFrameMs")
        ready = driver.execute_script("return window.neroka.runtimeAt")
        resources = driver.execute_script(RESOURCES_JS)
        before = sum(r["bytes"] for r in resources if r["start"] <= ready)
        return first, before, sum(r["bytes"] for r in resources)
    finally:
        driver.quit()


def play(build, scratch, board):
    from selenium.webdriver.common.action_chains import ActionChains
    driver = webtest.chromium(scratch / "play")
    try:
        driver.get(board.url + "/play/")
        webtest.wait_state(driver, "the title's menu",
                           lambda s: s["scene"] == TITLE and s["phase"] == 10, 120)
        ActionChains(driver).key_down("z").perform()
        ActionChains(driver).key_up("z").perform()
        # The last third of the play: the densest waves.
        webtest.wait_state(driver, "the play's last 20 s",
                           lambda s: s["scene"] == GAME and 0 < s["timeLeft"] < 1200, 180)
        driver.execute_script(WATCH_FRAMES_JS)
        t0, f0 = driver.execute_script("return [performance.now(), window.neroka.state().frames]")
        time.sleep(10)  # a bench measures time; no test waits like this
        t1, f1 = driver.execute_script("return [performance.now(), window.neroka.state().frames]")
        late = driver.execute_script("return window.benchLate")
        return (f1 - f0) * 1000.0 / (t1 - t0), max(late) / 1000.0, len(late)
    finally:
        driver.quit()


def main():
    build, source = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    loads = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    if not webtest.tools_present() or not (build / "web" / "game.html").exists():
        row("10 web: the page (no chromium or no web build)", "n/a", "-", "-", "-", 0)
        return
    with webtest.Scratch() as scratch:
        board = webtest.Board(build, scratch)
        try:
            runs = [load(build, scratch, board, n) for n in range(loads)]
            fps, worst, frames = play(build, scratch, board)
        finally:
            board.stop()
    first = [r[0] for r in runs]
    before = runs[0][1]
    total = runs[0][2]
    kib = before / 1024
    row("10 web: bytes before the first frame", f"{kib:.0f}", "KiB", "<= 1024",
        f"{kib / 1024:.2f}", kib <= 1024)
    row("   the page with its music, in all", f"{total / 1024:.0f}", "KiB", "-", "-", 1)
    row("10 web: time to the first frame",
        f"{statistics.median(first):.0f} ({min(first):.0f})", "ms", "<= 1000",
        f"{statistics.median(first) / 1000:.2f}", statistics.median(first) <= 1000)
    row("10 web: frames a second over 10 s of a play", f"{fps:.2f}", "fps", "60 +- 0.5",
        f"{abs(fps - 60) / 0.5:.2f}", abs(fps - 60) <= 0.5)
    row(f"10 web: worst slot lateness ({frames} frames)", f"{worst:.2f}", "ms", "<= 16.7",
        f"{worst / 16.7:.2f}", worst <= 16.7)


if __name__ == "__main__":
    main()

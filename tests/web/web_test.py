#!/usr/bin/python3
"""The game in headless Chromium, served by a board of the test's own.

  web_test.py files BUILD SOURCE   the board serves the web game: types, caching, policy
  web_test.py title BUILD SOURCE   the page shows the title (its colours and its texts)
  web_test.py play BUILD SOURCE    a scripted play ends with neroka-sim --play's score,
                                   is ranked in the browser and on the board, and its
                                   /watch/ID re-runs to the board's score: "ok"
  web_test.py pause BUILD SOURCE   sound starts with the first key, the play's tune loops
                                   back to its loop point; the pause key pauses and
                                   resumes; leaving the tab pauses
  web_test.py settings BUILD SOURCE  the settings screen from the title's O: a name typed
                                   in Japanese through the page's text field is kept in
                                   the browser's options.txt
  web_test.py pad BUILD SOURCE     the first game pad (the Gamepad API's standard mapping,
                                   a pad the test puts in the page) starts, steers, pauses
"""
import base64
import gzip
import json
import re
import sys

import webtest
from webtest import Failure, wait_for, wait_state

TITLE, GAME = 1, 11
TITLE_MENU = 10
PALE_GOLD = (0xe8, 0xc8, 0x72)
PLAYFIELD = (140, 40, 500, 440)  # the playfield inside the frame (objects/renderer.h)


def check(condition, what):
    if not condition:
        raise Failure(what)


def open_game(build, scratch, path="/play/"):
    board = webtest.Board(build, scratch)
    driver = webtest.chromium(scratch)
    driver.get(board.url + path)
    return board, driver


def test_files(build, source):
    with webtest.Scratch() as scratch:
        board = webtest.Board(build, scratch)
        try:
            files = json.loads((build / "web" / "files.json").read_text())
            status, headers, page = board.get("/play/")
            check(status == 200, f"/play/ answers {status}")
            check(headers["Content-Type"] == "text/html; charset=utf-8", "the page's type")
            policy = headers.get("Content-Security-Policy", "")
            for part in ("default-src 'none'", "script-src 'self' 'wasm-unsafe-eval'",
                         "connect-src 'self'", "frame-ancestors 'none'"):
                check(part in policy, f"the page's policy lacks {part}: {policy}")
            check("unsafe-inline" not in policy and "unsafe-eval'" not in policy.replace(
                "wasm-unsafe-eval'", ""), "the policy lets text run as script")
            check(headers.get("Cache-Control") == "no-cache", "the page is asked for each time")
            check(b'data-mode="play"' in page, "the page is set to play")
            cases = [(files["wasm"], "application/wasm"),
                     (files["module"], "text/javascript; charset=utf-8"),
                     (files["font"], "font/woff2"),
                     (files["data"]["mirt/dot.png"], "image/png"),
                     (files["data"]["mirt/bgm.mp3"], "audio/mpeg"),
                     (files["data"]["mirt/se2.wav"], "audio/wav")]
            for name, kind in cases:
                status, headers, body = board.get("/play/" + name)
                check(status == 200, f"{name} answers {status}")
                check(headers["Content-Type"] == kind, f"{name} is {headers['Content-Type']}")
                check(headers.get("Cache-Control") == "public, max-age=31536000, immutable",
                      f"{name} is not kept for good")
                check(headers.get("X-Content-Type-Options") == "nosniff", f"{name}: nosniff")
                check(body == (build / "web" / name).read_bytes(), f"{name}: other bytes")
            # Code comes compressed to a browser that takes it, the same bytes unpacked.
            for coding, unpack in (("br", None), ("gzip", gzip.decompress)):
                status, headers, body = board.get("/play/" + files["wasm"],
                                                  {"Accept-Encoding": f"{coding}, identity"})
                check(headers.get("Content-Encoding") == coding, f"the module not sent as {coding}")
                check(headers.get("Vary") == "Accept-Encoding", "compressed answers vary")
                if unpack:
                    check(unpack(body) == (build / "web" / files["wasm"]).read_bytes(),
                          "the gzip'd module unpacks to other bytes")
                check(len(body) < 0.8 * (build / "web" / files["wasm"]).stat().st_size,
                      f"the {coding} module is hardly smaller")
            for path, want in [("/play/game.html", 404), ("/play/../board.db", 404),
                               ("/play/nothing.js", 404), ("/watch/1", 404), ("/watch/x", 404),
                               ("/play", 301)]:
                status, _, _ = board.get(path) if want != 301 else _no_redirect(board, path)
                check(status == want, f"{path} answers {status}, not {want}")
        finally:
            board.stop()


def _no_redirect(board, path):
    import http.client
    c = http.client.HTTPConnection("127.0.0.1", board.port, timeout=60)
    c.request("GET", path)
    r = c.getresponse()
    return r.status, dict(r.getheaders()), r.read()


def test_title(build, source):
    with webtest.Scratch() as scratch:
        board, driver = open_game(build, scratch)
        try:
            s = wait_state(driver, "the title's menu",
                           lambda s: s["scene"] == TITLE and s["phase"] == TITLE_MENU)
            # The menu's own frames: its entries and hints are all shown by now.
            wait_state(driver, "a second of the menu", lambda t: t["frames"] >= s["frames"] + 60)
            png = webtest.canvas_png(driver)
            webtest.keep_screenshot("title.png", png)
            webtest.keep_screenshot("title-page.png", driver.get_screenshot_as_png())
            width, height, rows = webtest.read_png(png)
            check((width, height) == (640, 480), f"the picture is {width} x {height}")
            bright = lambda p: sum(p) > 600
            # The name ネロカ, large and glowing, and the line beneath it.
            check(webtest.count(rows, (140, 40, 480, 150), bright) > 2000, "no title name")
            check(webtest.count(rows, (140, 150, 480, 175), webtest.near(PALE_GOLD, 60)) > 100,
                  "no gold line under the name")
            # The three menu entries in white Mincho.
            for top in (205, 240, 275):
                check(webtest.count(rows, (215, top, 350, top + 24), bright) > 150,
                      f"no menu entry at y {top}")
            # The play keys in pale gold and the language key in warm white: the
            # font's own text, not a picture.
            gold = lambda p: p[0] >= 110 and p[0] - p[2] >= 40 and p[1] >= 0.6 * p[0]
            check(webtest.count(rows, (60, 455, 370, 475), gold) > 200,
                  "the play keys are not drawn in the font")
            check(webtest.count(rows, (390, 452, 548, 476), lambda p: sum(p) > 500) > 60,
                  "the language key is not drawn in the font")
            # The night around it: most of the picture is dark.
            check(webtest.brightness(rows, (0, 0, 640, 480)) < 40, "the picture is not night")
            errors = webtest.console_errors(driver)
            check(not errors, f"the page reported errors: {errors}")
        finally:
            driver.quit()
            board.stop()


def test_play(build, source):
    script_path = source / "tests" / "golden" / "dirs.txt"
    want = webtest.sim_play(build, script_path)
    with webtest.Scratch() as scratch:
        board, driver = open_game(build, scratch)
        try:
            wait_state(driver, "the module", lambda s: True)
            webtest.start_scripted_play(driver, script_path.read_text())
            shot_at = [1500]

            def progress():
                t = webtest.scripted(driver)
                if t["start"] >= 0 and t["frames"] >= shot_at[0]:
                    webtest.keep_screenshot("play.png", webtest.canvas_png(driver))
                    shot_at[0] = 1 << 30
                return t if t["end"] >= 0 else None
            # The play is about 76 seconds at the game's own rate.
            t = wait_for("the scripted play's end", progress, 600, every=0.2)
            check(t["score"] == want["score"],
                  f"the page's play scored {t['score']}, neroka-sim --play {want['score']}")
            # Ranked in the browser's own ranking: the game's index of its kept
            # replays, kept in the browser's storage, has the play's line.
            stored = driver.execute_script(
                "return Object.keys(localStorage).filter(k => k.startsWith('neroka:sysdata/'))")
            check("neroka:sysdata/replays/last.nrp" in stored, f"no last.nrp kept: {stored}")
            index = base64.b64decode(driver.execute_script(
                "return localStorage.getItem('neroka:sysdata/replays/index.txt')") or "")
            check(any(line.startswith(f"{want['score']} ".encode()) for line in index.splitlines()),
                  f"the browser's ranking has no {want['score']}: {index!r}")
            # ... and sent to the board, signed with the browser's key.
            up = wait_for("the board's answer to the upload",
                          lambda: driver.execute_script("return window.neroka.uploads[0]"), 300)
            check(up["status"] == 201 and up["score"] == want["score"], f"the board said {up}")
            _, _, ranking = board.get("/api/ranking")
            entries = json.loads(ranking)["entries"]
            check([e["id"] for e in entries] == [up["id"]] and entries[0]["score"] == want["score"],
                  f"the board's ranking: {entries}")
            _, _, page = board.get("/")
            check(f'href="/watch/{up["id"]}"'.encode() in page, "the ranking row links no watch")

            # Watched from the board, fast-forwarded with the watcher's key (C, button 3).
            from selenium.webdriver.common.action_chains import ActionChains
            driver.get(board.url + f"/watch/{up['id']}")
            wait_state(driver, "the replay playing", lambda s: s["watchOn"] == 1)
            # The next visit finds the game's files where the game reads them.
            again = driver.execute_script(
                "return Array.from(window.neroka.module.FS.readFile('/sysdata/replays/index.txt'))")
            check(bytes(again) == index, "the kept ranking is not back in the game's files")
            ActionChains(driver).key_down("c").perform()
            wait_state(driver, "the replay well under way", lambda s: s["frames"] > 600)
            webtest.keep_screenshot("watch.png", webtest.canvas_png(driver))
            wait_for("the watch's verdict",
                     lambda: driver.execute_script("return window.neroka.result"), 600, every=0.2)
            ActionChains(driver).key_up("c").perform()
            webtest.keep_screenshot("watch-end.png", driver.get_screenshot_as_png())
            s = webtest.state(driver)
            text = driver.execute_script("return document.getElementById('status').textContent")
            check(s["watchEnded"] == 1 and s["watchScore"] == want["score"],
                  f"the re-run ended at {s}")
            check(driver.execute_script("return window.neroka.result") == "ok" and
                  text.endswith(f"{want['score']} — ok"), f"the page says {text!r}")
            errors = webtest.console_errors(driver)
            check(not errors, f"the page reported errors: {errors}")
        finally:
            driver.quit()
            board.stop()


def test_pause(build, source):
    from selenium.webdriver.common.action_chains import ActionChains

    def tap(key):
        ActionChains(driver).key_down(key).perform()
        ActionChains(driver).key_up(key).perform()

    loop_ms = int(re.search(r"kGameMusicLoopMs = (\d+);",
                            (source / "game" / "assets.h").read_text()).group(1))
    sounds = lambda: driver.execute_script("return window.neroka.module.nerokaSounds()")
    with webtest.Scratch() as scratch:
        board, driver = open_game(build, scratch)
        try:
            wait_state(driver, "the title's menu",
                       lambda s: s["scene"] == TITLE and s["phase"] == TITLE_MENU)
            check(sounds()["state"] != "running", "sound before the player's first key")
            tap("z")
            s = wait_state(driver, "the play under way",
                           lambda s: s["scene"] == GAME and 0 < s["timeLeft"] < 3500)
            # The first key woke the sound; the play's tune loops back to its loop point.
            tune = wait_for("the play's tune", lambda: [
                t for t in sounds()["sounds"] if t["path"] == "mirt/bgm.mp3" and t["playing"]], 120)
            check(sounds()["state"] == "running", "no sound after the first key")
            check(tune[0]["loop"] and abs(tune[0]["loopStart"] - loop_ms / 1000) < 1e-6,
                  f"the tune loops so: {tune[0]}")
            tap("v")
            paused = wait_state(driver, "the pause", lambda s: s["paused"] == 1)
            # Paused, frames still run and draw the cover, but the play stands still.
            later = wait_state(driver, "paused frames", lambda t: t["frames"] > paused["frames"] + 30)
            check(later["paused"] == 1 and later["timeLeft"] == paused["timeLeft"],
                  f"the play went on while paused: {paused} then {later}")
            png = webtest.canvas_png(driver)
            webtest.keep_screenshot("pause.png", png)
            _, _, rows = webtest.read_png(png)
            check(webtest.brightness(rows, PLAYFIELD) < 12, "the playfield is not covered")
            check(webtest.count(rows, (270, 195, 380, 222), lambda p: sum(p) > 450) > 60,
                  "no きゅうけい over the cover")
            tap("v")
            going = wait_state(driver, "the play resumed", lambda s: s["paused"] == 0)
            wait_state(driver, "time running again",
                       lambda t: t["paused"] == 0 and t["timeLeft"] < going["timeLeft"])

            # Left for another tab: the game's frames go on, slowly, and see it.
            driver.execute_script("""
                const m = window.neroka.module, was = m.onNerokaFrame;
                m.onNerokaFrame = function(n) {
                  was(n);
                  if (document.hidden) localStorage.setItem('test-frame-while-hidden', n);
                };""")
            game = driver.current_window_handle
            driver.switch_to.new_window("tab")
            driver.get(board.url + "/play/files.json")
            wait_for("a frame of the game while its tab is hidden", lambda: driver.execute_script(
                "return localStorage.getItem('test-frame-while-hidden')"), 300, every=0.2)
            driver.close()
            driver.switch_to.window(game)
            s = webtest.state(driver)
            check(s["paused"] == 1, f"leaving the tab did not pause the play: {s}")
            webtest.keep_screenshot("pause-left.png", webtest.canvas_png(driver))
        finally:
            driver.quit()
            board.stop()


def test_settings(build, source):
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.keys import Keys

    def tap(key):
        # One press a frame: two taps inside one frame would read as one.
        before = webtest.state(driver)["frames"]
        ActionChains(driver).key_down(key).perform()
        ActionChains(driver).key_up(key).perform()
        wait_state(driver, "the frame after a key", lambda s: s["frames"] > before + 2)

    def kept_options():
        text = driver.execute_script("return localStorage.getItem('neroka:sysdata/options.txt')")
        return base64.b64decode(text).decode("utf-8") if text else ""

    name_row = 12  # the settings screen's rows: eight keys, four pad buttons, then the name
    with webtest.Scratch() as scratch:
        board, driver = open_game(build, scratch)
        try:
            wait_state(driver, "the title's menu",
                       lambda s: s["scene"] == TITLE and s["phase"] == TITLE_MENU)
            tap("o")
            wait_state(driver, "the settings screen", lambda s: s["settingsOpen"] == 1)
            for _ in range(name_row):
                tap(Keys.ARROW_DOWN)
            tap("z")
            wait_state(driver, "the name field", lambda s: s["typing"] == 1)
            field = driver.switch_to.active_element
            check(field.tag_name == "input", f"the page's text field has no focus: {field.tag_name}")
            # The field starts with the name in use, "player1": Backspace takes it away.
            for _ in "player1":
                tap(Keys.BACKSPACE)
            field.send_keys("ネロカ")
            webtest.keep_screenshot("settings-name.png", webtest.canvas_png(driver))
            tap(Keys.RETURN)
            wait_state(driver, "the name field closed", lambda s: s["typing"] == 0)
            try:
                wait_for("the name kept in the browser's options.txt",
                         lambda: "name=ネロカ\n" in kept_options(), 120)
            except Failure as e:
                raise Failure(f"{e}; options.txt is {kept_options()!r}")
            check(driver.switch_to.active_element.tag_name != "input",
                  "the text field kept the focus after the name was set")
            errors = webtest.console_errors(driver)
            check(not errors, f"the page reported errors: {errors}")
        finally:
            driver.quit()
            board.stop()


# A pad in the standard mapping, in the page in place of the browser's: the
# test sets which buttons are down and where the left stick leans.
FAKE_PAD_JS = """
const pad = { id: 'test pad', index: 0, connected: true, mapping: 'standard', axes: [0, 0, 0, 0],
              buttons: Array.from({ length: 17 }, () => ({ pressed: false, value: 0 })) };
window.testPad = pad;
Object.defineProperty(navigator, 'getGamepads', { value: () => [null, pad] });
"""


def test_pad(build, source):
    with webtest.Scratch() as scratch:
        board, driver = open_game(build, scratch)
        press = lambda button, down: driver.execute_script(
            "window.testPad.buttons[arguments[0]] = { pressed: arguments[1], value: +arguments[1] }",
            button, down)
        lean = lambda x, y: driver.execute_script("window.testPad.axes = [arguments[0], arguments[1], 0, 0]", x, y)
        try:
            driver.execute_script(FAKE_PAD_JS)
            wait_state(driver, "the title's menu",
                       lambda s: s["scene"] == TITLE and s["phase"] == TITLE_MENU)
            press(0, True)  # A: button 1, the title's choice
            wait_state(driver, "the play started by the pad", lambda s: s["scene"] == GAME)
            press(0, False)
            s = wait_state(driver, "the play under way", lambda s: 0 < s["timeLeft"] < 3500)
            # Steered by the stick past its dead zone, and by the D-pad.
            for lean_to, check_moved in (((0.9, 0), lambda a, b: b["playerX"] > a["playerX"] + 20),
                                         ((0, -0.9), lambda a, b: b["playerY"] < a["playerY"] - 20)):
                start = webtest.state(driver)
                lean(*lean_to)
                wait_state(driver, f"the spirit moved by the stick {lean_to}",
                           lambda t: check_moved(start, t))
                lean(0, 0)
            # Inside the dead zone the spirit stays where it is, frame after frame.
            settled = webtest.state(driver)
            start = wait_state(driver, "the stick let go", lambda t: t["frames"] >= settled["frames"] + 10)
            lean(0.2, 0.2)
            still = wait_state(driver, "half a second of frames",
                               lambda t: t["frames"] >= start["frames"] + 30)
            check((still["playerX"], still["playerY"]) == (start["playerX"], start["playerY"]),
                  f"the stick moved the spirit inside its dead zone: {start} then {still}")
            lean(0, 0)
            press(14, True)  # D-pad left
            wait_state(driver, "the spirit moved left by the D-pad",
                       lambda t: t["playerX"] < start["playerX"] - 20)
            press(14, False)
            press(3, True)  # Y: button 4, the pause
            wait_state(driver, "the play paused by the pad", lambda s: s["paused"] == 1)
            press(3, False)
        finally:
            driver.quit()
            board.stop()


TESTS = {"files": test_files, "title": test_title, "play": test_play, "pause": test_pause,
         "settings": test_settings, "pad": test_pad}

if __name__ == "__main__":
    sys.exit(webtest.run(TESTS, sys.argv))

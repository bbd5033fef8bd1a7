#!/usr/bin/python3
"""Puts the web game's files together for the board to serve (/play/...).

Every file but the page gets its content's hash in its name, so that the
board can let browsers keep it for good; the page (game.html) names them.
Code and sounds get compressed twins (NAME.br, NAME.gz) for the board to send.
The Mincho face is IPA Mincho cut down to the glyphs of the game's own
texts (and printable ASCII), renamed as its licence asks of a derived font.

usage: make_page.py --module DIR --mirt DIR --font TTF --source ROOT --out DIR
"""
import argparse
import gzip
import hashlib
import json
import pathlib
import shutil
import sys

import brotli
from fontTools import subset

# The folders whose sources hold every text the game draws.
TEXT_FOLDERS = ["app", "game", "scenes", "objects", "input", "files"]
FONT_NAME = "NerokaMincho"
# Kinds worth compressing (pictures and the font are compressed already):
# the board sends NAME.br or NAME.gz in their place to a browser that takes it.
COMPRESSED = (".wasm", ".js", ".css", ".wav", ".json", ".nrp")


def game_characters(source):
    """Printable ASCII and every other character in the game's sources."""
    chars = {chr(c) for c in range(0x20, 0x7F)}
    for folder in TEXT_FOLDERS:
        for path in sorted((source / folder).rglob("*")):
            if path.suffix in (".cpp", ".h"):
                chars.update(c for c in path.read_text(encoding="utf-8") if ord(c) >= 0x80)
    return "".join(sorted(chars))


def make_font(ttf, text):
    options = subset.Options()
    options.flavor = "woff2"
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    font = subset.load_font(str(ttf), options)
    cutter = subset.Subsetter(options)
    cutter.populate(text=text)
    cutter.subset(font)
    # A derived font may not carry the original's name (its licence, 3.1 (4)).
    for record in font["name"].names:
        if record.nameID in (1, 3, 4, 6, 16, 17, 18, 21, 22):
            record.string = FONT_NAME
    return font


def hashed_name(name, data):
    stem, dot, ext = name.rpartition(".")
    digest = hashlib.sha256(data).hexdigest()[:12]
    return f"{stem}.{digest}.{ext}" if dot else f"{name}.{digest}"


def main():
    parser = argparse.ArgumentParser()
    for flag in ("--module", "--mirt", "--font", "--source", "--out"):
        parser.add_argument(flag, required=True, type=pathlib.Path)
    args = parser.parse_args()
    page = args.source / "tools" / "web" / "page"
    out = args.out
    staging = out.with_name(out.name + ".new")
    shutil.rmtree(staging, ignore_errors=True)
    (staging / "mirt").mkdir(parents=True)

    def put(name, data):
        target = hashed_name(name, data)
        (staging / target).write_bytes(data)
        if target.endswith(COMPRESSED):
            for suffix, packed in ((".br", brotli.compress(data, quality=11)),
                                   (".gz", gzip.compress(data, 9, mtime=0))):
                if len(packed) < 0.9 * len(data):
                    (staging / (target + suffix)).write_bytes(packed)
        return target

    text = game_characters(args.source)
    font = make_font(args.font, text)
    font_file = staging / "font.tmp"
    subset.save_font(font, str(font_file), subset.Options(flavor="woff2"))
    files = {
        "module": put("neroka.js", (args.module / "neroka.js").read_bytes()),
        "wasm": put("neroka.wasm", (args.module / "neroka.wasm").read_bytes()),
        "font": put("neroka-mincho.woff2", font_file.read_bytes()),
        "data": {},
    }
    font_file.unlink()
    for path in sorted(args.mirt.iterdir()):
        if path.is_file():
            files["data"]["mirt/" + path.name] = put("mirt/" + path.name, path.read_bytes())
    style = put("neroka.css", (page / "neroka.css").read_bytes())
    script = put("neroka-page.js", (page / "neroka-page.js").read_bytes())

    # Inside <script type="application/json">: no "<" may end the element.
    manifest = json.dumps(files, separators=(",", ":"), sort_keys=True).replace("<", "\\u003c")
    html = (page / "game.html").read_text(encoding="utf-8")
    html = html.replace("@STYLE@", style).replace("@PAGE_SCRIPT@", script)
    html = html.replace("@FILES@", manifest)
    (staging / "game.html").write_text(html, encoding="utf-8")
    (staging / "files.json").write_text(manifest + "\n", encoding="utf-8")

    licence = pathlib.Path("/usr/share/doc/fonts-ipafont-mincho/copyright")
    notice = (
        f"{files['font']} is {FONT_NAME}: IPA Mincho (Debian's fonts-ipafont-mincho, ipam.ttf)\n"
        "cut down to the glyphs of the game's own texts with fontTools' subsetter and\n"
        "renamed, as the IPA Font License asks of a derived font. To use the original\n"
        "instead, serve ipam.ttf under this file's name (any browser reads TrueType there).\n"
        "The licence of the original follows.\n\n")
    (staging / "font-licence.txt").write_text(
        notice + (licence.read_text(encoding="utf-8") if licence.exists() else ""),
        encoding="utf-8")

    shutil.rmtree(out, ignore_errors=True)
    staging.rename(out)
    print(f"web game in {out}: {sum(1 for _ in out.rglob('*') if _.is_file())} files, "
          f"{len(text)} characters in the font")


if __name__ == "__main__":
    sys.exit(main())

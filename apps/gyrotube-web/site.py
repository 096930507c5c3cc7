#!/usr/bin/env python3
"""The served page from the built one: every file but the page, its manifest
and its worker renamed NAME.HASH.EXT after its content (so that it may be kept
for good), the names put into the files that load them, the manifest, and the
worker's list of files, whose version is the hash of them all.
Usage: site.py STAGE OUT (STAGE holds index.html, page.js, sw.js, the module's
gyrotube.js/.wasm/.data, settings.json and the icons)."""
import gzip
import hashlib
import json
import os
import shutil
import sys
import zlib

HASHED = ["gl-warm.js", "gyrotube.js", "gyrotube.wasm", "gyrotube.data", "settings.json", "icon-192.png", "icon-512.png"]


def hashed_name(name, data):
    stem, ext = os.path.splitext(name)
    return f"{stem}.{hashlib.sha256(data).hexdigest()[:16]}{ext}"


def gz_size(data):
    z = zlib.compressobj(9, zlib.DEFLATED, 31)
    return len(z.compress(data) + z.flush())


def replace_once(text, old, new, where):
    if text.count(old) != 1:
        sys.exit(f"site.py: {where} should name {old!r} once")
    return text.replace(old, new)


def main(stage, out):
    read = lambda name: open(os.path.join(stage, name), "rb").read()
    if os.path.isdir(out):
        shutil.rmtree(out)
    os.makedirs(out)
    names, sizes = {}, {}
    files = {}
    for name in HASHED:
        data = read(name)
        names[name] = hashed_name(name, data)
        # What a download of it weighs (the service sends the gzipped copy).
        sizes[name] = gz_size(data)
        files[names[name]] = data

    manifest = {
        "name": "Gyrotube",
        "short_name": "Gyrotube",
        "description": "Roll a ball through an endless tube.",
        "start_url": "./",
        "scope": "./",
        "display": "standalone",
        # The game's own Orientation option decides; the launcher must not.
        "orientation": "any",
        "background_color": "#0b1020",
        "theme_color": "#0b1020",
        "icons": [{"src": names[f"icon-{s}.png"], "sizes": f"{s}x{s}", "type": "image/png", "purpose": "any"}
                  for s in (192, 512)] + [{"src": names["icon-512.png"], "sizes": "512x512", "type": "image/png",
                                           "purpose": "maskable"}],
    }
    files["manifest.webmanifest"] = (json.dumps(manifest, indent=1) + "\n").encode()

    page = read("page.js").decode()
    page = replace_once(page, "var files = {};", "var files = " + json.dumps({"names": names, "sizes": sizes}) + ";",
                        "page.js")
    page_name = hashed_name("page.js", page.encode())
    files[page_name] = page.encode()

    index = read("index.html").decode()
    index = replace_once(index, 'src="page.js"', f'src="{page_name}"', "index.html")
    for name in ["icon-192.png", "gyrotube.js", "gyrotube.wasm", "gyrotube.data"]:
        index = replace_once(index, f'href="{name}"', f'href="{names[name]}"', "index.html")
    files["index.html"] = index.encode()

    cached = sorted(n for n in files if n != "sw.js")
    version = "gyrotube-" + hashlib.sha256("".join(n for n in cached).encode() + files["index.html"] +
                                           files["manifest.webmanifest"]).hexdigest()[:16]
    worker = read("sw.js").decode()
    worker = replace_once(worker, "const VERSION = 'gyrotube-dev';", f"const VERSION = '{version}';", "sw.js")
    worker = replace_once(worker, "const FILES = ['index.html'];", "const FILES = " + json.dumps(cached) + ";",
                          "sw.js")
    files["sw.js"] = worker.encode()

    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
        # The copy the service sends to browsers that take gzip; pictures are compressed already.
        if not name.endswith(".png"):
            with open(os.path.join(out, name + ".gz"), "wb") as f:
                f.write(gzip.compress(data, 9, mtime=0))
    print(version)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: site.py STAGE OUT")
    main(sys.argv[1], sys.argv[2])

#!/usr/bin/env python3
"""Makes a finished build the one served: BUILD is a folder (holding `site`
and `stage`) inside a folder of builds; beside that folder, the links `web`
and `web-stage` are swapped to BUILD's two by a rename, which is atomic, so
a test or server that opens the site meets a whole build, the old or the
new. One that resolved the links before the swap keeps reading its own:
the builds before the newest two are removed only once they were replaced
a quarter of an hour ago.
Usage: publish.py BUILD"""
import os
import shutil
import sys
import time

KEEP = 2
# A build replaced less than this long ago stays too: a browser test file
# resolves the links when it starts, and runs well inside it.
READERS_SECONDS = 15 * 60


def finished(build):
    return all(os.path.isfile(os.path.join(build, part, "index.html")) for part in ("site", "stage"))


def swap(link, target, builds):
    if os.path.isdir(link) and not os.path.islink(link):
        # A folder from before the links: moved aside once (a rename too), then pruned.
        os.rename(link, os.path.join(builds, f"old.{os.path.basename(link)}.{os.getpid()}"))
    new = f"{link}.new.{os.getpid()}"
    if os.path.lexists(new):
        os.remove(new)
    os.symlink(os.path.relpath(target, os.path.dirname(link)), new)
    os.replace(new, link)


def main(build):
    build = os.path.abspath(build)
    builds = os.path.dirname(build)
    top = os.path.dirname(builds)
    if not finished(build):
        sys.exit(f"publish.py: {build} has no site/index.html and stage/index.html: not a finished build")
    swap(os.path.join(top, "web-stage"), os.path.join(build, "stage"), builds)
    swap(os.path.join(top, "web"), os.path.join(build, "site"), builds)
    # Served from here on: what follows is only tidying, and never undoes that.
    try:
        prune(build, builds)
    except OSError as e:
        print(f"publish.py: old builds left in {builds}: {e}", file=sys.stderr)


def prune(build, builds):
    others = [os.path.join(builds, n) for n in os.listdir(builds)]
    others = [p for p in others if os.path.isdir(p) and not os.path.islink(p) and p != build]
    made = os.path.getmtime(build)
    # Newest first; what replaced each build, and when.
    done = sorted((p for p in others if finished(p)), key=os.path.getmtime, reverse=True)
    order = [build] + done
    # Read before any is removed.
    times = [os.path.getmtime(p) for p in order]
    now = time.time()
    for i, old in enumerate(order[KEEP:], KEEP):
        if now - times[i - 1] > READERS_SECONDS:
            shutil.rmtree(old, ignore_errors=True)
    # What a failed build (or the old layout) left; one newer than this may still be being made.
    for old in others:
        if not os.path.isdir(old) or finished(old) or old.endswith(f".{os.getpid()}"):
            continue
        if os.path.getmtime(old) <= made:
            shutil.rmtree(old, ignore_errors=True)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: publish.py BUILD")
    main(sys.argv[1])

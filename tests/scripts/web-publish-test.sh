#!/usr/bin/env bash
# How scripts/web makes a new build the served one (apps/gyrotube-web/publish.py):
# build/web and build/web-stage are links swapped whole, a reader that
# resolved them before a rebuild keeps a complete build, a folder of the old
# layout moves aside rather than vanishing, a failed build's leftovers go,
# and an unfinished build is refused.
set -euo pipefail
publish=$(cd "$(dirname "$0")/../.." && pwd)/apps/gyrotube-web/publish.py
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
check() { # what, condition...
  local what=$1
  shift
  if ! "$@"; then
    echo "FAILED: $what" >&2
    failures=$((failures + 1))
  fi
}
made() { # folder, its place in the order of builds (not this machine's clock, which may stand still)
  mkdir -p "$1"
  touch -d "@$((1700000000 + $2))" "$1"
}
build() { # a finished build, number $1, whose index.html says $2
  local b=$tmp/web-builds/$1
  mkdir -p "$b/site" "$b/stage"
  echo "$2" >"$b/site/index.html"
  echo "$2" >"$b/stage/index.html"
  made "$b" "$1"
  echo "$b"
}

# The old layout: real folders, which a first publish moves aside.
mkdir -p "$tmp/web" "$tmp/web-stage"
echo old >"$tmp/web/index.html"
echo old >"$tmp/web-stage/index.html"
made "$tmp/web" 0
made "$tmp/web-stage" 0
python3 "$publish" "$(build 1 one)"
check "build/web is a link after the first publish" [ -L "$tmp/web" ]
check "build/web-stage is a link after the first publish" [ -L "$tmp/web-stage" ]
check "the link serves the new build" [ "$(cat "$tmp/web/index.html")" = one ]
check "the old folder is kept aside" grep -qx old "$tmp"/web-builds/old.web.*/index.html

first=$(realpath "$tmp/web")
python3 "$publish" "$(build 2 two)"
check "a second publish swaps both links" [ "$(cat "$tmp/web/index.html" "$tmp/web-stage/index.html")" = "two
two" ]
check "a reader of the build before still reads it whole" [ "$(cat "$first/index.html")" = one ]
check "the old layout's folders are gone at the next publish" [ -z "$(ls -d "$tmp"/web-builds/old.* 2>/dev/null)" ]

broken=$tmp/web-builds/failed
mkdir -p "$broken/stage"
made "$broken" 3
python3 "$publish" "$(build 4 three)"
check "only the newest two builds stay, and no failed one" [ "$(ls "$tmp/web-builds" | sort | tr '\n' ' ')" = "2 4 " ]
check "the build just before stays" [ "$(cat "$tmp/web-builds/2/site/index.html")" = two ]
# Two old builds in a row go at once.
build 5 five >/dev/null
build 6 six >/dev/null
python3 "$publish" "$(build 7 seven)"
check "two builds replaced long ago go in one publish" [ "$(ls "$tmp/web-builds" | sort | tr '\n' ' ')" = "6 7 " ]
# Made now: a build replaced minutes ago may still be read by a test file.
b=$tmp/web-builds/8
mkdir -p "$b/site" "$b/stage"
echo eight | tee "$b/site/index.html" >"$b/stage/index.html"
python3 "$publish" "$b"
b=$tmp/web-builds/9
mkdir -p "$b/site" "$b/stage"
echo nine | tee "$b/site/index.html" >"$b/stage/index.html"
python3 "$publish" "$b"
check "a build replaced just now stays beside the newest two" [ "$(ls "$tmp/web-builds" | sort | tr '\n' ' ')" = "7 8 9 " ]

mkdir -p "$tmp/web-builds/half/site"
if err=$(python3 "$publish" "$tmp/web-builds/half" 2>&1); then
  check "an unfinished build is refused" false
else
  check "an unfinished build is refused with a reason" grep -q "not a finished build" <<<"$err"
fi
check "a refused build leaves the links as they were" [ "$(cat "$tmp/web/index.html")" = nine ]
check "no link is left half made" [ -z "$(ls -a "$tmp" | grep '\.new\.')" ]

[ "$failures" = 0 ] || exit 1
echo "web publish: all checks passed"

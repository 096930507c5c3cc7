#!/usr/bin/env bash
# scripts/local-board when its files cannot be written: under a file-size limit
# (prlimit sets RLIMIT_FSIZE on the child) and in a folder it may not write (as
# nobody when run as root, whom no folder's mode stops). Each time it must say
# so in one line, exit 1, and leave what the folder held as it was.
set -euo pipefail
board=$(cd "$(dirname "$0")/../.." && pwd)/scripts/local-board
tmp=$(mktemp -d)
trap 'chmod -R u+w "$tmp"; rm -rf "$tmp"' EXIT
chmod 755 "$tmp"
failures=0
check() { # what, condition...
  local what=$1
  shift
  if ! "$@"; then
    echo "FAILED: $what" >&2
    failures=$((failures + 1))
  fi
}
sums() { (cd "$1" && md5sum -- * 2>/dev/null); }
as_nobody() { if [ "$(id -u)" = 0 ]; then setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; else "$@"; fi; }
one_line() { [ "$(printf '%s\n' "$err" | wc -l)" -eq 1 ] && [[ $err == "$1"* ]]; }

# Made once, then kept byte for byte.
"$board" "$tmp/board"
before=$(sums "$tmp/board")
"$board" "$tmp/board"
check "a second run keeps the files" [ "$(sums "$tmp/board")" = "$before" ]
check "a made pair matches" [ "$(openssl pkey -in "$tmp/board/key.pem" -pubout)" = \
  "$(openssl x509 -in "$tmp/board/cert.pem" -noout -pubkey)" ]

# A renewal that fails part-way: the certificate is due (one day left) and the
# new one does not fit under the limit.
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 -subj "/CN=old" \
  -keyout "$tmp/board/key.pem" -out "$tmp/board/cert.pem" >/dev/null 2>&1
before=$(sums "$tmp/board")
status=0
err=$(prlimit --fsize=300 "$board" "$tmp/board" 2>&1 | cat; exit "${PIPESTATUS[0]}") || status=$?
check "a failed renewal exits 1 (got $status)" [ "$status" = 1 ]
check "a failed renewal says so in one line (got: $err)" one_line "cannot write $tmp/board/cert.pem and key.pem: "
check "a failed renewal leaves the old files" [ "$(sums "$tmp/board")" = "$before" ]
check "a failed renewal leaves no part-written file" [ -z "$(ls "$tmp/board" | grep '\.new$' || true)" ]

# A secret that does not fit.
status=0
err=$(prlimit --fsize=5 "$board" "$tmp/small" 2>&1 | cat; exit "${PIPESTATUS[0]}") || status=$?
check "a secret past the limit exits 1 (got $status)" [ "$status" = 1 ]
check "a secret past the limit says so (got: $err)" one_line "cannot write $tmp/small/secret: File too large"
check "a secret past the limit leaves nothing" [ -z "$(ls -A "$tmp/small")" ]

# A read-only folder.
mkdir "$tmp/read-only"
chmod 555 "$tmp/read-only"
status=0
# nobody runs a copy of its own: the clone may lie in a folder nobody cannot enter.
install -m 755 "$board" "$tmp/local-board"
err=$(as_nobody "$tmp/local-board" "$tmp/read-only" 2>&1 | cat; exit "${PIPESTATUS[0]}") || status=$?
check "a read-only folder exits 1 (got $status)" [ "$status" = 1 ]
check "a read-only folder says so (got: $err)" one_line "cannot write $tmp/read-only/secret: Permission denied"
check "a read-only folder is left empty" [ -z "$(ls -A "$tmp/read-only")" ]

[ "$failures" = 0 ] && echo "local board: all cases held"
exit "$failures"

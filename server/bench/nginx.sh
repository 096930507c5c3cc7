#!/usr/bin/env bash
# nginx beside the service in the benchmarks: the same certificate, a
# constant answer of the size of a board to every request, no access log.
#   nginx.sh start DIR CERT KEY WORKERS   starts it in DIR; prints its port
#   nginx.sh stop DIR
#   nginx.sh rss DIR                      kB of resident memory of its workers
# Pin it with taskset around the start (its workers keep the affinity).
set -euo pipefail
cmd=$1 dir=$2
nginx=$(command -v nginx || echo /usr/sbin/nginx)
case $cmd in
  start)
    cert=$3 key=$4 workers=${5:-2}
    [ -x "$nginx" ] || { echo "nginx.sh: nginx not found (scripts/setup installs nginx-light)" >&2; exit 1; }
    mkdir -p "$dir/tmp"
    for attempt in 1 2 3 4 5 6 7 8; do
      port=$((20000 + RANDOM % 30000))
      cat >"$dir/nginx.conf" <<CONF
worker_processes $workers;
pid $dir/nginx.pid;
error_log $dir/error.log;
events { worker_connections 20000; }
http {
  access_log off;
  client_body_temp_path $dir/tmp; proxy_temp_path $dir/tmp; fastcgi_temp_path $dir/tmp;
  uwsgi_temp_path $dir/tmp; scgi_temp_path $dir/tmp;
  keepalive_timeout 60; keepalive_requests 1000;
  server {
    listen 127.0.0.1:$port ssl;
    ssl_certificate $cert; ssl_certificate_key $key;
    ssl_protocols TLSv1.2 TLSv1.3;
    location / { return 200 "<start>Ann*1200*Bob*900*Cyd*850*Dee*700*Eve*650*Fay*600*Gus*500*Hal*400*Ivy*300*Jo*200;12<end>"; }
  }
}
CONF
      if "$nginx" -c "$dir/nginx.conf" -e "$dir/error.log" 2>/dev/null; then
        for _ in $(seq 50); do [ -s "$dir/nginx.pid" ] && break; sleep 0.1; done
        echo "$port"
        exit 0
      fi
    done
    cat "$dir/error.log" >&2 || true
    echo "nginx.sh: nginx did not start" >&2
    exit 1
    ;;
  stop)
    [ -s "$dir/nginx.pid" ] && kill -QUIT "$(cat "$dir/nginx.pid")" 2>/dev/null || true
    for _ in $(seq 50); do [ -s "$dir/nginx.pid" ] || break; sleep 0.1; done
    ;;
  rss)
    total=0
    for p in $(ps -o pid= --ppid "$(cat "$dir/nginx.pid")"); do
      total=$((total + $(awk '/^VmRSS:/ { print $2 }' "/proc/$p/status")))
    done
    echo $total
    ;;
  *) echo "usage: nginx.sh start|stop|rss DIR ..." >&2; exit 2 ;;
esac

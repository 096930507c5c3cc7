// The page's side of the web backend and of HttpClient in a browser: Web
// Audio, the text field, orientation, tabs and fetch. Linked with
// --js-library; the C++ side declares these functions extern "C".
mergeInto(LibraryManager.library, {
  // zlib for the run records (RunRecord.cpp): pack (deflate) or unpack
  // (inflate) len bytes at src into at most cap bytes at dst; the bytes
  // written, or -1. In the page pako does it (linked before the game's
  // script), under node (gyrotube-sim for the tests) node's own zlib.
  gyro_zlib: function(pack, src, len, dst, cap) {
    var input = HEAPU8.slice(src, src + len);
    var out;
    try {
      if (typeof process === 'object' && process.versions && process.versions.node) {
        var zlib = require('zlib');
        out = pack ? zlib.deflateSync(input, { level: 6 }) : zlib.inflateSync(input, { maxOutputLength: cap });
      } else if (typeof pako === 'object') {
        if (!pack && !pako.inflate) return -1;
        out = pack ? pako.deflate(input, { level: 6 }) : pako.inflate(input);
      } else {
        return -1;
      }
    } catch (e) {
      return -1;
    }
    if (out.length > cap) return -1;
    HEAPU8.set(out, dst);
    return out.length;
  },
  gyro_audio_rate: function() {
    return Module.gyroAudio && Module.gyroAudio.ctx ? Module.gyroAudio.ctx.sampleRate : 0;
  },
  gyro_audio_ahead: function() {
    var a = Module.gyroAudio;
    if (!a || !a.ctx || a.ctx.state !== 'running') return -1;
    return Math.max(0, a.next - a.ctx.currentTime);
  },
  gyro_audio_play: function(samples, frames) {
    var a = Module.gyroAudio;
    var ctx = a.ctx;
    var buffer = ctx.createBuffer(2, frames, ctx.sampleRate);
    var left = buffer.getChannelData(0), right = buffer.getChannelData(1);
    var base = samples >> 2;
    var peak = 0;
    for (var i = 0; i < frames; i++) {
      var l = HEAPF32[base + 2 * i], r = HEAPF32[base + 2 * i + 1];
      left[i] = l;
      right[i] = r;
      peak = Math.max(peak, Math.abs(l), Math.abs(r));
    }
    // The loudest sample of the last block: whether anything is heard.
    a.peak = peak;
    var node = ctx.createBufferSource();
    node.buffer = buffer;
    node.connect(ctx.destination);
    // After a gap (a slow frame, the page away) start a little ahead again.
    if (a.next < ctx.currentTime + 0.01) a.next = ctx.currentTime + 0.02;
    node.start(a.next);
    a.next += frames / ctx.sampleRate;
  },
  gyro_audio_suspend: function(suspend) {
    var a = Module.gyroAudio;
    if (!a || !a.ctx) return;
    if (suspend) {
      a.ctx.suspend();
    } else if (a.unlocked) {
      a.ctx.resume();
    }
  },
  // A touch screen: a phone or a tablet, whose player steers with fingers
  // even where a keyboard is attached too.
  gyro_touch_screen: function() {
    return (navigator.maxTouchPoints || 0) > 0 ? 1 : 0;
  },
  gyro_open_url: function(url) {
    var w = window.open(UTF8ToString(url), '_blank', 'noopener');
    // With noopener the handle is null even when the tab opened; only a
    // thrown error or a blocked pop-up means it did not.
    return 1;
  },
  gyro_lock_orientation: function(code) {
    var o = screen.orientation;
    if (!o || !o.lock) return;
    var kinds = {1 : 'portrait-primary', 2 : 'portrait-secondary', 3 : 'landscape-primary', 4 : 'landscape-secondary'};
    if (code >= 1 && code <= 4) {
      // Only full screen pages may lock; elsewhere the layout follows the phone.
      o.lock(kinds[code]).catch(function() {});
    } else if (o.unlock) {
      try {
        o.unlock();
      } catch (e) {
      }
    }
  },
  gyro_software_gl: function() {
    // The page made the context while the module downloaded, and asked then.
    if (Module['gyroSoftwareGl'] !== undefined) return Module['gyroSoftwareGl'] ? 1 : 0;
    try {
      var gl = document.createElement('canvas').getContext('webgl2');
      if (!gl) return 0;
      var info = gl.getExtension('WEBGL_debug_renderer_info');
      var name = info ? String(gl.getParameter(info.UNMASKED_RENDERER_WEBGL)) : '';
      var lose = gl.getExtension('WEBGL_lose_context');
      if (lose) lose.loseContext();
      return /SwiftShader|llvmpipe|softpipe|swrast/i.test(name) ? 1 : 0;
    } catch (e) {
      return 0;
    }
  },
  gyro_pixel_ratio: function() {
    return window.devicePixelRatio || 1;
  },
  // A message posted at the end of a frame runs once the page's thread is
  // free again: after whatever the browser does for the frame after our code.
  gyro_frame_end: function() {
    var f = Module.gyroFree;
    if (!f) {
      f = Module.gyroFree = {channel: new MessageChannel(), at: -1};
      f.channel.port1.onmessage = function() { f.at = performance.now(); };
    }
    f.at = -1;
    f.channel.port2.postMessage(0);
  },
  gyro_frame_free_at: function() {
    return Module.gyroFree ? Module.gyroFree.at : -1;
  },
  // Module.gyroFrameTimes, when a test sets it, returns {interval, busy} (ms)
  // for each frame in place of what the machine took.
  gyro_frame_measured: function(interval, busy) {
    if (typeof Module.gyroFrameTimes !== 'function') return;
    var t = Module.gyroFrameTimes();
    if (!t) return;
    HEAPF64[interval >> 3] = Number(t.interval);
    HEAPF64[busy >> 3] = Number(t.busy);
  },
  // The sharpness a page last settled at on this device (PageOptions::sharpnessKey):
  // {"ratio": r, "scene": s} in the page's storage.
  gyro_sharpness_stored: function(key, ratio, scene) {
    try {
      var v = JSON.parse(localStorage.getItem(UTF8ToString(key)));
      if (!v || !(v.ratio > 0) || !(v.scene > 0)) return 0;
      HEAPF64[ratio >> 3] = Number(v.ratio);
      HEAPF64[scene >> 3] = Number(v.scene);
      return 1;
    } catch (e) {
      return 0;
    }
  },
  gyro_sharpness_store: function(key, ratio, scene) {
    try {
      localStorage.setItem(UTF8ToString(key), JSON.stringify({ratio: ratio, scene: scene}));
    } catch (e) {
      // full or turned off: the next start finds its level again
    }
  },
  gyro_canvas_size: function(selector, w, h) {
    var c = document.querySelector(UTF8ToString(selector));
    if (c && (c.width !== w || c.height !== h)) {
      c.width = w;
      c.height = h;
    }
  },
  gyro_text_focus: function(text) {
    var t = Module.gyroText;
    if (!t) return;
    t.el.value = UTF8ToString(text);
    t.changed = false;
    t.ended = false;
    t.el.focus();
  },
  gyro_text_blur: function() {
    var t = Module.gyroText;
    if (t) t.el.blur();
  },
  gyro_text_poll: function() {
    var t = Module.gyroText;
    if (!t) return 0;
    var r = (t.changed ? 1 : 0) | (t.ended ? 2 : 0);
    t.changed = t.ended = false;
    return r;
  },
  gyro_text_value__deps: ['malloc'],
  gyro_text_value: function() {
    var s = Module.gyroText.el.value;
    var n = lengthBytesUTF8(s) + 1;
    var p = _malloc(n);
    stringToUTF8(s, p, n);
    return p;
  },
  gyro_http_post: function(id, url, body, timeoutSeconds) {
    var u = UTF8ToString(url);
    var parsed;
    try {
      parsed = new URL(u, location.href);
    } catch (e) {
      return 0;
    }
    if (parsed.protocol !== 'https:' && parsed.origin !== location.origin) return 0;
    var all = Module.gyroHttp || (Module.gyroHttp = {});
    var entry = {done : false, result : 0, status : 0, text : '', error : ''};
    all[id] = entry;
    var abort = new AbortController();
    entry.abort = abort;
    var timer = timeoutSeconds > 0 ? setTimeout(function() {
      entry.timedOut = true;
      abort.abort();
    }, timeoutSeconds * 1000) : 0;
    fetch(parsed.href, {
      method : 'POST',
      headers : {'Content-Type' : 'application/x-www-form-urlencoded'},
      body : UTF8ToString(body),
      redirect : 'error',
      credentials : 'same-origin',
      cache : 'no-store',
      signal : abort.signal
    })
        .then(function(r) {
          return r.arrayBuffer().then(function(bytes) {
            var type = r.headers.get('Content-Type') || '';
            var m = /charset\s*=\s*([^;\s]+)/i.exec(type.replace(/\x22/g, ''));
            var text;
            try {
              text = new TextDecoder(m ? m[1] : 'utf-8').decode(bytes);
            } catch (e) {
              // A charset the browser does not know reads as UTF-8.
              text = new TextDecoder('utf-8').decode(bytes);
            }
            entry.status = r.status;
            entry.text = text;
            entry.result = 1;
          });
        })
        .catch(function(e) {
          entry.result = entry.timedOut ? 4 : 2;
          entry.error = String(e && e.message || e);
        })
        .finally(function() {
          if (timer) clearTimeout(timer);
          entry.done = true;
        });
    return 1;
  },
  gyro_http_state: function(id) {
    var e = Module.gyroHttp && Module.gyroHttp[id];
    return e && e.done ? e.result : 0;
  },
  gyro_http_status: function(id) { return Module.gyroHttp[id].status;
  },
  gyro_http_take__deps: ['malloc'],
  gyro_http_take: function(id, error) {
    var e = Module.gyroHttp[id];
    var s = error ? e.error : e.text;
    var n = lengthBytesUTF8(s) + 1;
    var p = _malloc(n);
    stringToUTF8(s, p, n);
    return p;
  },
  gyro_http_forget: function(id) {
    var e = Module.gyroHttp && Module.gyroHttp[id];
    if (!e) return;
    if (!e.done) e.abort.abort();
    delete Module.gyroHttp[id];
  },
  gyro_online: function() {
    return navigator.onLine ? 1 : 0;
  },
});

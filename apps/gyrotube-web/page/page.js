// The page's own script: the address's options, the sound's unlocking, the
// text field and the end of a run; then the game's module.
'use strict';
(function () {
  // The served names of the page's files (their contents' hashes) and what
  // each weighs as downloaded; filled in when the site is made.
  var files = {};
  var names = files.names || {}, sizes = files.sizes || {};
  function served(name) { return names[name] || name; }

  // The loading screen: the share of the module's bytes fetched so far.
  var loading = {el: document.getElementById('loading'), bar: document.getElementById('bar'),
                 fill: document.getElementById('fill'), error: document.getElementById('loaderror'),
                 done: {'gyrotube.js': 0, 'gyrotube.wasm': 0, 'gyrotube.data': 0}, over: false};
  function progress(name, share) {
    loading.done[name] = Math.max(loading.done[name], Math.min(1, share));
    var all = 0, got = 0;
    for (var f in loading.done) {
      var w = sizes[f] || 1;
      all += w;
      got += w * loading.done[f];
    }
    var percent = Math.round(100 * got / all);
    loading.fill.style.width = percent + '%';
    loading.bar.setAttribute('aria-valuenow', String(percent));
  }
  function loadFailed(text) {
    if (loading.over) return false;
    loading.error.textContent = text;
    return true;
  }
  var query = new URLSearchParams(location.search);
  // The browser reads the page's storage in at its first use, a wait on
  // another process: here, before the loading screen's first paint, rather
  // than in one of the game's start tasks.
  try { void window.localStorage.length; } catch (e) {}

  // The game's WebGL context is made by the page, while the module
  // downloads, rather than in the module's first task: setting a context up
  // waits on the browser's GPU process, and that wait would hold the page's
  // thread once the game starts. A worker makes the first one (the slow one)
  // and says whether a CPU draws; then the page makes the game's, with the
  // game's attributes (WebBackend::Open): no multisampling under a CPU
  // rasteriser, which pays several frames for it. A module that arrives
  // first waits for it.
  var canvas = document.getElementById('canvas');
  var context = {done: false, waited: false, worker: null};
  function makeContext(software) {
    if (context.done) return;
    context.done = true;
    if (context.waited) setTimeout(function () { Module.removeRunDependency('webgl'); }, 0);
    try {
      if (software === undefined) {
        var probe = document.createElement('canvas').getContext('webgl2');
        if (!probe) return;  // the game says there is no WebGL 2
        var info = probe.getExtension('WEBGL_debug_renderer_info');
        var renderer = info ? String(probe.getParameter(info.UNMASKED_RENDERER_WEBGL)) : '';
        software = /SwiftShader|llvmpipe|softpipe|swrast/i.test(renderer);
        var lose = probe.getExtension('WEBGL_lose_context');
        if (lose) lose.loseContext();
      }
      sizeCanvas(software);
      var gl = canvas.getContext('webgl2', {alpha: false, depth: true, stencil: false, antialias: !software,
                                            premultipliedAlpha: false, preserveDrawingBuffer: false,
                                            powerPreference: 'high-performance'});
      if (!gl) return;
      Module.preinitializedWebGLContext = gl;
      Module.gyroSoftwareGl = software;
    } catch (e) {
      // the module tries again, and says what is missing
    }
  }
  // The canvas at the size the game starts at (WebBackend::UpdateCanvasSize:
  // the screen's ratio up to max-pixel-ratio, a CPU rasteriser at 1, or the
  // level kept from the last start with the scene's scale chosen): made
  // with the context, a drawing buffer is not made again at the game's start,
  // where that would wait on the GPU process.
  function sizeCanvas(software) {
    var box = canvas.getBoundingClientRect();
    var asked = Number(query.get('max-pixel-ratio'));
    var cap = Math.max(0.25, Math.min(window.devicePixelRatio || 1, asked >= 0.5 && asked <= 4 ? asked : 2));
    var ratio = software ? Math.min(1, cap) : cap;
    try {
      var kept = JSON.parse(localStorage.getItem('gyrotube:sharpness'));
      var scale = query.get('scene-scale');
      var auto = scale === 'auto' || (scale === null && !query.has('script') && !query.has('dt'));
      if (kept && kept.ratio > 0 && auto)
        ratio = Math.max(Math.min(1, cap), Math.min(cap, kept.ratio));
    } catch (e) {}
    canvas.width = Math.max(1, Math.round(Math.max(1, box.width) * ratio));
    canvas.height = Math.max(1, Math.round(Math.max(1, box.height) * ratio));
  }
  try {
    var warm = context.worker = new Worker(served('gl-warm.js'));
    warm.onmessage = function (e) { makeContext(e.data.made ? e.data.software : undefined); };
    warm.onerror = function () { makeContext(undefined); };
  } catch (e) {
    setTimeout(function () { makeContext(undefined); }, 0);
  }
  var overlay = document.getElementById('overlay');
  var message = document.getElementById('message');
  var errors = [];

  function show(text) {
    message.textContent = text;
    overlay.classList.add('shown');
  }
  var againUrl = null;  // null: the same address again
  document.getElementById('again').addEventListener('click', function () {
    if (againUrl) location.href = againUrl; else location.reload();
  });

  // The address's options are the game's command line: ?scene=game&seed=7&bot&trace.
  // A script is fetched from this page's own origin into the page's file system.
  var args = [];
  var scriptUrl = null;
  query.forEach(function (value, key) {
    if (key === 'fullscreen') return;
    if (key === 'bot' || key === 'fps') { args.push('--' + key); return; }
    if (key === 'trace') { args.push('--trace', '-'); return; }
    if (key === 'script') { scriptUrl = value; args.push('--script', '/tmp/script.txt'); return; }
    args.push('--' + key, value);
  });

  function fetchInto(url, path, required, cache) {
    Module.addRunDependency(path);
    fetch(url, {cache: cache || 'default'}).then(function (r) {
      if (!r.ok) throw new Error(url + ': ' + r.status);
      return r.text();
    }).then(function (text) {
      var folder = path.substring(0, path.lastIndexOf('/'));
      try { Module.FS.mkdir(folder); } catch (e) {}
      Module.FS.writeFile(path, text);
    }).catch(function (e) {
      if (required) console.error('gyrotube: ' + e.message);
    }).finally(function () { Module.removeRunDependency(path); });
  }

  // Browsers keep sound off until the player touches the page.
  var audio = {ctx: null, next: 0, unlocked: false};
  function unlock() {
    if (!audio.ctx) {
      var Context = window.AudioContext || window.webkitAudioContext;
      if (!Context) return;
      try { audio.ctx = new Context({latencyHint: 'interactive'}); } catch (e) { return; }
    }
    audio.unlocked = true;
    if (!document.hidden) audio.ctx.resume();
  }
  // A phone's page goes full screen at the first touch, where orientation can be locked.
  var wantFullscreen = query.get('fullscreen') !== '0' && window.matchMedia &&
                       window.matchMedia('(pointer: coarse)').matches;
  function firstTouch() {
    unlock();
    if (wantFullscreen && !document.fullscreenElement && document.documentElement.requestFullscreen) {
      wantFullscreen = false;
      document.documentElement.requestFullscreen({navigationUI: 'hide'}).catch(function () {});
    }
  }
  ['touchend', 'mousedown', 'keydown', 'pointerup'].forEach(function (type) {
    window.addEventListener(type, firstTouch, {capture: true, passive: true});
  });

  var text = {el: document.getElementById('text'), changed: false, ended: false};
  text.el.addEventListener('input', function () { text.changed = true; });
  text.el.addEventListener('keydown', function (e) { if (e.key === 'Enter') { text.ended = true; text.el.blur(); } });
  text.el.addEventListener('blur', function () { text.ended = true; });
  // No long-press menu or pinch over the game.
  document.addEventListener('contextmenu', function (e) { e.preventDefault(); });
  document.addEventListener('gesturestart', function (e) { e.preventDefault(); });

  window.Module = {
    arguments: args,
    locateFile: function (name) { return served(name); },
    // The data package's download, as the module reports it.
    setStatus: function (text) {
      var m = /\((\d+)\/(\d+)\)/.exec(text);
      if (m && Number(m[2]) > 0) progress('gyrotube.data', Number(m[1]) / Number(m[2]));
    },
    // The module compiled while it streams in, its bytes counted on the way.
    instantiateWasm: function (imports, done) {
      progress('gyrotube.js', 1);
      var name = served('gyrotube.wasm');
      fetch(name, {credentials: 'same-origin'}).then(function (r) {
        if (!r.ok) throw new Error(name + ': ' + r.status);
        var total = Number(r.headers.get('Content-Length')) || 0;
        var coded = !!r.headers.get('Content-Encoding');
        var seen = 0;
        var counted = r.body.pipeThrough(new TransformStream({transform: function (chunk, out) {
          seen += chunk.byteLength;
          // A gzipped answer's length is of its coded bytes; the stream gives them decoded.
          if (total && !coded) progress('gyrotube.wasm', seen / total);
          else progress('gyrotube.wasm', seen / (3 * (sizes['gyrotube.wasm'] || 350000)));
          out.enqueue(chunk);
        }}));
        return WebAssembly.instantiateStreaming(new Response(counted, {headers: {'Content-Type': 'application/wasm'}}),
                                                imports);
      }).then(function (result) {
        progress('gyrotube.wasm', 1);
        done(result.instance, result.module);
      }).catch(function (e) {
        loadFailed('The game could not load: ' + (e && e.message || e));
      });
      return {};
    },
    onGyroFirstFrame: function () {
      loading.over = true;
      loading.el.classList.add('done');
    },
    canvas: canvas,
    gyroAudio: audio,
    gyroText: text,
    gyroState: {},
    print: function (line) { console.log(line); },
    printErr: function (line) { errors.push(line); console.error(line); },
    preRun: [function () {
      if (!context.done) {
        context.waited = true;
        Module.addRunDependency('webgl');
      }
      fetchInto(served('settings.json'), '/settings/settings.json', false);
      if (scriptUrl !== null) {
        var u = new URL(scriptUrl, location.href);
        if (u.origin !== location.origin) {
          console.error('gyrotube: the script must come from this page\'s own address, not ' + u.origin);
          args.splice(args.indexOf('--script'), 2);
        } else {
          fetchInto(u.href, '/tmp/script.txt', true, 'no-store');
        }
      }
    }],
    // Where the interface elements stand (CSS pixels from the page's top
    // left: the canvas sits inside the safe area), for tests and the console.
    gyroUi: function () {
      var p = Module._gyro_ui();
      var text = Module.UTF8ToString(p);
      Module._free(p);
      var at = document.getElementById('canvas').getBoundingClientRect();
      return JSON.parse(text).map(function (e) {
        e.x0 += at.left; e.x1 += at.left; e.y0 += at.top; e.y1 += at.top;
        return e;
      });
    },
    onGyroEnd: function (status, quit, why) {
      if (document.fullscreenElement && document.exitFullscreen) document.exitFullscreen().catch(function () {});
      if (audio.ctx) audio.ctx.suspend();
      if (quit) show('Thanks for playing.');
      else if (status === 2) {
        // A bad option in the address: playing again starts without the options.
        againUrl = location.pathname;
        show('This address has an option the game does not take: ' + why);
      }
      else if (status !== 0) show('The game could not go on: ' + (why || errors.slice(-3).join(' ')));
      else show('The run has ended.');
    }
  };
  window.addEventListener('error', function (e) {
    if (!loadFailed('The game could not load: ' + e.message)) show('The game could not start: ' + e.message);
  });
  var module = document.createElement('script');
  module.src = served('gyrotube.js');
  module.async = true;
  module.onerror = function () { loadFailed('The game could not load: ' + module.src); };
  document.body.appendChild(module);

  // The worker keeps the files for the next start, once this one has them.
  if ('serviceWorker' in navigator) {
    window.addEventListener('load', function () {
      navigator.serviceWorker.register('sw.js').catch(function (e) { console.warn('gyrotube: no worker: ' + e.message); });
    });
  }
})();

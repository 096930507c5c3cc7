// The page's own script: the address's options, the sound's unlocking, the
// text field and the end of a run; then the game's module.
'use strict';
(function () {
  var query = new URLSearchParams(location.search);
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

  function fetchInto(url, path, required) {
    Module.addRunDependency(path);
    fetch(url, {cache: 'no-store'}).then(function (r) {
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
    canvas: document.getElementById('canvas'),
    gyroAudio: audio,
    gyroText: text,
    gyroState: {},
    print: function (line) { console.log(line); },
    printErr: function (line) { errors.push(line); console.error(line); },
    preRun: [function () {
      fetchInto('settings.json', '/settings/settings.json', false);
      if (scriptUrl !== null) {
        var u = new URL(scriptUrl, location.href);
        if (u.origin !== location.origin) {
          console.error('gyrotube: the script must come from this page\'s own address, not ' + u.origin);
          args.splice(args.indexOf('--script'), 2);
        } else {
          fetchInto(u.href, '/tmp/script.txt', true);
        }
      }
    }],
    // Where the interface elements stand (CSS pixels), for tests and the console.
    gyroUi: function () {
      var p = Module._gyro_ui();
      var text = Module.UTF8ToString(p);
      Module._free(p);
      return JSON.parse(text);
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
  window.addEventListener('error', function (e) { show('The game could not start: ' + e.message); });
})();

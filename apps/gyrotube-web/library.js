// The page's side of the program: the browser's storage, the page's origin,
// and what the page and its tests read of the run. Linked with --js-library.
mergeInto(LibraryManager.library, {
  gyro_storage_get__deps: ['malloc'],
  gyro_storage_get: function(key) {
    var v = null;
    try {
      v = localStorage.getItem(UTF8ToString(key));
    } catch (e) {
    }
    if (v === null) return 0;
    var n = lengthBytesUTF8(v) + 1;
    var p = _malloc(n);
    stringToUTF8(v, p, n);
    return p;
  },
  gyro_storage_set: function(key, value) {
    try {
      localStorage.setItem(UTF8ToString(key), UTF8ToString(value));
      return 1;
    } catch (e) {
      return 0;
    }
  },
  gyro_storage_remove: function(key) {
    try {
      localStorage.removeItem(UTF8ToString(key));
    } catch (e) {
    }
  },
  // The keys that begin with `prefix`, one a line; the caller frees the text.
  gyro_storage_keys__deps: ['malloc'],
  gyro_storage_keys: function(prefix) {
    var p = UTF8ToString(prefix), keys = [];
    try {
      for (var i = 0; i < localStorage.length; i++) {
        var k = localStorage.key(i);
        if (k !== null && k.lastIndexOf(p, 0) === 0) keys.push(k);
      }
    } catch (e) {
    }
    var s = keys.join('\n');
    var n = lengthBytesUTF8(s) + 1;
    var out = _malloc(n);
    stringToUTF8(s, out, n);
    return out;
  },
  // Another page of this origin changed the store (or cleared the storage).
  gyro_storage_listen: function(key) {
    var name = UTF8ToString(key);
    window.addEventListener('storage', function(e) {
      if (e.key === name || e.key === null) Module['_gyro_storage_changed']();
    });
  },
  gyro_page_origin__deps: ['malloc'],
  gyro_page_origin: function() {
    var s = location.origin;
    var n = lengthBytesUTF8(s) + 1;
    var p = _malloc(n);
    stringToUTF8(s, p, n);
    return p;
  },
  gyro_report: function(frame, time, ourMs, frameMs, mixed, drawCalls, ratio, sceneScale) {
    var s = Module.gyroState || (Module.gyroState = {});
    s.frame = frame;
    s.time = time;
    s.ourMs = ourMs;
    s.frameMs = frameMs;
    s.mixedFrames = mixed;
    s.drawCalls = drawCalls;
    s.pixelRatio = ratio;
    s.sceneScale = sceneScale;
    if (s.firstFrameMs === undefined) {
      s.firstFrameMs = performance.now();
      if (Module.onGyroFirstFrame) Module.onGyroFirstFrame();
    }
    if (Module.onGyroFrame) Module.onGyroFrame(s);
  },
  gyro_ended: function(status, quit, message) {
    var s = Module.gyroState || (Module.gyroState = {});
    s.ended = true;
    s.status = status;
    if (Module.onGyroEnd) Module.onGyroEnd(status, quit, UTF8ToString(message));
  },
});

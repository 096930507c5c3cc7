// Started by the page as it opens. A page's first WebGL context takes the
// set-up of the browser's GPU process with it (hundreds of milliseconds under
// a CPU rasteriser); made here, that wait holds this worker's thread instead
// of the page's, and the game's own context comes quickly after it. It also
// tells the page whether a CPU does the drawing. It stays, idle, with its
// context: ending either waits on the GPU process, and the page's thread
// would wait for the worker's end.
'use strict';
let made = false, software = false, gl = null;
try {
  gl = new OffscreenCanvas(1, 1).getContext('webgl2');
  if (gl) {
    made = true;
    const info = gl.getExtension('WEBGL_debug_renderer_info');
    const name = info ? String(gl.getParameter(info.UNMASKED_RENDERER_WEBGL)) : '';
    software = /SwiftShader|llvmpipe|softpipe|swrast/i.test(name);
  }
} catch (e) {
  made = false;
}
postMessage({ made, software });

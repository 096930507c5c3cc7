// The browser build's budgets, measured in headless Chromium at a 390x844
// phone viewport with touch (three device pixels per CSS pixel):
//   - the page's bytes as a browser fetches them gzipped (index.html, script,
//     wasm, data package with the font, settings);
//   - with the autoplayer playing, the 99th-percentile interval between
//     frames after the first second, against the target's 16.7 ms;
//   - our code per frame (engine, game, batching, mixing: the frame less its
//     WebGL calls);
//   - the first frame drawn, from navigation.
// Usage: node bench/web.js [seconds per run, default 10] [runs, default 3]
// (after scripts/web; run from the repository's root).
'use strict';
const path = require('node:path');
const fs = require('node:fs');
const support = require(path.join(__dirname, '../tests/web/support'));

const seconds = Number(process.argv[2] || 10);
const runs = Number(process.argv[3] || 3);

function quantile(sorted, q) { return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))]; }

(async () => {
  let gz = 0;
  for (const f of ['index.html', 'page.js', 'gyrotube.js', 'gyrotube.wasm', 'gyrotube.data', 'settings.json'])
    gz += fs.statSync(path.join(support.webRoot, f + '.gz')).size;
  console.log(`page, gzipped: ${(gz / 1024).toFixed(0)} KiB (${gz} bytes; budget 1 MB)`);
  const server = await support.servePage();
  for (let run = 0; run < runs; run++) {
    const phone = await support.openPhone();
    try {
      const page = await phone.context.newPage();
      await page.addInitScript(() => {
        window.gyroFrames = [];
        Object.defineProperty(window, 'Module', {
          configurable: true, set(m) {
            m.onGyroFrame = s => window.gyroFrames.push([performance.now(), s.ourMs, s.pixelRatio]);
            Object.defineProperty(window, 'Module', { value: m, writable: true, configurable: true });
          },
        });
      });
      await page.goto(server.url + '?scene=game&difficulty=1&seed=' + (7 + run) + '&bot');
      await page.waitForTimeout(seconds * 1000);
      const r = await page.evaluate(() => ({ frames: window.gyroFrames, first: Module.gyroState.firstFrameMs }));
      const start = r.frames[0][0] + 1000;
      const after = r.frames.filter(f => f[0] >= start);
      const intervals = [];
      for (let i = 1; i < after.length; i++) intervals.push(after[i][0] - after[i - 1][0]);
      intervals.sort((a, b) => a - b);
      const ours = after.map(f => f[1]);
      const mean = ours.reduce((a, b) => a + b, 0) / ours.length;
      console.log(`run ${run + 1}: ${after.length} frames in ${((after.at(-1)[0] - start) / 1000).toFixed(1)} s, ` +
                  `interval p50 ${quantile(intervals, 0.5).toFixed(1)} ms, p99 ${quantile(intervals, 0.99).toFixed(1)} ms ` +
                  `(${(quantile(intervals, 0.99) / (1000 / 60)).toFixed(2)}x the target), our code mean ${mean.toFixed(3)} ms, ` +
                  `p99 ${quantile(ours.slice().sort((a, b) => a - b), 0.99).toFixed(2)} ms, first frame ${r.first.toFixed(0)} ms, ` +
                  `pixel ratio ${after.at(-1)[2].toFixed(2)}`);
    } finally {
      await phone.close();
    }
  }
  await server.close();
})();

// The browser build's budgets, measured in headless Chromium at a 390x844
// phone viewport with touch (three device pixels per CSS pixel), the page
// served by the real gyrotube-scores as a player's browser meets it:
//   - the page's bytes as a browser fetches them gzipped (every file of the site);
//   - with the autoplayer playing, the 99th-percentile interval between
//     frames after the first second, against the target's 16.7 ms, with the
//     pixel ratio and the 3D scene's resolution chosen by the page (the ratio
//     never under 1, one drawn pixel per CSS pixel; the text and HUD sharp):
//     a first visit lets the page settle for as long as the measured run,
//     and the measured run is the next start, which begins at the level the
//     page kept (as a returning player's does);
//   - our code per frame (engine, game, batching, mixing: the frame less its
//     WebGL calls);
//   - the first frame drawn, from navigation, cold (an empty cache) and warm
//     (the worker's copies), under Chromium's fast 3G;
//   - with --audit, Lighthouse's mobile audit of the page (its four scores and
//     its long tasks), at the version bench/lighthouse's lock file names
//     (scripts/setup installs it); --audit-only for the audits alone,
//     --audits=N for N of them one after the other;
//   - with --frame-parts alone, where a frame's time goes (Chromium's own
//     trace, the autoplayer at the lowest scene scale, `runs` pairs of
//     runs at pixel ratio 1 and 0.5): the page's thread (our code, and its
//     wait for the GPU process, which the canvas's read-back for the
//     compositor makes every frame), the GPU process running the frame's
//     commands, and the compositor drawing the page at the screen's 3x;
//     what shrinks with a quarter of the pixels is what the pixels cost.
// Usage: node bench/web.js [seconds per run, default 10] [runs, default 3] [--audit] [--audit-only] [--audits=N]
//        node bench/web.js [seconds, default 4] [pairs, default 3] --frame-parts
// (after scripts/web and the default build; run from the repository's root).
'use strict';
const path = require('node:path');
const fs = require('node:fs');
const os = require('node:os');
const support = require(path.join(__dirname, '../tests/web/support'));

const auditOnly = process.argv.includes('--audit-only');
const frameParts = process.argv.includes('--frame-parts');
const audit = auditOnly || process.argv.includes('--audit');
const audits = Number((process.argv.find(a => a.startsWith('--audits=')) || '--audits=1').slice(9));
const numbers = process.argv.slice(2).filter(a => !a.startsWith('--'));
const seconds = Number(numbers[0] || (frameParts ? 4 : 10));
const runs = Number(numbers[1] || 3);

function quantile(sorted, q) { return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))]; }
const median = v => v.slice().sort((a, b) => a - b)[Math.floor(v.length / 2)];

// Chromium's fast 3G: 562.5 ms latency, 1.44 Mbit/s down.
const fast3g = { offline: false, latency: 562.5, downloadThroughput: 180000, uploadThroughput: 84375 };

async function loadTimes(url) {
  const phone = await support.openPhone();
  try {
    const times = [];
    for (const start of ['cold', 'warm']) {
      const page = await phone.context.newPage();
      const cdp = await phone.context.newCDPSession(page);
      await cdp.send('Network.enable');
      await cdp.send('Network.emulateNetworkConditions', fast3g);
      await page.goto(url + '?scene=game&seed=3&bot', { waitUntil: 'commit' });
      await page.waitForFunction(() => window.Module && Module.gyroState && Module.gyroState.firstFrameMs !== undefined,
                                 null, { timeout: 120000 });
      times.push(await page.evaluate(() => Module.gyroState.firstFrameMs));
      if (start === 'cold') {
        await page.waitForFunction(async () => {
          const r = await navigator.serviceWorker.getRegistration();
          return !!(r && r.active && r.active.state === 'activated');
        });
      }
      await page.close();
    }
    return times;
  } finally {
    await phone.close();
  }
}

async function lighthouse(url) {
  const dir = path.join(__dirname, 'lighthouse');
  const lh = (await import(path.join(dir, 'node_modules/lighthouse/core/index.js'))).default;
  const chromeLauncher = await import(path.join(dir, 'node_modules/chrome-launcher/dist/index.js'));
  // This machine has no GPU. With --disable-gpu Chromium composites the page
  // in software, reading the WebGL canvas back on the page's thread every
  // frame (50 to 100 ms a frame at 390x844), which no phone does; SwiftShader
  // as Chromium's GPU composites as a phone's GPU would.
  const flags = ['--headless', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--no-first-run'];
  if (process.getuid && process.getuid() === 0) flags.push('--no-sandbox');
  const chrome = await chromeLauncher.launch({ chromePath: support.chromiumPath(), chromeFlags: flags });
  try {
    for (let i = 0; i < audits; i++) await lighthouseOnce(lh, chrome, url);
  } finally {
    await chrome.kill();
  }
}

async function lighthouseOnce(lh, chrome, url) {
  const result = await lh(url, { port: chrome.port, output: 'json', logLevel: 'error',
                                 onlyCategories: ['performance', 'accessibility', 'best-practices', 'seo'] });
  const c = result.lhr.categories, a = result.lhr.audits;
  console.log(`lighthouse ${result.lhr.lighthouseVersion} (mobile): performance ${Math.round(c.performance.score * 100)}, ` +
              `accessibility ${Math.round(c.accessibility.score * 100)}, best practices ` +
              `${Math.round(c['best-practices'].score * 100)}, SEO ${Math.round(c.seo.score * 100)}; ` +
              `total blocking time ${a['total-blocking-time'].displayValue}, largest contentful paint ` +
              `${a['largest-contentful-paint'].displayValue}, interactive ${a.interactive.displayValue}`);
  for (const [name, cat] of Object.entries(c))
    for (const ref of cat.auditRefs)
      if (ref.weight > 0 && a[ref.id].score !== null && a[ref.id].score < 0.9)
        console.log(`  ${name}: ${ref.id} ${a[ref.id].score} ${a[ref.id].displayValue || ''}`);
  // The main thread's long tasks as Lighthouse counts them (its 4x slower processor).
  const tasks = (a['long-tasks'].details || { items: [] }).items;
  console.log(`  long tasks: ${tasks.map(t => `${t.url.split('/').pop().replace(/\.[0-9a-f]{16}\./, '.')} ` +
                                          `${Math.round(t.duration)} ms at ${Math.round(t.startTime)}`).join(', ') || 'none'}`);
}

// What Chromium's trace says of each frame, in ms a frame: the named events'
// wall time on the named threads.
const parts = {
  'our code and the WebGL calls': ['CrRendererMain', 'FunctionCall'],
  'page thread waiting for the GPU process': ['CrRendererMain', 'CommandBufferProxyImpl::WaitForGetOffset'],
  'GPU process running the commands': ['CrGpuMain', 'CommandBufferService:PutChanged'],
  'compositor drawing the page (software)': ['VizCompositorThread', 'SoftwareRenderer::DoDrawQuad'],
};

async function tracedRun(url, ratio) {
  const phone = await support.openPhone();
  try {
    const page = await phone.context.newPage();
    await page.addInitScript(() => {
      localStorage.setItem('gyrotube:preferences.json', '{"HintShown": 1}');
      window.gyroFrames = 0;
      Object.defineProperty(window, 'Module', {
        configurable: true, set(m) {
          m.onGyroFrame = () => window.gyroFrames++;
          Object.defineProperty(window, 'Module', { value: m, writable: true, configurable: true });
        },
      });
    });
    await page.goto(`${url}?scene=game&difficulty=1&seed=7&bot&scene-scale=0.4&max-pixel-ratio=${ratio}`);
    await page.waitForFunction(() => window.gyroFrames > 60, null, { timeout: 120000 });
    const cdp = await phone.context.newCDPSession(page);
    const events = [];
    cdp.on('Tracing.dataCollected', e => events.push(...e.value));
    const complete = new Promise(resolve => cdp.on('Tracing.tracingComplete', resolve));
    await cdp.send('Tracing.start', { traceConfig: { includedCategories: ['toplevel', 'devtools.timeline', 'gpu', 'viz', 'cc', 'v8'] },
                                      transferMode: 'ReportEvents' });
    const before = await page.evaluate(() => window.gyroFrames);
    await page.waitForTimeout(seconds * 1000);
    const frames = await page.evaluate(() => window.gyroFrames) - before;
    await cdp.send('Tracing.end');
    await complete;
    const threads = new Map();
    for (const e of events)
      if (e.ph === 'M' && e.name === 'thread_name') threads.set(`${e.pid}:${e.tid}`, e.args.name);
    const sums = {};
    for (const e of events) {
      if (e.ph !== 'X' || !e.dur) continue;
      const thread = threads.get(`${e.pid}:${e.tid}`);
      for (const [part, [t, name]] of Object.entries(parts))
        if (thread === t && e.name === name) sums[part] = (sums[part] || 0) + e.dur / 1000;
    }
    const result = { frames, perSecond: frames / seconds };
    for (const part of Object.keys(parts)) result[part] = (sums[part] || 0) / Math.max(1, frames);
    return result;
  } finally {
    await phone.close();
  }
}

async function frameBreakdown(service) {
  const at = { 1: [], 0.5: [] };
  for (let run = 0; run < runs; run++)
    for (const ratio of [1, 0.5]) at[ratio].push(await tracedRun(service.url, ratio));
  console.log(`where a frame goes, scene at 0.4, ${runs} runs of ${seconds} s at each ratio, median ms a frame ` +
              `(at ratio 1 / at 0.5, a quarter of the pixels):`);
  console.log(`  frames a second: ${median(at[1].map(r => r.perSecond)).toFixed(1)} / ${median(at[0.5].map(r => r.perSecond)).toFixed(1)}`);
  for (const part of Object.keys(parts))
    console.log(`  ${part}: ${median(at[1].map(r => r[part])).toFixed(2)} / ${median(at[0.5].map(r => r[part])).toFixed(2)}`);
}

(async () => {
  let gz = 0;
  for (const f of fs.readdirSync(support.webRoot))
    if (f.endsWith('.gz') || f.endsWith('.png')) gz += fs.statSync(path.join(support.webRoot, f)).size;
  console.log(`page, gzipped: ${(gz / 1024).toFixed(0)} KiB (${gz} bytes; budget 1 MB)`);
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'gyro-bench-'));
  const service = await support.startService(work, 'benchWeb2026');
  try {
    if (frameParts) {
      await frameBreakdown(service);
      return;
    }
    if (!auditOnly) await budgets(service);
    if (audit) await lighthouse(service.url);
  } finally {
    service.stop();
    fs.rmSync(work, { recursive: true, force: true });
  }
})();

async function budgets(service) {
  const cold = [], warm = [], p99s = [], scaleRange = [], ratioRange = [];
  for (let run = 0; run < runs; run++) {
    const [c, w] = await loadTimes(service.url);
    cold.push(c);
    warm.push(w);
  }
  console.log(`first frame under fast 3G, median of ${runs}: cold ${median(cold).toFixed(0)} ms, ` +
              `warm ${median(warm).toFixed(0)} ms (runs: ${cold.map(t => t.toFixed(0))} / ${warm.map(t => t.toFixed(0))})`);
  for (let run = 0; run < runs; run++) {
    const phone = await support.openPhone();
    try {
      const page = await phone.context.newPage();
      await page.addInitScript(() => {
        window.gyroFrames = [];
        Object.defineProperty(window, 'Module', {
          configurable: true, set(m) {
            m.onGyroFrame = s => window.gyroFrames.push([performance.now(), s.ourMs, s.pixelRatio, s.sceneScale]);
            Object.defineProperty(window, 'Module', { value: m, writable: true, configurable: true });
          },
        });
      });
      const url = service.url + '?scene=game&difficulty=1&seed=' + (7 + run) + '&bot';
      // The first visit: the page finds its level and keeps it.
      await page.goto(url);
      await page.waitForTimeout(seconds * 1000);
      const kept = await page.evaluate(() => localStorage.getItem('gyrotube:sharpness'));
      await page.goto(url);
      await page.waitForTimeout(seconds * 1000);
      const r = await page.evaluate(() => ({ frames: window.gyroFrames, first: Module.gyroState.firstFrameMs }));
      const start = r.frames[0][0] + 1000;
      const after = r.frames.filter(f => f[0] >= start);
      const intervals = [];
      for (let i = 1; i < after.length; i++) intervals.push(after[i][0] - after[i - 1][0]);
      intervals.sort((a, b) => a - b);
      const ours = after.map(f => f[1]);
      const mean = ours.reduce((a, b) => a + b, 0) / ours.length;
      const ratios = after.map(f => f[2]), scales = after.map(f => f[3]);
      scaleRange.push(...scales);
      ratioRange.push(...ratios);
      const p99 = quantile(intervals, 0.99) / (1000 / 60);
      p99s.push(p99);
      console.log(`run ${run + 1}: ${after.length} frames in ${((after.at(-1)[0] - start) / 1000).toFixed(1)} s, ` +
                  `interval p50 ${quantile(intervals, 0.5).toFixed(1)} ms, p99 ${quantile(intervals, 0.99).toFixed(1)} ms ` +
                  `(${p99.toFixed(2)}x the target), our code mean ${mean.toFixed(3)} ms, ` +
                  `p99 ${quantile(ours.slice().sort((a, b) => a - b), 0.99).toFixed(2)} ms, first frame ${r.first.toFixed(0)} ms, ` +
                  `pixel ratio ${Math.min(...ratios).toFixed(2)} to ${Math.max(...ratios).toFixed(2)}, ` +
                  `scene drawn at ${Math.min(...scales).toFixed(2)} to ${Math.max(...scales).toFixed(2)} of it ` +
                  `(kept by the first visit: ${kept})`);
    } finally {
      await phone.close();
    }
  }
  console.log(`frame budget: p99 interval ${median(p99s).toFixed(2)}x the target in median (budget 1.5x) ` +
              `with the pixel ratio at ${Math.min(...ratioRange).toFixed(2)} to ${Math.max(...ratioRange).toFixed(2)}` +
              ` (never under 1), the scene drawn at ${Math.min(...scaleRange).toFixed(2)} to ` +
              `${Math.max(...scaleRange).toFixed(2)} of it (text and HUD at the ratio), each run the start after ` +
              `a first visit of ${seconds} s`);
}

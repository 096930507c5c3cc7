// What the browser tests share: Debian's Chromium through playwright-core
// with a phone's viewport and touch, a loopback server for the built page,
// the trace read off the console, and pictures read back by the browser.
'use strict';
const { chromium } = require('playwright-core');
const { execFileSync, spawn } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');

const root = path.resolve(__dirname, '../..');
// build/web and build/web-stage are links that a rebuild swaps to a new
// build: resolved once, so each test file reads one build from start to end.
const webLink = process.env.GYRO_WEB_ROOT || path.join(root, 'build/web');
const resolved = p => { try { return fs.realpathSync(p); } catch { return p; } };
const webRoot = resolved(webLink);
const binaries = process.env.GYRO_BINARY_DIR || path.join(root, 'build/default');

// The phone of the budgets: 390x844 CSS pixels at three device pixels each.
const phone = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, hasTouch: true, isMobile: true };

function chromiumPath() {
  for (const dir of (process.env.PATH || '').split(':')) {
    const p = path.join(dir, 'chromium');
    if (dir && fs.existsSync(p)) return p;
  }
  throw new Error('chromium is not on PATH (scripts/setup installs it)');
}

// A fresh profile per browser, so that stores and caches never leak between tests.
async function openPhone(options = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'gyro-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', '--enable-unsafe-swiftshader',
                '--autoplay-policy=user-gesture-required'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath(), headless: true, args, ...phone, ...options,
  });
  // Waits are for what the page does; on a loaded machine that may take long.
  context.setDefaultTimeout(60000);
  const close = async () => {
    await context.close();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return { context, close };
}

const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm',
                '.data': 'application/octet-stream', '.json': 'application/json', '.txt': 'text/plain', '.png': 'image/png',
                '.webmanifest': 'application/manifest+json' };

// The built page on a loopback port of its own; extra files (scripts) under /test/.
function servePage(extra = {}) {
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://x');
    let body = null, file = url.pathname === '/' ? '/index.html' : url.pathname;
    if (file.startsWith('/test/') && extra[file.slice(6)] !== undefined) {
      body = Buffer.from(extra[file.slice(6)]);
    } else {
      const p = path.join(webRoot, path.normalize(file));
      if (p.startsWith(webRoot) && fs.existsSync(p) && fs.statSync(p).isFile()) body = fs.readFileSync(p);
    }
    if (!body) { res.writeHead(404); res.end(); return; }
    res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
    res.end(body);
  });
  return new Promise(resolve => server.listen(0, '127.0.0.1', () => resolve({
    url: `http://127.0.0.1:${server.address().port}/`, close: () => new Promise(r => server.close(r)),
  })));
}

// A page of the game with its trace: every console line that is a trace event.
// The player has played before (a first run waits for the first press) unless
// `fresh` asks for a new player's store.
async function openGame(context, url, { fresh = false } = {}) {
  if (!fresh) {
    await context.addInitScript(() => {
      const key = 'gyrotube:preferences.json';
      if (localStorage.getItem(key) === null) localStorage.setItem(key, '{"HintShown": 1}');
    });
  }
  const page = await context.newPage();
  const trace = [], errors = [];
  page.on('console', m => {
    const t = m.text();
    if (t.startsWith('{') && t.includes('"ev":')) trace.push(t);
    else if (m.type() === 'error') errors.push(t);
  });
  page.on('pageerror', e => errors.push(e.message));
  await page.goto(url);
  // A first run waits at frame 0 with its scene drawn.
  await page.waitForFunction(f => window.Module && Module.gyroState && Module.gyroState.frame >= f, fresh ? 0 : 1);
  return { page, trace, errors, events: ev => trace.map(l => JSON.parse(l)).filter(e => e.ev === ev) };
}

const state = page => page.evaluate(() => Module.gyroState);
const untilFrame = (page, n) => page.waitForFunction(f => Module.gyroState.frame >= f, n);

// Waits for something seen in Node (the trace arrives as console events), not
// for a length of real time: a loaded machine may run few frames in a second.
async function until(check, what, timeout = 30000) {
  const end = Date.now() + timeout;
  while (!check()) {
    if (Date.now() > end) throw new Error(`waited ${timeout / 1000} s for ${what}`);
    await new Promise(r => setTimeout(r, 20));
  }
}

// Waits for n of the browser's own animation frames, which come whether or not
// the game ticks in them: a span in which a game that did tick would have
// ticked about n times, however loaded the machine is. For checks that
// nothing happens, where there is no event to wait for.
const browserFrames = (page, n) => page.evaluate(count => new Promise(done => {
  let left = count;
  const step = () => (--left <= 0 ? done() : requestAnimationFrame(step));
  requestAnimationFrame(step);
}), n);

// The page keeps its last picture but gets no more frames, as when it is hidden.
const setHidden = (page, hidden) => page.evaluate(h => {
  Object.defineProperty(document, 'hidden', { value: h, configurable: true });
  Object.defineProperty(document, 'visibilityState', { value: h ? 'hidden' : 'visible', configurable: true });
  document.dispatchEvent(new Event('visibilitychange'));
}, hidden);

// The shown interface elements, and a finger's tap on the middle of one.
const ui = page => page.evaluate(() => Module.gyroUi());
// Windows fade in and out over a few frames: wait until it is there to tap.
async function shownNamed(page, name) {
  const handle = await page.waitForFunction(n => {
    const found = Module.gyroUi().filter(e => e.name === n && e.kind === 'image' && e.alpha > 0.5);
    return found.length ? found[found.length - 1] : null;
  }, name).catch(() => { throw new Error(`no '${name}' on screen`); });
  const e = await handle.jsonValue();
  return { x: (e.x0 + e.x1) / 2, y: (e.y0 + e.y1) / 2 };
}

async function tapNamed(page, name) {
  const at = await shownNamed(page, name);
  await page.touchscreen.tap(at.x, at.y);
  // A tap is a press and a release; the click lands in the frame after the
  // release. A button that ends the game gets no more frames.
  const frame = (await state(page)).frame;
  await page.waitForFunction(f => Module.gyroState.frame >= f || Module.gyroState.ended, frame + 3);
}

// A finger that moves from one point to another (CSS pixels) over some frames.
async function swipe(page, from, to, steps = 8) {
  const cdp = await page.context().newCDPSession(page);
  const at = (x, y) => [{ x, y, id: 1 }];
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: at(from.x, from.y) });
  // A frame between moves, however long the machine takes to draw one.
  const next = async () => untilFrame(page, (await state(page)).frame + 1);
  for (let i = 1; i <= steps; i++) {
    await next();
    await cdp.send('Input.dispatchTouchEvent', {
      type: 'touchMove', touchPoints: at(from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps),
    });
  }
  await next();
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await cdp.detach();
}

// Shares of a screenshot's pixels in a region (fractions of the picture, y
// down) that pass a test of their colour; the browser decodes the PNG.
async function shares(context, png, regions) {
  const page = await context.newPage();
  try {
    return await page.evaluate(async ({ data, regions }) => {
      const img = new Image();
      img.src = 'data:image/png;base64,' + data;
      await img.decode();
      const c = document.createElement('canvas');
      c.width = img.width;
      c.height = img.height;
      const g = c.getContext('2d');
      g.drawImage(img, 0, 0);
      const tests = {
        bright: (r, g, b) => r > 185 && g > 185 && b > 185,
        dark: (r, g, b) => r + g + b < 120,
      };
      const out = {};
      for (const [name, [x0, y0, x1, y1, kind]] of Object.entries(regions)) {
        const px = g.getImageData(Math.floor(x0 * c.width), Math.floor(y0 * c.height),
                                  Math.max(1, Math.floor((x1 - x0) * c.width)), Math.max(1, Math.floor((y1 - y0) * c.height))).data;
        let hit = 0, colours = new Set();
        for (let i = 0; i < px.length; i += 4) {
          if (tests[kind] && tests[kind](px[i], px[i + 1], px[i + 2])) hit++;
          colours.add((px[i] >> 3) << 10 | (px[i + 1] >> 3) << 5 | px[i + 2] >> 3);
        }
        out[name] = kind === 'colours' ? colours.size : hit / (px.length / 4);
      }
      return out;
    }, { data: png.toString('base64'), regions });
  } finally {
    await page.close();
  }
}

// The built page made into a site in `site` as scripts/web makes it, with
// `settings` for the page's settings file; the site's version.
const stageRoot = resolved(path.join(path.dirname(webLink), 'web-stage'));
function makeSite(site, settings) {
  const stage = fs.mkdtempSync(path.join(os.tmpdir(), 'gyro-stage-'));
  try {
    fs.cpSync(stageRoot, stage, { recursive: true });
    fs.writeFileSync(path.join(stage, 'settings.json'), JSON.stringify(settings));
    return execFileSync('python3', [path.join(root, 'apps/gyrotube-web/site.py'), stage, site], { encoding: 'utf8' }).trim();
  } finally {
    fs.rmSync(stage, { recursive: true, force: true });
  }
}

// The real gyrotube-scores serving the built page (--web-root) and its board
// from one origin, with `secret` in the page's settings; `extra` options after.
async function startService(work, secret, extra = []) {
  const site = path.join(work, 'site');
  const version = makeSite(site, { scoreSecret: secret });
  const child = spawn(path.join(binaries, 'server/gyrotube-scores'),
                      ['--port', '0', '--data-dir', path.join(work, 'data'), '--web-root', site, ...extra],
                      { env: { ...process.env, GYROTUBE_SCORES_SECRET: secret }, stdio: ['ignore', 'ignore', 'pipe'] });
  const port = await new Promise((resolve, reject) => {
    let seen = '';
    child.stderr.on('data', d => {
      seen += d;
      const m = /"event":"listening".*"port":(\d+)/.exec(seen);
      if (m) resolve(m[1]);
    });
    child.on('exit', code => reject(new Error(`gyrotube-scores ended (${code}): ${seen}`)));
  });
  return { url: `http://127.0.0.1:${port}/`, site, version, stop: () => child.kill('SIGTERM') };
}

// gyrotube-sim's trace of the same run, one JSON text per line.
function simTrace(args) {
  const sim = path.join(binaries, 'apps/gyrotube-sim/gyrotube-sim');
  return execFileSync(sim, [...args, '--trace', '-'], { encoding: 'utf8' }).split('\n').filter(Boolean);
}

module.exports = {
  root, webRoot, binaries, chromiumPath, openPhone, servePage, openGame, state, untilFrame, until, browserFrames, setHidden, ui, shownNamed, tapNamed,
  swipe, shares, simTrace, startService, makeSite,
};

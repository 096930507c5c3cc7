// The page as a phone's app: how sharp it draws as the phone's speed comes
// and goes, and what the real service's answers let a page from a link do.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { openPhone, servePage, openGame, startService, makeSite, tapNamed, untilFrame, until, ui } = require('./support');

let server;
test.before(async () => {
  server = await servePage();
});
test.after(() => server.close());

test('the pixel ratio falls while the phone is slow and comes back once it is fast again', async () => {
  // One step up from the floor is the screen's own ratio: the test waits for few rises.
  const phone = await openPhone({ viewport: { width: 120, height: 200 }, deviceScaleFactor: 1.25 });
  try {
    // The phone's speed is the test's, not the machine's: every frame takes
    // what window.gyroPhone says (ms between frames, ms the page's thread was
    // busy with it). Every ratio the page reports, from its first frame on.
    await phone.context.addInitScript(() => {
      window.gyroRatios = [];
      window.gyroPhone = { interval: 16.7, busy: 3 };
      Object.defineProperty(window, 'Module', {
        configurable: true, set(m) {
          m.onGyroFrame = s => window.gyroRatios.push(s.pixelRatio);
          m.gyroFrameTimes = () => window.gyroPhone;
          Object.defineProperty(window, 'Module', { value: m, writable: true, configurable: true });
        },
      });
    });
    // The scene held at full size: the ratio alone moves.
    const game = await openGame(phone.context, server.url + '?scene=game&seed=5&difficulty=1&bot&scene-scale=1');
    // The CPU rasteriser of the tests starts at the floor; frames on time
    // with the thread free for most of the period raise it to the screen's.
    assert.equal(await game.page.evaluate(() => window.gyroRatios[0]), 1, 'the floor at the start');
    await game.page.waitForFunction(() => Module.gyroState.pixelRatio === 1.25);
    // Three frame periods apart, the thread busy all along.
    await game.page.evaluate(() => { window.gyroPhone = { interval: 50, busy: 48 }; });
    await game.page.waitForFunction(() => Module.gyroState.pixelRatio === 1);
    await game.page.evaluate(() => { window.gyroPhone = { interval: 16.7, busy: 3 }; });
    await game.page.waitForFunction(() => Module.gyroState.pixelRatio === 1.25);
    const ratios = await game.page.evaluate(() => window.gyroRatios);
    // Never under one drawn pixel per CSS pixel, never over the screen's;
    // up, down and up again.
    assert.ok(ratios.every(r => r >= 1 && r <= 1.25), ratios.join(' '));
    const changes = ratios.filter((r, i) => i > 0 && r !== ratios[i - 1]);
    assert.deepEqual(changes, [1.25, 1, 1.25]);
    const canvas = await game.page.evaluate(() => [Module.canvas.width, Module.canvas.height]);
    assert.deepEqual(canvas, [150, 250]);
    // The busy time counts what the browser does for a frame after our code:
    // the thread is seen free again after a frame's end.
    await game.page.waitForFunction(() => Module.gyroFree.at > 0, null, { polling: 5 });
    assert.deepEqual(game.errors, []);
  } finally {
    await phone.close();
  }
});

test('a start begins at the sharpness the last one settled at; without one a CPU rasteriser starts its scene small', async () => {
  const phone = await openPhone({ viewport: { width: 120, height: 200 }, deviceScaleFactor: 1.25 });
  try {
    // The phone is slow all along (ms between frames, ms of them busy);
    // the ratio, scene scale and canvas of every frame.
    await phone.context.addInitScript(() => {
      window.gyroLevels = [];
      Object.defineProperty(window, 'Module', {
        configurable: true, set(m) {
          m.onGyroFrame = s => window.gyroLevels.push([s.pixelRatio, s.sceneScale, m.canvas.width, m.canvas.height]);
          m.gyroFrameTimes = () => ({ interval: 50, busy: 48 });
          Object.defineProperty(window, 'Module', { value: m, writable: true, configurable: true });
        },
      });
    });
    const url = server.url + '?scene=game&seed=5&difficulty=1&bot';
    // The kept level gone, once no game page is open to keep one.
    const forget = async () => {
      const page = await phone.context.newPage();
      await page.goto(server.url + 'sw.js');
      await page.evaluate(() => localStorage.removeItem('gyrotube:sharpness'));
      await page.close();
    };
    const seed = await openGame(phone.context, url);
    await seed.page.evaluate(() => localStorage.setItem('gyrotube:sharpness', '{"ratio": 1.25, "scene": 0.5}'));
    await seed.page.close();
    const kept = await openGame(phone.context, url);
    // From its first frame on the canvas has the kept ratio's size: it was made so.
    assert.deepEqual(await kept.page.evaluate(() => window.gyroLevels[0]), [1.25, 0.5, 150, 250]);
    // The slow phone lowers the ratio; the level it falls to is kept for the next start.
    await kept.page.waitForFunction(() => Module.gyroState.pixelRatio < 1.25);
    const fell = await kept.page.evaluate(() => [Module.gyroState.pixelRatio, Module.gyroState.sceneScale]);
    assert.deepEqual(await kept.page.evaluate(() => JSON.parse(localStorage.getItem('gyrotube:sharpness'))),
                     { ratio: fell[0], scene: fell[1] });
    await kept.page.close();
    await forget();
    const fresh = await openGame(phone.context, url);
    assert.deepEqual(await fresh.page.evaluate(() => window.gyroLevels[0]), [1, 0.64, 120, 200]);
    await fresh.page.close();
    await forget();
    // A held scene scale neither reads nor keeps a level.
    const held = await openGame(phone.context, url + '&scene-scale=1');
    await held.page.waitForFunction(() => window.gyroLevels.length > 60);
    assert.equal(await held.page.evaluate(() => localStorage.getItem('gyrotube:sharpness')), null);
    assert.deepEqual([...kept.errors, ...fresh.errors, ...held.errors], []);
  } finally {
    await phone.close();
  }
});

// The headers as curl sees them: name to value, lower-case names.
function curl(url) {
  const out = execFileSync('curl', ['-sS', '-D', '-', '-o', '/dev/null', '--compressed', url], { encoding: 'utf8' });
  const lines = out.split(/\r?\n/);
  const headers = { status: Number(lines[0].split(' ')[1]) };
  for (const line of lines.slice(1)) {
    const colon = line.indexOf(':');
    if (colon > 0) headers[line.slice(0, colon).toLowerCase()] = line.slice(colon + 1).trim();
  }
  return headers;
}

test('the service\'s answers keep a page opened from a link to itself; a missing file is a plain 404', async () => {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'gyro-headers-'));
  const service = await startService(work, 'webHeaders26');
  try {
    for (const file of ['', 'index.html', 'gyrotube.wasm', 'no-such-file.js', 'sub/missing/']) {
      const h = curl(service.url + file);
      const policy = Object.fromEntries((h['content-security-policy'] || '').split(';').map(d => d.trim().split(/\s+/))
                                                                         .map(([k, ...v]) => [k, v]));
      assert.deepEqual(policy['frame-ancestors'], ["'none'"], file);
      assert.deepEqual(policy['script-src'], ["'self'", "'wasm-unsafe-eval'"], file);
      assert.deepEqual(policy['connect-src'], ["'self'"], file);
      assert.deepEqual(policy['default-src'], ["'none'"], file);
      assert.ok(!h['content-security-policy'].includes("'unsafe-eval'"), file);
      assert.equal(h['referrer-policy'], 'no-referrer', file);
      assert.equal(h['x-content-type-options'], 'nosniff', file);
    }
    const missing = curl(service.url + 'no-such-file.js');
    assert.equal(missing.status, 404);
    assert.match(missing['content-type'], /^text\/html/);
    const body = execFileSync('curl', ['-sS', service.url + 'no-such-file.js'], { encoding: 'utf8' });
    assert.match(body, /Not found/);
    assert.ok(!body.includes('-=(0.0)=-'), 'no score protocol framing: ' + body);
  } finally {
    service.stop();
    fs.rmSync(work, { recursive: true, force: true });
  }
});

// A service of its own per test, with the page's files in work/site.
async function withService(fn) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'gyro-app-'));
  const service = await startService(work, 'webAppTest26');
  const phone = await openPhone();
  try {
    await fn(service, phone.context);
  } finally {
    await phone.close();
    service.stop();
    fs.rmSync(work, { recursive: true, force: true });
  }
}

// Until the page's worker runs its version and holds every file of it.
const workerReady = page => page.waitForFunction(async () => {
  const r = await navigator.serviceWorker.getRegistration();
  return !!(r && r.active && r.active.state === 'activated' && navigator.serviceWorker.controller);
});
const pageScript = page => page.evaluate(() => [...document.scripts].map(s => s.src.split('/').pop())
                                                                  .find(n => n.startsWith('page.')));
const sitePageScript = site => /src="(page\.[0-9a-f]+\.js)"/.exec(fs.readFileSync(path.join(site, 'index.html'), 'utf8'))[1];

test('under slow 3G the page shows the game\'s name and a growing bar long before the first frame', () => withService(async (service, context) => {
  await context.addInitScript(() => {
    window.gyroLoading = [];
    const look = () => {
      const bar = document.getElementById('bar'), screen = document.getElementById('loading');
      if (bar) window.gyroLoading.push({ at: performance.now(), value: Number(bar.getAttribute('aria-valuenow')),
                                         shown: !screen.classList.contains('done'),
                                         frame: window.Module && Module.gyroState ? Module.gyroState.frame || 0 : 0 });
    };
    setInterval(look, 50);
  });
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  // Chromium's own slow 3G: 2 s latency, 400 kbit/s.
  await cdp.send('Network.enable');
  await cdp.send('Network.emulateNetworkConditions', { offline: false, latency: 2000, downloadThroughput: 50000,
                                                        uploadThroughput: 50000 });
  await page.goto(service.url + '?scene=game&seed=3&bot', { waitUntil: 'commit' });
  await page.waitForFunction(() => window.Module && Module.gyroState && Module.gyroState.frame >= 1, null,
                             { timeout: 120000 });
  await page.waitForFunction(() => document.getElementById('loading').classList.contains('done'));
  const seen = await page.evaluate(() => window.gyroLoading);
  const paint = await page.evaluate(() => {
    const nav = performance.getEntriesByType('navigation')[0];
    const first = performance.getEntriesByName('first-contentful-paint')[0];
    return { html: nav.responseEnd, paint: first ? first.startTime : null };
  });
  assert.ok(paint.paint !== null && paint.paint - paint.html < 2000, JSON.stringify(paint));
  const before = seen.filter(s => s.frame < 1 && s.shown);
  const values = [...new Set(before.map(s => s.value))];
  assert.ok(values.some(v => v > 0 && v < 100), `progress between empty and full: ${values}`);
  assert.ok(values.length >= 3, `the bar grows while the files come: ${values}`);
  assert.deepEqual(values, values.slice().sort((a, b) => a - b), 'it never goes back');
  assert.equal(await page.evaluate(() => document.querySelector('#loading h1').textContent), 'Gyrotube');
}));

test('a file that fails to load says so on the loading screen', () => withService(async (service, context) => {
  for (const f of fs.readdirSync(service.site)) if (/^gyrotube\.[0-9a-f]+\.wasm/.test(f)) fs.rmSync(path.join(service.site, f));
  const page = await context.newPage();
  await page.goto(service.url);
  await page.waitForFunction(() => document.getElementById('loaderror').textContent !== '');
  const text = await page.evaluate(() => document.getElementById('loaderror').textContent);
  assert.match(text, /could not load.*wasm.*404/, text);
}));

test('a second start needs no network: offline the game plays and the board says it has no connection', () => withService(async (service, context) => {
  const first = await openGame(context, service.url);
  await workerReady(first.page);
  await first.page.close();
  await context.setOffline(true);
  const game = await openGame(context, service.url + '?trace');
  await untilFrame(game.page, 5);
  // Through the first-start windows, as many as this start shows.
  for (let i = 0; i < 3 && (await ui(game.page)).some(e => e.name === 'buttonReturn' && e.alpha > 0.5); i++)
    await tapNamed(game.page, 'buttonReturn');
  await tapNamed(game.page, 'HighscoreShow');
  await game.page.waitForFunction(() => Module.gyroUi().some(e => e.name === 'inputName' && e.alpha > 0.5));
  await tapNamed(game.page, 'inputName');
  await game.page.keyboard.type('Offline');
  // The browser knows it has no network, as a phone in flight mode does.
  await game.page.waitForFunction(() => !navigator.onLine);
  await tapNamed(game.page, 'AccountConnectTry');
  await until(() => game.events('menu-message').some(e => e.text === 'Internet connection error'),
              `the board's message:\n${game.trace.join('\n')}`);
  assert.deepEqual(game.errors, []);
}));

test('a warm start under fast 3G takes every file of the game from the worker\'s cache, none from the network', () => withService(async (service, context) => {
  const first = await openGame(context, service.url);
  await workerReady(first.page);
  await first.page.close();
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  const answers = [];
  // Where each answer came from: the worker's cache, or the network (even
  // through the worker).
  cdp.on('Network.responseReceived', e => answers.push({
    file: new URL(e.response.url).pathname.slice(1) || 'index.html',
    cached: e.response.fromServiceWorker && e.response.serviceWorkerResponseSource === 'cache-storage',
  }));
  await cdp.send('Network.enable');
  // Chromium's fast 3G: 562.5 ms a round trip, so one file asked of the
  // network would take the start past a second.
  await cdp.send('Network.emulateNetworkConditions', { offline: false, latency: 562.5, downloadThroughput: 180000,
                                                        uploadThroughput: 84375 });
  await page.goto(service.url + '?scene=game&seed=3&bot', { waitUntil: 'commit' });
  await page.waitForFunction(() => window.Module && Module.gyroState && Module.gyroState.frame >= 1, null,
                             { timeout: 120000 });
  for (const name of [/^index\.html$/, /^page\.[0-9a-f]{16}\.js$/, /^gyrotube\.[0-9a-f]{16}\.js$/,
                      /^gyrotube\.[0-9a-f]{16}\.wasm$/, /^gyrotube\.[0-9a-f]{16}\.data$/, /^settings\.[0-9a-f]{16}\.json$/])
    assert.ok(answers.some(a => a.cached && name.test(a.file)), `${name} from the worker: ${JSON.stringify(answers)}`);
  assert.deepEqual(answers.filter(a => !a.cached), [], 'nothing from the network');
}));

test('an update of the game reaches the player at the next start', () => withService(async (service, context) => {
  const before = sitePageScript(service.site);
  const first = await openGame(context, service.url);
  await workerReady(first.page);
  assert.equal(await pageScript(first.page), before);
  // A new version of the game on the service while the old one plays.
  const version = makeSite(service.site, { scoreSecret: 'webAppTest26', tutorialUrl: 'https://example.org/v2' });
  assert.notEqual(version, service.version);
  const after = sitePageScript(service.site);
  assert.notEqual(after, before);
  await first.page.evaluate(async () => (await navigator.serviceWorker.getRegistration()).update());
  await first.page.waitForFunction(async () => !!(await navigator.serviceWorker.getRegistration()).waiting);
  // The run that plays keeps its version to the end.
  assert.equal(await pageScript(first.page), before);
  // The worker's versions as the browser tells them, to see the new one take over.
  const watcher = await context.newPage();
  const cdp = await context.newCDPSession(watcher);
  const versions = new Map();
  cdp.on('ServiceWorker.workerVersionUpdated', e => { for (const v of e.versions) versions.set(v.versionId, v.status); });
  await cdp.send('ServiceWorker.enable');
  await first.page.close();
  await until(() => versions.size >= 2 && versions.get([...versions.keys()].sort((a, b) => a - b).at(-1)) === 'activated',
              `the new version taking over: ${JSON.stringify([...versions])}`);
  const next = await openGame(context, service.url);
  assert.equal(await pageScript(next.page), after);
  assert.deepEqual(next.errors, []);
}));

test('Chromium finds the page installable: a manifest with our icons, standalone, any orientation', () => withService(async (service, context) => {
  const game = await openGame(context, service.url);
  await workerReady(game.page);
  const cdp = await context.newCDPSession(game.page);
  const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
  assert.deepEqual(installabilityErrors, []);
  const { url, errors } = await cdp.send('Page.getAppManifest');
  assert.deepEqual(errors, []);
  const manifest = JSON.parse(fs.readFileSync(path.join(service.site, 'manifest.webmanifest'), 'utf8'));
  assert.ok(url.endsWith('/manifest.webmanifest'), url);
  assert.equal(manifest.display, 'standalone');
  assert.equal(manifest.orientation, 'any');
  for (const icon of manifest.icons) {
    const r = await fetch(service.url + icon.src);
    assert.equal(r.headers.get('content-type'), 'image/png');
    const png = Buffer.from(await r.arrayBuffer());
    assert.equal(`${png.readUInt32BE(16)}x${png.readUInt32BE(20)}`, icon.sizes);
  }
}));

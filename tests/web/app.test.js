// The page as a phone's app: how sharp it draws as the phone's speed comes
// and goes, and what the real service's answers let a page from a link do.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { openPhone, servePage, openGame, startService } = require('./support');

let server;
test.before(async () => {
  server = await servePage();
});
test.after(() => server.close());

test('the pixel ratio falls while the phone is slow and comes back once it is fast again', async () => {
  // A small screen at 2x, which the CPU rasteriser of the tests can draw
  // sharp once nothing else slows the page down.
  const phone = await openPhone({ viewport: { width: 120, height: 200 }, deviceScaleFactor: 2 });
  try {
    // Every ratio the page reports, from its first frame on.
    await phone.context.addInitScript(() => {
      window.gyroRatios = [];
      Object.defineProperty(window, 'Module', {
        configurable: true, set(m) {
          m.onGyroFrame = s => window.gyroRatios.push(s.pixelRatio);
          Object.defineProperty(window, 'Module', { value: m, writable: true, configurable: true });
        },
      });
    });
    const game = await openGame(phone.context, server.url + '?scene=game&seed=5&difficulty=1&bot');
    assert.equal(await game.page.evaluate(() => window.gyroRatios[0]), 2, 'the screen\'s own ratio at the start');
    const cdp = await phone.context.newCDPSession(game.page);
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: 10 });
    await game.page.waitForFunction(() => Module.gyroState.pixelRatio === 1);
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: 1 });
    await game.page.waitForFunction(() => Module.gyroState.pixelRatio > 1);
    const ratios = await game.page.evaluate(() => window.gyroRatios);
    // Never under one drawn pixel per CSS pixel, never over the screen's.
    assert.ok(ratios.every(r => r >= 1 && r <= 2), ratios.join(' '));
    const canvas = await game.page.evaluate(() => [Module.canvas.width, Module.canvas.height, Module.gyroState.pixelRatio]);
    assert.deepEqual(canvas.slice(0, 2), [Math.round(120 * canvas[2]), Math.round(200 * canvas[2])]);
    assert.deepEqual(game.errors, []);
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

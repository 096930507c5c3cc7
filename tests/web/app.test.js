// The page as a phone's app: how sharp it draws as the phone's speed comes
// and goes.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { openPhone, servePage, openGame } = require('./support');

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

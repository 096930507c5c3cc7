// The browser build as a phone's player meets it: a 390x844 viewport with
// touch in headless Chromium, the page served from loopback.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { openPhone, servePage, openGame, state, untilFrame, until, browserFrames, setHidden, swipe, shares, simTrace } = require('./support');

// Left, right, a flip, and on until the ball has met a few rings.
const steer = 'wait 20\ntouch 0.1 0.5 4\nwait 30\ntouch 0.9 0.5 4\nwait 30\ntouch 0.5 0.5 6\nwait 120\n';

let server;
test.before(async () => {
  server = await servePage({ 'steer.txt': steer });
});
test.after(() => server.close());

// Each test gets a browser of its own with a fresh profile.
async function withPhone(fn, options) {
  const phone = await openPhone(options);
  try {
    await fn(phone.context);
  } finally {
    await phone.close();
  }
}

test('a tap on the left third turns the tube left, on the right third right', () => withPhone(async context => {
  const game = await openGame(context, server.url + '?scene=game&seed=11&control=0&dt=0.0166667&trace');
  await untilFrame(game.page, 10);
  const turned = n => until(() => game.events('turn').length >= n, `turn ${n}:\n${game.trace.join('\n')}`);
  await game.page.touchscreen.tap(30, 422);
  await turned(1);
  // A turn takes some frames; the next tap comes once it is done.
  await untilFrame(game.page, (await state(game.page)).frame + 30);
  await game.page.touchscreen.tap(360, 422);
  await turned(2);
  await untilFrame(game.page, (await state(game.page)).frame + 10);
  const turns = game.events('turn').map(e => e.dir);
  assert.deepEqual(turns, [-1, 1], game.trace.join('\n'));
  assert.deepEqual(game.events('flip'), []);
  assert.deepEqual(game.errors, []);
}));

test('a swipe up flips gravity in the swipe scheme, and a tap does nothing there', () => withPhone(async context => {
  const game = await openGame(context, server.url + '?scene=game&seed=11&control=1&dt=0.0166667&trace');
  await untilFrame(game.page, 10);
  await game.page.touchscreen.tap(30, 422);
  await untilFrame(game.page, (await state(game.page)).frame + 20);
  assert.deepEqual(game.events('turn'), [], 'a tap is no swipe');
  await swipe(game.page, { x: 195, y: 600 }, { x: 195, y: 300 });
  await until(() => game.events('flip').length > 0, `a flip:\n${game.trace.join('\n')}`);
  await untilFrame(game.page, (await state(game.page)).frame + 10);
  assert.equal(game.events('flip').length, 1, game.trace.join('\n'));
  assert.deepEqual(game.events('turn'), []);
}));

test('a seeded, scripted run traces exactly what gyrotube-sim traces', () => withPhone(async context => {
  const run = ['--scene', 'game', '--seed', '7', '--difficulty', '1', '--control', '0', '--dt', '0.02'];
  const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'gyro-script-')), 'steer.txt');
  fs.writeFileSync(file, steer);
  // Both as a player who has seen the first-run hint.
  const prefs = path.join(path.dirname(file), 'prefs.json');
  fs.writeFileSync(prefs, '{"HintShown": 1}');
  const expected = simTrace([...run, '--script', file, '--prefs', prefs]);
  const game = await openGame(context, server.url + '?scene=game&seed=7&difficulty=1&control=0&dt=0.02' +
                                           '&script=test/steer.txt&trace');
  await game.page.waitForFunction(() => Module.gyroState.ended, null, { timeout: 120000 });
  assert.equal((await state(game.page)).status, 0, game.errors.join('\n'));
  assert.ok(expected.some(l => l.includes('"ev":"turn"')), 'the script steers');
  assert.deepEqual(game.trace, expected);
}));

test('a hidden page stops game time and sound, and both go on when it is shown', () => withPhone(async context => {
  const game = await openGame(context, server.url + '?scene=game&seed=3&bot');
  // Sound starts at the first touch, not before.
  await browserFrames(game.page, 20);
  assert.equal((await state(game.page)).mixedFrames, 0, 'no sound before a touch');
  await game.page.touchscreen.tap(195, 100);
  await game.page.waitForFunction(() => Module.gyroState.mixedFrames > 0);
  await setHidden(game.page, true);
  const away = await state(game.page);
  await browserFrames(game.page, 36);
  const later = await state(game.page);
  assert.equal(later.frame, away.frame, 'no frames while hidden');
  assert.equal(later.time, away.time, 'game time stands still');
  assert.equal(later.mixedFrames, away.mixedFrames, 'nothing more is mixed');
  // The audio context suspends and resumes in its own time.
  await game.page.waitForFunction(() => Module.gyroAudio.ctx.state === 'suspended');

  await game.page.evaluate(() => {
    window.gyroBack = [];
    Module.onGyroFrame = s => window.gyroBack.push(s.time);
  });
  await setHidden(game.page, false);
  await untilFrame(game.page, later.frame + 1);
  const back = await game.page.evaluate(() => window.gyroBack[0]);
  // The first frame back is one frame long, not the time the page was away.
  assert.ok(back - later.time < 0.02, `time jumped by ${back - later.time} s`);
  await game.page.waitForFunction(m => Module.gyroState.mixedFrames > m, later.mixedFrames);
  await game.page.waitForFunction(() => Module.gyroAudio.ctx.state === 'running');
}));

test('a run on screen shows the ball on a tile under the HUD, with the scene at full or half resolution', () => withPhone(async context => {
  // Frame 90 of a fixed step, and no frame after it while the picture is
  // taken: the page is hidden from its 90th frame on, however slow the machine.
  await context.addInitScript(() => {
    let module;
    Object.defineProperty(window, 'Module', {
      configurable: true, get: () => module, set: m => {
        module = m;
        m.onGyroFrame = s => {
          if (s.frame < 90) return;
          m.onGyroFrame = null;
          queueMicrotask(() => {
            Object.defineProperty(document, 'hidden', { value: true, configurable: true });
            Object.defineProperty(document, 'visibilityState', { value: 'hidden', configurable: true });
            document.dispatchEvent(new Event('visibilitychange'));
          });
        };
      },
    });
  });
  // A scene drawn at half the canvas's resolution is scaled up under the
  // interface, on a canvas of the same size.
  for (const [option, scale] of [['', 1], ['&scene-scale=0.5', 0.5]]) {
    const game = await openGame(context, server.url + '?scene=game&seed=3&difficulty=0&bot&dt=0.0166667' + option);
    await game.page.waitForFunction(() => document.hidden);
    const at = await state(game.page);
    assert.equal(at.frame, 90);
    assert.equal(at.sceneScale, scale);
    const png = await game.page.screenshot();
    const s = await shares(context, png, {
      ball: [0.42, 0.58, 0.58, 0.68, 'bright'],
      tile: [0.25, 0.8, 0.4, 0.83, 'dark'],
      whole: [0, 0, 1, 1, 'colours'],
    });
    assert.ok(s.whole > 50, `a picture, not a blank page (${s.whole} colours${option})`);
    assert.ok(s.ball > 0.5, `the white ball at its place (${s.ball}${option})`);
    assert.ok(s.tile < 0.1, `a tile below the ball, not the sky (${s.tile}${option})`);
    // The page fills the phone: no scrolling, and the canvas covers the viewport.
    const layout = await game.page.evaluate(() => ({
      scroll: document.documentElement.scrollHeight - innerHeight, w: Module.canvas.clientWidth,
      h: Module.canvas.clientHeight, device: Math.round(Module.canvas.width / Module.gyroState.pixelRatio) }));
    assert.deepEqual(layout, { scroll: 0, w: 390, h: 844, device: 390 });
    await game.page.close();
  }
}));

test('a new player\'s first run waits under the hint for the first tap, which does not steer', () => withPhone(async context => {
  const game = await openGame(context, server.url + '?scene=game&seed=3&control=0&dt=0.0166667&trace', { fresh: true });
  const shown = async name => (await game.page.evaluate(() => Module.gyroUi())).some(e => e.name === name);
  assert.ok(await shown('hintLeft'), 'the screen zones of a phone');
  // Long enough for the ball to have fallen twice over without the wait.
  await browserFrames(game.page, 90);
  assert.equal((await state(game.page)).frame, 0);
  assert.deepEqual(game.events('recycle'), [], 'no frame tick while waiting');
  await game.page.touchscreen.tap(30, 422);
  await untilFrame(game.page, 20);
  assert.deepEqual(game.events('turn'), [], 'the tap that ended the wait');
  assert.ok(!(await shown('hintLeft')));
  assert.equal(JSON.parse(await game.page.evaluate(() => localStorage.getItem('gyrotube:preferences.json'))).HintShown, 1);
}));

test('a run back from the background waits for a tap under "Tap to resume"', () => withPhone(async context => {
  const game = await openGame(context, server.url + '?scene=game&seed=3&control=0&dt=0.0166667&trace');
  await untilFrame(game.page, 20);
  await setHidden(game.page, true);
  await setHidden(game.page, false);
  const texts = async () => (await game.page.evaluate(() => Module.gyroUi())).map(e => e.text);
  await game.page.waitForFunction(() => Module.gyroUi().some(e => e.text === 'Tap to resume'));
  const back = await state(game.page);
  await browserFrames(game.page, 48);
  const later = await state(game.page);
  assert.equal(later.frame, back.frame, 'held: no frame tick');
  assert.equal(later.time, back.time, 'game time stands still');
  await game.page.touchscreen.tap(30, 422);
  await untilFrame(game.page, later.frame + 20);
  assert.ok(!(await texts()).includes('Tap to resume'));
  assert.deepEqual(game.events('turn'), [], 'the resuming tap does not steer');
  const after = await state(game.page);
  assert.ok(after.time - later.time < 0.5, `time jumped by ${after.time - later.time} s`);
}));

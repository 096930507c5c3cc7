// The online board from the browser: the real gyrotube-scores serves the
// built page (--web-root) and its board from one origin; a player registers
// by touch and the keyboard and sees the board.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { openPhone, openGame, untilFrame, ui, tapNamed, startService } = require('./support');

const secret = 'webBoard2026';  // letters and digits, as the game's setting wants

test('the page and the board from one gyrotube-scores: a registration by touch, then the board', async () => {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'gyro-online-'));
  const service = await startService(work, secret);
  const phone = await openPhone();
  try {
    // The service's answers for the page itself: types and the gzipped copies.
    const wasmName = fs.readdirSync(service.site).find(f => /^gyrotube\.[0-9a-f]{16}\.wasm$/.test(f));
    const wasm = await fetch(service.url + wasmName, { headers: { 'Accept-Encoding': 'gzip' } });
    assert.equal(wasm.status, 200);
    assert.equal(wasm.headers.get('content-type'), 'application/wasm');
    assert.equal(wasm.headers.get('content-encoding'), 'gzip');
    assert.ok(wasm.headers.get('etag'));
    assert.equal(wasm.headers.get('cache-control'), 'public, max-age=31536000, immutable');
    const head = await fetch(service.url + wasmName, { method: 'HEAD', headers: { 'Accept-Encoding': 'identity' } });
    assert.equal(head.status, 200);
    assert.equal(Number(head.headers.get('content-length')), fs.statSync(path.join(service.site, wasmName)).size);
    assert.equal((await head.arrayBuffer()).byteLength, 0);
    const missing = await fetch(service.url + '../scripts/web');
    assert.equal(missing.status, 404);
    const index = await fetch(service.url, { headers: { 'Accept-Encoding': 'gzip' } });
    assert.equal(index.headers.get('content-encoding'), 'gzip', 'compressed once, not twice');
    assert.match(await index.text(), /^<!doctype html>/);
    assert.equal(index.headers.get('cache-control'), 'no-cache', 'the page itself is asked for again');

    const game = await openGame(phone.context, service.url + '?trace');
    await untilFrame(game.page, 5);
    for (let i = 0; i < 3; i++) await tapNamed(game.page, 'buttonReturn');  // through the first-start windows
    await tapNamed(game.page, 'HighscoreShow');
    await game.page.waitForFunction(() => Module.gyroUi().some(e => e.name === 'inputName' && e.alpha > 0.5));
    await tapNamed(game.page, 'inputName');
    await game.page.waitForFunction(() => document.activeElement === document.getElementById('text'));
    await game.page.keyboard.type('WebAnn');
    // As a player would: the name shows in the field before the button is pressed.
    await game.page.waitForFunction(() => Module.gyroUi().some(e => e.kind === 'text' && e.text === 'WebAnn'));
    await tapNamed(game.page, 'AccountConnectTry');

    // The account is stored, and the board it opens lists the new player.
    await game.page.waitForFunction(() => Module.gyroUi().some(e => e.name === 'textHighscoreName' && e.alpha > 0.5 &&
                                                                   e.text.includes('WebAnn')), null, { timeout: 60000 });
    const prefs = await game.page.evaluate(() => JSON.parse(localStorage.getItem('gyrotube:preferences.json')));
    assert.equal(prefs.Username, 'WebAnn');
    assert.ok(prefs.UserId > 0);
    const place = (await ui(game.page)).find(e => e.name === 'textPlace');
    assert.ok(place && place.text.includes('1'), JSON.stringify(place));
    assert.deepEqual(game.errors, []);
  } finally {
    await phone.close();
    service.stop();
    fs.rmSync(work, { recursive: true, force: true });
  }
});

test('offline is offline, the page\'s own origin too: "Internet connection error" and nothing posted', async () => {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'gyro-offline-'));
  const service = await startService(work, secret);
  const phone = await openPhone();
  try {
    const game = await openGame(phone.context, service.url + '?trace');
    await untilFrame(game.page, 5);
    for (let i = 0; i < 3; i++) await tapNamed(game.page, 'buttonReturn');
    await tapNamed(game.page, 'HighscoreShow');
    await game.page.waitForFunction(() => Module.gyroUi().some(e => e.name === 'inputName' && e.alpha > 0.5));
    await tapNamed(game.page, 'inputName');
    await game.page.waitForFunction(() => document.activeElement === document.getElementById('text'));
    await game.page.keyboard.type('OffAnn');
    await phone.context.setOffline(true);
    await tapNamed(game.page, 'AccountConnectTry');
    await game.page.waitForFunction(() => Module.gyroUi().some(e => e.name === 'communique' && e.alpha > 0.5 &&
                                                                   e.text === 'Internet connection error'));
    const prefs = await game.page.evaluate(() => JSON.parse(localStorage.getItem('gyrotube:preferences.json')));
    assert.equal(prefs.UserId, undefined);
    assert.deepEqual(game.events('request'), [], 'nothing was posted');
    assert.deepEqual(game.errors, []);
  } finally {
    await phone.close();
    service.stop();
    fs.rmSync(work, { recursive: true, force: true });
  }
});

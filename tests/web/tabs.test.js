// Two pages of the game in one browser share one store: whatever either
// page does, in either order, no key the other stored is lost.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { openPhone, openGame, untilFrame, tapNamed, startService } = require('./support');

const secret = 'webBoard2026';
const key = 'gyrotube:preferences.json';
const stored = page => page.evaluate(k => JSON.parse(localStorage.getItem(k)), key);
// Waits until the stored field (or only its first character) is the value.
// A plain function, not a string: the page's policy forbids eval.
const until = (page, field, value, firstOnly = false) => page.waitForFunction(([k, f, v, one]) => {
  const s = JSON.parse(localStorage.getItem(k)) || {};
  return (one ? String(s[f] ?? '')[0] : s[f]) === v;
}, [key, field, value, firstOnly]);

test('two pages: a registration, option toggles and bests from either page end in one store that keeps them all',
     async () => {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'gyro-tabs-'));
  const service = await startService(work, secret);
  const phone = await openPhone();
  try {
    const seed = await openGame(phone.context, service.url);
    await seed.page.evaluate(k => localStorage.setItem(k, JSON.stringify(
      { Options: '10010', HintShown: 1, Score0: 40, Score1: 5 })), key);
    await seed.page.close();
    const a = await openGame(phone.context, service.url + '?trace');
    const b = await openGame(phone.context, service.url + '?trace');
    await untilFrame(a.page, 5);
    await untilFrame(b.page, 5);

    // A registers; B, opened before, then turns the music off.
    await tapNamed(a.page, 'HighscoreShow');
    await a.page.waitForFunction(() => Module.gyroUi().some(e => e.name === 'inputName' && e.alpha > 0.5));
    await tapNamed(a.page, 'inputName');
    await a.page.waitForFunction(() => document.activeElement === document.getElementById('text'));
    await a.page.keyboard.type('TabAnn');
    await tapNamed(a.page, 'AccountConnectTry');
    await until(a.page, 'Username', 'TabAnn');
    await tapNamed(b.page, 'Music');
    await until(b.page, 'Options', '00010');
    let s = await stored(b.page);
    assert.equal(s.Username, 'TabAnn');
    assert.ok(s.UserId > 0);
    const id = s.UserId;

    // Another page's write that A has not seen: a skin, one best higher and
    // one lower than A holds. A turns the music on again, then B off: each
    // digit is the last one written, and the higher bests stay.
    await a.page.evaluate(k => {
      const s = JSON.parse(localStorage.getItem(k));
      localStorage.setItem(k, JSON.stringify({ ...s, Options: '00011', Score0: 10, Score2: 90 }));
    }, key);
    await a.page.waitForFunction(() => Module.gyroUi().some(e => e.name === 'textHighscoreName' && e.alpha > 0.5));
    await tapNamed(a.page, 'buttonReturn');
    await tapNamed(a.page, 'Music');
    await until(a.page, 'Options', '1', true);
    s = await stored(a.page);
    assert.deepEqual(s, { ...s, Options: '10011', Username: 'TabAnn', UserId: id, Score0: 40, Score1: 5, Score2: 90, HintShown: 1 });
    await tapNamed(b.page, 'Music');
    await until(b.page, 'Options', '00011');
    s = await stored(b.page);
    assert.deepEqual(s, { ...s, Options: '00011', Username: 'TabAnn', UserId: id, Score0: 40, Score2: 90 });
    assert.deepEqual(a.errors, []);
    assert.deepEqual(b.errors, []);
  } finally {
    await phone.close();
    service.stop();
    fs.rmSync(work, { recursive: true, force: true });
  }
});

// The account's code in the browser, against the real gyrotube-scores: shown
// on a tap in one browser, typed into a fresh one, it brings the account back.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { openPhone, openGame, untilFrame, tapNamed, startService, ui } = require('./support');

const secret = 'webCode2026x';
const key = 'gyrotube:preferences.json';
const stored = page => page.evaluate(k => JSON.parse(localStorage.getItem(k)), key);
// Waits until the stored field is the value. A plain function, not a
// string: the page's policy forbids eval.
const until = (page, field, value) => page.waitForFunction(([k, f, v]) => {
  const s = JSON.parse(localStorage.getItem(k)) || {};
  return s[f] === v;
}, [key, field, value]);
const textOf = async (page, name) => ((await ui(page)).find(e => e.name === name && e.kind === 'text') || {}).text;
const shown = (page, name) => page.waitForFunction(n => Module.gyroUi().some(e => e.name === n && e.alpha > 0.5), name);

// A player who has played before in this browser, but has no account.
async function played(context) {
  await context.addInitScript(k => {
    if (localStorage.getItem(k) === null) localStorage.setItem(k, '{"Options": "10010", "HintShown": 1}');
  }, key);
}

async function typeInto(page, field, text) {
  await tapNamed(page, field);
  await page.waitForFunction(() => document.activeElement === document.getElementById('text'));
  await page.keyboard.press('Control+A');
  await page.keyboard.press('Backspace');
  await page.keyboard.type(text);
}

test('the code shown in one browser takes the account to a fresh one; a slip is refused', async () => {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'gyro-code-'));
  const service = await startService(work, secret);
  const first = await openPhone();
  const second = await openPhone();
  try {
    await played(first.context);
    await played(second.context);
    const a = await openGame(first.context, service.url + '?trace');
    await untilFrame(a.page, 5);
    await tapNamed(a.page, 'HighscoreShow');
    await shown(a.page, 'inputName');
    await typeInto(a.page, 'inputName', 'CodeAnn');
    await tapNamed(a.page, 'AccountConnectTry');
    await until(a.page, 'Username', 'CodeAnn');
    const id = (await stored(a.page)).UserId;
    await shown(a.page, 'textHighscoreName');
    await tapNamed(a.page, 'WindowShow:Account');
    await shown(a.page, 'AccountCodeShow');
    assert.equal(await textOf(a.page, 'textAccountName'), 'CodeAnn');
    await tapNamed(a.page, 'AccountCodeShow');
    await shown(a.page, 'textAccountCode');
    const code = await textOf(a.page, 'textAccountCode');
    assert.match(code, /^[0-9]{4} [0-9]{4} [0-9]{1,3}$/);
    assert.equal(code.replace(/ /g, '').slice(0, -1), String(id));
    assert.equal(await textOf(a.page, 'Warning'), 'Anyone with this code can use your name');

    const b = await openGame(second.context, service.url + '?trace');
    await untilFrame(b.page, 5);
    await tapNamed(b.page, 'HighscoreShow');
    await shown(b.page, 'inputCode');
    // The last digit slipped: refused before anything is asked.
    const digits = code.replace(/ /g, '');
    const slip = digits.slice(0, -1) + String((Number(digits.slice(-1)) + 1) % 10);
    await typeInto(b.page, 'inputCode', slip);
    await tapNamed(b.page, 'AccountCodeTry');
    await b.page.waitForFunction(() => Module.gyroUi().some(e => e.name === 'communique' && e.text === 'Error'));
    assert.equal(b.events('request').length, 0);
    await tapNamed(b.page, 'Return');
    await shown(b.page, 'inputCode');
    // Typed as written down.
    await typeInto(b.page, 'inputCode', code);
    await tapNamed(b.page, 'AccountCodeTry');
    await until(b.page, 'Username', 'CodeAnn');
    assert.equal((await stored(b.page)).UserId, id);
    await shown(b.page, 'textAccountName');
    assert.equal(await textOf(b.page, 'textAccountName'), 'CodeAnn');
    const requests = b.events('request');
    assert.deepEqual(requests.map(e => [e.action, new URL(e.url).pathname, e.body]),
                     [[2, '/account', 'id=-&action=2&hash=-']]);
    assert.deepEqual(a.errors, []);
    assert.deepEqual(b.errors, []);
  } finally {
    await first.close();
    await second.close();
    service.stop();
    fs.rmSync(work, { recursive: true, force: true });
  }
});

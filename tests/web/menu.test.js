// The menu by touch on a phone: the first start's windows, options that are
// kept in the browser's storage across a reload, and Play.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { openPhone, servePage, openGame, state, untilFrame, ui, shownNamed, tapNamed } = require('./support');

let server;
test.before(async () => {
  server = await servePage();
});
test.after(() => server.close());

const stored = page => page.evaluate(() => JSON.parse(localStorage.getItem('gyrotube:preferences.json') || 'null'));
const shown = async (page, name) => (await ui(page)).some(e => e.name === name && e.alpha > 0.5);

test('the menu by touch: options chosen in its windows are stored and survive a reload; Play starts a run', async () => {
  const phone = await openPhone();
  try {
    const game = await openGame(phone.context, server.url + '?trace');
    await untilFrame(game.page, 5);
    // A first start: the orientation window on top of the other two.
    assert.deepEqual(game.events('window').map(e => e.name), ['Difficulty', 'Controls', 'Orientation']);
    assert.equal((await stored(game.page)).Options, '10010');
    assert.ok(await shown(game.page, 'Orientation:2'));

    await tapNamed(game.page, 'Orientation:2');
    // The first touch starts the sound: the menu's music, not silence.
    await game.page.waitForFunction(() => Module.gyroAudio.peak > 0.01);
    await tapNamed(game.page, 'buttonReturn');
    await tapNamed(game.page, 'Control:1');
    await tapNamed(game.page, 'buttonReturn');
    await tapNamed(game.page, 'Difficulty:2');
    await game.page.waitForFunction(() => Module.gyroUi().some(e => e.name === 'textDifficulty' &&
                                                                   e.text === 'Three colors can blend'));
    await tapNamed(game.page, 'buttonReturn');
    const options = (await stored(game.page)).Options;
    assert.equal(options.slice(1, 4), '212', `difficulty hard, swipes, the automatic orientation in ${options}`);
    assert.ok(await shown(game.page, 'Play'), 'back on the main window');
    assert.deepEqual(game.errors, []);

    // A reload is a later start: no first-start windows, the same options.
    const again = await openGame(phone.context, server.url + '?trace');
    await untilFrame(again.page, 5);
    assert.deepEqual(again.events('window'), []);
    assert.equal((await stored(again.page)).Options, options);
    assert.ok(!again.events('prefs').some(e => e.key === 'Options'), 'nothing rewrites the options');

    await tapNamed(again.page, 'Play');
    await again.page.waitForFunction(() => Module.gyroUi().some(e => e.name === 'scoreText'));
    assert.ok(again.events('scene').some(e => e.index === 1), 'the game scene is loaded');
    const t0 = (await state(again.page)).time;
    await again.page.waitForFunction(t => Module.gyroState.time > t, t0).catch(() => {
      throw new Error('the game clock stands still');
    });
  } finally {
    await phone.close();
  }
});

test('a corrupt store in the browser is moved aside and mended from its backup or what still reads, and the menu ' +
     'says so once', async () => {
  const phone = await openPhone();
  const message = page => page.waitForFunction(() => {
    const m = Module.gyroUi().find(e => e.name === 'communique' && e.alpha > 0.5);
    return m && m.text;
  }).then(h => h.jsonValue());
  try {
    // No backup: what read before the break is kept, the rest is reset.
    const first = await openGame(phone.context, server.url);
    // The first start saves more than once, which leaves a backup: take it away.
    await first.page.evaluate(() => {
      localStorage.removeItem('gyrotube:preferences.json.bak');
      localStorage.setItem('gyrotube:preferences.json', '{"Options": 10010,');
    });
    const game = await openGame(phone.context, server.url + '?trace');
    await untilFrame(game.page, 5);
    const keys = await game.page.evaluate(() => Object.keys(localStorage));
    const aside = keys.filter(k => k.startsWith('gyrotube:preferences.json.corrupt-'));
    assert.equal(aside.length, 1, keys.join(' '));
    assert.equal(await game.page.evaluate(k => localStorage.getItem(k), aside[0]), '{"Options": 10010,');
    assert.equal((await stored(game.page)).Options, '10010', 'a first start again');
    assert.ok(game.errors.some(e => e.includes('not valid JSON') && e.includes('moved aside to')), game.errors.join('\n'));
    assert.equal(await message(game.page), 'Your saved progress could not be read; it was reset; the old file is kept as ' +
                                           aside[0].slice('gyrotube:'.length));

    // A backup: the store as it was before its last good save comes back.
    await game.page.evaluate(() => {
      localStorage.setItem('gyrotube:preferences.json.bak', '{"Options": "12010", "Username": "Ann", "UserId": 15}');
      localStorage.setItem('gyrotube:preferences.json', '{"Options": "12010", "Username": "Ann", "UserId": 1');
    });
    const again = await openGame(phone.context, server.url + '?trace');
    await untilFrame(again.page, 5);
    assert.equal(await message(again.page), 'Your saved progress could not be read; it was restored from a backup');
    const restored = await stored(again.page);
    assert.equal(restored.Username, 'Ann');
    assert.equal(restored.UserId, 15);
    assert.equal(restored.Options, '12010');
  } finally {
    await phone.close();
  }
});

test('what has no browser form: Landscape lays out for the phone as it is held, How to play opens a tab, Quit ' +
     'leaves a page to play again', async () => {
  const phone = await openPhone();
  try {
    // A build with a tutorial address (without one How to play shows the game's own guide).
    await phone.context.route(/\/settings[^/]*\.json$/, r => r.fulfill({
      contentType: 'application/json', body: JSON.stringify({ tutorialUrl: 'https://videos.test/how' }),
    }));
    const game = await openGame(phone.context, server.url + '?trace');
    await untilFrame(game.page, 5);
    // Outside full screen the browser cannot turn the screen: the game stays laid out upright.
    await tapNamed(game.page, 'Orientation:0');
    await untilFrame(game.page, (await state(game.page)).frame + 5);
    const canvas = () => game.page.evaluate(() => [Module.canvas.clientWidth, Module.canvas.clientHeight,
                                                   Module.canvas.width < Module.canvas.height]);
    assert.deepEqual(await canvas(), [390, 844, true]);
    // Turned on its side, the page fills the screen the other way.
    await game.page.setViewportSize({ width: 844, height: 390 });
    await game.page.waitForFunction(() => Module.canvas.width > Module.canvas.height);
    assert.deepEqual(await canvas(), [844, 390, false]);
    assert.equal(await game.page.evaluate(() => document.documentElement.scrollHeight - innerHeight), 0);
    await game.page.setViewportSize({ width: 390, height: 844 });
    // Taps are aimed where the last frame laid the buttons out: wait for frames
    // drawn upright again before aiming.
    await game.page.waitForFunction(() => Module.canvas.width < Module.canvas.height);
    await untilFrame(game.page, (await state(game.page)).frame + 3);
    for (let i = 0; i < 3; i++) await tapNamed(game.page, 'buttonReturn');

    const tab = phone.context.waitForEvent('page');
    await tapNamed(game.page, 'VideoTutorial');
    const opened = await tab;
    const url = game.events('open-url')[0].url;
    assert.ok(url.startsWith('http'), url);
    assert.notEqual(opened, game.page, 'a tab of its own');
    await opened.close();

    await tapNamed(game.page, 'Quit');
    await game.page.waitForFunction(() => Module.gyroState.ended);
    assert.ok(await game.page.isVisible('#again'), 'a page to play again');
    assert.match(await game.page.textContent('#message'), /Thanks for playing/);
    await Promise.all([game.page.waitForNavigation(), game.page.tap('#again')]);
    await game.page.waitForFunction(() => window.Module && Module.gyroState && Module.gyroState.frame > 3);
  } finally {
    await phone.close();
  }
});

test('on a desktop the mouse is the finger, Escape goes back, Tab and Enter choose', async () => {
  const desktop = await openPhone({ viewport: { width: 1280, height: 720 }, deviceScaleFactor: 1, hasTouch: false,
                                    isMobile: false });
  try {
    const game = await openGame(desktop.context, server.url + '?trace');
    await untilFrame(game.page, 5);
    const at = await shownNamed(game.page, 'Orientation:2');
    await game.page.mouse.click(at.x, at.y);
    await game.page.waitForFunction(() => JSON.parse(localStorage.getItem('gyrotube:preferences.json')).Options ===
                                          '10020');
    await game.page.keyboard.press('Escape');
    await game.page.waitForFunction(() => Module.gyroUi().some(x => x.name === 'Control:1' && x.alpha > 0.5));
    assert.deepEqual(game.events('window').map(w => w.name), ['Difficulty', 'Controls', 'Orientation', 'Controls']);
    // The keys move the focus (the return button, then the window's buttons) and press the focused one.
    for (const key of ['Tab', 'Tab', 'Tab', 'Enter']) {
      await game.page.keyboard.press(key);
      await untilFrame(game.page, (await state(game.page)).frame + 2);
    }
    await game.page.waitForFunction(() => JSON.parse(localStorage.getItem('gyrotube:preferences.json')).Options ===
                                          '10120');
    assert.deepEqual(game.events('focus').map(f => f.name), ['buttonReturn', 'Control:0', 'Control:1']);
  } finally {
    await desktop.close();
  }
});

test('on a phone with a notch and a home bar nothing of the game lies under them', async () => {
  const phone = await openPhone();
  try {
    const insets = { top: 47, bottom: 34, left: 0, right: 0 };
    const game = await openGame(phone.context, server.url + '?trace');
    const cdp = await game.page.context().newCDPSession(game.page);
    await cdp.send('Emulation.setSafeAreaInsetsOverride', { insets });
    // A real phone has its insets from the start, and a turn of it resizes the page.
    await game.page.evaluate(() => window.dispatchEvent(new Event('resize')));
    await untilFrame(game.page, (await state(game.page)).frame + 5);
    const canvas = await game.page.evaluate(() => {
      const r = document.getElementById('canvas').getBoundingClientRect();
      return { top: r.top, bottom: innerHeight - r.bottom };
    });
    assert.deepEqual(canvas, { top: insets.top, bottom: insets.bottom });
    for (const e of await ui(game.page)) {
      assert.ok(e.y0 >= insets.top - 0.5 && e.y1 <= 844 - insets.bottom + 0.5, `${e.name} at ${e.y0}..${e.y1}`);
    }
    // No tutorial address in this build: How to play is the game's own guide
    // (past the first start's three windows).
    for (let i = 0; i < 3; i++) await tapNamed(game.page, 'buttonReturn');
    await tapNamed(game.page, 'VideoTutorial');
    await shownNamed(game.page, 'guideSwatch');
    assert.deepEqual(game.events('open-url'), []);
    assert.deepEqual(game.errors, []);
  } finally {
    await phone.close();
  }
});

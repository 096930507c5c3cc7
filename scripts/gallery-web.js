// The browser's part of scripts/gallery: the built page (build/web) on the
// phone of the budgets (390x844 CSS pixels) in Debian's Chromium, through the
// browser tests' own helpers. Each moment is a PNG at the page's CSS size
// beside a .ui file in the window's --dump-ui form (name, kind, rectangle,
// alpha, text; "control" for what takes a click), read by the same checks.
// Environment: GYRO_GALLERY_OUT (the folder), GYRO_GALLERY_QUICK (fewer moments).
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const web = require('../tests/web/support.js');

const out = process.env.GYRO_GALLERY_OUT || path.join(web.root, 'build/gallery');
const quick = !!process.env.GYRO_GALLERY_QUICK;
const size = 'browser-390x844';

async function save(page, name, { held = false } = {}) {
  // Windows fade in over 0.2 s: a few frames more and they stand. A run held
  // under the first-run hint draws without counting frames.
  if (!held) await web.untilFrame(page, (await web.state(page)).frame + 15);
  await page.screenshot({ path: path.join(out, `${name}-${size}.png`), scale: 'css' });
  const lines = (await web.ui(page)).map(e =>
    [e.name, e.control ? 'control' : e.kind, e.x0, e.y0, e.x1, e.y1, e.alpha, (e.text || '').replace(/\n/g, '\\n')]
      .join('\t'));
  fs.writeFileSync(path.join(out, `${name}-${size}.ui`), lines.join('\n') + '\n');
}

async function main() {
  const server = await web.servePage();
  const { context, close } = await web.openPhone();
  try {
    // A player who has played before: no first-start windows, no hint.
    await context.addInitScript(() => {
      const key = 'gyrotube:preferences.json';
      if (localStorage.getItem(key) === null) localStorage.setItem(key, '{"HintShown": 1, "Options": "12010"}');
    });
    const menu = await web.openGame(context, server.url + '?dt=0.02');
    await save(menu.page, 'main');
    await web.tapNamed(menu.page, 'VideoTutorial');
    await save(menu.page, 'guide');
    if (!quick) {
      for (const [button, name] of [['WindowShow:Controls', 'controls'], ['WindowShow:Difficulty', 'difficulty'],
                                    ['SkinShow:Skins', 'skins'], ['HighscoreShow', 'board']]) {
        await web.tapNamed(menu.page, 'buttonReturn');
        await web.tapNamed(menu.page, button);
        await save(menu.page, name);
      }
    }
    await menu.page.close();
    // A run the autoplayer steers, some seconds in.
    const run = await web.openGame(context, server.url + '?scene=game&difficulty=2&seed=2&bot&dt=0.02');
    await web.untilFrame(run.page, 300);
    await save(run.page, 'run-start');
  } finally {
    await close();
  }
  // A new player's first run, waiting under the hint for the first tap: a
  // phone of its own, with nothing stored.
  const fresh = await web.openPhone();
  try {
    const first = await web.openGame(fresh.context, server.url + '?scene=game&difficulty=2&seed=2&dt=0.02',
                                     { fresh: true });
    await web.shownNamed(first.page, 'hintLeft');
    await save(first.page, 'first-run', { held: true });
  } finally {
    await fresh.close();
    server.close();
  }
}

main().catch(e => {
  console.error(e.stack || String(e));
  process.exit(1);
});

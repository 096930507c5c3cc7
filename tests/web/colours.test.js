// The browser draws the colours the window's colour check measures
// (WindowTest.ColoursAsDrawnStayApartWhereTheGameAsksForIt): a frame of a
// seeded hard run with painted rings under the ball, drawn by the page and by
// the native window at the same size and frame, compared pixel by pixel.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const web = require('./support.js');

// Seed 2 on hard with the autoplayer, in long steps so that the browser's
// software rasteriser gets there soon: Orange rings under the ball and
// Reddish purple ones ahead from this frame on.
const frame = 455;
const run = { scene: 'game', difficulty: '2', seed: '2', dt: '0.05', effects: 'off' };
const size = { width: 360, height: 640 };

// Both pictures decoded by the browser; per pixel the largest channel
// difference, and how much of the picture is what the check reads.
async function compare(context, a, b) {
  const page = await context.newPage();
  try {
    return await page.evaluate(async ({ a, b }) => {
      const read = async data => {
        const img = new Image();
        img.src = 'data:image/png;base64,' + data;
        await img.decode();
        const c = document.createElement('canvas');
        c.width = img.width;
        c.height = img.height;
        const g = c.getContext('2d');
        g.drawImage(img, 0, 0);
        return { w: c.width, h: c.height, px: g.getImageData(0, 0, c.width, c.height).data };
      };
      const [x, y] = [await read(a), await read(b)];
      if (x.w !== y.w || x.h !== y.h) return { size: [x.w, x.h, y.w, y.h] };
      // Per pixel the largest channel difference, over the whole picture and
      // over its coloured part (the dyed ball and the painted rings).
      const all = [0, 0, 0], coloured = [0, 0, 0];
      for (let i = 0; i < x.px.length; i += 4) {
        const d = Math.max(Math.abs(x.px[i] - y.px[i]), Math.abs(x.px[i + 1] - y.px[i + 1]),
                           Math.abs(x.px[i + 2] - y.px[i + 2]));
        const c = Math.max(y.px[i], y.px[i + 1], y.px[i + 2]) - Math.min(y.px[i], y.px[i + 1], y.px[i + 2]) > 40;
        for (const counts of c ? [all, coloured] : [all]) {
          counts[0]++;
          if (d <= 2) counts[1]++;
          if (d <= 8) counts[2]++;
        }
      }
      const shares = ([n, near, close]) => ({ within2: near / n, within8: close / n });
      return { all: shares(all), coloured: { ...shares(coloured), share: coloured[0] / all[0] } };
    }, { a: a.toString('base64'), b: b.toString('base64') });
  } finally {
    await page.close();
  }
}

test('a hard run\'s frame in the browser has the window\'s colours', async () => {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'gyro-colours-'));
  const server = await web.servePage();
  const { context, close } = await web.openPhone({ viewport: size, deviceScaleFactor: 1 });
  try {
    const query = new URLSearchParams(run).toString() + '&bot';
    const game = await web.openGame(context, server.url + '?' + query);
    await game.page.waitForFunction(f => Module.gyroState.frame >= f, frame, { timeout: 120000 });
    // Hidden, the page keeps its last picture and runs no more frames.
    await web.setHidden(game.page, true);
    const shown = (await web.state(game.page)).frame;
    const browserPng = await game.page.screenshot();
    fs.writeFileSync(path.join(work, 'browser.png'), browserPng);
    const prefs = path.join(work, 'prefs.json');
    fs.writeFileSync(prefs, '{"HintShown": 1}');
    const nativePng = path.join(work, 'native.png');
    const args = Object.entries(run).flatMap(([k, v]) => [`--${k}`, v]);
    execFileSync('xvfb-run', ['-a', '-s', `-screen 0 ${size.width + 64}x${size.height + 64}x24`,
                              path.join(web.binaries, 'apps/gyrotube/gyrotube'), ...args, '--bot', '--mute',
                              '--no-vsync', '--size', `${size.width}x${size.height}`, '--prefs', prefs,
                              '--frames', String(shown), '--draw-from', String(shown - 3), '--screenshot', nativePng],
                 { stdio: 'pipe' });
    const r = await compare(context, browserPng, fs.readFileSync(nativePng));
    const seen = `frame ${shown}: ${JSON.stringify(r)} (pictures in ${work})`;
    assert.ok(r.coloured.share > 0.1, `painted rings and a dyed ball in the ${seen}`);
    // Edges fall on other pixels in another rasteriser; a colour the shader
    // made otherwise would move whole surfaces.
    for (const part of [r.all, r.coloured]) {
      assert.ok(part.within2 >= 0.9, seen);
      assert.ok(part.within8 >= 0.97, seen);
    }
    fs.rmSync(work, { recursive: true, force: true });
  } finally {
    await close();
    await server.close();
  }
});

// A run played in the browser proves its score: the page posts the run's
// record to the real gyrotube-scores, whose worker (the native gyrotube-sim)
// replays it, and the score shows as verified on the board page.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { binaries, openPhone, openGame, until, startService } = require('./support');

const secret = 'webProof2026';

// An account made as the game makes one (the protocol's registration form).
async function register(url, name) {
  const hash = crypto.createHash('md5').update('0' + secret).digest('hex');
  const body = new URLSearchParams({ name, action: '0', score: '0', difficulty: 'easy', hash });
  const answer = await (await fetch(url + 'Vexta.php', { method: 'POST', body })).text();
  const id = /(\d+)\t/.exec(answer);
  assert.ok(id, answer);
  return Number(id[1]);
}

test('a run in the browser is posted quietly and proved by a replay on the service', async () => {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'gyro-verified-'));
  const sim = path.join(binaries, 'apps/gyrotube-sim/gyrotube-sim');
  const service = await startService(work, secret, ['--verify-program', sim]);
  const phone = await openPhone();
  try {
    const id = await register(service.url, 'WebRun');
    await phone.context.addInitScript(store => {
      const key = 'gyrotube:preferences.json';
      if (localStorage.getItem(key) === null) localStorage.setItem(key, store);
    }, JSON.stringify({ HintShown: 1, UserId: id, Username: 'WebRun' }));
    // Nobody steers: the ball falls at the first hole, and the run's record goes.
    const game = await openGame(phone.context, service.url + '?scene=game&seed=5&difficulty=0&trace');
    await until(() => game.events('death').length > 0, 'the run to end', 60000);
    const score = game.events('death')[0].score;
    // The page is made at most once a second: asked again until the replay has answered.
    let page = '';
    for (let i = 0; i < 300 && !page.includes('abbr class=v'); i++) {
      if (i > 0) await new Promise(r => setTimeout(r, 200));
      page = await (await fetch(service.url + 'board')).text();
    }
    const easy = page.slice(page.indexOf('<h2 id=easy>'), page.indexOf('<h2 id=medium>'));
    assert.ok(easy.includes(`<span class=n>WebRun</span> <span class=s>${score}</span> <abbr class=v`), page);
    // Nothing of it reached the player.
    assert.deepEqual(game.events('menu-message'), []);
    assert.deepEqual(game.errors, []);
  } finally {
    await phone.close();
    service.stop();
    fs.rmSync(work, { recursive: true, force: true });
  }
});

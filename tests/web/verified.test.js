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
const { execFileSync } = require('node:child_process');
const { root, binaries, openPhone, openGame, until, startService } = require('./support');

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

// The board page once it shows a verified line (it is made at most once a
// second), asked again until the replay has answered.
async function verifiedBoard(url) {
  let page = '';
  for (let i = 0; i < 300 && !page.includes('abbr class=v'); i++) {
    if (i > 0) await new Promise(r => setTimeout(r, 200));
    page = await (await fetch(url + 'board')).text();
  }
  return page;
}

const easyPart = page => page.slice(page.indexOf('<h2 id=easy>'), page.indexOf('<h2 id=medium>'));

async function asPlayer(context, id, name) {
  await context.addInitScript(store => {
    const key = 'gyrotube:preferences.json';
    if (localStorage.getItem(key) === null) localStorage.setItem(key, store);
  }, JSON.stringify({ HintShown: 1, UserId: id, Username: name }));
}

// A throwaway PostgreSQL server (the service tests' own script); its
// connection string and its stop.
function startPostgres(work) {
  const state = path.join(work, 'pg');
  const script = path.join(root, 'server/tests/pg.sh');
  execFileSync('bash', [script, 'start', state], { stdio: ['ignore', 'ignore', 'inherit'] });
  return { conninfo: fs.readFileSync(path.join(state, 'conninfo'), 'utf8').trim(),
           stop: () => execFileSync('bash', [script, 'stop', state]) };
}

for (const backend of ['sqlite', 'postgresql']) test(`a run in the browser is posted quietly and proved by a replay on the service (${backend})`, async () => {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'gyro-verified-'));
  const sim = path.join(binaries, 'apps/gyrotube-sim/gyrotube-sim');
  const pg = backend === 'postgresql' ? startPostgres(work) : null;
  const service = await startService(work, secret, ['--verify-program', sim,
                                                    ...(pg ? ['--backend', 'postgresql', '--pg', pg.conninfo] : [])]);
  const phone = await openPhone();
  try {
    const id = await register(service.url, 'WebRun');
    await asPlayer(phone.context, id, 'WebRun');
    // Nobody steers: the ball falls at the first hole, and the run's record goes.
    const game = await openGame(phone.context, service.url + '?scene=game&seed=5&difficulty=0&trace&record=/tmp/run.rec');
    await until(() => game.events('death').length > 0, 'the run to end', 60000);
    const score = game.events('death')[0].score;
    // Packed with zlib in the page too: GYRR, format 1, compression 1.
    const head = await game.page.evaluate(() => Array.from(Module.FS.readFile('/tmp/run.rec').slice(0, 6)));
    assert.deepEqual(head, [71, 89, 82, 82, 1, 1]);
    const page = await verifiedBoard(service.url);
    assert.ok(easyPart(page).includes(`<span class=n>WebRun</span> <span class=s>${score}</span> <abbr class=v`), page);
    // Nothing of it reached the player.
    assert.deepEqual(game.events('menu-message'), []);
    assert.deepEqual(game.errors, []);
  } finally {
    await phone.close();
    service.stop();
    if (pg) pg.stop();
    fs.rmSync(work, { recursive: true, force: true });
  }
});

test('a record the browser could not send is kept across a reload and sent then', async () => {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'gyro-kept-'));
  const sim = path.join(binaries, 'apps/gyrotube-sim/gyrotube-sim');
  const service = await startService(work, secret, ['--verify-program', sim]);
  const phone = await openPhone();
  try {
    const id = await register(service.url, 'WebKept');
    await asPlayer(phone.context, id, 'WebKept');
    const game = await openGame(phone.context, service.url + '?scene=game&seed=5&difficulty=0&trace');
    // Offline from the run's first frames on: its record cannot go.
    await phone.context.setOffline(true);
    await until(() => game.events('death').length > 0, 'the run to end', 60000);
    const score = game.events('death')[0].score;
    const stored = () => game.page.evaluate(() => Object.keys(localStorage).filter(k => k.startsWith('gyrotube:records/')));
    await game.page.waitForFunction(() => Object.keys(localStorage).some(k => k.startsWith('gyrotube:records/')));
    assert.equal((await stored()).length, 1);
    // Back online, a reload: the kept record goes, and is gone from the storage once answered.
    await phone.context.setOffline(false);
    await game.page.reload();
    const page = await verifiedBoard(service.url);
    assert.ok(easyPart(page).includes(`<span class=n>WebKept</span> <span class=s>${score}</span> <abbr class=v`), page);
    await game.page.waitForFunction(() => !Object.keys(localStorage).some(k => k.startsWith('gyrotube:records/')));
    assert.deepEqual(game.errors, []);
  } finally {
    await phone.close();
    service.stop();
    fs.rmSync(work, { recursive: true, force: true });
  }
});

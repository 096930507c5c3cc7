// An hour of play (180,000 frames of 0.02 s, the autoplayer steering, dying
// and going on) traced by the native gyrotube-sim and by the same program
// built for the browser (scripts/web builds it for node, with the browser
// build's compiler and C library): the two traces must be equal event for
// event, and each build's record of its last run must replay in the other
// to the score and frame it claims.
//   node tests/web/sim-hour.js easy|medium|hard [FRAMES]
'use strict';
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const root = path.resolve(__dirname, '../..');
const binaries = process.env.GYRO_BINARY_DIR || path.join(root, 'build/default');
const native = path.join(binaries, 'apps/gyrotube-sim/gyrotube-sim');
const browser = process.env.GYRO_WEB_SIM || path.join(root, 'build/web-obj/apps/gyrotube-sim/gyrotube-sim.js');
const difficulty = ['easy', 'medium', 'hard'].indexOf(process.argv[2]);
const frames = process.argv[3] || '180000';

function fail(message) {
  console.error(`sim-hour: ${message}`);
  process.exit(1);
}

if (difficulty < 0) fail('usage: sim-hour.js easy|medium|hard [FRAMES]');
if (!fs.existsSync(browser)) fail(`${browser} is missing (scripts/web builds it)`);
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'gyro-hour-'));
try {
  // Each difficulty with its own seed; the swipe scheme on medium.
  const run = ['--scene', 'game', '--bot', '--seed', String(41 + difficulty), '--difficulty', String(difficulty),
               '--control', difficulty === 1 ? '1' : '0', '--dt', '0.02', '--frames', frames];
  const traces = {};
  for (const [name, command, pre] of [['native', native, []], ['browser', process.execPath, [browser]]]) {
    const trace = path.join(work, `${name}.trace`);
    execFileSync(command, [...pre, ...run, '--trace', trace, '--record', path.join(work, `${name}.rec`)],
                 { cwd: work, stdio: ['ignore', 'ignore', 'inherit'] });
    traces[name] = fs.readFileSync(trace, 'utf8').split('\n');
  }
  const a = traces.native, b = traces.browser;
  for (let i = 0; i < Math.max(a.length, b.length); i++) {
    if (a[i] !== b[i]) fail(`the traces part at line ${i + 1}:\n  native:  ${a[i]}\n  browser: ${b[i]}`);
  }
  const deaths = a.filter(l => l.includes('"ev":"death"'));
  if (deaths.length < 3) fail(`only ${deaths.length} runs ended in the hour: the bot did not play`);
  // The browser build's record, unpacked there, proves its run on the native build.
  let replay;
  try {
    replay = execFileSync(native, ['--replay', path.join(work, 'browser.rec')], { encoding: 'utf8', stdio: 'pipe' }).trim();
  } catch (e) {
    fail(`the browser's record does not replay natively (exit ${e.status}): ${e.stderr}`);
  }
  const last = JSON.parse(deaths[deaths.length - 1]);
  if (!replay.startsWith(`score ${last.score} `)) fail(`the browser's record replays to '${replay}', its run died at ${last.score}`);
  // And the other way: the native record, packed with the native zlib, replays in the browser build.
  const back = execFileSync(process.execPath, [browser, '--replay', path.join(work, 'native.rec')], { encoding: 'utf8' }).trim();
  if (back !== replay) fail(`the native record replays in the browser build to '${back}', not '${replay}'`);
  console.log(`sim-hour: ${process.argv[2]}: ${a.length - 1} events in ${frames} frames, ${deaths.length} runs, ` +
              `the same in both builds; the last record replays in either (${replay})`);
} finally {
  fs.rmSync(work, { recursive: true, force: true });
}

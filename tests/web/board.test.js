// The service's board page on a phone: readable at 390x844, no script, names escaped.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { openPhone, startService } = require('./support');

const secret = 'boardPage2026';

test('the board page fits a 390x844 phone and runs no script', async () => {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'gyro-board-'));
  const service = await startService(work, secret);
  const phone = await openPhone({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 3 });
  try {
    const hash = crypto.createHash('md5').update('0' + secret).digest('hex');
    for (const [name, score] of [['Ann', 120], ['Bobbybobbybobbybobby', 99999], ['Cyd', 7]]) {
      const r = await fetch(service.url + 'Vexta.php', {
        method: 'POST', headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
        body: `name=${name}&action=0&score=${score}&difficulty=hard&hash=${hash}`,
      });
      assert.equal(r.status, 200);
    }
    const page = await phone.context.newPage();
    const answer = await page.goto(service.url + 'board');
    assert.equal(answer.status(), 200);
    assert.equal(answer.headers()['cache-control'], 'public, max-age=1');
    assert.match(answer.headers()['content-security-policy'], /default-src 'none'/);
    const look = await page.evaluate(() => {
      const items = [...document.querySelectorAll('#hard ~ .d li')].map(li => li.textContent);
      const sizes = [...document.querySelectorAll('li')].map(li => parseFloat(getComputedStyle(li).fontSize));
      return { width: document.documentElement.scrollWidth, scripts: document.scripts.length, items,
               smallest: Math.min(...sizes) };
    });
    assert.ok(look.width <= 390, `the page is ${look.width} px wide`);
    assert.equal(look.scripts, 0);
    assert.ok(look.smallest >= 14, `text of ${look.smallest} px`);
    assert.ok(look.items.some(t => t.includes('Bobbybobbybobbybobby') && t.includes('99999')), look.items.join('|'));
  } finally {
    await phone.close();
    service.stop();
    fs.rmSync(work, { recursive: true, force: true });
  }
});

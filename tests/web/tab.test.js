'use strict';
// What the browser tab tells while downloads run, in headless Chromium against the real engine:
// the overall progress in the title and the busy icon during a paced download, and the
// notification of a finished download once the user allowed it, or nothing when the browser
// refused. The browser's Notification is replaced by a recorder that answers as told.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { ENGINE, chromiumPath, engineBrowser, pageProblems } = require('./harness');

const WAIT = { timeout: 60000 };
const missing = !chromiumPath() ? 'no chromium on the search path'
  : !fs.existsSync(ENGINE) ? 'no engine binary at ' + ENGINE + ' (build it or set MARVOLIN_BIN to run the browser tests)'
    : false;

// Runs in the page before its scripts: a Notification that answers a request with `answer` and
// keeps every notification shown in window.shown.
function recordNotifications(answer) {
  window.shown = [];
  window.asked = 0;
  window.Notification = class {
    constructor(title, options) {
      window.shown.push({ title, body: options.body });
    }

    static async requestPermission() {
      window.asked++;
      window.Notification.permission = answer;
      return answer;
    }
  };
  window.Notification.permission = 'default';
}

test('the tab and notifications follow the downloads', { skip: missing }, async (t) => {
  const { origin, engine, browser } = await engineBrowser(t);
  const base = engine.address.split('#')[0];

  async function open(answer) {
    const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
    await context.addInitScript(recordNotifications, answer);
    const page = await context.newPage();
    const problems = pageProblems(page);
    await page.goto(engine.address);
    await page.locator('#conn', { hasText: 'Engine online' }).waitFor(WAIT);
    return { page, problems };
  }

  async function add(page, name) {
    await page.click('.top [data-action="add"]');
    await page.fill('#addLink', origin.url(name));
    await page.click('#addStart');
  }

  async function turnOnNotifications(page) {
    await page.click('.side-button[data-action="settings"]');
    assert.equal(await page.isChecked('#setNotify'), false);
    // A click, not a check: a refusal turns the box back off.
    await page.click('#setNotify');
  }

  await t.test('the icon is served at /favicon.ico', async () => {
    const answer = await fetch(base + 'favicon.ico');
    assert.equal(answer.status, 200);
    assert.equal(answer.headers.get('content-type'), 'image/x-icon');
    assert.deepEqual([...new Uint8Array(await answer.arrayBuffer()).subarray(0, 4)], [0, 0, 1, 0]);
  });

  await t.test('granted: the title shows the progress of a paced download and a notification tells the end',
    async () => {
      const { page, problems } = await open('granted');
      assert.equal(await page.title(), 'Marvolin · Downloads');
      await turnOnNotifications(page);
      await page.waitForFunction(() => window.asked === 1, null, WAIT);
      assert.equal(await page.isChecked('#setNotify'), true);
      await page.click('.box-head [data-action="close"]');
      origin.add('paced.bin', 2_000_000, { pace: 25_000 });
      await add(page, 'paced.bin');
      await page.waitForFunction(() => /^([1-9]|[1-9]\d) % · Marvolin$/.test(document.title), null, WAIT);
      assert.equal(await page.getAttribute('#favicon', 'href'), 'favicon-busy.ico');
      await page.locator('.item.finished', { hasText: 'paced.bin' }).waitFor(WAIT);
      await page.waitForFunction(() => window.shown.length > 0, null, WAIT);
      assert.deepEqual(await page.evaluate(() => window.shown), [{ title: 'Download complete', body: 'paced.bin' }]);
      assert.equal(await page.title(), 'Marvolin · Downloads');
      assert.equal(await page.getAttribute('#favicon', 'href'), 'favicon.ico');
      await page.reload();
      await page.locator('#conn', { hasText: 'Engine online' }).waitFor(WAIT);
      await page.click('.side-button[data-action="settings"]');
      assert.equal(await page.isChecked('#setNotify'), true, 'the choice stays with this browser');
      assert.deepEqual(problems, []);
      await page.context().close();
    });

  await t.test('denied: the switch turns back off, says where to change it, and nothing is shown', async () => {
    const { page, problems } = await open('denied');
    await turnOnNotifications(page);
    await page.locator('#problem', { hasText: 'Notifications are blocked for this page.' }).waitFor(WAIT);
    assert.equal(await page.isChecked('#setNotify'), false);
    await page.click('.box-head [data-action="close"]');
    origin.add('quiet.bin', 100_000);
    await add(page, 'quiet.bin');
    await page.locator('.item.finished', { hasText: 'quiet.bin' }).waitFor(WAIT);
    await page.waitForTimeout(1500);
    assert.deepEqual(await page.evaluate(() => [window.asked, window.shown]), [1, []]);
    assert.deepEqual(problems, []);
  });
});

'use strict';
// The dashboard over a long history: the real engine started on a generated state.json of 5,000
// jobs (a third paused, the rest finished). The page must open, count, search, filter, sort,
// scroll to the last row, show its details, walk the list by keyboard and offer every job in the
// file map's picker, while only the rows in view are built.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { ENGINE, chromiumPath, launchBrowser, pageProblems, startEngine } = require('./harness');
const { historyState, historyName } = require('./history');

const WAIT = { timeout: 60000 };
const COUNT = 5000;
const PAUSED = Math.ceil(COUNT / 3);
const missing = !chromiumPath() ? 'no chromium on the search path'
  : !fs.existsSync(ENGINE) ? 'no engine binary at ' + ENGINE : false;

test('dashboard with 5,000 transfers', { skip: missing }, async (t) => {
  const engine = await startEngine(historyState(COUNT));
  const browser = await launchBrowser();
  t.after(async () => {
    await browser.close();
    await engine.remove();
  });
  const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
  const problems = pageProblems(page);
  const row = (n) => page.locator('#queue .item', { hasText: historyName(n) });
  const built = () => page.locator('#queue .item').count();
  const polls = () => new Promise((resolve) => {
    let seen = 0;
    const counted = (response) => {
      if (!response.url().endsWith('/api/state') || ++seen < 2) return;
      page.off('response', counted);
      resolve();
    };
    page.on('response', counted);
  });

  await t.test('opens with the counts of the whole queue and builds only the rows in view', async () => {
    await page.goto(engine.address);
    await row(0).waitFor(WAIT);
    assert.equal(await page.textContent('[data-section="all"] b'), String(COUNT));
    assert.equal(await page.textContent('[data-filter="Paused"] b'), String(PAUSED));
    assert.equal(await page.textContent('[data-filter="Completed"] b'), String(COUNT - PAUSED));
    assert.match(await page.textContent('#footCount'), /^5000 transfers/);
    assert.ok((await built()) < 40, 'rows built: ' + (await built()));
    assert.equal(await page.locator('#asmPick option').count(), 1);
  });

  await t.test('a poll that changes nothing touches nothing on the page', async () => {
    await page.evaluate(() => {
      window.pageChanges = [];
      new MutationObserver((records) => window.pageChanges.push(...records.map((r) => r.type + ' ' + r.target.className)))
        .observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
      // The speed chart and the file map draw nothing either.
      for (const name of ['clearRect', 'drawImage', 'fill', 'stroke']) {
        const draw = CanvasRenderingContext2D.prototype[name];
        CanvasRenderingContext2D.prototype[name] = function counted(...args) {
          window.pageChanges.push('canvas ' + name);
          return draw.apply(this, args);
        };
      }
    });
    await polls();
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)));
    assert.deepEqual(await page.evaluate(() => window.pageChanges), []);
  });

  await t.test('search and filters work over every job', async () => {
    await page.fill('#search', historyName(4321));
    await row(4321).waitFor(WAIT);
    assert.equal(await built(), 1);
    assert.match(await page.textContent('#footCount'), /^1 transfer /);
    await page.click('[data-action="reset"], [data-section="all"]');
    await page.click('[data-filter="Paused"]');
    await page.locator('#footCount', { hasText: PAUSED + ' transfers' }).waitFor(WAIT);
    assert.equal(await page.locator('#queue .item:not(.paused)').count(), 0);
    await page.click('[data-filter="All"]');
  });

  await t.test('scrolling to the end shows the last row and its details', async () => {
    await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
    await row(COUNT - 1).waitFor(WAIT);
    assert.ok(await row(COUNT - 1).isVisible());
    assert.equal(await row(0).count(), 0, 'the first row is dropped far from view');
    assert.ok((await built()) < 40);
    await row(COUNT - 1).locator('button[data-action="details"]').click();
    await page.locator('#detailBody .detail-name', { hasText: historyName(COUNT - 1) }).waitFor(WAIT);
    await page.keyboard.press('Escape');
    await page.evaluate(() => window.scrollTo(0, 0));
  });

  await t.test('the keyboard walks past the rows that were built at first', async () => {
    await row(0).locator('button').first().focus();
    // Three buttons a row: its action, Remove and the details.
    for (let i = 0; i < 60; i++) await page.keyboard.press('Tab');
    const at = await page.evaluate(() => {
      const item = document.activeElement.closest('#queue .item');
      const box = item.getBoundingClientRect();
      return { name: item.querySelector('.name').textContent, inView: box.top >= 0 && box.bottom <= innerHeight };
    });
    assert.equal(at.name, historyName(20));
    assert.ok(at.inView);
  });

  await t.test('the sort applies to the whole queue', async () => {
    await page.click('#sortButton');
    await page.click('[data-sort="Oldest first"]');
    await row(COUNT - 1).waitFor(WAIT);
    assert.match(await page.locator('#queue .item .name').first().textContent(), new RegExp(historyName(COUNT - 1)));
    await page.click('#sortButton');
    await page.click('[data-sort="Newest first"]');
  });

  await t.test('the file map offers every job while its picker is in use', async () => {
    await page.focus('#asmPick');
    assert.equal(await page.locator('#asmPick option').count(), COUNT);
    await page.keyboard.press('End');
    await page.locator('#asmCanvas[aria-label^="' + historyName(COUNT - 1) + '"]').waitFor(WAIT);
    await page.focus('#search');
    assert.equal(await page.locator('#asmPick option').count(), 1);
    assert.equal(await page.textContent('#asmPick option'), historyName(COUNT - 1));
  });

  assert.deepEqual(problems, []);
});

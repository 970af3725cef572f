'use strict';
// The toolbar popup lists the engine's transfers, pauses and resumes them, and the badge counts
// the running ones.
const test = require('node:test');
const assert = require('node:assert/strict');
const { startEngine, startOrigin } = require('../web/harness');
const { WAIT, missing, launchExtension, connect, openPopup } = require('./browser');

test('the popup', { skip: missing }, async (t) => {
  const engine = await startEngine();
  t.after(() => engine.remove());
  const origin = await startOrigin();
  t.after(() => origin.close());
  const browser = await launchExtension(t);
  await (await connect(browser, engine.address)).close();

  await t.test('before it is connected, the popup says how to connect', async () => {
    const fresh = await launchExtension(t);
    const popup = await openPopup(fresh);
    await popup.locator('#problem', { hasText: 'Connect the extension to Marvolin first' }).waitFor(WAIT);
  });

  await t.test('a running transfer is listed with its progress and can be paused and resumed', async () => {
    origin.add('slow.bin', 40_000_000, { pace: 20000 });
    const added = await browser.worker.evaluate((link) =>
      globalThis.marvolin.menuClicked({ menuItemId: 'marvolin-download', linkUrl: link, pageUrl: '' }), origin.url('slow.bin'));
    assert.ok(added?.ID);
    const popup = await openPopup(browser);
    const row = popup.locator('.job', { hasText: 'slow.bin' });
    await popup.locator('.job.running', { hasText: 'slow.bin' }).filter({ hasText: ' of 40.0 MB' }).waitFor(WAIT);
    await browser.worker.evaluate(() => globalThis.marvolin.refreshBadge());
    assert.equal(await browser.worker.evaluate(() => chrome.action.getBadgeText({})), '1');
    await row.getByRole('button', { name: 'Pause' }).click();
    await popup.locator('.job.paused', { hasText: 'slow.bin' }).waitFor(WAIT);
    await row.getByRole('button', { name: 'Resume' }).click();
    await popup.locator('.job.running, .job.queued', { hasText: 'slow.bin' }).first().waitFor(WAIT);
    await row.getByRole('button', { name: 'Pause' }).click();
    await popup.locator('.job.paused', { hasText: 'slow.bin' }).waitFor(WAIT);
  });

  await t.test('"Open dashboard" opens the dashboard with its key', async () => {
    const popup = await openPopup(browser);
    const opened = browser.context.waitForEvent('page', { predicate: (p) => p.url().startsWith('http://127.0.0.1:'), ...WAIT });
    await popup.click('#dashboard');
    const dashboard = await opened;
    await dashboard.locator('#conn', { hasText: 'Engine online' }).waitFor(WAIT);
  });

  await t.test('a stopped engine shows that Marvolin is not running', async () => {
    await engine.stop();
    const popup = await openPopup(browser);
    await popup.locator('#problem', { hasText: 'Marvolin is not running: start it and try again' }).waitFor(WAIT);
  });
});

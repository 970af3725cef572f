'use strict';
// The options page connects with the address the engine prints, and says plainly when it cannot.
const test = require('node:test');
const assert = require('node:assert/strict');
const { startEngine } = require('../web/harness');
const { WAIT, missing, launchExtension, connect, engineState } = require('./browser');

test('connecting from the options page', { skip: missing }, async (t) => {
  const engine = await startEngine();
  t.after(() => engine.remove());
  const browser = await launchExtension(t);
  const status = (page, kind, text) => page.locator('#status.' + kind, { hasText: text }).waitFor(WAIT);
  const stored = () => browser.worker.evaluate(async () => (await chrome.storage.local.get('engine')).engine || null);

  await t.test('an address that is not this computer is refused and nothing is kept', async () => {
    const page = await browser.context.newPage();
    await page.goto(browser.page('options.html'));
    await status(page, 'bad', 'Not connected');
    await page.fill('#address', engine.address.replace('127.0.0.1', '192.168.1.20'));
    await page.click('button[type=submit]');
    await status(page, 'bad', 'Use the address Marvolin prints on this computer');
    assert.equal(await stored(), null);
    await page.close();
  });

  await t.test('a wrong key is named and not kept', async () => {
    const page = await browser.context.newPage();
    await page.goto(browser.page('options.html'));
    await page.fill('#address', engine.address.replace(/#.*/, '#' + 'f'.repeat(48)));
    await page.click('button[type=submit]');
    await status(page, 'bad', 'Marvolin did not accept the key');
    assert.equal(await stored(), null);
    await page.close();
  });

  await t.test('the printed address connects, is kept, and lights the dashboard', async () => {
    const page = await connect(browser, engine.address);
    const port = Number(new URL(engine.address).port);
    assert.deepEqual(await stored(), { origin: 'http://127.0.0.1:' + port, port, key: engine.key });
    assert.equal(await page.inputValue('#address'), '', 'the key does not stay on show');
    assert.equal((await engineState(engine)).paired, true);
    await page.reload();
    await status(page, 'good', 'Connected to Marvolin at http://127.0.0.1:' + port);
    await page.close();
  });

  await t.test('a stopped engine shows that Marvolin is not running', async () => {
    await engine.stop();
    const page = await browser.context.newPage();
    await page.goto(browser.page('options.html'));
    await status(page, 'bad', 'Marvolin is not running: start it and try again');
    await page.close();
  });
});

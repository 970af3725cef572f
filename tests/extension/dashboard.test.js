'use strict';
// The dashboard's Chrome extension dialog names the folder to load and steps that work: the
// popup connects to the dashboard in front with one click, and the dashboard's light comes on.
const test = require('node:test');
const assert = require('node:assert/strict');
const { startEngine } = require('../web/harness');
const { WAIT, missing, launchExtension, openPopup } = require('./browser');

test('connecting from the dashboard', { skip: missing }, async (t) => {
  const engine = await startEngine();
  t.after(() => engine.remove());
  const browser = await launchExtension(t);
  const port = new URL(engine.address).port;

  const dashboard = await browser.context.newPage();
  await dashboard.goto(engine.address);
  await dashboard.locator('#conn', { hasText: 'Engine online' }).waitFor(WAIT);
  await dashboard.click('[data-action="pair"]');
  const dialog = dashboard.locator('dialog[open]');
  await dialog.locator('.steps').waitFor(WAIT);
  const steps = await dialog.locator('.steps').textContent();
  for (const words of ['Load unpacked', 'Marvolin-Chrome', 'the folder extension', 'Connect to this dashboard',
    'http://127.0.0.1:' + port + '/#', 'Dashboard address']) assert.ok(steps.includes(words), words + ' in: ' + steps);
  assert.equal(await dialog.locator('#keyBox').textContent(), engine.key);

  const popup = await openPopup(browser);
  await popup.locator('#problem', { hasText: 'Connect the extension to Marvolin first' }).waitFor(WAIT);
  await popup.click('#adoptButton');
  await popup.locator('#adopt').waitFor({ state: 'hidden', ...WAIT });
  await popup.locator('#problem:empty').waitFor({ state: 'attached', ...WAIT });
  const stored = await browser.worker.evaluate(async () => (await chrome.storage.local.get('engine')).engine);
  assert.deepEqual(stored, { origin: 'http://127.0.0.1:' + port, port: Number(port), key: engine.key });
  await dashboard.locator('#light.on').waitFor({ state: 'attached', ...WAIT });
});

'use strict';
// The dashboard in headless Chromium against the real engine binary and a download origin on
// loopback: the key hand-over, adding a link, pause and resume, a refused setting, removal and
// the engine going away. Skipped when the engine binary is not built.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { ENGINE, chromiumPath, launchBrowser, pageProblems, startOrigin, startEngine, pattern } = require('./harness');

const WAIT = { timeout: 60000 };
const missing = !chromiumPath() ? 'no chromium on the search path'
  : !fs.existsSync(ENGINE) ? 'no engine binary at ' + ENGINE + ' (build it or set MARVOLIN_BIN to run the browser tests)'
    : false;

test('dashboard in a real browser', { skip: missing }, async (t) => {
  const origin = await startOrigin();
  const engine = await startEngine();
  const browser = await launchBrowser();
  t.after(async () => {
    await browser.close();
    await engine.remove();
    await origin.close();
  });
  const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
  const problems = pageProblems(page);
  const row = (name, status = '') => page.locator('.item' + (status ? '.' + status : ''), { hasText: name });

  async function addThroughDialog(name) {
    await page.click('.top [data-action="add"]');
    await page.fill('#addLink', origin.url(name));
    await page.click('#addStart');
    await page.locator('#toast', { hasText: 'Added to downloads' }).waitFor(WAIT);
  }

  function assertDownloaded(name, size) {
    assert.ok(pattern(0, size).equals(fs.readFileSync(path.join(engine.dir, name))), name + ' arrived intact');
  }

  await t.test('the key moves from the address into session storage', async () => {
    await page.goto(engine.address);
    await page.locator('#conn', { hasText: 'Engine online' }).waitFor(WAIT);
    assert.equal(await page.evaluate(() => sessionStorage.getItem('vorn')), engine.key);
    assert.equal(new URL(page.url()).hash, '');
    await page.reload();
    await page.locator('#conn', { hasText: 'Engine online' }).waitFor(WAIT);
  });

  await t.test('a link added through the add dialog downloads to the end', async () => {
    origin.add('sample.bin', 3_000_000, { pace: 64_000 });
    await addThroughDialog('sample.bin');
    await row('sample.bin', 'finished').waitFor(WAIT);
    assert.match(await row('sample.bin').locator('.row-progress').innerText(), /Downloaded\s+100%/);
    await page.locator('#queueNews', { hasText: 'sample.bin completed.' }).waitFor({ ...WAIT, state: 'attached' });
    assertDownloaded('sample.bin', 3_000_000);
  });

  await t.test('several links become one job each; a refused link stays with its reason for a retry', async () => {
    for (const name of ['first.bin', 'second.bin', 'third.bin']) origin.add(name, 200_000);
    const refused = 'ftp://files.example/first.bin';
    await page.click('.top [data-action="add"]');
    await page.fill('#addLink', origin.url('first.bin') + ' ' + refused + '\n' + origin.url('second.bin') + '\n');
    assert.equal(await page.isVisible('#addMirrors'), false, 'mirrors belong to a single link');
    await page.click('#addStart');
    await page.locator('#addRefused li', { hasText: 'Enter a complete HTTP or HTTPS link without credentials.' })
      .waitFor(WAIT);
    assert.equal(await page.textContent('#addRefused li code'), refused);
    assert.equal(await page.inputValue('#addLink'), refused);
    await row('first.bin', 'finished').waitFor(WAIT);
    await row('second.bin', 'finished').waitFor(WAIT);
    await page.fill('#addLink', origin.url('third.bin'));
    await page.click('#addStart');
    await page.locator('#toast', { hasText: 'Added to downloads' }).waitFor(WAIT);
    await row('third.bin', 'finished').waitFor(WAIT);
    assert.equal(await page.isVisible('#modal'), false);
    for (const name of ['first.bin', 'second.bin', 'third.bin']) {
      assert.equal(await row(name).count(), 1, name + ' added once');
      assertDownloaded(name, 200_000);
    }
  });

  await t.test('a running download pauses and resumes', async () => {
    const gate = origin.add('held.bin', 2_000_000, { pace: 50_000, gated: true });
    await addThroughDialog('held.bin');
    await row('held.bin', 'running').waitFor(WAIT);
    await row('held.bin').locator('[data-action="pause"]').click();
    await row('held.bin', 'paused').waitFor(WAIT);
    gate.open();
    await row('held.bin').locator('[data-action="resume"]').click();
    await row('held.bin', 'finished').waitFor(WAIT);
    assertDownloaded('held.bin', 2_000_000);
  });

  await t.test('the pulses on the file map move by themselves while a download runs, and stop with it', async () => {
    origin.add('pulsed.bin', 500_000_000, { pace: 20_000 });
    await addThroughDialog('pulsed.bin');
    await row('pulsed.bin', 'running').waitFor(WAIT);
    const moving = () => page.waitForFunction(() => document.querySelector('#asmMotion .asm-pulse'), null, WAIT);
    const still = () => page.waitForFunction(() => !document.querySelector('#asmMotion i'), null, WAIT);
    await moving();
    // Each pulse runs an endless animation of its own, which the browser plays without the page.
    const pulses = await page.evaluate(() => [...document.querySelectorAll('#asmMotion .asm-pulse')].map((dot) => {
      const timing = (move) => move.playState + ' ' + move.effect.getComputedTiming().iterations;
      return dot.getAnimations().map(timing).join();
    }));
    assert.ok(pulses.length <= 64, pulses.length + ' pulses');
    assert.deepEqual([...new Set(pulses)], ['running Infinity']);
    assert.equal(await page.locator('#asmMotion .asm-glow').count(), pulses.length);
    await page.emulateMedia({ reducedMotion: 'reduce' });
    await still();
    await page.emulateMedia({ reducedMotion: 'no-preference' });
    await moving();
    await row('pulsed.bin').locator('[data-action="pause"]').click();
    await row('pulsed.bin', 'paused').waitFor(WAIT);
    await still();
  });

  await t.test('a refused setting opens the tab it concerns', async () => {
    const refusals = [
      { tab: 'general', message: 'Enter the full path of the download folder.', from: 'speed',
        fill: async () => page.fill('#setFolder', 'relative/folder') },
      { tab: 'schedule', message: 'Choose two different times for the schedule.', from: 'general',
        fill: async () => {
          await page.click('#tab-schedule');
          await page.check('#setSchedule');
          await page.fill('#setFrom', '03:00');
          await page.fill('#setUntil', '03:00');
        } },
    ];
    for (const refusal of refusals) {
      await page.click('#tuning');
      await refusal.fill();
      await page.click('#tab-' + refusal.from);
      await page.click('#settingsForm button[type="submit"]');
      await page.locator('#problem', { hasText: refusal.message }).waitFor(WAIT);
      assert.equal(await page.getAttribute('#tab-' + refusal.tab, 'aria-selected'), 'true');
      assert.ok(await page.isVisible('#pane-' + refusal.tab));
      await page.click('.box-head [data-action="close"]');
    }
  });

  await t.test('a finished job is removed and its file stays', async () => {
    await row('sample.bin').locator('button[data-action="details"]').click();
    await page.click('#detailActions [data-action="remove"]');
    await page.click('[data-action="confirm"]');
    await row('sample.bin').waitFor({ ...WAIT, state: 'detached' });
    assert.ok(fs.existsSync(path.join(engine.dir, 'sample.bin')));
  });

  await t.test('a stopped engine shows Offline', async () => {
    await engine.stop();
    await page.locator('#conn', { hasText: 'Offline' }).waitFor(WAIT);
    await page.locator('#warning', { hasText: 'Engine unavailable. Open Marvolin to reconnect.' }).waitFor(WAIT);
  });

  assert.deepEqual(problems, []);
});

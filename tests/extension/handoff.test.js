'use strict';
// Links reach Marvolin from the context menu and from the browser's own downloads.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startEngine } = require('../web/harness');
const { WAIT, missing, launchExtension, connect, waitForState, noteNotifications } = require('./browser');
const { startSite } = require('./origin');

test('handing links to Marvolin', { skip: missing }, async (t) => {
  const engine = await startEngine();
  t.after(() => engine.remove());
  const site = await startSite();
  t.after(() => site.close());
  const browser = await launchExtension(t);
  await (await connect(browser, engine.address)).close();
  const shown = await noteNotifications(browser);
  const finished = (name) => waitForState(engine, (state) => state.jobs.find((job) => job.Name === name && job.Status === 'finished'), name);
  const click = (info) => browser.worker.evaluate((i) => globalThis.marvolin.menuClicked(i), info);

  await t.test('"Download with Marvolin" on a link adds it with the page as referrer', async () => {
    const bytes = site.file('/menu.bin', 300000);
    const added = await click({ menuItemId: 'marvolin-download', linkUrl: site.url('/menu.bin'), pageUrl: site.url('/links.html') });
    assert.match(added.ID, /^[0-9a-f]{24}$/);
    const job = await finished('menu.bin');
    assert.equal(job.Source, 'Chrome');
    assert.deepEqual(fs.readFileSync(path.join(engine.dir, 'menu.bin')), bytes);
    assert.ok(site.requests.some((r) => r.path === '/menu.bin' && r.referer === site.url('/links.html')), 'the page is named as referrer');
    assert.deepEqual(await shown(), ['Added to Marvolin: Marvolin is downloading ' + site.url('/menu.bin') + '.']);
  });

  await t.test('"Download video" adds the page as a video', async () => {
    const added = await click({ menuItemId: 'marvolin-video', pageUrl: site.url('/watch.html') });
    const job = await waitForState(engine, (state) => state.jobs.find((j) => j.ID === added.ID), 'the video job');
    assert.equal(job.Mode, 'video');
    assert.equal(job.Source, 'Chrome');
  });

  await t.test('a link Marvolin refuses is named in a notification', async () => {
    assert.equal(await click({ menuItemId: 'marvolin-download', linkUrl: 'http://user:pw@127.0.0.1/x', pageUrl: site.url('/') }), null);
    assert.equal((await shown()).at(-1),
      'Marvolin could not add this link: Enter a complete HTTP or HTTPS link without credentials.');
  });

  await t.test('a browser download becomes a finished job and the browser\'s own download is cancelled', async () => {
    const bytes = site.file('/big.iso', 2_500_000, 'big.iso');
    site.page('/downloads.html', '<a id="get" href="/big.iso">Get it</a>');
    await browser.worker.evaluate(() => {
      globalThis.changes = [];
      chrome.downloads.onChanged.addListener((delta) => globalThis.changes.push(delta));
    });
    const page = await browser.context.newPage();
    await page.goto(site.url('/downloads.html'));
    await page.click('#get');
    const job = await finished('big.iso');
    assert.equal(job.Source, 'Chrome');
    assert.equal(job.Size, bytes.length);
    assert.deepEqual(fs.readFileSync(path.join(engine.dir, 'big.iso')), bytes);
    assert.ok(site.requests.some((r) => r.path === '/big.iso' && r.referer === site.url('/downloads.html')));
    const changes = await browser.worker.evaluate(() => globalThis.changes);
    assert.ok(changes.some((c) => c.error?.current === 'USER_CANCELED'), JSON.stringify(changes));
    assert.ok(!changes.some((c) => c.state?.current === 'complete'), 'the browser never finished it');
    assert.deepEqual(await browser.worker.evaluate(() => chrome.downloads.search({})), [], 'and it left the browser\'s list');
    assert.equal((await shown()).at(-1), 'Added to Marvolin: Marvolin is downloading big.iso.');
    await page.close();
  });

  await t.test('a download the engine cannot take goes on in the browser, and the user learns why', async () => {
    const bytes = site.file('/small.zip', 1_500_000, 'small.zip');
    site.page('/offline.html', '<a id="get" href="/small.zip">Get it</a>');
    await engine.stop();
    const page = await browser.context.newPage();
    await page.goto(site.url('/offline.html'));
    await page.click('#get');
    const saved = path.join(browser.downloads, 'small.zip');
    for (const deadline = Date.now() + WAIT.timeout; !(fs.existsSync(saved) && fs.statSync(saved).size === bytes.length);) {
      assert.ok(Date.now() < deadline, 'the browser saved the file');
      await new Promise((resolve) => setTimeout(resolve, 200));
    }
    assert.deepEqual(fs.readFileSync(saved), bytes);
    assert.equal((await shown()).at(-1), 'Marvolin could not take this download: Marvolin is not running: start it and try ' +
      'again. The browser downloads the file itself.');
  });
});

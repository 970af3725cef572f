'use strict';
// A download's life after it finished, in headless Chromium against the real engine binary:
// removing it with or without its file, clearing the finished ones, opening the file with the
// desktop's program, and what the page says when the engine is gone or refuses the key.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { ENGINE, chromiumPath, engineBrowser, startEngine } = require('./harness');

const WAIT = { timeout: 60000 };
const missing = !chromiumPath() ? 'no chromium on the search path'
  : !fs.existsSync(ENGINE) ? 'no engine binary at ' + ENGINE + ' (build it or set MARVOLIN_BIN to run the browser tests)'
    : false;

async function download(page, origin, name) {
  await page.click('.top [data-action="add"]');
  await page.fill('#addLink', origin.url(name));
  await page.click('#addStart');
  await page.locator('.item.finished', { hasText: name }).waitFor(WAIT);
}

test('finished downloads on a server engine', { skip: missing }, async (t) => {
  const started = Date.now();
  const { origin, engine, page: open } = await engineBrowser(t);
  const { page, problems } = await open();
  const row = (name) => page.locator('.item', { hasText: name });
  await page.goto(engine.address);
  for (const name of ['kept.bin', 'deleted.bin', 'cleared-1.bin', 'cleared-2.bin']) {
    origin.add(name, 100_000);
    await download(page, origin, name);
  }

  await t.test('the row removes a finished job and keeps its file unless asked', async () => {
    await row('kept.bin').locator('[data-action="remove"]').click();
    await page.locator('#boxTitle', { hasText: 'Remove transfer?' }).waitFor(WAIT);
    assert.equal(await page.isChecked('#removeFile'), false);
    await page.click('[data-action="confirm"]');
    await row('kept.bin').waitFor({ ...WAIT, state: 'detached' });
    assert.ok(fs.existsSync(path.join(engine.dir, 'kept.bin')));
  });

  await t.test('a finished file is deleted from disk through the dialog', async () => {
    await row('deleted.bin').locator('[data-action="remove"]').click();
    await page.check('#removeFile');
    await page.click('[data-action="confirm"]');
    await row('deleted.bin').waitFor({ ...WAIT, state: 'detached' });
    assert.equal(fs.existsSync(path.join(engine.dir, 'deleted.bin')), false);
  });

  await t.test('a server engine offers the browser download in the row, not opening the file', async () => {
    const buttons = await row('cleared-1.bin').locator('.row-actions button').evaluateAll((list) =>
      list.map((b) => b.dataset.action));
    assert.deepEqual(buttons, ['save', 'remove', 'details']);
    const saved = page.waitForEvent('download');
    await row('cleared-1.bin').locator('[data-action="save"]').click();
    const file = await (await saved).path();
    assert.equal(fs.readFileSync(file).length, 100_000);
  });

  await t.test('the details give the full link, the dates, the saved path and the checksum, each to copy', async () => {
    await page.context().grantPermissions(['clipboard-read', 'clipboard-write']);
    await row('cleared-1.bin').locator('button[data-action="details"]').click();
    const line = (label) => page.locator('#detailBody dt', { hasText: new RegExp('^' + label + '$') }).locator('+ dd');
    await line('Link').waitFor(WAIT);
    assert.equal(await line('Link').locator('code').textContent(), origin.url('cleared-1.bin'));
    assert.equal(await line('Saved as').locator('code').textContent(), path.join(engine.dir, 'cleared-1.bin'));
    assert.match(await line('SHA-256').locator('code').textContent(), /^[0-9a-f]{64}$/);
    const times = await page.evaluate(() => {
      const job = data.jobs.find((j) => j.Name === 'cleared-1.bin');
      return { Added: job.Created, Finished: job.Ended };
    });
    for (const [label, ms] of Object.entries(times)) {
      assert.ok(ms >= started && ms <= Date.now(), label + ' is a time of this run');
      assert.equal(await line(label).textContent(), await page.evaluate((at) => new Date(at).toLocaleString(), ms));
    }
    await line('Saved as').locator('button').click();
    await line('Saved as').locator('button', { hasText: 'Copied' }).waitFor(WAIT);
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), path.join(engine.dir, 'cleared-1.bin'));
    await page.click('.box-head [data-action="close"]');
  });

  await t.test('Clear finished takes out every finished entry in one step and leaves the files', async () => {
    origin.add('waiting.bin', 1_000_000, { pace: 10_000, gated: true });
    await page.click('.top [data-action="add"]');
    await page.fill('#addLink', origin.url('waiting.bin'));
    await page.click('#addStart');
    await row('waiting.bin').locator('[data-action="pause"]').click();
    await page.locator('.item.paused', { hasText: 'waiting.bin' }).waitFor(WAIT);
    await page.click('#clearFinished');
    await page.locator('#toast', { hasText: 'Cleared finished transfers. Their files stay on disk.' }).waitFor(WAIT);
    await page.locator('.item.finished').first().waitFor({ ...WAIT, state: 'detached' });
    assert.equal(await page.isVisible('#clearFinished'), false);
    assert.equal(await row('waiting.bin').count(), 1);
    for (const name of ['cleared-1.bin', 'cleared-2.bin']) assert.ok(fs.existsSync(path.join(engine.dir, name)), name);
  });

  await t.test('with the engine stopped, a command says Marvolin is not running', async () => {
    await engine.stop();
    await page.locator('#conn', { hasText: 'Offline' }).waitFor(WAIT);
    await row('waiting.bin').locator('[data-action="resume"]').click();
    await page.locator('#toast', { hasText: 'Marvolin is not running. Start it, then try again.' }).waitFor(WAIT);
    await page.click('.top [data-action="add"]');
    await page.fill('#addLink', origin.url('late.bin'));
    await page.click('#addStart');
    await page.locator('#problem', { hasText: 'Marvolin is not running. Start it, then try again.' }).waitFor(WAIT);
  });

  assert.deepEqual(problems, []);
});

test('a wrong key in the connect dialog is named', { skip: missing }, async (t) => {
  const { engine, page: open } = await engineBrowser(t);
  const { page, problems } = await open();
  await page.goto(engine.address.split('#')[0]);
  await page.locator('#connectKey').waitFor(WAIT);
  assert.equal(await page.textContent('#problem'), '', 'nothing was refused yet');
  await page.fill('#connectKey', 'f'.repeat(48));
  await page.press('#connectKey', 'Enter');
  await page.locator('#problem', { hasText: "That key is not this engine's. Use the key in the link Marvolin " +
    'printed when it started.' }).waitFor(WAIT);
  await page.fill('#connectKey', engine.key);
  await page.press('#connectKey', 'Enter');
  await page.locator('#conn', { hasText: 'Engine online' }).waitFor(WAIT);
  assert.deepEqual(problems, []);
});

test('Open file on a desktop engine starts the desktop program with the finished file', { skip: missing }, async (t) => {
  // A stand-in for xdg-open that notes what it was asked to open.
  const bin = fs.mkdtempSync(path.join(os.tmpdir(), 'marvolin-desktop-'));
  const opened = path.join(bin, 'opened.txt');
  fs.writeFileSync(path.join(bin, 'xdg-open'), '#!/bin/sh\nprintf "%s\\n" "$1" >> "' + opened + '"\n', { mode: 0o755 });
  t.after(() => fs.rmSync(bin, { recursive: true, force: true }));
  const { origin, engine, page: open } = await engineBrowser(t, { desktop: true,
    env: { DISPLAY: ':99', PATH: bin + path.delimiter + process.env.PATH } });
  const { page, problems } = await open();
  await page.goto(engine.address);
  origin.add('report.pdf', 50_000);
  await download(page, origin, 'report.pdf');
  const item = page.locator('.item', { hasText: 'report.pdf' });
  await item.locator('[data-action="open"]').click();
  const file = path.join(engine.dir, 'report.pdf');
  const lines = () => (fs.existsSync(opened) ? fs.readFileSync(opened, 'utf8').split('\n') : []);
  for (let i = 0; i < 300 && !lines().includes(file); i++) await page.waitForTimeout(100);
  assert.ok(lines().includes(file), lines().join(' | '));
  await item.locator('button[data-action="details"]').click();
  const actions = await page.locator('#detailActions button').evaluateAll((list) => list.map((b) => b.dataset.action));
  assert.deepEqual(actions, ['remove', 'folder', 'open']);
  assert.deepEqual(problems, []);
});

test('a download that Marvolin\'s stop paused says why, one click from resuming on start', { skip: missing },
  async (t) => {
    const session = await engineBrowser(t);
    const { origin, engine: first } = session;
    const { page, problems } = await session.page();
    const item = page.locator('.item', { hasText: 'held.bin' });
    origin.add('held.bin', 2_000_000, { pace: 20_000, gated: true });
    await page.goto(first.address);
    await page.click('.top [data-action="add"]');
    await page.fill('#addLink', origin.url('held.bin'));
    await page.click('#addStart');
    await page.locator('.item.running', { hasText: 'held.bin' }).waitFor(WAIT);
    await first.stop();
    // The test's end removes the engine of the session: from here the one started again.
    session.engine = await startEngine(null, { dir: first.dir });
    await page.goto(session.engine.address);
    await page.locator('.item.paused.interrupted', { hasText: 'held.bin' }).waitFor(WAIT);
    assert.equal(await item.locator('.note').innerText(),
      'Paused when Marvolin stopped: resume to continue. Resume on start');
    await item.locator('[data-action="resumeOnStart"]').click();
    assert.equal(await page.evaluate(() => document.activeElement.id), 'setResume');
    await page.check('#setResume');
    await page.click('#settingsForm button[type="submit"]');
    await page.locator('#toast', { hasText: 'Settings saved' }).waitFor(WAIT);
    await item.locator('.note', { hasText: /^Paused when Marvolin stopped: resume to continue\.$/ }).waitFor(WAIT);
    await item.locator('button[data-action="resume"]').click();
    await page.locator('.item.running', { hasText: 'held.bin' }).waitFor(WAIT);
    assert.equal(await item.locator('.note').isVisible(), false);
    assert.deepEqual(problems, []);
  });

test('a dropped torrent file becomes a torrent job named after its content', { skip: missing }, async (t) => {
  // A stand-in for aria2c that ends at once: the job's run fails without any network.
  const bin = fs.mkdtempSync(path.join(os.tmpdir(), 'marvolin-aria2-'));
  fs.writeFileSync(path.join(bin, 'aria2c'), '#!/bin/sh\nexit 1\n', { mode: 0o755 });
  t.after(() => fs.rmSync(bin, { recursive: true, force: true }));
  const { engine, page: open } = await engineBrowser(t, { env: { PATH: bin + path.delimiter + process.env.PATH } });
  const { page, problems } = await open();
  await page.goto(engine.address);
  await page.locator('#conn', { hasText: 'Engine online' }).waitFor(WAIT);
  const metainfo = 'd8:announce21:http://127.0.0.1:9/an4:infod6:lengthi5e4:name11:release.iso12:piece lengthi16384e' +
    '6:pieces20:' + 'x'.repeat(20) + 'ee';
  const drop = (name, content) => page.evaluate(([fileName, bytes]) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([bytes], fileName, { type: 'application/x-bittorrent' }));
    document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, [name, content]);
  await drop('release.iso.torrent', metainfo);
  await page.locator('#toast', { hasText: 'Added to downloads' }).waitFor(WAIT);
  const item = page.locator('.item', { hasText: 'release.iso' });
  await item.waitFor(WAIT);
  assert.match(await item.locator('.meta').innerText(), /BitTorrent/);
  await drop('broken.torrent', 'not a torrent');
  await page.locator('#toast', { hasText: 'That file is not a torrent.' }).waitFor(WAIT);
  assert.deepEqual(problems, []);
});

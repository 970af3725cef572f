'use strict';
// The page's own behaviour in headless Chromium, in demo mode over simulated engine data: the
// setup prompt, what the add dialog shows for a link, keyboard and paste, search and the
// expanded file map. Needs no engine.

const test = require('node:test');
const assert = require('node:assert/strict');
const { chromiumPath, demoBrowser } = require('./harness');

const WAIT = { timeout: 20000 };
const missing = chromiumPath() ? false : 'no chromium on the search path';

test('dashboard page in demo mode', { skip: missing }, async (t) => {
  const web = await demoBrowser(t);
  const { page, problems } = await web.open({ width: 1440, height: 900 });
  const shown = (selector) => page.isVisible(selector);

  await t.test('demo mode opens the setup prompt and names itself', async () => {
    await page.goto(web.url);
    await page.locator('#boxTitle', { hasText: 'Set up video downloads' }).waitFor(WAIT);
    assert.equal(await page.textContent('#demoBadge'), 'Demo · No files saved');
    assert.equal(await page.textContent('#conn'), 'Preview mode');
    await page.click('#promptDone');
    assert.equal(await page.evaluate(() => localStorage.getItem('vorn-video-prompt')), null);
  });

  await t.test('the add dialog shows what a link needs', async () => {
    await page.keyboard.press('n');
    await page.locator('#addLink').waitFor(WAIT);
    const cases = [
      ['https://www.youtube.com/watch?v=1', 'file', { quality: true, torrent: false, mirrors: false }],
      ['magnet:?xt=urn:btih:abc', 'file', { quality: false, torrent: true, mirrors: false }],
      ['magnet:?xt=urn:btih:abc', 'video', { quality: true, torrent: false, mirrors: false }],
      ['https://files.example/disk.iso', 'file', { quality: false, torrent: false, mirrors: true }],
    ];
    for (const [link, mode, parts] of cases) {
      await page.fill('#addLink', link);
      await page.selectOption('#addMode', mode);
      assert.deepEqual({ quality: await shown('#addQuality'), torrent: await shown('#addTorrent'),
        mirrors: await shown('#addMirrors') }, parts, link + ' ' + mode);
    }
    await page.fill('#addLink', 'https://www.youtube.com/watch?v=1');
    await page.selectOption('#addMode', 'file');
    assert.equal(await page.getAttribute('#addStart', 'aria-disabled'), 'true');
    await page.press('#addLink', 'Enter');
    await page.locator('#problem', { hasText: 'Set up yt-dlp first. Your link will stay here.' }).waitFor(WAIT);
    assert.equal(await page.inputValue('#addLink'), 'https://www.youtube.com/watch?v=1');
    await page.keyboard.press('Escape');
  });

  await t.test('a pasted link opens the add dialog with it', async () => {
    await page.evaluate(() => {
      const clipboard = new DataTransfer();
      clipboard.setData('text/plain', '  https://files.example/pasted.zip ');
      document.body.dispatchEvent(new ClipboardEvent('paste', { clipboardData: clipboard, bubbles: true }));
    });
    await page.locator('#addLink').waitFor(WAIT);
    assert.equal(await page.inputValue('#addLink'), 'https://files.example/pasted.zip');
    await page.click('#addStart');
    await page.locator('#toast', { hasText: 'Added a simulated transfer' }).waitFor(WAIT);
    await page.locator('.item', { hasText: 'pasted.zip' }).waitFor(WAIT);
  });

  await t.test('a drop is taken like a paste: every link of a text or a link list', async () => {
    const drop = (type, text) => page.evaluate(([kind, value]) => {
      const transfer = new DataTransfer();
      transfer.setData(kind, value);
      document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }, [type, text]);
    const cases = [
      ['text/plain', ' https://files.example/a.iso\nhttps://files.example/b.iso \n',
        'https://files.example/a.iso\nhttps://files.example/b.iso'],
      ['text/uri-list', '# from a page\r\nhttps://files.example/c.zip\r\nmagnet:?xt=urn:btih:abc\r\n',
        'https://files.example/c.zip\nmagnet:?xt=urn:btih:abc'],
      ['text/plain', 'magnet:?xt=urn:btih:def', 'magnet:?xt=urn:btih:def'],
    ];
    for (const [type, text, links] of cases) {
      await drop(type, text);
      await page.locator('#addLink').waitFor(WAIT);
      assert.equal(await page.inputValue('#addLink'), links, text);
      await page.keyboard.press('Escape');
      await page.locator('#addLink').waitFor({ ...WAIT, state: 'detached' });
    }
    await drop('text/plain', 'just some words');
    assert.equal(await page.isVisible('#modal'), false, 'text without a link opens nothing');
    await page.evaluate(() => {
      const transfer = new DataTransfer();
      transfer.items.add(new File(['d8:announce'], 'debian.iso.torrent', { type: 'application/x-bittorrent' }));
      document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
    });
    await page.locator('#toast', { hasText: 'Added a simulated transfer' }).waitFor(WAIT);
    await page.locator('#queue .item', { hasText: 'debian.iso' }).waitFor(WAIT);
  });

  await t.test('a click on a row selects it for the file map; a double click opens its details', async () => {
    const row = page.locator('#queue .item', { hasText: 'design-systems-handbook.pdf' });
    await row.locator('.row-progress').click();
    await page.locator('#queue .item.selected', { hasText: 'design-systems-handbook.pdf' }).waitFor(WAIT);
    assert.equal(await page.isVisible('#modal'), false);
    assert.equal(await page.locator('#asmPick option:checked').textContent(), 'design-systems-handbook.pdf');
    await row.locator('.row-progress').dblclick();
    await page.locator('#detailBody .detail-name', { hasText: 'design-systems-handbook.pdf' }).waitFor(WAIT);
    await page.keyboard.press('Escape');
  });

  await t.test('Resume all takes the paused jobs and Retry failed the failed ones', async () => {
    await page.click('#bulk');  // "Pause all": everything running stops
    await page.locator('#bulk', { hasText: 'Resume all' }).waitFor(WAIT);
    const failed = page.locator('#queue .item.failed');
    const before = await failed.count();
    assert.ok(before > 0, 'the demo has a failed job');
    await page.click('#bulk');
    await page.locator('#bulk', { hasText: 'Pause all' }).waitFor(WAIT);
    assert.equal(await failed.count(), before, 'failed jobs stay failed');
    await page.click('#retryFailed');
    await failed.first().waitFor({ ...WAIT, state: 'detached' });
    assert.equal(await page.isVisible('#retryFailed'), false);
  });

  await t.test('a search without matches offers to show everything', async () => {
    await page.keyboard.press('/');
    await page.keyboard.type('no such transfer');
    await page.locator('.empty', { hasText: 'No matching transfers' }).waitFor(WAIT);
    await page.click('[data-action="reset"]');
    assert.equal(await page.inputValue('#search'), '');
    assert.ok((await page.locator('.item').count()) > 1);
  });

  await t.test('the file map expands over the window and Escape brings it back', async () => {
    await page.click('#asmExpand');
    assert.equal(await page.getAttribute('#asmExpand', 'aria-label'), 'Close expanded view');
    assert.ok(await page.evaluate(() => document.body.classList.contains('noscroll')));
    await page.keyboard.press('n');
    assert.equal(await page.isVisible('#modal'), false);
    await page.keyboard.press('Escape');
    assert.equal(await page.getAttribute('#asmExpand', 'aria-label'), 'Expand file assembly');
  });

  assert.deepEqual(problems, []);
});

test('a fault in drawing is an error of the page, not a lost engine', { skip: missing }, async (t) => {
  const web = await demoBrowser(t);
  const { page, problems } = await web.open({ width: 1440, height: 900 });
  await page.goto(web.url);
  await page.click('#promptDone');
  await page.locator('#queue .item').first().waitFor(WAIT);
  const connection = await page.textContent('#conn');
  await page.evaluate(() => {
    window.render = () => {
      throw new Error('drawing fault');
    };
  });
  for (let i = 0; i < 100 && !problems.includes('drawing fault'); i++) await page.waitForTimeout(100);
  assert.equal(problems[0], 'drawing fault');
  assert.equal(await page.textContent('#conn'), connection);
});

'use strict';
// What assistive technology gets of the dashboard, read from Chromium's own accessibility tree
// (DevTools protocol) in demo mode at a narrow width where the menu button shows; and the spoken
// news of the queue, which tells status changes only.

const test = require('node:test');
const assert = require('node:assert/strict');
const { chromiumPath, demoBrowser } = require('./harness');
const { pageScripts } = require('./scripts');
const { statusNews } = pageScripts('status_news.js');

const WAIT = { timeout: 20000 };
const missing = chromiumPath() ? false : 'no chromium on the search path';

const job = (ID, Name, Status) => ({ ID, Name, Status });

test('the queue tells a status change once, and not the history it starts with', () => {
  const first = statusNews(null, [job('a', 'old.iso', 'finished'), job('b', 'run.iso', 'running')]);
  assert.equal(first.text, '');
  const cases = [
    [[job('a', 'old.iso', 'finished'), job('b', 'run.iso', 'running')], ''],
    [[job('a', 'old.iso', 'finished'), job('b', 'run.iso', 'finished')], 'run.iso completed.'],
    [[job('a', 'old.iso', 'finished'), job('b', 'run.iso', 'failed')], 'run.iso failed.'],
    [[job('a', 'old.iso', 'finished'), job('b', 'run.iso', 'paused')], ''],
    [[job('c', 'tiny.txt', 'finished'), job('d', 'new.bin', 'running'), job('b', 'run.iso', 'failed')],
      'tiny.txt completed. run.iso failed.'],
  ];
  for (const [jobs, text] of cases) assert.equal(statusNews(first.seen, jobs).text, text, JSON.stringify(jobs));
});

// The accessibility tree's nodes that are not ignored, with their role, name, value and
// properties by name, and the nodes inside live regions.
async function accessibilityTree(cdp) {
  const { nodes } = await cdp.send('Accessibility.getFullAXTree');
  const byId = new Map(nodes.map((n) => [n.nodeId, n]));
  const live = new Set();
  const mark = (n) => {
    live.add(n.nodeId);
    for (const child of n.childIds || []) if (byId.has(child)) mark(byId.get(child));
  };
  const shown = [];
  for (const n of nodes) {
    const props = Object.fromEntries((n.properties || []).map((p) => [p.name, p.value.value]));
    if (props.live && props.live !== 'off') mark(n);
    if (!n.ignored) shown.push({ id: n.nodeId, role: n.role?.value, name: n.name?.value || '', value: n.value?.value, props });
  }
  return shown.map((n) => ({ ...n, live: live.has(n.id) }));
}

test('dashboard accessibility tree', { skip: missing }, async (t) => {
  const web = await demoBrowser(t);
  const { context, page, problems } = await web.open({ width: 800, height: 900 });
  const cdp = await context.newCDPSession(page);
  await page.goto(web.url);
  await page.click('#promptDone');
  await page.locator('#queue .item').first().waitFor(WAIT);
  const names = await page.locator('#queue .item .name').allTextContents();
  assert.ok(names.length > 0, 'the demo queue is drawn');

  await t.test('each row has a progress bar with its value and buttons named after its file', async () => {
    // The demo's downloads move on while the tree is read: take a tree that the shown percentages
    // frame on both sides, so that both describe the same moment.
    const shownPercents = () => page.locator('#queue .item .row-progress span:last-child').allTextContents();
    let tree, percents;
    for (let tries = 0; tries < 50; tries++) {
      const before = await shownPercents();
      tree = await accessibilityTree(cdp);
      percents = await shownPercents();
      if (before.join() === percents.join()) break;
    }
    for (const [i, name] of names.entries()) {
      const bar = tree.find((n) => n.role === 'progressbar' && n.name === 'Progress of ' + name);
      assert.ok(bar, 'progress bar of ' + name);
      assert.equal(bar.props.valuemin, 0);
      assert.equal(bar.props.valuemax, 100);
      const percent = /^(\d+)%$/.exec(percents[i]);
      assert.equal(bar.value, percent ? Number(percent[1]) : undefined, 'value of ' + name);
      const buttons = tree.filter((n) => n.role === 'button' && n.name.endsWith(name));
      assert.ok(buttons.some((b) => b.name === 'Transfer details of ' + name), 'details button of ' + name);
      const inRow = await page.locator('#queue .item').nth(i).locator('button').count();
      assert.equal(buttons.length, inRow, 'every button of the row of ' + name + ' is named after it');
    }
    assert.equal(tree.filter((n) => n.role === 'button' && /^(Pause|Resume|Retry|Transfer details)$/.test(n.name))
      .length, 0, 'no row button without its file');
  });

  await t.test('no live region holds the queue: only the status lines speak', async () => {
    await page.waitForTimeout(1500);
    const tree = await accessibilityTree(cdp);
    const spoken = tree.filter((n) => n.live && (n.role === 'progressbar' || n.role === 'button' ||
      names.some((name) => n.name.includes(name))));
    assert.deepEqual(spoken.map((n) => n.role + ' ' + n.name), []);
    assert.ok(tree.some((n) => n.role === 'status' && n.props.live === 'polite'), 'a status line for the news');
  });

  await t.test('the menu button says whether the sidebar is open', async () => {
    const menu = async () => (await accessibilityTree(cdp)).find((n) => n.role === 'button' && n.name === 'Menu');
    assert.equal((await menu()).props.expanded, false);
    await page.click('.menu-button');
    assert.equal((await menu()).props.expanded, true);
    await page.mouse.click(700, 600);
    assert.equal((await menu()).props.expanded, false);
  });

  assert.deepEqual(problems, []);
});

'use strict';
// The first screen in windows of several sizes, in demo mode: on a narrow window the downloads
// come before the speed and file assembly panels, so that the first row shows without scrolling;
// a wide window keeps the panels on top.

const test = require('node:test');
const assert = require('node:assert/strict');
const { chromiumPath, demoBrowser } = require('./harness');

const WAIT = { timeout: 20000 };
const missing = chromiumPath() ? false : 'no chromium on the search path';

// Width, height, and whether the panels come before the queue.
const SIZES = [
  [1440, 900, true],
  [1000, 900, true],
  [999, 900, false],
  [800, 900, false],
  [600, 900, false],
  [400, 800, false],
];

test('the first row is on the first screen', { skip: missing }, async (t) => {
  const web = await demoBrowser(t);
  for (const [width, height, panelsFirst] of SIZES) {
    await t.test(width + 'x' + height, async () => {
      const { context, page, problems } = await web.open({ width, height });
      await page.goto(web.url);
      await page.click('#promptDone');
      const first = page.locator('#queue .item').first();
      await first.waitFor(WAIT);
      const row = await first.boundingBox();
      const panels = await page.locator('.panels').boundingBox();
      assert.equal(panels.y < row.y, panelsFirst, 'panels before the queue');
      if (!panelsFirst) {
        assert.ok(row.y >= 0 && row.y + row.height <= height, 'first row inside the window: ' + JSON.stringify(row));
        // What the window shows at the row's corners is the row itself, not something drawn over it.
        const seen = await page.evaluate(({ x, y, w, h }) => [[x + 4, y + 4], [x + w - 4, y + h - 4]]
          .map(([px, py]) => Boolean(document.elementFromPoint(px, py)?.closest('#queue .item:first-child'))),
        { x: row.x, y: row.y, w: row.width, h: row.height });
        assert.deepEqual(seen, [true, true]);
      }
      assert.deepEqual(problems, []);
      await context.close();
    });
  }
});

'use strict';
// The colour scheme in headless Chromium, in demo mode: the page follows the system's light or
// dark preference until the settings choose one, and the choice stays with the browser.

const test = require('node:test');
const assert = require('node:assert/strict');
const { chromiumPath, demoBrowser } = require('./harness');

const WAIT = { timeout: 20000 };
const missing = chromiumPath() ? false : 'no chromium on the search path';
const LIGHT = 'rgb(244, 246, 249)';
const DARK = 'rgb(11, 14, 20)';

test('light and dark colour schemes', { skip: missing }, async (t) => {
  const web = await demoBrowser(t);
  const { page, problems } = await web.open({ width: 1440, height: 900 });
  const background = () => page.evaluate(() => getComputedStyle(document.body).backgroundColor);
  const text = () => page.evaluate(() => getComputedStyle(document.querySelector('#heading')).color);

  await page.emulateMedia({ colorScheme: 'light' });
  await page.goto(web.url);
  await page.click('#promptDone');
  assert.equal(await background(), LIGHT);
  assert.equal(await text(), 'rgb(21, 25, 34)');
  await page.emulateMedia({ colorScheme: 'dark' });
  assert.equal(await background(), DARK, 'the page follows a change of the system preference at once');
  assert.equal(await text(), 'rgb(242, 244, 248)');

  const choose = async (value) => {
    await page.click('.side-button[data-action="settings"]');
    await page.selectOption('#setTheme', value);
    await page.click('.box-head [data-action="close"]');
  };
  await choose('light');
  assert.equal(await background(), LIGHT, 'a chosen scheme wins over the system');
  await page.reload();
  assert.equal(await background(), LIGHT, 'and stays after a reload');
  await page.emulateMedia({ colorScheme: 'light' });
  await page.click('#promptDone');
  await choose('dark');
  assert.equal(await background(), DARK);
  await choose('');
  assert.equal(await background(), LIGHT, 'back to the system preference');
  assert.deepEqual(problems, []);
});

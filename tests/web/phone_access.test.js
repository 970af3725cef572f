'use strict';
// Phone access on the dashboard: the switch in the settings, the pairing code with the addresses
// a phone connects to, and the prompt for a phone that asks to connect. The pure texts run here;
// the page runs in headless Chromium in demo mode, over demo data given phone access.

const test = require('node:test');
const assert = require('node:assert/strict');
const { chromiumPath, demoBrowser } = require('./harness');
const { pageScripts } = require('./scripts');

const { pairAddressText, phoneAccessNote } = pageScripts('phone_access.js');

test('the pairing code says where a phone finds the engine', () => {
  assert.equal(pairAddressText(['192.168.1.20'], '17839'), 'The app finds Marvolin at 192.168.1.20:17839.');
  assert.equal(pairAddressText(['192.168.1.20', '10.0.0.5'], '8080'),
    'The app finds Marvolin at 192.168.1.20:8080 or 10.0.0.5:8080.');
  for (const none of [null, undefined, []]) {
    assert.equal(pairAddressText(none, '17839'),
      'No network address found. Connect this computer to your Wi-Fi or network.');
  }
});

test('the phone access note follows the listener', () => {
  assert.equal(phoneAccessNote({ lan: true, open: true }), 'Phones on your network can pair with a code or ask to connect.');
  assert.equal(phoneAccessNote({ lan: false, open: true }), 'Phones on your network can pair with a code or ask to connect.');
  assert.equal(phoneAccessNote({ lan: true, open: false, port: '17839' }),
    'Phone access could not start. Another program may be using port 17839.');
  assert.equal(phoneAccessNote({ lan: false, open: false }), 'Turn this on to pair the Marvolin app on your phone.');
});

// Gives the demo engine phone access: the "LAN" setting (refused while `window.portTaken`), a
// pairing code, and a phone that asks once `window.phoneAsks()` was called. What the page sent
// is kept in `window.sent`.
function withPhoneAccess() {
  const demo = window.VornDemo;
  const phone = { lan: false, open: false, addresses: null, pairRequest: null };
  window.sent = [];
  window.portTaken = false;
  window.phoneAsks = () => { phone.pairRequest = { ID: '0123456789abcdef01234567', IP: '192.168.1.31', Name: 'Pixel 8' }; };
  window.VornDemo = async (endpoint, payload) => {
    if (endpoint === 'do') {
      window.sent.push(payload);
      if (payload.Action === 'paircode') return { Addresses: phone.addresses, Code: '042917' };
      if (payload.Action === 'pairallow' || payload.Action === 'pairdeny') {
        phone.pairRequest = null;
        return null;
      }
      if (payload.Action === 'settings') {
        if (payload.LAN && !phone.open && window.portTaken) {
          throw new Error('Marvolin could not start listening on the network. Another program may be using the port.');
        }
        Object.assign(phone, { lan: payload.LAN, open: payload.LAN, addresses: payload.LAN ? ['192.168.1.20'] : null });
      }
    }
    const answer = await demo(endpoint, payload);
    return endpoint === 'state' ? { ...answer, ...phone } : answer;
  };
}

test('phone access in the dashboard', { skip: chromiumPath() ? false : 'no chromium on the search path' }, async (t) => {
  const WAIT = { timeout: 20000 };
  const web = await demoBrowser(t);
  const { page, problems } = await web.open({ width: 1440, height: 900 }, withPhoneAccess);
  const lastSent = () => page.evaluate(() => window.sent[window.sent.length - 1]);
  const openSettings = async () => {
    await page.click('[data-action="settings"]');
    await page.locator('#setLan').waitFor(WAIT);
  };

  await page.goto(web.url);
  await page.locator('#boxTitle', { hasText: 'Set up video downloads' }).waitFor(WAIT);  // demo mode asks first
  await page.click('#promptDone');

  await t.test('a port in use refuses the switch and the message shows beside it', async () => {
    await page.evaluate(() => { window.portTaken = true; });
    await openSettings();
    assert.equal(await page.isChecked('#setLan'), false);
    assert.equal(await page.textContent('#phoneNote'), 'Turn this on to pair the Marvolin app on your phone.');
    assert.equal(await page.isVisible('[data-action="paircode"]'), false);
    await page.check('#setLan');
    await page.click('#settingsForm [type="submit"]');
    await page.locator('#problem', { hasText: 'Another program may be using the port.' }).waitFor(WAIT);
    assert.equal(await page.isVisible('#setLan'), true, 'the General tab stays in view');
    await page.keyboard.press('Escape');
  });

  await t.test('switching phone access on offers the pairing code', async () => {
    await page.evaluate(() => { window.portTaken = false; });
    await openSettings();
    await page.check('#setLan');
    await page.click('#settingsForm [type="submit"]');
    await page.locator('#toast', { hasText: 'Settings saved' }).waitFor(WAIT);
    assert.equal((await lastSent()).LAN, true);
    await page.waitForFunction(() => data && data.open, null, WAIT);  // the next state shows the listener up
    await openSettings();
    assert.equal(await page.isChecked('#setLan'), true);
    await page.click('[data-action="paircode"]');
    await page.locator('#paircode', { hasText: '042 917' }).waitFor(WAIT);
    assert.match(await page.textContent('#pairAddresses'), /192\.168\.1\.20:17839/);
    await page.keyboard.press('Escape');
  });

  await t.test('a phone that asks is put to the user', async () => {
    await page.evaluate(() => window.phoneAsks());
    await page.locator('#boxTitle', { hasText: 'Allow this phone?' }).waitFor(WAIT);
    assert.match(await page.textContent('#modal'), /Pixel 8.*192\.168\.1\.31/s);
    await page.click('[data-action="pairallow"]');
    await page.locator('#toast', { hasText: 'Phone connected' }).waitFor(WAIT);
    assert.deepEqual(await lastSent(), { Action: 'pairallow', ID: '0123456789abcdef01234567' },
      'the answer names the request the dialog showed');
  });

  await t.test('saving other settings keeps phone access as it is', async () => {
    await openSettings();
    await page.click('#settingsForm [type="submit"]');
    await page.locator('#toast', { hasText: 'Settings saved' }).waitFor(WAIT);
    assert.equal((await lastSent()).LAN, true);
  });

  assert.deepEqual(problems, []);
});

// Reading the dashboard address that Marvolin prints.
import test from 'node:test';
import assert from 'node:assert/strict';
import { parseAddress, isEngineOrigin, dashboardAddress } from '../../extension/lib/address.js';

const KEY = '0123456789abcdef0123456789abcdef0123456789abcdef';

test('the printed address and its usual variants give the loopback origin and the key', () => {
  const cases = [
    ['http://127.0.0.1:17839/#' + KEY, 17839],
    ['  http://127.0.0.1:40001/#' + KEY + '\n', 40001],
    ['127.0.0.1:40001/#' + KEY, 40001],
    ['http://localhost:40001/#' + KEY, 40001],
    ['HTTP://127.0.0.1:40001#' + KEY.toUpperCase(), 40001],
    [KEY, 17839],
  ];
  for (const [text, port] of cases) {
    assert.deepEqual(parseAddress(text), { origin: 'http://127.0.0.1:' + port, port, key: KEY }, text);
  }
});

test('addresses that are not this computer, or lack a usable key, are refused', () => {
  const loopbackOnly = /begins with http:\/\/127\.0\.0\.1:/;
  const cases = [
    ['http://192.168.1.5:17839/#' + KEY, loopbackOnly],
    ['http://example.com:17839/#' + KEY, loopbackOnly],
    ['http://127.0.0.2:17839/#' + KEY, loopbackOnly],
    ['http://[::1]:17839/#' + KEY, loopbackOnly],
    ['https://127.0.0.1:17839/#' + KEY, loopbackOnly],
    ['http://user:pw@127.0.0.1:17839/#' + KEY, loopbackOnly],
    ['http://127.0.0.1/#' + KEY, loopbackOnly],
    ['http://127.0.0.1:0/#' + KEY, loopbackOnly],
    ['http://127.0.0.1:70000/#' + KEY, loopbackOnly],
    ['http://127.0.0.1.evil.example:17839/#' + KEY, loopbackOnly],
    ['http://127.0.0.1:17839/', /has no key/],
    ['http://127.0.0.1:17839/#', /has no key/],
    ['http://127.0.0.1:17839/#abc', /looks wrong/],
    ['', /Paste the address/],
    [undefined, /Paste the address/],
  ];
  for (const [text, message] of cases) {
    const parsed = parseAddress(text);
    assert.equal(Object.keys(parsed).join(), 'error', String(text));
    assert.match(parsed.error, message, String(text));
  }
});

test('only the loopback origins parseAddress gives count as the engine', () => {
  assert.equal(isEngineOrigin('http://127.0.0.1:17839'), true);
  for (const origin of ['http://127.0.0.1:17839/', 'http://localhost:17839', 'https://127.0.0.1:17839',
    'http://127.0.0.1:0', 'http://127.0.0.1:99999', 'http://127.0.0.1', 'http://10.0.0.1:17839', undefined]) {
    assert.equal(isEngineOrigin(origin), false, String(origin));
  }
});

test('the dashboard opens with the key in the fragment', () => {
  assert.equal(dashboardAddress(parseAddress('http://127.0.0.1:5/#' + KEY)), 'http://127.0.0.1:5/#' + KEY);
});

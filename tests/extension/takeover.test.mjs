// Which browser downloads go to Marvolin.
import test from 'node:test';
import assert from 'node:assert/strict';
import { siteList, takeOverCommand } from '../../extension/lib/takeover.js';

const ENGINE = 'http://127.0.0.1:17839';
const settings = (changes = {}) => ({ takeOver: true, minSizeMB: 1, leaveAlone: '', engine: { origin: ENGINE }, ...changes });
const item = (changes = {}) => ({ id: 1, url: 'https://cdn.example/big.iso', finalUrl: 'https://cdn.example/big.iso',
  referrer: 'https://www.example/downloads', totalBytes: 5e6, fileSize: 5e6, incognito: false, ...changes });

test('a file from the web is added with its page as referrer', () => {
  assert.deepEqual(takeOverCommand(item(), settings(), ENGINE),
    { Action: 'add', URL: 'https://cdn.example/big.iso', Referer: 'https://www.example/downloads' });
  assert.deepEqual(takeOverCommand(item({ finalUrl: 'https://mirror.example/big.iso', referrer: '' }), settings(), ENGINE),
    { Action: 'add', URL: 'https://mirror.example/big.iso' }, 'the address after redirects is fetched');
  assert.ok(takeOverCommand(item({ totalBytes: 0, fileSize: -1 }), settings(), ENGINE), 'an unknown size is taken');
  assert.ok(takeOverCommand(item({ totalBytes: 10 }), settings({ minSizeMB: 0 }), ENGINE), 'no floor takes every size');
});

test('the browser keeps what the user or the link leaves to it', () => {
  const cases = [
    ['take-over off', item(), settings({ takeOver: false })],
    ['not connected', item(), settings({ engine: null })],
    ['below the floor', item({ totalBytes: 999999 }), settings()],
    ['below a fractional floor', item({ totalBytes: 400000 }), settings({ minSizeMB: 0.5 })],
    ['private window', item({ incognito: true }), settings()],
    ['another extension', item({ byExtensionId: 'abc' }), settings()],
    ['a blob link', item({ url: 'blob:https://x.example/1', finalUrl: 'blob:https://x.example/1' }), settings()],
    ['a data link', item({ url: 'data:text/plain,hi', finalUrl: '' }), settings()],
    ['Marvolin\'s own file', item({ url: ENGINE + '/api/file/abc', finalUrl: ENGINE + '/api/file/abc' }), settings()],
    ['the file\'s site', item(), settings({ leaveAlone: 'cdn.example' })],
    ['a parent of the file\'s site', item(), settings({ leaveAlone: 'other.example\n*.example' })],
    ['the page\'s site', item(), settings({ leaveAlone: 'https://www.example/' })],
    ['the site before redirects', item({ url: 'https://go.example/x' }), settings({ leaveAlone: 'go.example' })],
  ];
  for (const [why, download, options] of cases) assert.equal(takeOverCommand(download, options, ENGINE), null, why);
});

test('files on the local network stay in the browser, which can reach them', () => {
  const local = ['http://192.168.1.1/firmware.bin', 'http://10.1.2.3:8080/a.iso', 'http://172.20.0.5/a', 'http://169.254.1.1/a',
    'http://100.64.0.1/a', 'http://nas.local/a.iso', 'http://printer.home.arpa/a', 'http://[fe80::1]/a', 'http://[fd00::5]/a',
    'http://[::ffff:10.0.0.1]/a', 'http://[2001:db8::1]/a', 'http://[2::1]/a'];
  for (const url of local) assert.equal(takeOverCommand(item({ url, finalUrl: url }), settings(), ENGINE), null, url);
  const handed = ['http://172.32.0.1/a', 'http://11.0.0.1/a', 'http://[2a00:1450::1]/a', 'http://127.0.0.1:9000/a',
    'https://192.168.example/a'];
  for (const url of handed) assert.ok(takeOverCommand(item({ url, finalUrl: url }), settings(), ENGINE), url);
});

test('the list of sites reads host names from lines, commas and links', () => {
  assert.deepEqual(siteList(' Example.COM \n*.cdn.example, https://a.example:8080/path\n\nb.example.\n'),
    ['example.com', 'cdn.example', 'a.example', 'b.example']);
  assert.deepEqual(siteList(undefined), []);
  const listed = settings({ leaveAlone: 'example.com' });
  assert.ok(takeOverCommand(item({ url: 'https://notexample.com/f', finalUrl: '', referrer: '' }), listed, ENGINE),
    'a host that merely ends in the same letters is not listed');
});

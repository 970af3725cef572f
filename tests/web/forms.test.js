'use strict';
// The add and settings dialogs: link detection and the commands they send.
const test = require('node:test');
const assert = require('node:assert/strict');
const { pageScripts } = require('./scripts');
const { detectLink, detectLinks, addCommand, addCommands, addBatches, addRefusal, settingsCommand, refusalTab, searchAddress,
  pairCodeText, speedPane } =
  pageScripts('format.js', 'add_dialog.js', 'settings_dialog.js', 'search_ad.js', 'pairing.js');

test('link detection decides which parts of the add dialog show', () => {
  const cases = [
    ['https://www.youtube.com/watch?v=1', 'file', { video: true, torrent: false, quality: true, mirrors: false }],
    ['https://youtu.be/abc', 'file', { video: true, torrent: false, quality: true, mirrors: false }],
    ['https://music.youtube.com/x', 'file', { video: true, torrent: false, quality: true, mirrors: false }],
    ['https://notyoutube.com/x', 'file', { video: false, torrent: false, quality: false, mirrors: true }],
    ['https://cdn.example/live/index.M3U8?token=1', 'file', { video: true, torrent: false, quality: true, mirrors: false }],
    ['https://cdn.example/a.mpd#t=1', 'file', { video: true, torrent: false, quality: true, mirrors: false }],
    ['https://cdn.example/a.mpd.zip', 'file', { video: false, torrent: false, quality: false, mirrors: true }],
    ['magnet:?xt=urn:btih:abc', 'file', { video: false, torrent: true, quality: false, mirrors: false }],
    ['MAGNET:?xt=urn:btih:abc', 'file', { video: false, torrent: true, quality: false, mirrors: false }],
    ['https://x.example/linux.TORRENT', 'file', { video: false, torrent: true, quality: false, mirrors: false }],
    ['magnet:?xt=urn:btih:abc', 'video', { video: false, torrent: false, quality: true, mirrors: false }],
    ['https://x.example/file.zip', 'video', { video: false, torrent: false, quality: true, mirrors: false }],
    ['ftp://x.example/a.torrent', 'file', { video: false, torrent: false, quality: false, mirrors: true }],
  ];
  for (const [link, mode, shown] of cases) assert.deepEqual(detectLink(link, mode), shown, link + ' ' + mode);
});

test('the add command carries mirrors and checksum only for plain files', () => {
  const fields = { link: ' https://x.example/a.iso ', mode: 'file', quality: '720',
    mirrors: 'https://m1.example/a.iso\n\n https://m2.example/a.iso https://m3.example/a.iso\n', expect: ' ABCD ' };
  assert.deepEqual(addCommand(fields), { URL: 'https://x.example/a.iso', Mode: 'file', Quality: 'best',
    Mirrors: ['https://m1.example/a.iso', 'https://m2.example/a.iso', 'https://m3.example/a.iso'], Expect: 'ABCD' });
  assert.deepEqual(addCommand({ ...fields, link: 'https://youtu.be/x' }),
    { URL: 'https://youtu.be/x', Mode: 'file', Quality: '720', Mirrors: [], Expect: '' });
  assert.deepEqual(addCommand({ ...fields, link: 'magnet:?xt=urn:btih:1' }),
    { URL: 'magnet:?xt=urn:btih:1', Mode: 'file', Quality: 'best', Mirrors: [], Expect: '' });
});

test('several links go in as few requests as their settings allow, in their order', () => {
  const commands = addCommands({ link: 'https://a.example/1.iso https://youtu.be/x https://b.example/2.zip',
    mode: 'file', quality: '720', mirrors: '', expect: '' });
  assert.deepEqual(addBatches(commands), [
    { Mode: 'file', Quality: 'best', Mirrors: [], Expect: '', URLs: ['https://a.example/1.iso', 'https://b.example/2.zip'] },
    { Mode: 'file', Quality: '720', Mirrors: [], Expect: '', URLs: ['https://youtu.be/x'] },
  ]);
  // No request grows beyond what the engine reads of one.
  const many = addCommands({ link: Array.from({ length: 2000 }, (_, i) => 'https://a.example/' + i + '.iso').join(' '),
    mode: 'file', quality: 'best', mirrors: '', expect: '' });
  const batches = addBatches(many);
  assert.ok(batches.length > 1);
  assert.ok(batches.every((b) => JSON.stringify({ Action: 'add', ...b }).length <= 30000));
  assert.deepEqual(batches.flatMap((b) => b.URLs), many.map((c) => c.URL));
});

test('several links, on lines or between blanks, make one add each with the dialog settings', () => {
  const fields = { link: ' https://a.example/1.iso https://b.example/2.zip\n\nhttps://youtu.be/x\n', mode: 'file',
    quality: '720', mirrors: 'https://m.example/1.iso', expect: 'ABCD' };
  assert.deepEqual(addCommands(fields), [
    { URL: 'https://a.example/1.iso', Mode: 'file', Quality: 'best', Mirrors: [], Expect: '' },
    { URL: 'https://b.example/2.zip', Mode: 'file', Quality: 'best', Mirrors: [], Expect: '' },
    { URL: 'https://youtu.be/x', Mode: 'file', Quality: '720', Mirrors: [], Expect: '' },
  ]);
  assert.deepEqual(addCommands({ ...fields, link: ' https://a.example/1.iso\n' }), [{ URL: 'https://a.example/1.iso',
    Mode: 'file', Quality: 'best', Mirrors: ['https://m.example/1.iso'], Expect: 'ABCD' }]);
  const cases = [
    ['https://a.example/1.iso', { quality: false, torrent: false, mirrors: true }],
    ['https://a.example/1.iso https://b.example/2.iso', { quality: false, torrent: false, mirrors: false }],
    ['https://a.example/1.iso\nhttps://youtu.be/x', { quality: true, torrent: false, mirrors: false }],
    ['magnet:?xt=urn:btih:1 https://a.example/1.iso', { quality: false, torrent: true, mirrors: false }],
    ['', { quality: false, torrent: false, mirrors: true }],
  ];
  for (const [text, shown] of cases) assert.deepEqual(detectLinks(text, 'file'), shown, text);
  assert.equal(addRefusal({ link: 'https://a.example/1.iso https://youtu.be/x', mode: 'file' }, {}),
    'Set up yt-dlp first. Your link will stay here.');
});

test('the add dialog keeps links that need a missing tool', () => {
  const none = { 'yt-dlp': false, aria2: false };
  assert.equal(addRefusal({ link: 'https://youtu.be/x', mode: 'file' }, none),
    'Set up yt-dlp first. Your link will stay here.');
  assert.equal(addRefusal({ link: 'magnet:?xt=urn:btih:1', mode: 'file' }, none),
    'Torrent links need aria2. Install it under Settings, Tools. Your link will stay here.');
  assert.equal(addRefusal({ link: 'https://x.example/a.iso', mode: 'file' }, none), '');
  assert.equal(addRefusal({ link: 'https://youtu.be/x', mode: 'file' }, { 'yt-dlp': true }), '');
});

const state = { dir: '/home/me/Downloads/Vorn', lan: true, from: 60, until: 420 };
const fields = { folder: ' /home/me/Downloads/Vorn ', resume: true, verify: true, limit: '3', connections: '64',
  adaptive: true, boost: false, rate: '', http3: false, schedule: false, from: '01:00', until: '07:00', signIn: 'firefox' };

test('settings send every setting at once', () => {
  assert.deepEqual(settingsCommand(fields, state), { Limit: 3, Connections: 64, Adaptive: true, Dir: '', RateLimit: 0,
    SkipVerify: false, AutoResume: true, Schedule: false, From: 60, Until: 420, HTTP3: false, Boost: false, LAN: true,
    SignIn: 'firefox' });
});

test('settings fields turn into the engine units', () => {
  const cases = [
    [{ rate: '2.5' }, 'RateLimit', 2_500_000], [{ rate: '0.1' }, 'RateLimit', 100_000], [{ rate: 'x' }, 'RateLimit', -1],
    [{ boost: true }, 'Boost', true], [{ verify: false }, 'SkipVerify', true],
    [{ folder: ' /data/new ' }, 'Dir', '/data/new'], [{ until: '23:59' }, 'Until', 1439], [{ from: '' }, 'From', 60],
    [{ connections: '' }, 'Connections', 0],
  ];
  for (const [change, name, value] of cases) {
    assert.equal(settingsCommand({ ...fields, ...change }, state)[name], value, JSON.stringify(change));
  }
  assert.equal(settingsCommand(fields, { ...state, lan: false }).LAN, false);
});

test('a settings refusal names the tab it concerns', () => {
  const cases = [['Enter the full path of the download folder.', 'general'],
    ['Cannot create that folder. Check the path and permissions.', 'general'],
    ['Choose two different times for the schedule.', 'schedule'], ['Check the connection limits.', 'speed'],
    ['Speed limit must be at least 16 KB/s, or zero for unlimited.', 'speed'],
    ['Choose a supported browser for video sign-in.', 'speed']];
  for (const [message, tab] of cases) assert.equal(refusalTab(message), tab, message);
});

test('search address and pairing code', () => {
  assert.match(searchAddress('fast downloads & more'), /\?q=fast%20downloads%20%26%20more&source=vorn$/);
  assert.match(searchAddress('  '), /\?source=vorn$/);
  assert.equal(pairCodeText('123456'), '123 456');
});

test('the HTTP/3 setting says so when the engine has no HTTP/3, and keeps its value', () => {
  const pane = (http3, http3Available) => speedPane({ limit: 3, connections: 8, rateLimit: 0, http3, http3Available });
  assert.match(pane(true, true), /id="setHttp3" checked><span>Try HTTP\/3 when a server offers it \(experimental\)/);
  assert.match(pane(false, false),
    /id="setHttp3" disabled><span>Try HTTP\/3 when a server offers it \(not available in this build\)/);
  assert.match(pane(true, false), /id="setHttp3" checked disabled>/);
});

'use strict';
// The page's texts for what went wrong: raw system and library texts get a leading sentence and
// keep their own words; the engine's own sentences stay as they are.
const test = require('node:test');
const assert = require('node:assert/strict');
const { pageScripts } = require('./scripts');
const { explainError, errorMarkup, unreachable } = pageScripts('format.js', 'messages.js');

test('raw texts lead with a sentence and keep their words', () => {
  const cases = [
    ['unexpected EOF', 'The server closed the connection before the file was complete. Retry to resume.'],
    ['Failure when receiving data from the peer',
      'The connection to the server broke off before the file was complete. Retry to resume.'],
    ['Recv failure: Connection reset by peer',
      'The connection to the server broke off before the file was complete. Retry to resume.'],
    ['write /srv/x/.vorn/1/payload.part: no space left on device', 'The disk is full. Free some space, then retry to resume.'],
    ['open /data/x.bin: Permission denied',
      'Marvolin may not write to the download folder. Choose another in Settings, then retry.'],
    ['Source stopped sending data. Retry to resume.', ''],
    ['Source returned HTTP 403. Check access or try a fresh link.', ''],
    ['The network operation timed out.', ''],
    ['', ''],
  ];
  for (const [raw, lead] of cases) assert.deepEqual(explainError(raw), { lead, raw }, raw);
});

test('the raw words follow the sentence, escaped', () => {
  assert.equal(errorMarkup('unexpected EOF'), 'The server closed the connection before the file was complete. ' +
    'Retry to resume. <span class="raw">unexpected EOF</span>');
  assert.equal(errorMarkup('Source returned <b>'), 'Source returned &lt;b&gt;');
});

test('only a request that never got an answer means the engine is gone', () => {
  assert.equal(unreachable(new TypeError('Failed to fetch')), true);
  assert.equal(unreachable(new Error('Transfer no longer in queue.')), false);
});

'use strict';
// The poll's test for a state document that came again byte for byte, which is then neither
// parsed nor drawn.
const test = require('node:test');
const assert = require('node:assert/strict');
const { pageScripts } = require('./scripts');
const { sameBytes } = pageScripts('polling.js');

test('same bytes: whole words and the bytes after them', () => {
  const bytes = (text) => new TextEncoder().encode(text);
  const document = '{"jobs":[{"Name":"ubuntu.iso","Done":1234}],"history":[0,0,0]}';
  const cases = [
    [document, document, true],
    ['', '', true],
    [document, document.replace('1234', '1235'), false],
    [document, document.replace('"jobs"', '"Jobs"'), false],
    [document, document.slice(0, -1) + ']', false],
    [document, document + ' ', false],
    ['abc', 'abd', false],
  ];
  for (const [a, b, same] of cases) assert.equal(sameBytes(bytes(a), bytes(b)), same, a + ' / ' + b);
});

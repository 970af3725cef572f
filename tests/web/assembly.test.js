'use strict';
// Coverage of a job: which share of each cell of the file its byte ranges hold.
const test = require('node:test');
const assert = require('node:assert/strict');
const { pageScripts } = require('./scripts');
const { jobCoverage, blockLook, blockColors } = pageScripts('assembly_blocks.js', 'assembly.js');

const filled = (cells) => cells.filter((v) => v === 1).length;

test('one range over the first half fills the first 128 cells exactly', () => {
  const { cells, incoming } = jobCoverage({ Status: 'running', Size: 1000, Parts: [{ Start: 0, Pos: 500, End: 1000, Busy: true }] });
  assert.equal(filled(cells), 128);
  assert.ok(cells.slice(128).every((v) => v === 0));
  assert.deepEqual(incoming, [128]);
});

test('a range that ends inside a cell fills that cell partly', () => {
  const { cells } = jobCoverage({ Status: 'paused', Size: 1000, Parts: [{ Start: 0, Pos: 502, End: 1000 }] });
  assert.equal(filled(cells), 128);
  assert.ok(Math.abs(cells[128] - 0.512) < 1e-9);
  assert.equal(cells[129], 0);
});

test('without ranges the received bytes count from the start', () => {
  const { cells, incoming } = jobCoverage({ Status: 'running', Size: 256, Done: 64 });
  assert.equal(filled(cells), 64);
  assert.deepEqual(incoming, [64]);
});

test('incoming cells need a busy, unfinished range of a running job', () => {
  const parts = [{ Start: 0, Pos: 100, End: 200, Busy: true }, { Start: 200, Pos: 400, End: 400, Busy: true },
    { Start: 400, Pos: 500, End: 600, Busy: false }, { Start: 600, Pos: 700, End: 1000, Busy: true }];
  assert.deepEqual(jobCoverage({ Status: 'running', Size: 1000, Parts: parts }).incoming, [25, 179]);
  assert.deepEqual(jobCoverage({ Status: 'paused', Size: 1000, Parts: parts }).incoming, []);
});

test('a finished job is full, an unknown size is empty', () => {
  assert.equal(filled(jobCoverage({ Status: 'finished', Size: 0 }).cells), 256);
  assert.equal(filled(jobCoverage({ Status: 'running', Size: 0, Done: 500 }).cells), 0);
  assert.equal(jobCoverage(null).cells.length, 256);
});

test('the details grid uses 96 cells of the same rule', () => {
  const { cells } = jobCoverage({ Status: 'paused', Size: 960, Parts: [{ Start: 480, Pos: 960, End: 960 }] }, 96);
  assert.equal(cells.length, 96);
  assert.equal(filled(cells), 48);
  assert.equal(cells[47], 0);
});

test('overlapping ranges never fill a cell beyond full', () => {
  const parts = [{ Start: 0, Pos: 300, End: 300 }, { Start: 100, Pos: 400, End: 400 }];
  assert.ok(jobCoverage({ Status: 'paused', Size: 1000, Parts: parts }).cells.every((v) => v <= 1));
});

test('a block looks full, partly filled or empty by its value, and arriving counts as partly filled', () => {
  const cases = [[1, false, 7, 'full7'], [0.99995, false, 0, 'full0'], [0.5, false, 3, 'part'], [0, true, 3, 'part'],
    [0, false, 3, 'empty']];
  for (const [value, arriving, cell, look] of cases) assert.equal(blockLook(value, arriving, cell), look);
  assert.equal(blockColors('part')[0], 'rgb(160, 149, 247)');
  assert.equal(blockColors('empty')[0], '#27364d');
  // The hue of a full block shifts from the back corner to the front one.
  const hue = (look) => Number(blockColors(look)[0].match(/hsl\(([\d.]+)/)[1]);
  assert.ok(hue('full0') < hue('full255'));
});

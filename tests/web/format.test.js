'use strict';
// Number formats and the queue's categories, filters and sorting.
const test = require('node:test');
const assert = require('node:assert/strict');
const { pageScripts } = require('./scripts');
const { bytes, duration, clock, minutesOf, jobType, listed, sectionCounts, SECTIONS } =
  pageScripts('format.js', 'jobs.js');

test('bytes use powers of 1000 with the requested decimals', () => {
  const cases = [
    [0, 1, '0 B'], [-5, 1, '0 B'], [undefined, 1, '0 B'], [999, 1, '999 B'], [1000, 1, '1.0 KB'],
    [1500, 2, '1.50 KB'], [43_510_000, 2, '43.51 MB'], [6_140_000_000, 1, '6.1 GB'], [2e12, 1, '2.0 TB'],
    [3e15, 1, '3000.0 TB'], [0.5, 1, '1 B'],
  ];
  for (const [value, decimals, text] of cases) assert.equal(bytes(value, decimals), text, String(value));
});

test('durations round seconds up and grow to minutes and hours', () => {
  const cases = [[0, 'Estimating'], [-1, 'Estimating'], [Infinity, 'Estimating'], [NaN, 'Estimating'],
    [0.2, '1s'], [59, '59s'], [59.1, '1m 0s'], [61, '1m 1s'], [3599, '59m 59s'], [3600, '1h 0m'], [7325, '2h 2m']];
  for (const [seconds, text] of cases) assert.equal(duration(seconds), text, String(seconds));
});

test('clock times go both ways', () => {
  assert.equal(clock(0), '00:00');
  assert.equal(clock(60), '01:00');
  assert.equal(clock(1439), '23:59');
  assert.equal(minutesOf('07:30', 5), 450);
  assert.equal(minutesOf('', 5), 5);
});

test('job types follow quality, mode and extension in that order', () => {
  const cases = [
    [{ Name: 'a.MP3' }, 'audio'], [{ Name: 'clip.mp4', Quality: 'audio' }, 'audio'], [{ Name: 'x', Mode: 'video' }, 'video'],
    [{ Name: 'a.webm' }, 'video'], [{ Name: 'b.tar.xz' }, 'archive'], [{ Name: 'c.AppImage' }, 'app'],
    [{ Name: 'd.pdf' }, 'doc'], [{ Name: 'e.bin' }, 'file'], [{ Name: 'noext' }, 'file'],
  ];
  for (const [job, type] of cases) assert.equal(jobType(job), type, job.Name);
});

const jobs = [
  { ID: '1', Name: 'zeta.iso', Host: 'one.example', Status: 'running', Size: 10 },
  { ID: '2', Name: 'Alpha.mp4', Host: 'two.example', Status: 'paused', Size: 30 },
  { ID: '3', Name: 'beta.zip', Host: 'one.example', Status: 'finished', Size: 20 },
  { ID: '4', Name: 'gamma.pdf', Host: 'three.example', Status: 'failed', Size: 0 },
];
const ids = (list) => list.map((job) => job.ID).join(',');

test('the listed jobs apply category, search, filter and sort', () => {
  const cases = [
    [{ section: 'all', filter: 'All', sort: 'Newest first' }, '1,2,3,4'],
    [{ section: 'all', filter: 'All', sort: 'Oldest first' }, '4,3,2,1'],
    [{ section: 'all', filter: 'All', sort: 'Largest first' }, '2,3,1,4'],
    [{ section: 'all', filter: 'All', sort: 'Name' }, '2,3,4,1'],
    [{ section: 'all', filter: 'Active', sort: 'Newest first' }, '1'],
    [{ section: 'all', filter: 'Paused', sort: 'Newest first' }, '2'],
    [{ section: 'all', filter: 'Completed', sort: 'Newest first' }, '3'],
    [{ section: 'finished', filter: 'Active', sort: 'Newest first' }, '3'],
    [{ section: 'failed', filter: 'All', sort: 'Newest first' }, '4'],
    [{ section: 'other', filter: 'All', sort: 'Newest first' }, '4'],
    [{ section: 'all', filter: 'All', sort: 'Newest first', search: ' ONE.example ' }, '1,3'],
    [{ section: 'all', filter: 'All', sort: 'Newest first', search: 'nothing' }, ''],
  ];
  for (const [view, expected] of cases) assert.equal(ids(listed(jobs, view)), expected, JSON.stringify(view));
});

test('names sort naturally: runs of digits as numbers', () => {
  const names = ['file10.bin', 'File2.bin', 'file1.bin', 'disk-1.10.iso', 'disk-1.9.iso', 'Ärger.txt', 'zz.txt'];
  const sorted = listed(names.map((Name, i) => ({ ID: String(i), Name })), { section: 'all', filter: 'All', sort: 'Name' });
  assert.deepEqual(sorted.map((job) => job.Name),
    ['Ärger.txt', 'disk-1.9.iso', 'disk-1.10.iso', 'file1.bin', 'File2.bin', 'file10.bin', 'zz.txt']);
});

test('the category counts match the categories over every kind of job', () => {
  const kinds = [
    { Name: 'talk.mp4', Status: 'finished' }, { Name: 'song.MP3', Status: 'failed' },
    { Name: 'clip', Mode: 'video', Status: 'running' }, { Name: 'track', Quality: 'audio', Status: 'queued' },
    { Name: 'disk.iso', Status: 'paused' }, { Name: 'notes.pdf', Status: 'finished' },
    { Name: 'blob', Status: 'finished' }, { Name: 'pack.tar', Status: 'failed' }, { Status: 'paused' },
  ];
  const counts = sectionCounts(kinds);
  for (const s of SECTIONS) assert.equal(counts.get(s.id), kinds.filter(s.has).length, s.id);
  assert.deepEqual([...counts.values()], [9, 3, 2, 2, 2, 1, 1, 3]);
});

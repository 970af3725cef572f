// How the popup shows transfers.
import test from 'node:test';
import assert from 'node:assert/strict';
import { bytes, percent, rowAction, runningCount, statusLine } from '../../extension/lib/jobs.js';

test('the badge counts what runs, checks or pauses now', () => {
  const jobs = ['running', 'queued', 'verifying', 'pausing', 'paused', 'finished', 'failed'].map((Status) => ({ Status }));
  assert.equal(runningCount(jobs), 3);
  assert.equal(runningCount(null), 0);
});

test('progress and sizes', () => {
  assert.equal(bytes(0), '0 B');
  assert.equal(bytes(999), '999 B');
  assert.equal(bytes(1_500_000), '1.5 MB');
  assert.equal(percent({ Status: 'running', Done: 50, Size: 200 }), 25);
  assert.equal(percent({ Status: 'running', Done: 300, Size: 200 }), 100);
  assert.equal(percent({ Status: 'running', Done: 5, Size: 0 }), null);
  assert.equal(percent({ Status: 'finished', Done: 0, Size: 0 }), 100);
});

test('each status has its line and its action', () => {
  const cases = [
    [{ Status: 'running', Done: 1e6, Size: 4e6, Speed: 2e5 }, '1.0 MB of 4.0 MB · 200.0 KB/s', 'pause'],
    [{ Status: 'running', Done: 3e3, Size: 0, Phase: 'Receiving from Chrome' }, '3.0 KB received · Receiving from Chrome', 'pause'],
    [{ Status: 'queued' }, 'Queued', 'pause'],
    [{ Status: 'paused' }, 'Paused', 'resume'],
    [{ Status: 'failed', Error: 'Server said no.' }, 'Failed: Server said no.', 'resume'],
    [{ Status: 'finished', Size: 2e3 }, 'Completed · 2.0 KB', undefined],
    [{ Status: 'verifying' }, 'Checking', undefined],
  ];
  for (const [job, line, action] of cases) {
    assert.equal(statusLine(job), line, job.Status);
    assert.equal(rowAction(job)?.action, action, job.Status);
  }
});

'use strict';
// Spoken news of the queue: the queue's rows change several times a second, so they are not a
// live region; instead one polite status line tells when a transfer finished or failed, and the
// tab notifies of the finished ones.

const NEWS_TEXTS = { finished: 'completed', failed: 'failed' };

// The statuses seen at the last state, by job ID; null until a first state arrived, whose
// history is old news.
let seenStatus = null;

// The news between two states: each job that reached a status worth telling since `seen`.
// Jobs new since `seen` count too, since a small file can finish between two polls.
function statusNews(seen, jobs) {
  const now = new Map(jobs.map((job) => [job.ID, job.Status]));
  if (!seen) return { seen: now, text: '', finished: [] };
  const changed = jobs.filter((job) => NEWS_TEXTS[job.Status] && seen.get(job.ID) !== job.Status);
  return { seen: now, text: changed.map((job) => job.Name + ' ' + NEWS_TEXTS[job.Status] + '.').join(' '),
    finished: changed.filter((job) => job.Status === 'finished') };
}

function announceStatus(jobs) {
  const news = statusNews(seenStatus, jobs);
  seenStatus = news.seen;
  if (news.text) $('queueNews').textContent = news.text;
  notifyFinished(news.finished);
}

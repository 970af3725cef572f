'use strict';
// What the browser tab tells while the page is out of view: the overall progress in its title,
// activity in its icon and, when the user turned it on, a notification for each finished download.

const PAGE_TITLE = 'Marvolin · Downloads';
const ICON_IDLE = 'favicon.ico';
const ICON_BUSY = 'favicon-busy.ico';

// The title while transfers run: the share of the running jobs' bytes that arrived, over the
// jobs whose size is known.
function tabTitle(jobs) {
  let size = 0;
  let done = 0;
  let running = false;
  for (const job of jobs) {
    if (job.Status !== 'running') continue;
    running = true;
    if (job.Size > 0) {
      size += job.Size;
      done += Math.min(job.Done || 0, job.Size);
    }
  }
  if (!running) return PAGE_TITLE;
  if (!size) return 'Downloading · Marvolin';
  return Math.floor((done / size) * 100) + ' % · Marvolin';
}

function renderTab(jobs, online) {
  const title = online ? tabTitle(jobs) : PAGE_TITLE;
  if (document.title !== title) document.title = title;
  const link = $('favicon');
  const href = title === PAGE_TITLE ? ICON_IDLE : ICON_BUSY;
  if (link.getAttribute('href') !== href) link.setAttribute('href', href);
}

// A notification for each job that finished since the last state, when the user allowed them.
function notifyFinished(finished) {
  if (!finished.length || !notifying() || Notification.permission !== 'granted') return;
  for (const job of finished) new Notification('Download complete', { body: job.Name, tag: job.ID });
}

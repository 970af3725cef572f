'use strict';
// The queue list, windowed: rows of fixed height are built only for the jobs in view and a margin
// around them, placed at their offset in a list as tall as every listed job, so that a history of
// thousands of transfers costs about what one screenful does. A row whose job keeps its focus
// stays built while it is scrolled away, and rows stay in list order in the document, so that Tab
// walks the whole list: each focused row scrolls into view and brings its neighbours.

// Built rows by job ID.
const rows = new Map();
// What the window is cut from: the listed jobs of the last drawing, the state they came from,
// the top of each row and the height of the whole list.
let listing = { shown: [], state: null, tops: [], height: 0 };
// Row, note and gap heights from the style sheet; they change with the layout, so a resize
// reads them again.
let rowSizes = null;
let windowPending = false;

function queueSizes() {
  if (!rowSizes) {
    const style = getComputedStyle($('queue'));
    const px = (name) => Number.parseFloat(style.getPropertyValue(name)) || 0;
    rowSizes = { row: px('--row-height'), note: px('--note-height'), gap: px('--row-gap') };
  }
  return rowSizes;
}

// The offset of every listed row and the list's height; a job with a note under it is taller.
function layoutRows(shown, state) {
  const size = queueSizes();
  const tops = new Array(shown.length);
  let y = 0;
  for (let i = 0; i < shown.length; i++) {
    tops[i] = y;
    y += size.row + (rowNote(shown[i]) ? size.note : 0) + size.gap;
  }
  return { shown, state, tops, height: Math.max(0, y - size.gap) };
}

// The first row whose bottom lies below offset y.
function rowAt(tops, y) {
  let low = 0;
  let high = tops.length;
  while (low < high) {
    const mid = (low + high) >> 1;
    if (tops[mid] <= y) low = mid + 1;
    else high = mid;
  }
  return Math.max(0, low - 1);
}

// The rows in view, with half a window above and below, as [first, end).
function rowsInView(queue) {
  const top = queue.getBoundingClientRect().top;
  const margin = window.innerHeight / 2;
  const first = rowAt(listing.tops, -top - margin);
  let end = rowAt(listing.tops, -top + window.innerHeight + margin) + 1;
  end = Math.min(end, listing.shown.length);
  return [first, end];
}

// The job whose row holds the keyboard focus, or "".
function focusedJob() {
  const el = document.activeElement;
  const item = el && el.closest ? el.closest('#queue .item') : null;
  return item ? item.dataset.id : '';
}

// Builds, updates and places the rows of the window and drops the others.
function drawWindow() {
  const queue = $('queue');
  const { shown, state, tops } = listing;
  const [first, end] = rowsInView(queue);
  const wanted = [];
  for (let i = first; i < end; i++) wanted.push(i);
  const focused = focusedJob();
  if (focused && !wanted.some((i) => shown[i].ID === focused)) {
    const at = shown.findIndex((job) => job.ID === focused);
    if (at >= 0) wanted.push(at);
    wanted.sort((a, b) => a - b);
  }
  const keep = new Set(wanted.map((i) => shown[i].ID));
  for (const [id, row] of rows) {
    if (!keep.has(id)) {
      row.item.remove();
      rows.delete(id);
    }
  }
  let before = queue.firstChild;
  for (const i of wanted) {
    const job = shown[i];
    let row = rows.get(job.ID);
    if (!row) {
      row = newRow(job);
      rows.set(job.ID, row);
    }
    updateRow(row, job, state);
    if (row.top !== tops[i]) {
      row.top = tops[i];
      row.item.style.top = tops[i] + 'px';
    }
    if (row.item !== before) queue.insertBefore(row.item, before);
    else before = before.nextSibling;
  }
}

function renderQueue(shown, jobs, state) {
  const queue = $('queue');
  if (!shown.length) {
    rows.clear();
    listing = { shown: [], state, tops: [], height: 0 };
    queue.style.height = '';
    writeIfChanged(queue, emptyMarkup(jobs.length > 0));
    return;
  }
  if (queue.querySelector('.empty')) {
    queue.innerHTML = '';
    written.delete(queue);
  }
  placeList(shown, state);
}

function placeList(shown, state) {
  listing = layoutRows(shown, state);
  const queue = $('queue');
  const height = listing.height + 'px';
  if (queue.style.height !== height) queue.style.height = height;
  drawWindow();
}

// Scrolling and resizing move the window; both are drawn once per frame at most.
function queueMoved() {
  if (windowPending) return;
  windowPending = true;
  requestAnimationFrame(() => {
    windowPending = false;
    if (listing.shown.length) drawWindow();
  });
}

function bindQueue() {
  window.addEventListener('scroll', queueMoved, { passive: true });
  // A click selects a row; a double click on its empty space opens its details.
  $('queue').addEventListener('dblclick', (event) => {
    const row = event.target.closest('.row');
    if (!row || event.target.closest('button') || !data) return;
    assembly.focus(row.dataset.id);
    detailsDialog(row.dataset.id);
  });
  window.addEventListener('resize', () => {
    rowSizes = null;
    if (listing.shown.length) placeList(listing.shown, listing.state);
  });
}

function emptyMarkup(anyJobs) {
  return anyJobs
    ? '<div class="empty"><span class="empty-icon">' + icon('search', 28) + '</span><b>No matching transfers</b>' +
      '<p>Try a different search or filter.</p><button type="button" class="button" data-action="reset">' +
      'Show all downloads</button></div>'
    : '<div class="empty"><span class="empty-icon">' + icon('download', 28) + '</span><b>Drop a download link here</b>' +
      '<p>Paste a file or video URL anywhere, or send it from Chrome.</p><button type="button" class="button primary" ' +
      'data-action="add">' + icon('plus') + 'Add a link</button></div>';
}

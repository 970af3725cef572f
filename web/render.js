'use strict';
// Drawing a state document: connection and destination, warning, speed figures, navigation,
// filters, bulk button, footer; the queue rows, the chart and the panels are drawn by their own
// files.

function setConnection(text, online) {
  const conn = $('conn');
  setText(conn, text);
  conn.classList.toggle('online', online);
}

// The markup last written into an element, so that unchanged parts are not rewritten.
const written = new WeakMap();

// Writes markup into an element only when it changed since the last drawing.
function writeIfChanged(el, markup) {
  if (written.get(el) === markup) return;
  el.innerHTML = markup;
  written.set(el, markup);
}

// Sets an element's text only when it differs: rewriting the same text still replaces the text
// node and makes the browser lay the page out again on every poll.
function setText(el, text) {
  if (el.textContent !== text) el.textContent = text;
}

function setHidden(el, hidden) {
  if (el.hidden !== hidden) el.hidden = hidden;
}

function render(state, offlineLabel = '') {
  const online = !offlineLabel;
  const jobs = state.jobs || [];
  renderPlace(state, online);
  renderWarning(state);
  $('light').classList.toggle('on', Boolean(state.paired));
  renderSpeed(state, jobs, offlineLabel);
  drawChart(state.history || []);
  assembly.update(jobs);
  renderLists(state, jobs);
  updateVideoUI();
  renderDetails(state, jobs, online);
  renderTab(jobs, online);
  if (online) {
    announceStatus(jobs);
    renderPairing(state);
  }
}

function renderPlace(state, online) {
  const name = vornDestination(state);
  setHidden($('demoBadge'), !demo);
  setText($('machineName'), name);
  if (online) setConnection(demo ? 'Preview mode' : 'Engine online', true);
  setText($('routeName'), (demo ? 'Preview · ' : 'Destination · ') + name);
  setText($('routePath'), state.dir || '');
  const place = state.remote ? 'server' : 'monitor';
  for (const id of ['routeIcon', 'machineIcon']) {
    if ($(id).dataset.icon !== place) {
      $(id).dataset.icon = place;
      $(id).innerHTML = icon(place);
    }
  }
  $('route').classList.toggle('remote', Boolean(state.remote));
  $('machine').classList.toggle('remote', Boolean(state.remote));
}

function renderWarning(state) {
  if (state.warning) showWarning(state.warning);
  else if (state.waiting) {
    showWarning('Scheduled. Queued downloads start at ' + clock(state.from || 0) + ' and stop at ' +
      clock(state.until || 0) + '. Change this in Settings.');
  } else showWarning('');
}

function renderSpeed(state, jobs, offlineLabel) {
  const history = state.history || [];
  const now = history.length ? history[history.length - 1] : 0;
  const [figure, unit] = now > 0 ? bytes(now, 2).split(' ') : ['0.00', 'MB'];
  setText($('speedValue'), figure);
  setText($('speedUnit'), unit + '/s');
  setText($('peak'), state.peak > 0 ? bytes(state.peak) + '/s' : '0 MB/s');
  setText($('received'), bytes(state.received));
  const streams = jobs.reduce((sum, job) => sum + (job.Lanes || 0), 0);
  const running = jobs.filter((job) => job.Status === 'running');
  const mediaOnly = streams === 0 && running.some((job) => job.Mode === 'video') &&
    running.every((job) => job.Mode === 'video');
  setText($('streams'), mediaOnly ? 'Media engine' : streams + ' streams');
  setText($('tuningMode'), (state.adaptive ? 'Auto ' : 'Max ') + state.connections);

  const live = $('live');
  // Only a running job can be accelerating.
  const fast = running.filter((job) => vornTransfer(job, !offlineLabel).active);
  live.classList.toggle('fast', fast.length > 0);
  live.classList.toggle('on', running.length > 0);
  live.classList.toggle('off', Boolean(offlineLabel));
  setText($('liveText'), offlineLabel || (fast.length ? 'Accelerating' : running.length ? 'Live' : 'Idle'));
  const tip = fast.length ? 'Downloading multiple parts at once for ' + fast.length + ' file' +
    (fast.length > 1 ? 's' : '') + '. Click to learn more.' : 'How Marvolin downloads files';
  if (live.title !== tip) live.title = tip;
}

function view() {
  return { section, filter, sort, search: $('search').value };
}

function renderLists(state, jobs) {
  const current = sectionOf(section);
  setText($('heading'), current.title);
  const counts = sectionCounts(jobs);
  writeIfChanged($('nav'), SECTIONS.map((s) =>
    (s.id === 'all' ? '<p class="nav-head">Workspace</p>' : s.id === 'video' ? '<p class="nav-head">File types</p>' : '') +
    '<button type="button" class="nav-item' + (s.id === section ? ' on' : '') + '" data-action="section" data-section="' +
    s.id + '"' + (s.id === section ? ' aria-current="page"' : '') + '>' + icon(s.icon) + '<span>' + s.title +
    '</span><b>' + counts.get(s.id) + '</b></button>').join(''));

  const shownView = view();
  const inSection = searched(jobs, shownView);
  writeIfChanged($('filters'), filtersFor(section).map((f) =>
    '<button type="button" class="filter' + (f.name === filter ? ' on' : '') + '" data-action="filter" data-filter="' +
    f.name + '" aria-pressed="' + (f.name === filter) + '">' + f.name + ' <b>' + inSection.filter(f.has).length +
    '</b></button>').join(''));

  const shown = listed(jobs, shownView, inSection);
  renderBulk(jobs);
  setHidden($('clearFinished'), !jobs.some((job) => job.Status === 'finished'));
  setText($('sortText'), sort);
  renderQueue(shown, jobs, state);
  const count = shown.length;
  setText($('footCount'), count + ' transfer' + (count === 1 ? '' : 's') + '   ·   ' + state.connections +
    ' streams per file max');
  setHidden($('openFolder'), Boolean(state.remote));
}

// "Pause all" while something moves, else "Resume all" for the paused jobs; the failed ones have
// "Retry failed" of their own.
function renderBulk(jobs) {
  const bulk = $('bulk');
  const moving = jobs.some((job) => job.Status === 'running' || job.Status === 'queued');
  const paused = jobs.some((job) => job.Status === 'paused');
  setHidden(bulk, !moving && !paused);
  setHidden($('retryFailed'), !jobs.some((job) => job.Status === 'failed'));
  const markup = moving ? icon('pause') + '<span>Pause all</span>' : icon('play') + '<span>Resume all</span>';
  writeIfChanged(bulk, markup);
  const command = moving ? 'pause' : 'resume';
  if (bulk.dataset.command !== command) bulk.dataset.command = command;  // a poll that changes nothing writes nothing
}

'use strict';
// The dashboard page: polls the engine's state once a second, draws the queue, the speed and the
// dialogs, and sends every user action to the engine as a command.

// ---------------------------------------------------------------------------------------------
// Formats and job classification (pure, also used by the unit tests under node)

const BYTE_UNITS = ['B', 'KB', 'MB', 'GB', 'TB'];

function bytes(value, decimals = 1) {
  if (!(value > 0)) return '0 B';
  const unit = Math.min(4, Math.max(0, Math.floor(Math.log10(value) / 3)));
  const scaled = value / 1000 ** unit;
  return scaled.toFixed(unit === 0 ? 0 : decimals) + ' ' + BYTE_UNITS[unit];
}

function duration(seconds) {
  if (!Number.isFinite(seconds) || seconds <= 0) return 'Estimating';
  const total = Math.ceil(seconds);
  const h = Math.floor(total / 3600);
  const m = Math.floor((total % 3600) / 60);
  const s = total % 60;
  if (h > 0) return h + 'h ' + m + 'm';
  if (m > 0) return m + 'm ' + s + 's';
  return s + 's';
}

const pad2 = (n) => String(n).padStart(2, '0');

function clock(minutes) {
  return pad2(Math.floor(minutes / 60)) + ':' + pad2(minutes % 60);
}

// A time field's text back to minutes of the day; `fallback` when it holds no time.
function minutesOf(text, fallback) {
  const match = /^(\d{1,2}):(\d{2})/.exec(text || '');
  return match ? Number(match[1]) * 60 + Number(match[2]) : fallback;
}

const TYPE_EXTENSIONS = {
  audio: ['mp3', 'wav', 'm4a', 'flac', 'aac', 'opus', 'ogg'],
  video: ['mov', 'avi', 'mp4', 'webm', 'mkv', 'm4v'],
  archive: ['rar', 'zip', 'gz', '7z', 'tar', 'xz', 'bz2'],
  app: ['pkg', 'dmg', 'exe', 'msi', 'iso', 'apk', 'appimage'],
  doc: ['pdf', 'txt', 'docx', 'pptx', 'csv'],
};

function jobType(job) {
  const name = job.Name || '';
  const dot = name.lastIndexOf('.');
  const ext = dot < 0 ? '' : name.slice(dot + 1).toLowerCase();
  if (job.Quality === 'audio' || TYPE_EXTENSIONS.audio.includes(ext)) return 'audio';
  if (job.Mode === 'video' || TYPE_EXTENSIONS.video.includes(ext)) return 'video';
  for (const type of ['archive', 'app', 'doc']) if (TYPE_EXTENSIONS[type].includes(ext)) return type;
  return 'file';
}

const TYPE_ICONS = { audio: 'audio', video: 'video', archive: 'archive', app: 'app', doc: 'doc', file: 'file' };

function isActive(job) {
  return ['running', 'queued', 'verifying', 'pausing'].includes(job.Status);
}

const SECTIONS = [
  { id: 'all', icon: 'download', title: 'Downloads', has: () => true },
  { id: 'finished', icon: 'done', title: 'Completed', has: (job) => job.Status === 'finished' },
  { id: 'failed', icon: 'error', title: 'Failed', has: (job) => job.Status === 'failed' },
  { id: 'video', icon: 'video', title: 'Videos', has: (job) => jobType(job) === 'video' },
  { id: 'audio', icon: 'audio', title: 'Audio', has: (job) => jobType(job) === 'audio' },
  { id: 'archive', icon: 'archive', title: 'Archives', has: (job) => jobType(job) === 'archive' },
  { id: 'app', icon: 'app', title: 'Applications', has: (job) => jobType(job) === 'app' },
  { id: 'other', icon: 'file', title: 'Other files', has: (job) => ['file', 'doc'].includes(jobType(job)) },
];

const FILTERS = [
  { name: 'All', has: () => true },
  { name: 'Active', has: isActive },
  { name: 'Paused', has: (job) => job.Status === 'paused' },
  { name: 'Completed', has: (job) => job.Status === 'finished' },
];

const SORTS = {
  'Newest first': (jobs) => jobs,
  'Oldest first': (jobs) => jobs.slice().reverse(),
  'Largest first': (jobs) => jobs.slice().sort((a, b) => (b.Size || 0) - (a.Size || 0)),
  Name: (jobs) => jobs.slice().sort((a, b) => (a.Name || '').localeCompare(b.Name || '')),
};

function sectionOf(id) {
  return SECTIONS.find((s) => s.id === id) || SECTIONS[0];
}

function filtersFor(sectionId) {
  return sectionId === 'finished' || sectionId === 'failed' ? FILTERS.slice(0, 1) : FILTERS;
}

function searchHas(job, term) {
  return !term || ((job.Name || '') + ' ' + (job.Host || '')).toLowerCase().includes(term);
}

// The jobs of one category that match the search, before the status filter.
function searched(jobs, view) {
  const term = (view.search || '').trim().toLowerCase();
  const inSection = sectionOf(view.section).has;
  return jobs.filter((job) => inSection(job) && searchHas(job, term));
}

// The listed jobs: category, search and status filter applied, then the sort. A caller that has
// searched(jobs, view) already passes it as `inSection`, so the queue is searched once.
function listed(jobs, view, inSection = searched(jobs, view)) {
  const filter = filtersFor(view.section).find((f) => f.name === view.filter) || FILTERS[0];
  return (SORTS[view.sort] || SORTS['Newest first'])(inSection.filter(filter.has));
}

// ---------------------------------------------------------------------------------------------
// Forms (pure parts)

const YOUTUBE_SHORT = 'youtu.be';
const YOUTUBE_MAIN = 'youtube.com';

function webAddress(text) {
  try {
    const url = new URL(text);
    return url.protocol === 'http:' || url.protocol === 'https:' ? url : null;
  } catch {
    return null;
  }
}

function decodedPath(url) {
  try {
    return decodeURIComponent(url.pathname).toLowerCase();
  } catch {
    return url.pathname.toLowerCase();
  }
}

// What a link in the add dialog is: which of the quality choices, the torrent note and the
// mirrors section show for it in the chosen mode.
function detectLink(link, mode) {
  const text = (link || '').trim();
  const url = webAddress(text);
  const host = url ? url.hostname.toLowerCase().replace(/\.$/, '') : '';
  const path = url ? decodedPath(url) : '';
  const video = Boolean(url) && (host === YOUTUBE_SHORT || host === YOUTUBE_MAIN || host.endsWith('.' + YOUTUBE_MAIN) ||
    path.endsWith('.m3u8') || path.endsWith('.mpd'));
  const torrent = mode !== 'video' && (/^magnet:\?/i.test(text) || (Boolean(url) && path.endsWith('.torrent')));
  const quality = !torrent && (video || mode === 'video');
  return { video, torrent, quality, mirrors: !quality && !torrent };
}

// The "add" command of the add dialog's fields.
function addCommand(fields) {
  const shown = detectLink(fields.link, fields.mode);
  return {
    URL: (fields.link || '').trim(),
    Mode: fields.mode,
    Quality: shown.quality ? fields.quality : 'best',
    Mirrors: shown.mirrors ? (fields.mirrors || '').split(/\s+/).filter(Boolean) : [],
    Expect: shown.mirrors ? (fields.expect || '').trim() : '',
  };
}

// What refuses to send before anything reaches the engine, or "".
function addRefusal(fields, tools) {
  const shown = detectLink(fields.link, fields.mode);
  if (shown.quality && !(tools || {})['yt-dlp']) return 'Set up yt-dlp first. Your link will stay here.';
  if (shown.torrent && !(tools || {}).aria2) {
    return 'Torrent links need aria2. Install it under Settings, Tools. Your link will stay here.';
  }
  return '';
}

function wholeNumber(text) {
  const n = Number.parseInt(text, 10);
  return Number.isFinite(n) ? n : 0;
}

// The "settings" command of the settings dialog's fields, every setting at once.
function settingsCommand(fields, state) {
  const folder = (fields.folder || '').trim();
  const rate = (fields.rate || '').trim();
  const perSecond = Number(rate) * 1000000;
  return {
    Limit: wholeNumber(fields.limit),
    Connections: wholeNumber(fields.connections),
    Adaptive: Boolean(fields.adaptive),
    Dir: folder === state.dir ? '' : folder,
    // A figure that is no number goes out as -1 so that the engine's refusal names the speed limit.
    RateLimit: rate === '' ? 0 : Number.isFinite(perSecond) ? Math.round(perSecond) : -1,
    SkipVerify: !fields.verify,
    AutoResume: Boolean(fields.resume),
    Schedule: Boolean(fields.schedule),
    From: minutesOf(fields.from, state.from || 0),
    Until: minutesOf(fields.until, state.until || 0),
    HTTP3: Boolean(fields.http3),
    Boost: Boolean(fields.boost),
    LAN: Boolean(state.lan),
    SignIn: fields.signIn || '',
  };
}

// The settings tab that a refusal concerns.
function refusalTab(message) {
  const text = (message || '').toLowerCase();
  if (text.includes('folder') || text.includes('path')) return 'general';
  if (text.includes('schedule') || text.includes('times')) return 'schedule';
  return 'speed';
}

const SEARCH_PAGE = 'https://quenvale.ai/search';

function searchAddress(query) {
  const q = (query || '').trim();
  return SEARCH_PAGE + '?' + (q ? 'q=' + encodeURIComponent(q) + '&' : '') + 'source=vorn';
}

function pairCodeText(code) {
  const digits = String(code || '');
  return digits.length === 6 ? digits.slice(0, 3) + ' ' + digits.slice(3) : digits;
}

function esc(text) {
  return String(text ?? '').replace(/[&<>"']/g, (c) =>
    ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c]);
}

// ---------------------------------------------------------------------------------------------
// Icons: line drawings on a 24-unit grid in the current text colour

const ICONS = {
  mark: 'M4 7h8M4 12h12M4 17h8M14 5l6 7-6 7',
  server: 'M4 4h16v6H4zM4 14h16v6H4zM8 7h.01M8 17h.01',
  download: 'M12 4v11M7 10l5 5 5-5M5 20h14',
  chrome: 'M21 12a9 9 0 1 1-18 0a9 9 0 1 1 18 0zM15.5 12a3.5 3.5 0 1 1-7 0a3.5 3.5 0 1 1 7 0zM12 8.5h8.2M9 13.8 4.9 6.5M15 13.8l-4.2 7.1',
  monitor: 'M3 5h18v11H3zM8 20h8M12 16v4',
  settings: 'M15 12a3 3 0 1 1-6 0a3 3 0 1 1 6 0zM12 2.5v3M12 18.5v3M2.5 12h3M18.5 12h3M5.3 5.3l2.1 2.1M16.6 16.6l2.1 2.1M5.3 18.7l2.1-2.1M16.6 7.4l2.1-2.1',
  menu: 'M4 7h16M4 12h16M4 17h16',
  search: 'M17 10.5a6.5 6.5 0 1 1-13 0a6.5 6.5 0 1 1 13 0zM15.5 15.5 20 20',
  plus: 'M12 5v14M5 12h14',
  activity: 'M3 12h4l3-8 4 16 3-8h4',
  peak: 'M4 18l5-6 4 3 7-9M15 6h5v5',
  lanes: 'M3 6h14M14 3l3 3-3 3M3 12h14M14 9l3 3-3 3M3 18h14M14 15l3 3-3 3',
  sort: 'M7 4v16M4 17l3 3 3-3M17 20V4M14 7l3-3 3 3',
  folder: 'M3 6.5A1.5 1.5 0 0 1 4.5 5H9l2 2.5h8.5A1.5 1.5 0 0 1 21 9v9.5a1.5 1.5 0 0 1-1.5 1.5h-15A1.5 1.5 0 0 1 3 18.5z',
  pause: 'M9 6v12M15 6v12',
  play: 'M8 5.5v13l10.5-6.5z',
  more: 'M5 12h.01M12 12h.01M19 12h.01',
  check: 'M5 12.5l4.5 4.5L19 7.5',
  done: 'M21 12a9 9 0 1 1-18 0a9 9 0 1 1 18 0zM8 12.5l2.7 2.7L16 9.8',
  video: 'M4 6h11v12H4zM15 10l5-3v10l-5-3',
  audio: 'M9 18V5l11-2v13M9 18a3 3 0 1 1-6 0a3 3 0 1 1 6 0zM20 16a3 3 0 1 1-6 0a3 3 0 1 1 6 0z',
  archive: 'M4 4h16v4H4zM5 8v12h14V8M10 12h4',
  file: 'M14 3H6v18h12V7zM14 3v4h4',
  doc: 'M14 3H6v18h12V7zM14 3v4h4M9 12h6M9 16h6',
  app: 'M4 4h7v7H4zM13 4h7v7h-7zM4 13h7v7H4zM13 13h7v7h-7z',
  close: 'M6 6l12 12M18 6 6 18',
  retry: 'M20 11a8 8 0 1 0-2.3 5.7M20 4v7h-7',
  link: 'M10 14a4 4 0 0 0 5.7 0l3-3a4 4 0 0 0-5.7-5.7l-1 1M14 10a4 4 0 0 0-5.7 0l-3 3a4 4 0 0 0 5.7 5.7l1-1',
  error: 'M21 12a9 9 0 1 1-18 0a9 9 0 1 1 18 0zM12 7.5v5.5M12 16.5h.01',
  expand: 'M4 9V4h5M20 9V4h-5M4 15v5h5M20 15v5h-5',
};
const ICON_STROKES = { more: 3.5, pause: 2.7 };

function icon(name, size = 18) {
  return '<svg class="icon" viewBox="0 0 24 24" width="' + size + '" height="' + size + '" aria-hidden="true" ' +
    'fill="none" stroke="currentColor" stroke-width="' + (ICON_STROKES[name] || 1.75) + '" ' +
    'stroke-linecap="round" stroke-linejoin="round"><path d="' + (ICONS[name] || '') + '"/></svg>';
}

function drawIcons(root) {
  root.querySelectorAll('[data-icon]').forEach((el) => {
    el.innerHTML = icon(el.dataset.icon, Number(el.dataset.size) || 18);
  });
}

// ---------------------------------------------------------------------------------------------
// Page state

let key = '';
let data = null;
let section = 'all';
let filter = 'All';
let sort = 'Newest first';
let detail = '';
let asked = '';
let fetching = false;
let shutdown = false;
let demo = false;
let modal = null;
let pollAgain = false;
let toastTimer = 0;
let boxClosed = null;
let demoPreview = null;
let detailStatus = '';

const $ = (id) => document.getElementById(id);

function keepKey() {
  if (!key) return;
  try {
    sessionStorage.setItem('vorn', key);
  } catch {
    // Without session storage the key lives as long as the page.
  }
  if (location.hash) history.replaceState(null, '', location.pathname + location.search);
}

function readKey() {
  const fragment = location.hash.replace(/^#/, '');
  let fromAddress = fragment;
  try {
    fromAddress = decodeURIComponent(fragment);
  } catch {
    // A malformed escape is taken as written; the engine then refuses the key.
  }
  if (fromAddress.trim()) return fromAddress.trim();
  try {
    return sessionStorage.getItem('vorn') || '';
  } catch {
    return '';
  }
}

// A desktop shell that embeds the page offers a native folder picker under this name.
function nativeFolder() {
  const handlers = window.webkit && window.webkit.messageHandlers;
  return (handlers && handlers.vornFolder) || null;
}

// ---------------------------------------------------------------------------------------------
// Engine calls

async function api(endpoint, payload) {
  if (demo) return window.VornDemo(endpoint, payload);
  const answer = await fetch('/api/' + endpoint, {
    method: 'POST',
    headers: { 'X-Marvolin-Key': key, 'Content-Type': 'application/json' },
    body: payload ? JSON.stringify(payload) : '{}',
  });
  if (!answer.ok) {
    const message = (await answer.text()).trim();
    if (answer.status === 401) key = '';
    throw new Error(message || answer.statusText || 'Request failed.');
  }
  if (answer.status === 204) return null;
  return answer.json();
}

// Sends one command; the answer on success, undefined after a refusal (already shown).
async function act(action, parameters = {}) {
  try {
    const answer = await api('do', { Action: action, ...parameters });
    closeBox();
    if (action === 'quit') {
      shutdown = true;
      offline('Stopped');
      toast('Marvolin has stopped.');
      return answer;
    }
    refresh(true);
    if (action === 'add') toast(demo ? 'Added a simulated transfer' : 'Added to downloads');
    return answer ?? true;
  } catch (err) {
    if (modal.open) {
      complain(err.message);
      if (action === 'settings') showTab(refusalTab(err.message));
    } else {
      toast(err.message);
    }
    return undefined;
  }
}

async function refresh(now = false) {
  if (shutdown) return;
  if (fetching) {
    pollAgain = pollAgain || now === true;
    return;
  }
  if (!key && !demo) {
    if (!modal.open) connectDialog();
    return;
  }
  fetching = true;
  try {
    const state = await api('state');
    if (shutdown) return;
    if (demo && demoPreview) Object.assign(state, demoPreview);
    data = state;
    render(state);
  } catch {
    if (shutdown) return;
    offline('Offline');
    showWarning(key || demo ? 'Engine unavailable. Open Marvolin to reconnect.' : 'Pair this dashboard to start.');
    if (!key && !demo && !modal.open) connectDialog();
  } finally {
    fetching = false;
    if (pollAgain) {
      pollAgain = false;
      refresh();
    }
  }
}

// Draws the last state as seen without the engine: running jobs offline, no speed.
function offline(label) {
  setConnection(label, false);
  if (!data) return;
  const jobs = (data.jobs || []).map((job) =>
    job.Status === 'running' ? { ...job, Status: 'offline', Speed: 0, Lanes: 0 } : job);
  render({ ...data, jobs, history: (data.history || []).map(() => 0) }, label);
}

// ---------------------------------------------------------------------------------------------
// Dialog, problem line and toast

function openBox(title, body, options = {}) {
  closeBox();
  modal.className = 'box' + (options.wide ? ' wide' : '');
  modal.innerHTML = '<div class="box-head"><h2 id="boxTitle">' + esc(title) + '</h2>' +
    '<button type="button" class="icon-button" data-action="close" aria-label="Close">' + icon('close') + '</button>' +
    '</div><div class="box-body">' + body + '</div><p class="problem" id="problem" role="alert"></p>';
  drawIcons(modal);
  boxClosed = options.onClose || null;
  detail = '';
  detailStatus = '';
  modal.showModal();
}

function closeBox() {
  if (!modal.open) return;
  modal.close();
  boxClosedNow();
}

// Clean-up after a dialog closed, by a button or by the Escape key. The close event arrives after
// the fact, possibly when another dialog has opened already; it then has nothing to do.
function boxClosedNow() {
  if (modal.open) return;
  detail = '';
  const after = boxClosed;
  boxClosed = null;
  modal.innerHTML = '';
  if (after) after();
}

// A message for the open dialog's problem line, or a toast when no dialog is open.
function complain(message) {
  const line = $('problem');
  if (modal.open && line) line.textContent = message;
  else if (message) toast(message);
}

function toast(message) {
  const el = $('toast');
  el.textContent = message;
  el.classList.add('show');
  clearTimeout(toastTimer);
  toastTimer = setTimeout(() => el.classList.remove('show'), 3300);
}

function showWarning(text) {
  const el = $('warning');
  el.textContent = text;
  el.hidden = !text;
}

// ---------------------------------------------------------------------------------------------
// Drawing the state

function setConnection(text, online) {
  const conn = $('conn');
  conn.textContent = text;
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
  if (online) renderPairing(state);
}

function renderPlace(state, online) {
  const name = vornDestination(state);
  $('demoBadge').hidden = !demo;
  $('machineName').textContent = name;
  if (online) setConnection(demo ? 'Preview mode' : 'Engine online', true);
  $('routeName').textContent = (demo ? 'Preview · ' : 'Destination · ') + name;
  $('routePath').textContent = state.dir || '';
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
  $('speedValue').textContent = figure;
  $('speedUnit').textContent = unit + '/s';
  $('peak').textContent = state.peak > 0 ? bytes(state.peak) + '/s' : '0 MB/s';
  $('received').textContent = bytes(state.received);
  const streams = jobs.reduce((sum, job) => sum + (job.Lanes || 0), 0);
  const running = jobs.filter((job) => job.Status === 'running');
  const mediaOnly = streams === 0 && running.some((job) => job.Mode === 'video') &&
    running.every((job) => job.Mode === 'video');
  $('streams').textContent = mediaOnly ? 'Media engine' : streams + ' streams';
  $('tuningMode').textContent = (state.adaptive ? 'Auto ' : 'Max ') + state.connections;

  const live = $('live');
  const fast = jobs.filter((job) => vornTransfer(job, !offlineLabel).active);
  live.classList.toggle('fast', fast.length > 0);
  live.classList.toggle('on', running.length > 0);
  live.classList.toggle('off', Boolean(offlineLabel));
  $('liveText').textContent = offlineLabel || (fast.length ? 'Accelerating' : running.length ? 'Live' : 'Idle');
  live.title = fast.length ? 'Downloading multiple parts at once for ' + fast.length + ' file' +
    (fast.length > 1 ? 's' : '') + '. Click to learn more.' : 'How Marvolin downloads files';
}

function drawChart(history) {
  const canvas = $('chart');
  const w = canvas.clientWidth;
  const h = canvas.clientHeight;
  if (!w || !h) return;
  const ratio = window.devicePixelRatio || 1;
  canvas.width = Math.round(w * ratio);
  canvas.height = Math.round(h * ratio);
  const ctx = canvas.getContext('2d');
  ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
  ctx.clearRect(0, 0, w, h);

  ctx.setLineDash([3, 5]);
  ctx.strokeStyle = 'rgba(154, 159, 174, 0.16)';
  ctx.lineWidth = 1;
  for (let i = 0; i <= 4; i++) {
    const y = 6 + (i * (h - 10)) / 4;
    const x = (i * w) / 4;
    ctx.beginPath();
    ctx.moveTo(0, y);
    ctx.lineTo(w, y);
    ctx.moveTo(x, 0);
    ctx.lineTo(x, h);
    ctx.stroke();
  }
  ctx.setLineDash([]);

  const values = history.length ? history : [0];
  const top = Math.max(1, ...values) * 1.12;
  if (top < 2) {
    drawWaiting(ctx, w, h);
    return;
  }
  const n = values.length;
  const points = values.map((v, i) => ({
    x: 2 + ((w - 8) * i) / Math.max(1, n - 1),
    y: h - 5 - (v / top) * (h - 10),
  }));
  const curve = () => {
    ctx.beginPath();
    ctx.moveTo(points[0].x, points[0].y);
    for (let i = 1; i < n; i++) {
      const mid = (points[i - 1].x + points[i].x) / 2;
      ctx.bezierCurveTo(mid, points[i - 1].y, mid, points[i].y, points[i].x, points[i].y);
    }
  };
  const last = points[n - 1];
  curve();
  ctx.lineTo(last.x, h);
  ctx.lineTo(points[0].x, h);
  ctx.closePath();
  const fill = ctx.createLinearGradient(0, 0, 0, h);
  fill.addColorStop(0, 'rgba(114, 242, 193, 0.30)');
  fill.addColorStop(1, 'rgba(114, 242, 193, 0)');
  ctx.fillStyle = fill;
  ctx.fill();
  curve();
  ctx.strokeStyle = '#72f2c1';
  ctx.lineWidth = 2.25;
  ctx.shadowColor = 'rgba(114, 242, 193, 0.55)';
  ctx.shadowBlur = 10;
  ctx.stroke();
  ctx.shadowBlur = 0;
  ctx.fillStyle = 'rgba(114, 242, 193, 0.25)';
  ctx.beginPath();
  ctx.arc(last.x, last.y, 7, 0, Math.PI * 2);
  ctx.fill();
  ctx.fillStyle = '#72f2c1';
  ctx.beginPath();
  ctx.arc(last.x, last.y, 3.5, 0, Math.PI * 2);
  ctx.fill();
}

// The still pattern of an idle chart.
function drawWaiting(ctx, w, h) {
  ctx.lineWidth = 1;
  for (let k = 0; k < 21; k++) {
    const base = h * (0.22 + (0.62 * k) / 20);
    ctx.beginPath();
    for (let x = 0; x <= w; x += 6) {
      const y = base + Math.sin((x / w) * Math.PI * 3 + k * 0.42) * h * 0.05 * (1 - k / 30);
      if (x === 0) ctx.moveTo(x, y);
      else ctx.lineTo(x, y);
    }
    ctx.strokeStyle = 'rgba(114, 242, 193, ' + (0.035 + 0.03 * Math.sin(k / 3)) + ')';
    ctx.stroke();
  }
  ctx.fillStyle = '#9a9fae';
  ctx.font = '12px system-ui, sans-serif';
  ctx.fillText('Waiting for transfers', 10, 20);
}

function view() {
  return { section, filter, sort, search: $('search').value };
}

function renderLists(state, jobs) {
  const current = sectionOf(section);
  $('heading').textContent = current.title;
  writeIfChanged($('nav'), SECTIONS.map((s) =>
    (s.id === 'all' ? '<p class="nav-head">Workspace</p>' : s.id === 'video' ? '<p class="nav-head">File types</p>' : '') +
    '<button type="button" class="nav-item' + (s.id === section ? ' on' : '') + '" data-action="section" data-section="' +
    s.id + '"' + (s.id === section ? ' aria-current="page"' : '') + '>' + icon(s.icon) + '<span>' + s.title +
    '</span><b>' + jobs.filter(s.has).length + '</b></button>').join(''));

  const shownView = view();
  const inSection = searched(jobs, shownView);
  writeIfChanged($('filters'), filtersFor(section).map((f) =>
    '<button type="button" class="filter' + (f.name === filter ? ' on' : '') + '" data-action="filter" data-filter="' +
    f.name + '" aria-pressed="' + (f.name === filter) + '">' + f.name + ' <b>' + inSection.filter(f.has).length +
    '</b></button>').join(''));

  const shown = listed(jobs, shownView, inSection);
  renderBulk(jobs);
  $('sortText').textContent = sort;
  renderQueue(shown, jobs, state);
  const count = shown.length;
  $('footCount').textContent = count + ' transfer' + (count === 1 ? '' : 's') + '   ·   ' + state.connections +
    ' streams per file max';
  $('openFolder').hidden = Boolean(state.remote);
}

function renderBulk(jobs) {
  const bulk = $('bulk');
  const moving = jobs.some((job) => job.Status === 'running' || job.Status === 'queued');
  const stopped = jobs.some((job) => job.Status === 'paused' || job.Status === 'failed');
  bulk.hidden = !moving && !stopped;
  const markup = moving ? icon('pause') + '<span>Pause all</span>' : icon('play') + '<span>Resume all</span>';
  writeIfChanged(bulk, markup);
  bulk.dataset.command = moving ? 'pause' : 'resume';
}

// ---------------------------------------------------------------------------------------------
// Queue rows: each job keeps its row element so that its progress bar eases to the new width.

const rows = new Map();

const STATUS_TEXTS = {
  offline: 'Offline', paused: 'Paused', failed: 'Failed', verifying: 'Hashing', pausing: 'Pausing',
  queued: 'Queued', finished: 'Completed',
};

function rowMeta(job) {
  const parts = [];
  if (job.Status === 'running') {
    const t = vornTransfer(job);
    parts.push('<span title="' + esc(t.help) + '">' + esc(t.active ? 'Accelerating · ' + t.streams + ' streams' : t.label) +
      '</span>');
  }
  parts.push(esc(job.Host));
  if (job.Status === 'running' && job.Sources > 1) parts.push(esc(job.Sources) + ' sources');
  if (job.Source === 'Chrome') parts.push('Chrome');
  return parts.join(' · ');
}

function rowProgress(job) {
  const sized = job.Size > 0;
  const finished = job.Status === 'finished';
  const left = finished ? 'Downloaded' : job.Status === 'running' && !sized ? bytes(job.Done) + ' received'
    : sized ? bytes(job.Done) + ' / ' + bytes(job.Size) : bytes(job.Done);
  const percent = finished ? 100 : sized ? Math.min(100, Math.floor((job.Done / job.Size) * 100)) : null;
  return { left, right: percent === null ? '—' : percent + '%', width: percent || 0,
    indeterminate: job.Status === 'running' && !sized };
}

function rowState(job) {
  const status = STATUS_TEXTS[job.Status] || transferMetric(job);
  let below = '';
  if (job.Status === 'running') {
    if (job.Size > 0 && job.Speed > 0) below = duration((job.Size - job.Done) / job.Speed) + ' left';
    else if (job.Mode === 'video') below = bytes(job.Done);
    else if (job.Lanes > 0) below = job.Lanes + (job.Lanes === 1 ? ' stream' : ' streams');
    else below = 'Estimating';
  } else if (job.Status === 'finished') below = bytes(job.Size);
  else if (job.Status === 'failed') below = 'View error';
  else if (job.Mode === 'video') below = 'Video';
  return '<b>' + (job.Status === 'finished' ? icon('check', 15) : '') + esc(status) + '</b><small>' + esc(below) +
    '</small>';
}

function actionButton(action, id, label, iconName) {
  return '<button type="button" class="icon-button" data-action="' + action + '" data-id="' + esc(id) +
    '" aria-label="' + label + '" title="' + label + '">' + icon(iconName) + '</button>';
}

function rowActions(job, state) {
  const id = job.ID;
  const buttons = [];
  if (job.Status === 'finished') {
    buttons.push(state.remote ? actionButton('save', id, 'Save to this device', 'download')
      : actionButton('folder', id, 'Open folder', 'folder'));
  } else if (job.Status === 'running' || job.Status === 'queued') buttons.push(actionButton('pause', id, 'Pause', 'pause'));
  else if (job.Status === 'failed') buttons.push(actionButton('resume', id, 'Retry', 'retry'));
  else if (job.Status === 'paused') buttons.push(actionButton('resume', id, 'Resume', 'play'));
  buttons.push(actionButton('details', id, 'Transfer details', 'more'));
  return buttons.join('');
}

function rowNote(job) {
  const show = job.Error && (job.Status === 'failed' || (job.Status === 'queued' && job.RetryAt > 0));
  return show ? esc(job.Error) : '';
}

function newRow(job) {
  const item = document.createElement('div');
  item.className = 'item';
  item.innerHTML = '<div class="row" data-action="details" data-id="' + esc(job.ID) + '">' +
    '<span class="kind"></span><div class="row-body"><div class="row-head"></div>' +
    '<div class="bar"><i></i></div><div class="row-progress"></div></div>' +
    '<div class="row-state"></div><div class="row-actions"></div></div><p class="note" hidden></p>';
  const pick = (selector) => item.querySelector(selector);
  return { item, kind: pick('.kind'), head: pick('.row-head'), bar: pick('.bar'), fill: pick('.bar i'),
    progress: pick('.row-progress'), state: pick('.row-state'), actions: pick('.row-actions'), note: pick('.note') };
}

function updateRow(row, job, state) {
  const type = jobType(job);
  row.item.className = 'item ' + job.Status;
  writeIfChanged(row.kind, icon(TYPE_ICONS[type]));
  row.kind.className = 'kind ' + type;
  writeIfChanged(row.head, '<span class="name" title="' + esc(job.Name) + '">' + esc(job.Name) + '</span>' +
    '<span class="meta">' + rowMeta(job) + '</span>');
  const p = rowProgress(job);
  writeIfChanged(row.progress, '<span>' + esc(p.left) + '</span><span>' + p.right + '</span>');
  row.bar.classList.toggle('indeterminate', p.indeterminate);
  row.fill.style.width = p.width + '%';
  writeIfChanged(row.state, rowState(job));
  writeIfChanged(row.actions, rowActions(job, state));
  const note = rowNote(job);
  row.note.hidden = !note;
  writeIfChanged(row.note, note);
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

function renderQueue(shown, jobs, state) {
  const queue = $('queue');
  if (!shown.length) {
    rows.clear();
    writeIfChanged(queue, emptyMarkup(jobs.length > 0));
    return;
  }
  if (queue.querySelector('.empty')) {
    queue.innerHTML = '';
    written.delete(queue);
  }
  const keep = new Set();
  let before = queue.firstChild;
  for (const job of shown) {
    let row = rows.get(job.ID);
    if (!row) {
      row = newRow(job);
      rows.set(job.ID, row);
    }
    updateRow(row, job, state);
    if (row.item !== before) queue.insertBefore(row.item, before);
    else before = before.nextSibling;
    keep.add(job.ID);
  }
  for (const [id, row] of rows) {
    if (!keep.has(id)) {
      row.item.remove();
      rows.delete(id);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Details dialog

function detailsDialog(id) {
  openBox('Transfer details', '<div id="detailBody"></div><div class="box-actions" id="detailActions"></div>',
    { wide: true });
  detail = id;
  renderDetails(data, data.jobs || [], true);
}

function detailLines(job, state, online) {
  const t = vornTransfer(job, online);
  const lines = [['Source', job.Host], ['Destination', vornDestination(state)], ['Status', t.label]];
  const received = bytes(job.Done) + (job.Size > 0 ? ' of ' + bytes(job.Size) : '');
  const mirrors = (job.Mirrors || []).length;
  const more = [['Received', received]];
  if (job.Mode === 'video') more.push(['Streams', 'Managed by yt-dlp']);
  else if (job.Mode === 'torrent') more.push(['Connected peers', String(job.Lanes || 0)]);
  else more.push(['Active file streams', String(job.Lanes || 0)]);
  if (mirrors) {
    more.push(['Sources', job.Status === 'running' && job.Sources > 0
      ? job.Sources + ' of ' + (mirrors + 1) + ' in use' : mirrors + 1 + ' links']);
  }
  if (job.Expect) more.push(['Checksum', job.Status === 'finished' ? 'Matched' : 'Will be checked']);
  more.push(['Protocol', job.Protocol || 'Pending']);
  more.push(['Transfer mode', job.Phase || (job.Automatic ? 'Auto' : 'Manual')]);
  more.push(['Added via', job.Source]);
  const list = (items) => items.map(([k, v]) => '<dt>' + k + '</dt><dd>' + esc(v) + '</dd>').join('');
  return '<dl class="facts">' + list(lines) + '</dl>' +
    (job.Status === 'running' && t.help ? '<p class="help">' + esc(t.help) + '</p>' : '') +
    '<dl class="facts">' + list(more) + '</dl>';
}

function coverageMarkup(job) {
  const kind = (job.Parts || []).length ? 'parallel byte ranges' : job.Mode === 'video' ? 'media progress'
    : 'sequential transfer';
  const cells = assembly.coverage(job, 96).cells;
  return '<p class="coverage-title">File coverage · ' + kind + '</p><div class="coverage" role="img" aria-label="' +
    'File coverage">' + cells.map((v) => '<i data-fill="' + v.toFixed(3) + '"></i>').join('') + '</div>';
}

function detailActions(job, state) {
  if (job.Status === 'offline') return '';
  const buttons = [];
  const b = (action, label, cls = 'button') =>
    '<button type="button" class="' + cls + '" data-action="' + action + '" data-id="' + esc(job.ID) + '">' + label +
    '</button>';
  if (!isActive(job)) buttons.push(b('remove', 'Remove', 'button danger'));
  if (job.Status === 'finished') buttons.push(state.remote ? b('save', 'Save a copy') : b('folder', 'Open folder'));
  else if (job.Status !== 'verifying' && job.Status !== 'pausing') {
    buttons.push(isActive(job) ? b('pause', 'Pause') : job.Status === 'failed' ? b('resume', 'Retry')
      : b('resume', 'Resume', 'button primary'));
  }
  return buttons.join('');
}

function renderDetails(state, jobs, online) {
  if (!detail || !modal.open) return;
  const job = jobs.find((j) => j.ID === detail);
  if (!job) {
    closeBox();
    return;
  }
  const body = $('detailBody');
  writeIfChanged(body, '<h3 class="detail-name">' + esc(job.Name) + '</h3>' + detailLines(job, state, online) +
    coverageMarkup(job) + (job.Error ? '<p class="error-text">' + esc(job.Error) + '</p>' : '') +
    (job.SHA256 ? '<p class="hash"><small>SHA-256</small><code>' + esc(job.SHA256) + '</code></p>' : ''));
  body.querySelectorAll('.coverage i').forEach((cell) => cell.style.setProperty('--fill', cell.dataset.fill));
  if (detailStatus !== job.Status) {
    detailStatus = job.Status;
    $('detailActions').innerHTML = detailActions(job, state);
  }
}

// ---------------------------------------------------------------------------------------------
// Other dialogs

function renderPairing(state) {
  const request = state.pairRequest;
  if (!request) {
    asked = '';
    return;
  }
  const tag = request.Name + '@' + request.IP;
  if (tag === asked) return;
  asked = tag;
  openBox('Allow this phone?', '<p>The phone <b>' + esc(request.Name) + '</b> at ' + esc(request.IP) +
    ' wants to connect to Marvolin. It will be able to add downloads here and copy finished files.</p>' +
    '<p class="dim">Only allow a phone you recognise.</p><div class="box-actions">' +
    '<button type="button" class="button" data-action="pairdeny">Deny</button>' +
    '<button type="button" class="button primary" data-action="pairallow">Allow</button></div>');
}

function connectDialog() {
  openBox('Connect to Marvolin', '<form id="connectForm" class="form">' +
    '<p>Use the private key from your engine window or terminal link.</p>' +
    '<label class="field"><span>Pairing key</span><input id="connectKey" type="password" autocomplete="off" ' +
    'spellcheck="false"></label><div class="box-actions"><button type="submit" class="button primary">Connect</button>' +
    '</div></form>');
  $('connectForm').addEventListener('submit', (event) => {
    event.preventDefault();
    key = $('connectKey').value.trim();
    keepKey();
    closeBox();
    refresh(true);
  });
  $('connectKey').focus();
}

function pagePort() {
  return location.port || '17839';
}

function extensionDialog() {
  openBox('Chrome extension', '<ol class="steps"><li>Open <b>chrome://extensions</b> in Chrome and switch on ' +
    '<b>Developer mode</b>.</li><li>Choose <b>Load unpacked</b> and select the folder <b>Marvolin-Chrome</b>.</li>' +
    '<li>Open the extension and paste this key.</li></ol>' +
    '<div class="keybox" id="keyBox" tabindex="0">' + (demo ? 'Pairing is disabled in the demo.' : esc(key)) + '</div>' +
    '<div class="box-actions"><span class="dim">Use port ' + esc(pagePort()) + '</span>' +
    '<button type="button" class="button primary" data-action="copy">' + icon('check') + '<span>Copy key</span>' +
    '</button></div>');
}

async function copyKey(button) {
  const label = button.querySelector('span');
  if (demo) {
    label.textContent = 'Preview only';
    return;
  }
  try {
    await navigator.clipboard.writeText(key);
    label.textContent = 'Copied';
  } catch {
    const range = document.createRange();
    range.selectNodeContents($('keyBox'));
    const selection = window.getSelection();
    selection.removeAllRanges();
    selection.addRange(range);
    label.textContent = 'Press Copy';
  }
}

function routeDialog() {
  const state = data;
  const name = vornDestination(state);
  const stays = state.remote
    ? 'The file stays on the server. Use <b>Save a copy</b> to transfer it to this device.'
    : 'The file stays on this computer. No cloud service receives it.';
  const change = demo
    ? '<button type="button" class="button" data-action="switchPreview">Preview ' +
      (state.remote ? 'this computer' : 'a server') + '</button>'
    : '<button type="button" class="button" data-action="settings">' + icon('folder') + 'Change folder</button>';
  openBox('How downloads work', '<div class="path"><span>' + icon('link') + 'Source</span><i></i><span>' +
    icon(state.remote ? 'server' : 'monitor') + esc(name) + '</span><i></i><span>' + icon('folder') + 'Folder</span>' +
    '</div><p>Links go from this dashboard and the Chrome extension to the Marvolin engine, which downloads directly ' +
    'from the source into the folder shown here:</p><p class="keybox">' + esc(state.dir) + '</p><p>' + stays + '</p>' +
    '<p><b>Accelerating</b> means Marvolin is downloading parallel parts of one file. It shows while two or more ' +
    'streams work on one file.</p><div class="box-actions">' + change + '</div>');
}

function removeDialog(id) {
  openBox('Remove transfer?', '<p>This removes the queue entry and discards unfinished data. Completed files stay ' +
    'on disk.</p><div class="box-actions"><button type="button" class="button" data-action="close">Cancel</button>' +
    '<button type="button" class="button danger" data-action="confirm" data-id="' + esc(id) + '">Remove</button></div>');
}

function sortDialog() {
  openBox('Sort downloads', '<div class="choices-list">' + Object.keys(SORTS).map((name) =>
    '<button type="button" class="choice' + (name === sort ? ' on' : '') + '" data-action="order" data-sort="' + name +
    '" aria-pressed="' + (name === sort) + '">' + name + (name === sort ? icon('check') : '') + '</button>').join('') +
    '</div>');
}

function saveCopy(id) {
  if (demo) {
    toast('Preview only. No file was copied.');
    return;
  }
  const form = document.createElement('form');
  form.method = 'post';
  form.action = '/api/save';
  form.hidden = true;
  for (const [name, value] of [['key', key], ['id', id]]) {
    const input = document.createElement('input');
    input.type = 'hidden';
    input.name = name;
    input.value = value;
    form.append(input);
  }
  document.body.append(form);
  form.submit();
  form.remove();
}

async function pairCode() {
  try {
    const answer = await api('do', { Action: 'paircode' });
    const el = $('paircode');
    if (el) el.textContent = pairCodeText(answer && answer.Code);
  } catch (err) {
    complain(err.message);
  }
}

function askQuenvale(event) {
  event.preventDefault();
  const field = $('adQuery');
  const address = searchAddress(field.value);
  if (demo) toast('Opens Quenvale AI in the installed app.');
  else if (nativeFolder()) location.href = address;
  else window.open(address, '_blank', 'noopener,noreferrer');
  field.value = '';
}

// ---------------------------------------------------------------------------------------------
// Add dialog

function add(link = '') {
  const where = (demo ? 'Preview only' : 'Save location') + ' · ' + vornDestination(data) + ' · ' + (data.dir || '');
  openBox('New download', '<form id="addForm" class="form">' +
    '<label class="field"><span>File, video, torrent or magnet link</span><input id="addLink" type="text" required ' +
    'autocomplete="off" spellcheck="false" placeholder="https://"></label>' +
    '<label class="field"><span>Download as</span><select id="addMode">' +
    '<option value="file">File · detect YouTube and streams</option>' +
    '<option value="video">Video from page or stream</option></select></label>' +
    '<section id="addQuality" class="quality" hidden><div class="choices" role="radiogroup" aria-label="Quality">' +
    [['best', 'Best available'], ['1080', 'Up to 1080p'], ['720', 'Up to 720p'], ['audio', 'Audio only']].map(([v, l]) =>
      '<label class="choice-pill"><input type="radio" name="quality" value="' + v + '"' + (v === 'best' ? ' checked' : '') +
      '><span>' + l + '</span></label>').join('') +
    '</div><div id="videoSetup" class="video-setup" data-place="add"></div></section>' +
    '<p id="addTorrent" class="note-line" hidden>Torrent and magnet links are downloaded with aria2 and stop when ' +
    'complete.</p>' +
    '<details id="addMirrors" class="fold"><summary>Mirrors and checksum</summary>' +
    '<label class="field"><span>Other links to the same file, one per line</span><textarea id="addMirrorList" rows="3" ' +
    'spellcheck="false"></textarea></label><label class="field"><span>Expected SHA-256</span><input id="addExpect" ' +
    'maxlength="64" autocomplete="off" spellcheck="false"></label></details>' +
    '<p class="dim small">Only save media that you have permission to download.</p>' +
    '<p class="where">' + icon('folder', 16) + '<span>' + esc(where) + '</span></p>' +
    '<div class="box-actions"><button type="button" class="button" data-action="close">Cancel</button>' +
    '<button type="submit" class="button primary" id="addStart">' + icon('download') +
    (demo ? 'Simulate download' : 'Start download') + '</button></div></form>');
  const field = $('addLink');
  field.value = link;
  field.addEventListener('input', updateAddForm);
  $('addMode').addEventListener('change', updateAddForm);
  $('addForm').addEventListener('submit', sendAdd);
  updateAddForm();
  field.focus();
}

function addFields() {
  const quality = document.querySelector('#addForm input[name="quality"]:checked');
  return {
    link: $('addLink').value, mode: $('addMode').value, quality: quality ? quality.value : 'best',
    mirrors: $('addMirrorList').value, expect: $('addExpect').value,
  };
}

function updateAddForm() {
  const shown = detectLink($('addLink').value, $('addMode').value);
  $('addQuality').hidden = !shown.quality;
  $('addTorrent').hidden = !shown.torrent;
  $('addMirrors').hidden = !shown.mirrors;
  updateToolsPanel();
}

function sendAdd(event) {
  event.preventDefault();
  const fields = addFields();
  const refusal = addRefusal(fields, data.tools);
  if (refusal) {
    complain(refusal);
    return;
  }
  // The start button only looks disabled, so that a press can still say why; while a tool setup
  // runs the tools area beside it shows the progress, and nothing is sent until it ends.
  if (document.getElementById('addStart').getAttribute('aria-disabled') === 'true') return;
  complain('');
  act('add', addCommand(fields));
}

// ---------------------------------------------------------------------------------------------
// Settings dialog

const TABS = [['general', 'General'], ['speed', 'Speed'], ['schedule', 'Schedule'], ['tools', 'Tools']];
const SIGN_INS = [['', 'Off (public videos only)'], ['chrome', 'Chrome'], ['safari', 'Safari'], ['firefox', 'Firefox'],
  ['edge', 'Edge'], ['brave', 'Brave'], ['chromium', 'Chromium'], ['opera', 'Opera'], ['vivaldi', 'Vivaldi']];

function check(id, label, on) {
  return '<label class="check"><input type="checkbox" id="' + id + '"' + (on ? ' checked' : '') + '><span>' + label +
    '</span></label>';
}

function generalPane(state) {
  const picker = !demo && nativeFolder()
    ? '<button type="button" class="button" data-action="chooseFolder">Choose…</button>' : '';
  const phone = state.open
    ? '<div class="field"><span>Phone access</span><p class="dim">Phones on your network can pair with a code.</p>' +
      '<div class="inline"><button type="button" class="button" data-action="paircode">Show pairing code</button>' +
      '<b class="paircode" id="paircode"></b></div></div>' : '';
  return '<label class="field"><span>Download folder' + (state.remote ? ' on the server' : '') + '</span>' +
    '<span class="inline"><input id="setFolder" type="text" spellcheck="false" value="' + esc(state.dir) + '"' +
    (demo ? ' disabled' : '') + '>' + picker + '</span></label>' +
    check('setResume', 'Resume unfinished downloads when Marvolin starts', state.autoResume) +
    check('setVerify', 'Compute a SHA-256 checksum when a download finishes', !state.skipVerify) + phone;
}

function speedPane(state) {
  const rate = state.rateLimit > 0 ? String(state.rateLimit / 1000000) : '';
  return '<div class="two"><label class="field"><span>Downloads at once</span><input id="setLimit" type="number" ' +
    'min="1" max="6" step="1" value="' + esc(state.limit) + '"></label>' +
    '<label class="field"><span>Max streams per file</span><input id="setConnections" type="number" min="1" max="64" ' +
    'step="1" value="' + esc(state.connections) + '"></label></div>' +
    '<div class="presets">' + [8, 16, 32, 64].map((n) =>
      '<button type="button" class="button small" data-action="preset" data-value="' + n + '">' + n + '</button>').join('') +
    '</div>' + check('setAdaptive', 'Auto-tune parallel streams', state.adaptive) +
    check('setBoost', 'Maximum speed mode', state.boost) +
    '<label class="field"><span>Speed limit (MB/s)</span><input id="setRate" type="number" min="0" step="0.1" ' +
    'placeholder="Unlimited" value="' + esc(rate) + '"></label>' +
    check('setHttp3', 'Try HTTP/3 when a server offers it (experimental)', state.http3);
}

function schedulePane(state) {
  return check('setSchedule', 'Only download during these hours', state.schedule) +
    '<div class="two"><label class="field"><span>From</span><input id="setFrom" type="time" value="' +
    clock(state.from ?? 60) + '"></label><label class="field"><span>Until</span><input id="setUntil" type="time" value="' +
    clock(state.until ?? 420) + '"></label></div>';
}

function toolsPane(state) {
  return '<p class="dim">yt-dlp finds the streams of video pages, FFmpeg joins their audio and video, Deno runs ' +
    'video site scripts and aria2 downloads torrent and magnet links.</p>' +
    '<div id="videoSetup" class="video-setup" data-place="settings"></div>' +
    '<label class="field"><span>Sign in to video sites with</span><select id="setSignIn">' + SIGN_INS.map(([v, l]) =>
      '<option value="' + v + '"' + (v === (state.signIn || '') ? ' selected' : '') + '>' + l + '</option>').join('') +
    '</select></label>';
}

function settings() {
  const state = data;
  const panes = { general: generalPane(state), speed: speedPane(state), schedule: schedulePane(state),
    tools: toolsPane(state) };
  openBox('Settings', '<form id="settingsForm" class="form settings">' +
    '<div class="tabs" role="tablist">' + TABS.map(([name, label]) =>
      '<button type="button" class="tab" role="tab" id="tab-' + name + '" data-action="tab" data-tab="' + name +
      '" aria-controls="pane-' + name + '">' + label + '</button>').join('') + '</div>' +
    TABS.map(([name]) => '<section class="pane" role="tabpanel" id="pane-' + name + '" aria-labelledby="tab-' + name +
      '">' + panes[name] + '</section>').join('') +
    '<div class="box-actions">' + (state.remote || demo ? ''
      : '<button type="button" class="button danger-ghost" data-action="quit">Quit engine</button>') +
    '<button type="submit" class="button primary">Save settings</button></div></form>', { wide: true });
  showTab('general');
  $('settingsForm').addEventListener('submit', sendSettings);
  updateToolsPanel();
}

function showTab(name) {
  document.querySelectorAll('#settingsForm .tab').forEach((tab) => {
    const on = tab.dataset.tab === name;
    tab.classList.toggle('on', on);
    tab.setAttribute('aria-selected', String(on));
    tab.tabIndex = on ? 0 : -1;
  });
  document.querySelectorAll('#settingsForm .pane').forEach((pane) => {
    pane.hidden = pane.id !== 'pane-' + name;
  });
}

function settingsFields() {
  const on = (id) => $(id).checked;
  return {
    folder: $('setFolder').value, resume: on('setResume'), verify: on('setVerify'), limit: $('setLimit').value,
    connections: $('setConnections').value, adaptive: on('setAdaptive'), boost: on('setBoost'), rate: $('setRate').value,
    http3: on('setHttp3'), schedule: on('setSchedule'), from: $('setFrom').value, until: $('setUntil').value,
    signIn: $('setSignIn').value,
  };
}

async function sendSettings(event) {
  event.preventDefault();
  complain('');
  const sent = await act('settings', settingsCommand(settingsFields(), data));
  if (sent !== undefined && !modal.open) toast('Settings saved');
}

function chooseFolder() {
  const picker = nativeFolder();
  const field = $('setFolder');
  if (picker && field) picker.postMessage(field.value);
}

// The desktop shell answers the folder picker through this call.
function vornFolderPicked(path) {
  const field = $('setFolder');
  if (field && typeof path === 'string' && path) field.value = path;
}

// ---------------------------------------------------------------------------------------------
// User actions

function showSection(id) {
  section = id;
  filter = 'All';
  $('search').value = '';
  document.body.classList.remove('menu-open');
  render(data);
}

async function answerPairing(action, done) {
  if ((await act(action)) !== undefined) toast(done);
}

const ACTIONS = {
  menu: () => document.body.classList.toggle('menu-open'),
  close: closeBox,
  route: routeDialog,
  add: () => add(),
  settings: () => settings(),
  preset: (el) => {
    $('setConnections').value = el.dataset.value;
  },
  tab: (el) => showTab(el.dataset.tab),
  installTools: (el) => installVideoTools(el),
  pair: extensionDialog,
  copy: copyKey,
  chooseFolder,
  section: (el) => showSection(el.dataset.section),
  reset: () => showSection('all'),
  filter: (el) => {
    filter = el.dataset.filter;
    render(data);
  },
  sort: sortDialog,
  order: (el) => {
    sort = el.dataset.sort;
    closeBox();
    render(data);
  },
  bulk: (el) => act(el.dataset.command, { ID: 'all' }),
  details: (el) => {
    assembly.focus(el.dataset.id);
    detailsDialog(el.dataset.id);
  },
  remove: (el) => removeDialog(el.dataset.id),
  confirm: (el) => act('remove', { ID: el.dataset.id }),
  save: (el) => saveCopy(el.dataset.id),
  pairallow: () => answerPairing('pairallow', 'Phone connected'),
  pairdeny: () => answerPairing('pairdeny', 'Request declined'),
  paircode: pairCode,
  folder: (el) => demo ? toast('Folder access is available in the installed app.')
    : act('folder', el.dataset.id ? { ID: el.dataset.id } : {}),
  pause: (el) => act('pause', el.dataset.id ? { ID: el.dataset.id } : {}),
  resume: (el) => act('resume', el.dataset.id ? { ID: el.dataset.id } : {}),
  quit: () => act('quit'),
  switchPreview: () => {
    if (!demo) return;
    demoPreview = { remote: !data.remote, dir: data.remote ? '~/Downloads/Vorn' : '/srv/marvolin/Downloads' };
    Object.assign(data, demoPreview);
    closeBox();
    render(data);
    routeDialog();
  },
};

// Actions that work before the first state arrived.
const WITHOUT_STATE = ['menu', 'close'];

function onClick(event) {
  const body = document.body;
  if (body.classList.contains('menu-open') && !event.target.closest('#sidebar') &&
      !event.target.closest('[data-action="menu"]')) {
    body.classList.remove('menu-open');
    event.preventDefault();
    return;
  }
  const target = event.target.closest('[data-action]');
  if (!target || target.disabled) return;
  const action = target.dataset.action;
  const handler = ACTIONS[action];
  if (!handler) return;
  event.preventDefault();
  if (!data && !WITHOUT_STATE.includes(action)) {
    if (!demo) connectDialog();
    return;
  }
  handler(target);
}

function typing(el) {
  return Boolean(el && (el.closest('input, textarea, select') || el.isContentEditable));
}

function onKey(event) {
  if (modal.open || typing(event.target) || assembly.expanded) return;
  if (event.key === '/') {
    event.preventDefault();
    $('search').focus();
  } else if (event.key === 'n' && !event.ctrlKey && !event.metaKey && !event.altKey && data) {
    event.preventDefault();
    add();
  }
}

function onPaste(event) {
  if (typing(event.target) || modal.open || !data) return;
  const text = (event.clipboardData.getData('text') || '').trim();
  if (/^https?:\/\//i.test(text) || detectLink(text, 'file').torrent) {
    event.preventDefault();
    add(text);
  }
}

function firstDroppedLink(transfer) {
  const list = transfer.getData('text/uri-list') || transfer.getData('text/plain') || '';
  return list.split(/\r?\n/).map((line) => line.trim()).find((line) => line && !line.startsWith('#')) || '';
}

function bindDrop() {
  const body = document.body;
  document.addEventListener('dragover', (event) => {
    event.preventDefault();
    body.classList.add('dragging');
  });
  document.addEventListener('dragleave', (event) => {
    if (!event.relatedTarget) body.classList.remove('dragging');
  });
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    body.classList.remove('dragging');
    if (modal.open || !data) return;
    const link = firstDroppedLink(event.dataTransfer);
    if (link) add(link);
  });
}

function start() {
  modal = $('modal');
  demo = typeof window.VornDemo === 'function';
  key = demo ? '' : readKey();
  keepKey();
  drawIcons(document);
  modal.addEventListener('close', boxClosedNow);
  document.addEventListener('click', onClick);
  document.addEventListener('keydown', onKey);
  document.addEventListener('paste', onPaste);
  bindDrop();
  $('search').addEventListener('input', () => data && render(data));
  $('adForm').addEventListener('submit', askQuenvale);
  window.addEventListener('resize', () => data && drawChart(data.history || []));
  refresh();
  setInterval(refresh, 1000);
}

if (typeof module !== 'undefined') {
  module.exports = {
    bytes, duration, clock, minutesOf, jobType, isActive, listed, searched, detectLink, addCommand, addRefusal,
    settingsCommand, refusalTab, searchAddress, pairCodeText, esc,
  };
} else {
  start();
}

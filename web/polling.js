'use strict';
// The page's link to the engine: the dashboard key, the API calls, the commands and the state
// poll once a second.

// A poll asked for while one is under way runs as soon as that one ends.
let pollAgain = false;
// The bytes of the state document drawn last. With a long history the document is megabytes and
// mostly the same from one second to the next: a poll that brings the same bytes again is neither
// parsed nor drawn, since it would change nothing on the page.
let stateBytes = null;
// The engine refused the key the page held: the connect dialog then says so.
let keyRefused = false;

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

// Sends one API request: `payload` as JSON, or a `file` as it is; the answer once it is known to
// be a success.
async function request(endpoint, payload, file = null) {
  let answer;
  try {
    answer = await fetch('/api/' + endpoint, {
      method: 'POST',
      headers: { 'X-Marvolin-Key': key, 'Content-Type': file ? file.type : 'application/json' },
      body: file ? file.body : payload ? JSON.stringify(payload) : '{}',
    });
  } catch (err) {
    // The browser's own words ("Failed to fetch") say nothing about what to do.
    throw unreachable(err) ? new Error(TEXTS.notRunning) : err;
  }
  if (!answer.ok) {
    const message = (await answer.text()).trim();
    if (answer.status === 401) {
      keyRefused = Boolean(key);
      key = '';
    }
    throw new Error(message || answer.statusText || 'Request failed.');
  }
  return answer;
}

async function api(endpoint, payload) {
  if (demo) return window.VornDemo(endpoint, payload);
  const answer = await request(endpoint, payload);
  if (answer.status === 204) return null;
  return answer.json();
}

function sameBytes(a, b) {
  if (a.length !== b.length) return false;
  // Word by word: a few hundred thousand steps for a document of megabytes.
  const words = a.length >> 2;
  const x = new Uint32Array(a.buffer, a.byteOffset, words);
  const y = new Uint32Array(b.buffer, b.byteOffset, words);
  for (let i = 0; i < words; i++) if (x[i] !== y[i]) return false;
  for (let i = words * 4; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

// The engine's state document, or null when it is byte for byte the one drawn last.
async function newState() {
  if (demo) return api('state');
  const bytes = new Uint8Array(await (await request('state')).arrayBuffer());
  if (stateBytes && sameBytes(bytes, stateBytes)) return null;
  const state = JSON.parse(new TextDecoder().decode(bytes));
  stateBytes = bytes;
  return state;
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
    if (action === 'add') toast(addedMessage());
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
    if (!modal.open) askForKey();
    return;
  }
  fetching = true;
  try {
    let state;
    try {
      state = await newState();
    } catch {
      if (shutdown) return;
      offline('Offline');
      showWarning(key || demo ? 'Engine unavailable. Open Marvolin to reconnect.' : 'Pair this dashboard to start.');
      if (!key && !demo && !modal.open) askForKey();
      return;
    }
    if (shutdown || !state) return;
    if (demo && demoPreview) Object.assign(state, demoPreview);
    data = state;
    // A fault in drawing is the page's own: it stays an error of the page instead of passing for a
    // lost engine, and the next poll draws again.
    render(state);
  } finally {
    fetching = false;
    if (pollAgain) {
      pollAgain = false;
      refresh();
    }
  }
}

// The connect dialog, saying why when the engine has just refused a key.
function askForKey() {
  connectDialog();
  if (keyRefused) complain(TEXTS.wrongKey);
  keyRefused = false;
}

// Draws the last state as seen without the engine: running jobs offline, no speed.
function offline(label) {
  setConnection(label, false);
  // The page no longer shows the last document: the next one is drawn even if it is the same.
  stateBytes = null;
  if (!data) return;
  const jobs = (data.jobs || []).map((job) =>
    job.Status === 'running' ? { ...job, Status: 'offline', Speed: 0, Lanes: 0 } : job);
  render({ ...data, jobs, history: (data.history || []).map(() => 0) }, label);
}

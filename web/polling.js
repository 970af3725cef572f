'use strict';
// The page's link to the engine: the dashboard key, the API calls, the commands and the state
// poll once a second.

// A poll asked for while one is under way runs as soon as that one ends.
let pollAgain = false;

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

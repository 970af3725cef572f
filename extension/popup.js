// The toolbar popup: the engine's transfers with progress, pause and resume, the dashboard, and
// "Save as it plays" for the tab in front.

import { dashboardAddress, parseAddress } from './lib/address.js';
import { engineCommand, engineState, NOT_CONNECTED } from './lib/engine.js';
import { bytes, percent, rowAction, runningCount, statusLine } from './lib/jobs.js';
import { loadSettings, saveSettings } from './lib/settings.js';

const $ = (id) => document.getElementById(id);
const LISTED = 30;
const POLL_MS = 1000;

let engine = null;
let tab = null;          // the tab in front of the browser window
let capturing = false;   // a capture of that tab is under way

function complain(text) {
  $('problem').textContent = text || '';
}

// The tab the user looks at: the active tab of the last focused browser window (the popup itself,
// or an options tab, is not it).
async function frontTab() {
  try {
    const win = await chrome.windows.getLastFocused({ windowTypes: ['normal'], populate: true });
    return win.tabs.find((t) => t.active) || null;
  } catch {
    return null;
  }
}

function jobRow(job) {
  const row = document.createElement('li');
  row.className = 'job ' + job.Status;
  const name = document.createElement('span');
  name.className = 'name';
  name.textContent = job.Name;
  name.title = job.Name;
  const bar = document.createElement('div');
  bar.className = 'bar';
  const fill = document.createElement('i');
  fill.style.width = (percent(job) ?? 0) + '%';
  bar.append(fill);
  const line = document.createElement('span');
  line.className = 'line';
  line.textContent = statusLine(job);
  line.title = line.textContent;
  row.append(name, bar, line);
  const action = rowAction(job);
  if (action) {
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'button';
    button.textContent = action.label;
    button.addEventListener('click', () => act({ Action: action.action, ID: job.ID }));
    row.append(button);
  }
  return row;
}

function drawJobs(jobs) {
  const list = $('jobs');
  if (!jobs.length) {
    const empty = document.createElement('li');
    empty.className = 'empty';
    empty.textContent = 'No transfers yet. Right-click a link and choose Download with Marvolin.';
    return list.replaceChildren(empty);
  }
  list.replaceChildren(...jobs.slice(0, LISTED).map(jobRow));
}

async function act(command) {
  try {
    await engineCommand(engine, command);
    complain('');
    await poll();
  } catch (err) {
    complain(err.message);
  }
}

async function poll() {
  if (!engine) return;
  try {
    const state = await engineState(engine);
    complain('');
    drawJobs(state.jobs || []);
    const running = runningCount(state.jobs);
    chrome.action.setBadgeText({ text: running ? String(running) : '' });
  } catch (err) {
    complain(err.message);
    $('jobs').replaceChildren();
  }
}

// The capture's line and button from the recorder's status (null: no capture in this tab).
function drawCapture(status) {
  const button = $('capture');
  capturing = status?.state === 'recording';
  button.textContent = capturing ? 'Stop and save' : 'Save as it plays';
  button.disabled = status?.state === 'finishing';
  const seconds = Math.floor(status?.seconds || 0) + ' s';
  const sent = bytes(status?.stored);
  const lines = {
    recording: 'Recording · ' + seconds + ' · ' + sent + ' sent to Marvolin',
    finishing: 'Sending the rest to Marvolin · ' + sent + ' sent',
    done: 'Saved ' + seconds + ' to Marvolin. It joins the tracks and places the file.',
    failed: status?.error,
  };
  $('captureLine').textContent = lines[status?.state] || 'Records the video playing in this tab while it plays.';
  $('captureLine').className = status?.state === 'failed' ? 'problem' : '';
}

async function captureStatus() {
  if (!tab) return null;
  try {
    return (await chrome.tabs.sendMessage(tab.id, { type: 'captureStatus' })) || null;
  } catch {
    return null;
  }
}

// Loads the recorder into every frame of the tab and starts it in the frame that plays.
async function startCapture() {
  let frames;
  try {
    frames = await chrome.scripting.executeScript({ target: { tabId: tab.id, allFrames: true }, files: ['capture/start.js'] });
  } catch (err) {
    return drawCapture({ state: 'failed', error: 'Marvolin cannot record on this page (' + err.message + ').' });
  }
  const best = frames.filter((f) => f.result > 0).sort((a, b) => b.result - a.result)[0];
  if (!best) return drawCapture({ state: 'failed', error: 'Start playing the video first, then choose Save as it plays.' });
  drawCapture(await chrome.tabs.sendMessage(tab.id, { type: 'captureStart' }, { frameId: best.frameId }));
}

async function captureClicked() {
  if (!engine) return complain(NOT_CONNECTED);
  if (!tab) return drawCapture({ state: 'failed', error: 'Open the page with the video in a browser tab first.' });
  if (capturing) return drawCapture(await chrome.tabs.sendMessage(tab.id, { type: 'captureStop' }));
  await startCapture();
}

// A dashboard in the tab in front: its own address and the key it keeps for this session.
async function dashboardInTab() {
  if (!tab || !/^http:\/\/127\.0\.0\.1:\d+\/?$/.test((tab.url || '').replace(/#.*/, ''))) return null;
  try {
    const [{ result }] = await chrome.scripting.executeScript({ target: { tabId: tab.id },
      func: () => (document.querySelector('#light') ? location.origin + '/#' + (sessionStorage.getItem('vorn') || '') : '') });
    const parsed = parseAddress(result);
    return parsed.error || parsed.key === engine?.key ? null : parsed;
  } catch {
    return null;
  }
}

async function adopt(found) {
  try {
    await engineState(found);
  } catch (err) {
    return complain(err.message);
  }
  engine = { origin: found.origin, port: found.port, key: found.key };
  await saveSettings({ engine });
  $('adopt').hidden = true;
  chrome.runtime.sendMessage({ type: 'refreshBadge' });
  poll();
}

async function start() {
  ({ engine } = await loadSettings());
  tab = await frontTab();
  $('options').addEventListener('click', () => chrome.runtime.openOptionsPage());
  $('dashboard').addEventListener('click', () => {
    if (!engine) return complain(NOT_CONNECTED);
    chrome.tabs.create({ url: dashboardAddress(engine) });
  });
  $('capture').addEventListener('click', captureClicked);
  const found = await dashboardInTab();
  if (found) {
    $('adopt').hidden = false;
    $('adoptButton').addEventListener('click', () => adopt(found));
  }
  if (!engine) complain(NOT_CONNECTED);
  const tick = async () => {
    await poll();
    const status = await captureStatus();
    if (status) drawCapture(status);
  };
  await tick();
  setInterval(tick, POLL_MS);
}

start();

'use strict';
// The media tools: which are ready, the tools area shown in the add dialog, the settings and the
// setup prompt, and starting their installation through the engine.

const VIDEO_TOOLS = [
  { key: 'yt-dlp', label: 'yt-dlp', about: 'Finds video and audio streams', icon: 'video' },
  { key: 'ffmpeg', label: 'FFmpeg + FFprobe', about: 'Combines audio and video', icon: 'lanes' },
  { key: 'deno', label: 'Deno', about: 'Runs video site scripts', icon: 'app' },
  { key: 'aria2', label: 'aria2', about: 'Torrent and magnet links', icon: 'link' },
];
const PROMPT_STORE = 'vorn-video-prompt';

function toolReady(tools, key, platform) {
  const have = tools || {};
  if (key === 'ffmpeg') return Boolean(have.ffmpeg && have.ffprobe);
  // Debian packages no Deno: there Node.js is the script runtime, and setup installs it in Deno's place.
  if (key === 'deno' && platform === 'linux') return Boolean(have.deno || have.runtime);
  return Boolean(have[key]);
}

function toolsMissing(state) {
  return VIDEO_TOOLS.filter((tool) => !toolReady(state.tools, tool.key, state.platform));
}

// Every tool with its description and "Ready", "Installing" or "Missing".
function toolRows(state) {
  const setup = state.setup || {};
  const tools = state.tools || {};
  return VIDEO_TOOLS.map((tool) => ({
    ...tool,
    about: tool.key === 'deno' && !tools.deno && tools.runtime ? 'Node.js available as a fallback' : tool.about,
    status: setup.running && setup.current === tool.key ? 'Installing'
      : toolReady(tools, tool.key, state.platform) ? 'Ready' : 'Missing',
  }));
}

// The package managers that ask their questions (agreements, the sudo password) in the engine's console.
function promptsInConsole(manager) {
  return manager === 'WinGet' || manager === 'APT';
}

// What the tools area says, first case that applies: { text, busy, error, button }.
function toolsMessage(state, demoMode = false) {
  const setup = state.setup || {};
  const manager = setup.manager || '';
  if (setup.running) {
    const tool = VIDEO_TOOLS.find((t) => t.key === setup.current);
    return { busy: true, text: 'Installing ' + (tool ? tool.label : 'video tools') + '… Keep Marvolin open.' +
      (promptsInConsole(manager) ? ' Watch the Marvolin console for prompts.' : '') };
  }
  if (!toolsMissing(state).length) return { text: 'Tools ready' };
  if (state.remote) {
    return { text: 'Install missing tools directly on the server. ' +
      'This dashboard can check them but cannot install server software.' };
  }
  if (!manager) {
    if (state.platform === 'windows') return { text: 'Install App Installer from Microsoft Store to enable WinGet.' };
    if (state.platform === 'darwin') {
      return { text: 'Homebrew was not found. Install Homebrew to set up video tools automatically.' };
    }
    return { text: 'Install yt-dlp, FFmpeg and Deno on the engine computer.' };
  }
  return {
    text: manager + ' will install missing tools and their dependencies on this computer.' +
      (promptsInConsole(manager) ? ' Check the Marvolin console for prompts.' : ''),
    error: setup.error || '',
    button: demoMode ? 'Simulate installation' : setup.error ? 'Retry setup' : 'Install missing tools',
  };
}

// The installation that demo mode pretends to run: Deno after 900 ms, yt-dlp after 1900 ms.
let simulatedSetup = 0;

function applySimulatedSetup(state) {
  if (!simulatedSetup) return;
  const elapsed = Date.now() - simulatedSetup;
  state.tools = { ...state.tools, deno: state.tools.deno || elapsed >= 900,
    'yt-dlp': state.tools['yt-dlp'] || elapsed >= 1900 };
  state.setup = { ...state.setup, running: elapsed < 1900, current: elapsed < 900 ? 'deno' : elapsed < 1900 ? 'yt-dlp' : '' };
}

function simulateSetup() {
  simulatedSetup = Date.now();
  [0, 900, 1900].forEach((wait) => setTimeout(() => refresh(true), wait));
}

function toolsMarkup(state, inAdd) {
  const rows = toolRows(state);
  const list = inAdd && rows.every((row) => row.status === 'Ready') ? '' : '<ul class="tools">' + rows.map((row) =>
    '<li class="tool ' + row.status.toLowerCase() + '">' + icon(row.icon) + '<span class="tool-name"><b>' +
    esc(row.label) + '</b><small>' + esc(row.about) + '</small></span><span class="tool-state">' + row.status +
    '</span></li>').join('') + '</ul>';
  const message = toolsMessage(state, demo);
  const text = message.busy
    ? '<div class="setup-busy"><span class="busy-bar"></span><p>' + esc(message.text) + '</p></div>'
    : '<p class="setup-text">' + esc(message.text) + '</p>';
  const error = message.error ? '<p class="setup-error">' + esc(message.error) + '</p>' : '';
  const button = message.button
    ? '<button type="button" class="button" data-action="installTools">' + icon('download') + esc(message.button) + '</button>'
    : '';
  return list + text + error + button;
}

function updateToolsPanel() {
  const area = document.getElementById('videoSetup');
  if (!area || !data) return;
  const inAdd = area.dataset.place === 'add';
  writeIfChanged(area, toolsMarkup(data, inAdd));
  const setup = data.setup || {};
  const start = document.getElementById('addStart');
  const quality = document.getElementById('addQuality');
  if (start && quality) {
    const blocked = !quality.hidden && (!toolReady(data.tools, 'yt-dlp') || Boolean(setup.running));
    start.setAttribute('aria-disabled', String(blocked));
  }
  const promptButton = document.getElementById('promptDone');
  if (promptButton) {
    promptButton.textContent = setup.running ? 'Run in background' : toolsMissing(data).length ? 'Maybe later' : 'Done';
  }
}

let promptChecked = false;
let setupWasRunning = null;

function promptDismissed() {
  try {
    return localStorage.getItem(PROMPT_STORE) === 'later';
  } catch {
    return false;
  }
}

function wantsSetupPrompt() {
  if (new URLSearchParams(location.search).has('video-setup') || demo) return true;
  return !data.remote && !promptDismissed() && ['darwin', 'windows'].includes(data.platform) &&
    toolsMissing(data).length > 0;
}

function openSetupPrompt() {
  openBox('Set up video downloads',
    '<p>Enable YouTube and other supported video sites. Direct files already work without these tools.</p>' +
    '<div id="videoSetup" class="video-setup" data-place="prompt"></div>' +
    '<div class="box-actions"><button type="button" class="button primary" id="promptDone" data-action="close">' +
    'Maybe later</button></div>',
    { onClose: () => {
      if (demo) return;
      try {
        localStorage.setItem(PROMPT_STORE, 'later');
      } catch {
        // Storage may be switched off; the prompt then simply shows again next time.
      }
    } });
}

function updateVideoUI() {
  if (!data) return;
  applySimulatedSetup(data);
  if (!promptChecked && !modal.open) {
    promptChecked = true;
    if (wantsSetupPrompt()) openSetupPrompt();
  }
  const running = Boolean(data.setup && data.setup.running);
  if (setupWasRunning && !running) {
    toast(data.setup.error ? 'Check video setup in Settings.'
      : toolsMissing(data).length ? 'Some video tools are missing.' : 'Video tools are ready.');
  }
  setupWasRunning = running;
  updateToolsPanel();
}

async function installVideoTools(button) {
  const setup = (data && data.setup) || {};
  if (!data || data.remote || setup.running || !setup.manager) return;
  if (demo) {
    simulateSetup();
    return;
  }
  button.disabled = true;
  complain('');
  try {
    const answer = await fetch('/api/setup', {
      method: 'POST',
      headers: { 'X-Marvolin-Key': key, 'X-Marvolin-Setup': 'install-missing' },
      redirect: 'error',
    });
    if (!answer.ok) throw new Error((await answer.text()).trim() || answer.statusText);
    refresh(true);
  } catch (err) {
    complain(err.message);
    button.disabled = false;
  }
}

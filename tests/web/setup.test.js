'use strict';
// The tools area: which media tools are ready and what the area tells the user.
const test = require('node:test');
const assert = require('node:assert/strict');
const { pageScripts } = require('./scripts');
const { toolRows, toolsMessage } = pageScripts('setup.js');

const allTools = { 'yt-dlp': true, ffmpeg: true, ffprobe: true, deno: true, runtime: true, aria2: true };
const idle = { manager: '', running: false, current: '', error: '' };
const state = (fields) => ({ platform: 'linux', remote: false, tools: allTools, setup: idle, ...fields });

test('tool rows need FFprobe beside FFmpeg and name the Node.js fallback', () => {
  // Where Debian's APT sets the tools up, Node.js is the runtime it installs: the row is ready.
  for (const [platform, deno] of [['windows', 'Missing'], ['linux', 'Ready']]) {
    const rows = toolRows(state({ platform, tools: { ...allTools, ffprobe: false, deno: false } }));
    assert.deepEqual(rows.map((row) => row.status), ['Ready', 'Missing', deno, 'Ready'], platform);
    assert.equal(rows[2].about, 'Node.js available as a fallback');
  }
  assert.equal(toolRows(state({ tools: { ...allTools, deno: false, runtime: false } }))[2].status, 'Missing');
  const installing = toolRows(state({ tools: { ...allTools, deno: false, runtime: false },
    setup: { ...idle, running: true, current: 'deno' } }));
  assert.equal(installing[2].status, 'Installing');
  assert.equal(installing[2].about, 'Runs video site scripts');
});

test('the tools message, first case that applies', () => {
  const missing = { ...allTools, 'yt-dlp': false };
  const cases = [
    [state({ setup: { ...idle, running: true, current: 'yt-dlp', manager: 'WinGet' } }),
      'Installing yt-dlp… Keep Marvolin open. Watch the Marvolin console for prompts.'],
    [state({ setup: { ...idle, running: true } }), 'Installing video tools… Keep Marvolin open.'],
    [state({}), 'Tools ready'],
    [state({ tools: missing, remote: true }),
      'Install missing tools directly on the server. This dashboard can check them but cannot install server software.'],
    [state({ tools: missing }), 'Install yt-dlp, FFmpeg and Deno on the engine computer.'],
    [state({ tools: missing, platform: 'windows' }), 'Install App Installer from Microsoft Store to enable WinGet.'],
    [state({ tools: missing, platform: 'windows', setup: { ...idle, manager: 'WinGet' } }),
      'WinGet will install missing tools and their dependencies on this computer. Check the Marvolin console for prompts.'],
    [state({ tools: missing, setup: { ...idle, manager: 'APT' } }),
      'APT will install missing tools and their dependencies on this computer. Check the Marvolin console for prompts.'],
    [state({ setup: { ...idle, running: true, current: 'ffmpeg', manager: 'APT' } }),
      'Installing FFmpeg + FFprobe… Keep Marvolin open. Watch the Marvolin console for prompts.'],
  ];
  for (const [s, text] of cases) assert.equal(toolsMessage(s).text, text);
});

test('the install button reads for the situation', () => {
  const s = state({ tools: { ...allTools, aria2: false }, platform: 'windows', setup: { ...idle, manager: 'WinGet' } });
  assert.equal(toolsMessage(s).button, 'Install missing tools');
  assert.equal(toolsMessage(s, true).button, 'Simulate installation');
  const failed = { ...s, setup: { ...s.setup, error: 'WinGet could not finish installing aria2.' } };
  assert.deepEqual(toolsMessage(failed), { text: toolsMessage(s).text, error: 'WinGet could not finish installing aria2.',
    button: 'Retry setup' });
  assert.equal(toolsMessage(state({ tools: { ...allTools, aria2: false } })).button, undefined);
});

'use strict';
// The add dialog: what a link needs (quality choices, torrent note, mirrors), the refusals before
// sending and the "add" command.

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

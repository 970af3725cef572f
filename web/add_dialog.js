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

// The links of the add field: one per line or separated by blanks.
function linksOf(text) {
  return (text || '').split(/\s+/).filter(Boolean);
}

// What the add dialog shows for all its links: the quality choices when one of them needs them,
// the torrent note when one is a torrent, and mirrors and checksum only for a single plain link.
function detectLinks(text, mode) {
  const links = linksOf(text);
  const each = (links.length ? links : ['']).map((link) => detectLink(link, mode));
  return { quality: each.some((d) => d.quality), torrent: each.some((d) => d.torrent),
    mirrors: links.length <= 1 && each[0].mirrors };
}

// One "add" per link, each with the dialog's settings; mirrors and checksum belong to one file,
// so they go only with a single link.
function addCommands(fields) {
  const links = linksOf(fields.link);
  if (links.length <= 1) return [addCommand(fields)];
  return links.map((link) => addCommand({ ...fields, link, mirrors: '', expect: '' }));
}

// What refuses to send before anything reaches the engine, or "".
function addRefusal(fields, tools) {
  const shown = detectLinks(fields.link, fields.mode);
  if (shown.quality && !(tools || {})['yt-dlp']) return 'Set up yt-dlp first. Your link will stay here.';
  if (shown.torrent && !(tools || {}).aria2) {
    return 'Torrent links need aria2. Install it under Settings, Tools. Your link will stay here.';
  }
  return '';
}

function add(link = '') {
  const where = (demo ? 'Preview only' : 'Save location') + ' · ' + vornDestination(data) + ' · ' + (data.dir || '');
  openBox('New download', '<form id="addForm" class="form">' +
    '<label class="field"><span>File, video, torrent or magnet link</span><textarea id="addLink" rows="2" required ' +
    'autocomplete="off" spellcheck="false" placeholder="https://   (several links: one per line)"></textarea></label>' +
    '<ul id="addRefused" class="refused" hidden></ul>' +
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
  field.addEventListener('keydown', submitOnEnter);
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

// Enter sends, as in a one-line field; Shift+Enter starts another line.
function submitOnEnter(event) {
  if (event.key !== 'Enter' || event.shiftKey || event.isComposing) return;
  event.preventDefault();
  $('addForm').requestSubmit();
}

function updateAddForm() {
  const shown = detectLinks($('addLink').value, $('addMode').value);
  $('addQuality').hidden = !shown.quality;
  $('addTorrent').hidden = !shown.torrent;
  $('addMirrors').hidden = !shown.mirrors;
  updateToolsPanel();
}

// True while the links of one press are being sent, so that a second press sends nothing twice.
let addSending = false;

function sendAdd(event) {
  event.preventDefault();
  if (addSending) return;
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
  $('addRefused').hidden = true;
  const commands = addCommands(fields);
  addSending = true;
  (commands.length === 1 ? act('add', commands[0]) : addSeveral(commands)).finally(() => {
    addSending = false;
  });
}

// The engine reads at most 32768 bytes of a request; a batch stays below that with room to spare.
const ADD_BATCH_BYTES = 30000;

// The adds of several links as few requests as their settings and the engine's request size allow:
// links that share mode, quality, mirrors and checksum go together in one "add" with "URLs", in
// the order they came, a new request begun where one would grow too large.
function addBatches(commands, limit = ADD_BATCH_BYTES) {
  const batches = [];
  const open = new Map();  // by settings: the batch that takes more links, and its size so far
  for (const { URL, ...settings } of commands) {
    const key = JSON.stringify(settings);
    const link = JSON.stringify(URL).length + 1;  // with its comma
    let entry = open.get(key);
    if (entry && entry.bytes + link > limit) entry = null;
    if (!entry) {
      const batch = { ...settings, URLs: [] };
      entry = { batch, bytes: JSON.stringify({ Action: 'add', ...batch }).length };
      open.set(key, entry);
      batches.push(batch);
    }
    entry.batch.URLs.push(URL);
    entry.bytes += link;
  }
  return batches;
}

// What the engine said of each link of one batch: the reason of each refused one. A request that
// failed as a whole refuses all its links with its message.
async function sendBatch(batch) {
  if (demo) {
    // The preview's engine takes one link at a time.
    const refused = [];
    for (const URL of batch.URLs) {
      const { URLs, ...settings } = batch;
      try {
        await api('do', { Action: 'add', ...settings, URL });
      } catch (err) {
        refused.push({ link: URL, reason: err.message });
      }
    }
    return refused;
  }
  let answers;
  try {
    answers = await api('do', { Action: 'add', ...batch });
  } catch (err) {
    return batch.URLs.map((link) => ({ link, reason: err.message }));
  }
  return batch.URLs.flatMap((link, i) => {
    const answer = (answers || [])[i] || { Error: 'No answer for this link.' };
    return answer.ID ? [] : [{ link, reason: answer.Error }];
  });
}

// Sends the adds of several links, each its own job. The links the engine took leave the field,
// so that a retry sends only the refused ones, each shown with the engine's reason beside it.
async function addSeveral(commands) {
  const refused = [];
  for (const batch of addBatches(commands)) refused.push(...await sendBatch(batch));
  if (refused.length < commands.length) {
    refresh(true);
    toast(addedMessage());
  }
  if (!refused.length) {
    closeBox();
    return;
  }
  if (!$('addForm')) {
    // The dialog was closed meanwhile: the refusal still has to reach the user.
    toast(refused[0].link + ': ' + refused[0].reason);
    return;
  }
  $('addLink').value = refused.map((r) => r.link).join('\n');
  const list = $('addRefused');
  list.innerHTML = refused.map((r) => '<li><code title="' + esc(r.link) + '">' + esc(r.link) + '</code><span>' +
    esc(r.reason) + '</span></li>').join('');
  list.hidden = false;
  complain(refused.length === 1 ? 'This link was not added.' : 'These links were not added.');
  updateAddForm();
}

function addedMessage() {
  return demo ? 'Added a simulated transfer' : 'Added to downloads';
}

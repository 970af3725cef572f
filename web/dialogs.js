'use strict';
// The smaller dialogs: how downloads work, remove, sort; and saving a copy of a finished file.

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

// A finished job's file may go with its entry; an unfinished job has only its partial data.
function removeDialog(id) {
  const job = (data.jobs || []).find((j) => j.ID === id);
  const finished = Boolean(job) && job.Status === 'finished';
  const choice = finished ? '<label class="check"><input type="checkbox" id="removeFile"><span>' + TEXTS.alsoDelete +
    ' <b>' + esc(job.Name) + '</b></span></label>' : '';
  openBox('Remove transfer?', '<p>' + (finished ? TEXTS.removeFinished : TEXTS.removeUnfinished) + '</p>' + choice +
    '<div class="box-actions"><button type="button" class="button" data-action="close">Cancel</button>' +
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

'use strict';
// User actions: one click handler for every element that names an action, the keyboard, paste
// and drop.

// The sidebar as a slide-in panel on narrow screens, and the menu button that says whether it is open.
function setMenuOpen(open) {
  document.body.classList.toggle('menu-open', open);
  document.querySelector('.menu-button').setAttribute('aria-expanded', String(open));
}

function showSection(id) {
  section = id;
  filter = 'All';
  $('search').value = '';
  setMenuOpen(false);
  render(data);
}

// The answer names the request the dialog showed, so that it never reaches another one.
async function answerPairing(action, id, done) {
  if ((await act(action, { ID: id })) !== undefined) toast(done);
}

const ACTIONS = {
  menu: () => setMenuOpen(!document.body.classList.contains('menu-open')),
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
  copyText,
  resumeOnStart: () => {
    settings();
    $('setResume').focus();
  },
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
  retryFailed: () => act('retry', { ID: 'all' }),
  select: (el) => selectRow(el.dataset.id),
  details: (el) => {
    assembly.focus(el.dataset.id);
    detailsDialog(el.dataset.id);
  },
  remove: (el) => removeDialog(el.dataset.id),
  confirm: (el) => act('remove', { ID: el.dataset.id, Delete: Boolean($('removeFile') && $('removeFile').checked) }),
  clear: async () => {
    if ((await act('clear')) !== undefined) toast(TEXTS.cleared);
  },
  open: (el) => data.remote ? toast(TEXTS.onServer) : act('open', { ID: el.dataset.id }),
  save: (el) => saveCopy(el.dataset.id),
  pairallow: (el) => answerPairing('pairallow', el.dataset.id, 'Phone connected'),
  pairdeny: (el) => answerPairing('pairdeny', el.dataset.id, 'Request declined'),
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

// Copies a details line; when the clipboard refuses, its text is selected for the keyboard's copy.
async function copyText(button) {
  try {
    await navigator.clipboard.writeText(button.dataset.copy);
    button.textContent = TEXTS.copied;
  } catch {
    const range = document.createRange();
    range.selectNodeContents(button.previousElementSibling);
    const selection = window.getSelection();
    selection.removeAllRanges();
    selection.addRange(range);
    button.textContent = TEXTS.pressCopy;
  }
}

// Actions that work before the first state arrived.
const WITHOUT_STATE = ['menu', 'close'];

function onClick(event) {
  const body = document.body;
  if (body.classList.contains('menu-open') && !event.target.closest('#sidebar') &&
      !event.target.closest('[data-action="menu"]')) {
    setMenuOpen(false);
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

// Dropped torrent files go to the engine as they are, each becoming a torrent job.
async function addTorrentFiles(files) {
  if (!(data.tools || {}).aria2) {
    toast(TEXTS.torrentNeedsAria2);
    return;
  }
  try {
    for (const file of files) {
      if (demo) await api('torrent', { Name: file.name });
      else await request('torrent', null, { body: await file.arrayBuffer(), type: 'application/x-bittorrent' });
    }
    refresh(true);
    toast(addedMessage());
  } catch (err) {
    toast(err.message);
  }
}

// Pasted or dropped text that the add dialog takes: one link or several, one per line.
function linksText(text) {
  const trimmed = (text || '').trim();
  return /^https?:\/\//i.test(trimmed) || detectLink(trimmed.split(/\s/)[0], 'file').torrent ? trimmed : '';
}

function onPaste(event) {
  if (typing(event.target) || modal.open || !data) return;
  const text = linksText(event.clipboardData.getData('text'));
  if (text) {
    event.preventDefault();
    add(text);
  }
}

// The links of a drop, as a paste would bring them: a link list without its comment lines, or
// the dropped text.
function droppedLinks(transfer) {
  const list = transfer.getData('text/uri-list');
  if (!list) return linksText(transfer.getData('text/plain'));
  return linksText(list.split(/\r?\n/).map((line) => line.trim()).filter((line) => line && !line.startsWith('#'))
    .join('\n'));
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
    const links = droppedLinks(event.dataTransfer);
    const torrents = [...event.dataTransfer.files].filter((file) => /\.torrent$/i.test(file.name));
    if (links) add(links);
    else if (torrents.length) addTorrentFiles(torrents);
  });
}

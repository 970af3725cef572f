'use strict';
// The page's one dialog, its problem line, the toast and the warning line.

let boxClosed = null;
let toastTimer = 0;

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
  setText(el, text);
  setHidden(el, !text);
}

'use strict';
// The dashboard page: the page state shared by its scripts, and start-up, which binds the events
// and polls the engine's state once a second.

let key = '';
let data = null;
let section = 'all';
let filter = 'All';
let sort = 'Newest first';
let detail = '';
let asked = '';
let fetching = false;
let shutdown = false;
let demo = false;
let modal = null;
let demoPreview = null;

const $ = (id) => document.getElementById(id);

// A desktop shell that embeds the page offers a native folder picker under this name.
function nativeFolder() {
  const handlers = window.webkit && window.webkit.messageHandlers;
  return (handlers && handlers.vornFolder) || null;
}

function start() {
  modal = $('modal');
  demo = typeof window.VornDemo === 'function';
  key = demo ? '' : readKey();
  keepKey();
  drawIcons(document);
  modal.addEventListener('close', boxClosedNow);
  document.addEventListener('click', onClick);
  document.addEventListener('keydown', onKey);
  document.addEventListener('paste', onPaste);
  bindDrop();
  bindQueue();
  $('search').addEventListener('input', () => data && render(data));
  $('adForm').addEventListener('submit', askQuenvale);
  window.addEventListener('resize', () => data && drawChart(data.history || []));
  refresh();
  setInterval(refresh, 1000);
}
start();

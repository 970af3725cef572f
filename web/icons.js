'use strict';
// Icons: line drawings on a 24-unit grid in the current text colour, drawn into every element
// that names one.

const ICONS = {
  mark: 'M4 7h8M4 12h12M4 17h8M14 5l6 7-6 7',
  server: 'M4 4h16v6H4zM4 14h16v6H4zM8 7h.01M8 17h.01',
  download: 'M12 4v11M7 10l5 5 5-5M5 20h14',
  chrome: 'M21 12a9 9 0 1 1-18 0a9 9 0 1 1 18 0zM15.5 12a3.5 3.5 0 1 1-7 0a3.5 3.5 0 1 1 7 0zM12 8.5h8.2M9 13.8 4.9 6.5M15 13.8l-4.2 7.1',
  monitor: 'M3 5h18v11H3zM8 20h8M12 16v4',
  settings: 'M15 12a3 3 0 1 1-6 0a3 3 0 1 1 6 0zM12 2.5v3M12 18.5v3M2.5 12h3M18.5 12h3M5.3 5.3l2.1 2.1M16.6 16.6l2.1 2.1M5.3 18.7l2.1-2.1M16.6 7.4l2.1-2.1',
  menu: 'M4 7h16M4 12h16M4 17h16',
  search: 'M17 10.5a6.5 6.5 0 1 1-13 0a6.5 6.5 0 1 1 13 0zM15.5 15.5 20 20',
  plus: 'M12 5v14M5 12h14',
  activity: 'M3 12h4l3-8 4 16 3-8h4',
  peak: 'M4 18l5-6 4 3 7-9M15 6h5v5',
  lanes: 'M3 6h14M14 3l3 3-3 3M3 12h14M14 9l3 3-3 3M3 18h14M14 15l3 3-3 3',
  sort: 'M7 4v16M4 17l3 3 3-3M17 20V4M14 7l3-3 3 3',
  folder: 'M3 6.5A1.5 1.5 0 0 1 4.5 5H9l2 2.5h8.5A1.5 1.5 0 0 1 21 9v9.5a1.5 1.5 0 0 1-1.5 1.5h-15A1.5 1.5 0 0 1 3 18.5z',
  pause: 'M9 6v12M15 6v12',
  play: 'M8 5.5v13l10.5-6.5z',
  more: 'M5 12h.01M12 12h.01M19 12h.01',
  check: 'M5 12.5l4.5 4.5L19 7.5',
  done: 'M21 12a9 9 0 1 1-18 0a9 9 0 1 1 18 0zM8 12.5l2.7 2.7L16 9.8',
  video: 'M4 6h11v12H4zM15 10l5-3v10l-5-3',
  audio: 'M9 18V5l11-2v13M9 18a3 3 0 1 1-6 0a3 3 0 1 1 6 0zM20 16a3 3 0 1 1-6 0a3 3 0 1 1 6 0z',
  archive: 'M4 4h16v4H4zM5 8v12h14V8M10 12h4',
  file: 'M14 3H6v18h12V7zM14 3v4h4',
  doc: 'M14 3H6v18h12V7zM14 3v4h4M9 12h6M9 16h6',
  app: 'M4 4h7v7H4zM13 4h7v7h-7zM4 13h7v7H4zM13 13h7v7h-7z',
  close: 'M6 6l12 12M18 6 6 18',
  retry: 'M20 11a8 8 0 1 0-2.3 5.7M20 4v7h-7',
  link: 'M10 14a4 4 0 0 0 5.7 0l3-3a4 4 0 0 0-5.7-5.7l-1 1M14 10a4 4 0 0 0-5.7 0l-3 3a4 4 0 0 0 5.7 5.7l1-1',
  error: 'M21 12a9 9 0 1 1-18 0a9 9 0 1 1 18 0zM12 7.5v5.5M12 16.5h.01',
  expand: 'M4 9V4h5M20 9V4h-5M4 15v5h5M20 15v5h-5',
  open: 'M14 4h6v6M20 4l-9 9M18 14v5a1 1 0 0 1-1 1H5a1 1 0 0 1-1-1V7a1 1 0 0 1 1-1h5',
  trash: 'M4 7h16M9 7V4.5h6V7M6 7l1 13h10l1-13M10 11v5.5M14 11v5.5',
};
const ICON_STROKES = { more: 3.5, pause: 2.7 };

function icon(name, size = 18) {
  return '<svg class="icon" viewBox="0 0 24 24" width="' + size + '" height="' + size + '" aria-hidden="true" ' +
    'fill="none" stroke="currentColor" stroke-width="' + (ICON_STROKES[name] || 1.75) + '" ' +
    'stroke-linecap="round" stroke-linejoin="round"><path d="' + (ICONS[name] || '') + '"/></svg>';
}

function drawIcons(root) {
  root.querySelectorAll('[data-icon]').forEach((el) => {
    el.innerHTML = icon(el.dataset.icon, Number(el.dataset.size) || 18);
  });
}

'use strict';
// Number, size, time and text formats shared by every part of the page.

const BYTE_UNITS = ['B', 'KB', 'MB', 'GB', 'TB'];

function bytes(value, decimals = 1) {
  if (!(value > 0)) return '0 B';
  const unit = Math.min(4, Math.max(0, Math.floor(Math.log10(value) / 3)));
  const scaled = value / 1000 ** unit;
  return scaled.toFixed(unit === 0 ? 0 : decimals) + ' ' + BYTE_UNITS[unit];
}

function duration(seconds) {
  if (!Number.isFinite(seconds) || seconds <= 0) return 'Estimating';
  const total = Math.ceil(seconds);
  const h = Math.floor(total / 3600);
  const m = Math.floor((total % 3600) / 60);
  const s = total % 60;
  if (h > 0) return h + 'h ' + m + 'm';
  if (m > 0) return m + 'm ' + s + 's';
  return s + 's';
}

const pad2 = (n) => String(n).padStart(2, '0');

function clock(minutes) {
  return pad2(Math.floor(minutes / 60)) + ':' + pad2(minutes % 60);
}

// A time field's text back to minutes of the day; `fallback` when it holds no time.
function minutesOf(text, fallback) {
  const match = /^(\d{1,2}):(\d{2})/.exec(text || '');
  return match ? Number(match[1]) * 60 + Number(match[2]) : fallback;
}

function esc(text) {
  return String(text ?? '').replace(/[&<>"']/g, (c) =>
    ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c]);
}

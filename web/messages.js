'use strict';
// What the page says when something goes wrong or stands still, in one table, and the sentence
// that leads a raw text of the system or the network library that the engine passes on as it is.

const TEXTS = {
  notRunning: 'Marvolin is not running. Start it, then try again.',
  wrongKey: "That key is not this engine's. Use the key in the link Marvolin printed when it started.",
  interrupted: 'Paused when Marvolin stopped: resume to continue.',
  resumeOnStart: 'Resume on start',
  onServer: 'The file is on the server. Use Save to this device to download it.',
  removeUnfinished: 'This removes the queue entry and discards unfinished data.',
  removeFinished: 'This removes the queue entry. The file stays on disk unless you delete it too.',
  alsoDelete: 'Also delete the file',
  cleared: 'Cleared finished transfers. Their files stay on disk.',
  copied: 'Copied',
  pressCopy: 'Press Copy',
  torrentNeedsAria2: 'Torrent files need aria2. Install it under Settings, Tools.',
  notifyDenied: 'Notifications are blocked for this page. Allow them in the browser’s site settings.',
};

// Raw texts, each with the sentence that says what happened and what to do about it.
const RAW_ERRORS = [
  [/^unexpected EOF$/i, 'The server closed the connection before the file was complete. Retry to resume.'],
  [/^(Failure when receiving data from the peer|Recv failure\b.*)$/i,
    'The connection to the server broke off before the file was complete. Retry to resume.'],
  [/no space left on device|not enough space on the disk|disk quota exceeded/i,
    'The disk is full. Free some space, then retry to resume.'],
  [/permission denied|access is denied|read-only file system/i,
    'Marvolin may not write to the download folder. Choose another in Settings, then retry.'],
];

// A job's error as the page shows it: the leading sentence (empty when the engine's text is a
// sentence of its own) and the engine's text, which stays for whoever looks further.
function explainError(text) {
  const raw = String(text || '');
  const known = RAW_ERRORS.find(([pattern]) => pattern.test(raw));
  return { lead: known ? known[1] : '', raw };
}

// The same as one line of markup, the raw text set apart after the sentence.
function errorMarkup(text) {
  const { lead, raw } = explainError(text);
  return lead ? esc(lead) + ' <span class="raw">' + esc(raw) + '</span>' : esc(raw);
}

// A failure of the browser's request itself, before any answer: the engine is not there.
function unreachable(err) {
  return err instanceof TypeError;
}

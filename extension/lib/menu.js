// The context menu's items and the command each click sends to Marvolin.

export const MENU_DOWNLOAD = 'marvolin-download';
export const MENU_VIDEO = 'marvolin-video';

export const MENU_ITEMS = [
  { id: MENU_DOWNLOAD, title: 'Download with Marvolin', contexts: ['link', 'image', 'audio', 'video'] },
  { id: MENU_VIDEO, title: 'Download video', contexts: ['page', 'video'],
    documentUrlPatterns: ['http://*/*', 'https://*/*'] },
];

const web = (link) => /^https?:\/\//i.test(link || '');

// The page the click happened on, named to the site as the referrer: the frame when it has its own.
function pageOf(info) {
  return web(info.frameUrl) ? info.frameUrl : web(info.pageUrl) ? info.pageUrl : '';
}

// The "add" command for a click, or { error } when the click names nothing Marvolin can fetch.
export function menuCommand(info) {
  const page = pageOf(info);
  if (info.menuItemId === MENU_VIDEO) {
    if (!page) return { error: 'Marvolin can download videos only from web pages.' };
    return { command: { Action: 'add', URL: page, Mode: 'video' } };
  }
  const link = info.linkUrl || info.srcUrl || '';
  if (web(link)) {
    const command = { Action: 'add', URL: link };
    if (page) command.Referer = page;
    return { command };
  }
  // A player that streams from the page's own memory (a blob link) is saved from its page.
  if (info.mediaType === 'video' && page) return { command: { Action: 'add', URL: page, Mode: 'video' } };
  return { error: 'Marvolin can download only web links (http or https).' };
}

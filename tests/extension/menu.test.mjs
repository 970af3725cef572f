// The command that each context-menu click sends.
import test from 'node:test';
import assert from 'node:assert/strict';
import { MENU_DOWNLOAD, MENU_VIDEO, MENU_ITEMS, menuCommand } from '../../extension/lib/menu.js';

const PAGE = 'https://news.example/story';

test('the menu offers a link download on links and media, and the video of a page', () => {
  assert.deepEqual(MENU_ITEMS.map((item) => [item.title, item.contexts]), [
    ['Download with Marvolin', ['link', 'image', 'audio', 'video']],
    ['Download video', ['page', 'video']],
  ]);
});

test('each click becomes one add command with the page as referrer', () => {
  const cases = [
    [{ menuItemId: MENU_DOWNLOAD, linkUrl: 'https://cdn.example/a.zip', pageUrl: PAGE },
      { Action: 'add', URL: 'https://cdn.example/a.zip', Referer: PAGE }],
    [{ menuItemId: MENU_DOWNLOAD, srcUrl: 'https://cdn.example/p.jpg', mediaType: 'image', pageUrl: PAGE,
      frameUrl: 'https://embed.example/frame' },
    { Action: 'add', URL: 'https://cdn.example/p.jpg', Referer: 'https://embed.example/frame' }],
    [{ menuItemId: MENU_DOWNLOAD, linkUrl: 'http://files.example/b.iso', pageUrl: 'chrome://newtab/' },
      { Action: 'add', URL: 'http://files.example/b.iso' }],
    [{ menuItemId: MENU_VIDEO, pageUrl: PAGE }, { Action: 'add', URL: PAGE, Mode: 'video' }],
    [{ menuItemId: MENU_DOWNLOAD, srcUrl: 'blob:https://news.example/4f2a', mediaType: 'video', pageUrl: PAGE },
      { Action: 'add', URL: PAGE, Mode: 'video' }],
  ];
  for (const [info, command] of cases) assert.deepEqual(menuCommand(info), { command }, JSON.stringify(info));
});

test('clicks on what Marvolin cannot fetch say so', () => {
  const cases = [
    { menuItemId: MENU_DOWNLOAD, srcUrl: 'data:image/png;base64,AAAA', mediaType: 'image', pageUrl: PAGE },
    { menuItemId: MENU_DOWNLOAD, srcUrl: 'blob:https://news.example/1', mediaType: 'audio', pageUrl: PAGE },
    { menuItemId: MENU_VIDEO, pageUrl: 'file:///home/me/clip.html' },
  ];
  for (const info of cases) assert.match(menuCommand(info).error, /^Marvolin can download/, JSON.stringify(info));
});

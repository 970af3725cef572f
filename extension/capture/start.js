// Injected by the popup into each frame of the tab: loads the recorder into the extension's side of
// the frame (the page's own scripts cannot see it) and tells how well the frame's media suits a
// capture, so that the popup records in the frame that plays.
(async () => (await import(chrome.runtime.getURL('capture/recorder.js'))).mediaScore())();

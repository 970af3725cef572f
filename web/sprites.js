'use strict';
// Small pictures drawn once and then stamped. A canvas animation that redraws its scene many
// times a second mostly repeats the same shapes; copying a finished picture costs the page far
// less than filling its paths again, most of all paths with blur or gradients.

function picture(width, height) {
  if (typeof OffscreenCanvas === 'function') return new OffscreenCanvas(width, height);
  return Object.assign(document.createElement('canvas'), { width, height });
}

// A set of pictures by name, kept while the scale and geometry they were drawn at hold.
function spriteSheet(limit = 2000) {
  let sprites = new Map();
  let drawnFor = '';
  return {
    // Forgets every picture when `geometry` (any text naming the sizes they depend on) changed.
    use(geometry) {
      if (geometry !== drawnFor || sprites.size > limit) sprites = new Map();
      drawnFor = geometry;
    },
    // Copies the picture `key` with its top left corner at (x, y), snapped to the device pixel
    // grid so that the copy stays sharp; `paint(context)` draws it into a box of w × h the first
    // time, in the same units as ctx. Gives the corner where the copy went.
    stamp(ctx, ratio, key, x, y, w, h, paint) {
      let sprite = sprites.get(key);
      if (!sprite) {
        const canvas = picture(Math.max(1, Math.ceil(w * ratio)), Math.max(1, Math.ceil(h * ratio)));
        const context = canvas.getContext('2d');
        context.scale(ratio, ratio);
        paint(context);
        // A finished bitmap is copied as it is; a canvas would be snapshotted at every copy.
        sprite = canvas.transferToImageBitmap ? canvas.transferToImageBitmap() : canvas;
        sprites.set(key, sprite);
      }
      const at = { x: Math.round(x * ratio) / ratio, y: Math.round(y * ratio) / ratio };
      ctx.drawImage(sprite, at.x, at.y, sprite.width / ratio, sprite.height / ratio);
      return at;
    },
  };
}

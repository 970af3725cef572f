'use strict';
// The blocks of the file assembly map and the slabs beneath them, drawn into a canvas context in
// CSS pixels for the map's geometry g: the cell spacing sx, sy and the centre cx, cy.

// Cells along each side of the map's diamond.
const MAP_SIDE = 16;
// The top, left and right face colours of a partly filled or arriving block and of an empty one.
const PARTIAL_FACES = ['rgb(160, 149, 247)', 'rgb(110, 100, 196)', 'rgb(86, 78, 160)'];
const EMPTY_FACES = ['#27364d', '#1c293c', '#16202f'];

// A diamond around (x, y) as the current path.
function mapDiamond(ctx, x, y, rx, ry) {
  ctx.beginPath();
  ctx.moveTo(x, y - ry);
  ctx.lineTo(x + rx, y);
  ctx.lineTo(x, y + ry);
  ctx.lineTo(x - rx, y);
  ctx.closePath();
}

// The three recessed layers beneath the grid.
function drawMapSlabs(ctx, g) {
  for (let layer = 3; layer >= 1; layer--) {
    const drop = layer * g.sy * 0.9;
    mapDiamond(ctx, g.cx, g.cy - g.sy + drop, MAP_SIDE * g.sx + layer * 3, MAP_SIDE * g.sy + layer * 1.6);
    ctx.fillStyle = 'rgba(20, 30, 46, ' + (0.9 - layer * 0.18) + ')';
    ctx.fill();
    ctx.strokeStyle = 'rgba(114, 242, 193, ' + 0.05 * (4 - layer) + ')';
    ctx.lineWidth = 1;
    ctx.stroke();
  }
}

// The look of a block, as a sprite name: "full" with its cell (the hue shifts with row and
// column), "part" or "empty".
function blockLook(value, cell, i) {
  if (value > 0.9999) return 'full' + i;
  return value > 0 || cell ? 'part' : 'empty';
}

// The top, left and right face colours of a look.
function blockColors(look) {
  if (look.startsWith('full')) {
    const i = Number(look.slice(4));
    const a = i % MAP_SIDE;
    const b = Math.floor(i / MAP_SIDE);
    const hue = 152 + ((a + b) / (2 * MAP_SIDE - 2)) * 26 + (a - b) * 0.4;
    return ['hsl(' + hue + ', 82%, 66%)', 'hsl(' + hue + ', 56%, 40%)', 'hsl(' + hue + ', 52%, 31%)'];
  }
  return look === 'part' ? PARTIAL_FACES : EMPTY_FACES;
}

// A block standing on (x, y), `height` tall: its left, right and top faces, outlined in white
// when `outline` (the hovered one).
function drawBlock(ctx, g, x, y, height, colors, outline) {
  const rx = g.sx * 0.86;
  const ry = g.sy * 0.86;
  const top = y - height;
  ctx.beginPath();
  ctx.moveTo(x - rx, top);
  ctx.lineTo(x, top + ry);
  ctx.lineTo(x, y + ry);
  ctx.lineTo(x - rx, y);
  ctx.closePath();
  ctx.fillStyle = colors[1];
  ctx.fill();
  ctx.beginPath();
  ctx.moveTo(x + rx, top);
  ctx.lineTo(x, top + ry);
  ctx.lineTo(x, y + ry);
  ctx.lineTo(x + rx, y);
  ctx.closePath();
  ctx.fillStyle = colors[2];
  ctx.fill();
  mapDiamond(ctx, x, top, rx, ry);
  ctx.fillStyle = colors[0];
  ctx.fill();
  if (outline) {
    ctx.strokeStyle = '#ffffff';
    ctx.lineWidth = 1.4;
    ctx.stroke();
  }
}

// Darkens a drawn block by `share`, as drawing its colours that much darker would.
function shadeBlock(ctx, g, block, share) {
  const rx = g.sx * 0.86;
  const ry = g.sy * 0.86;
  const top = block.y - block.height;
  ctx.beginPath();
  ctx.moveTo(block.x, top - ry);
  ctx.lineTo(block.x + rx, top);
  ctx.lineTo(block.x + rx, block.y);
  ctx.lineTo(block.x, block.y + ry);
  ctx.lineTo(block.x - rx, block.y);
  ctx.lineTo(block.x - rx, top);
  ctx.closePath();
  ctx.fillStyle = 'rgba(0, 0, 0, ' + share + ')';
  ctx.fill();
}

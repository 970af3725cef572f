'use strict';
// The file assembly panel: an isometric map of 256 blocks, one per 256th of the selected file,
// filled by the bytes the engine reports, with the cells where streams write next and curves
// for those streams. The map never fills ahead of the engine's own figures.

// Cell values of a job: the fraction of each of `count` equal spans of the file that its ranges
// cover, and the cells where a busy range writes next.
function jobCoverage(job, count = 256) {
  const cells = new Array(count).fill(0);
  const incoming = new Set();
  if (job && job.Status === 'finished') return { cells: cells.fill(1), incoming: [] };
  if (!job || !(job.Size > 0)) return { cells, incoming: [] };
  const running = job.Status === 'running';
  const spans = job.Parts && job.Parts.length ? job.Parts
    : [{ Start: 0, Pos: job.Done || 0, End: job.Size, Busy: running }];
  const scaled = (offset) => Math.min(1, Math.max(0, offset / job.Size)) * count;
  for (const span of spans) {
    const a = scaled(span.Start);
    const b = scaled(span.Pos);
    for (let i = Math.floor(a); i < Math.ceil(b) && i < count; i++) {
      cells[i] = Math.min(1, cells[i] + Math.min(i + 1, b) - Math.max(i, a));
    }
    if (span.Busy && span.Pos < span.End && running && b < count) incoming.add(Math.floor(b));
  }
  return { cells, incoming: [...incoming] };
}

const assembly = (() => {
  const COUNT = 256;
  const SIDE = MAP_SIDE;
  const FILL_MS = 925;
  // While the map changes from frame to frame (new bytes easing in, arriving blocks pulsing), it is
  // drawn at most this often: both change slowly, and the pulses along the curves move by
  // themselves.
  const FRAME_MS = 100;
  const STREAM_COLORS = ['#b29aff', '#9aabff', '#79deff', '#8dfce0'];

  let old = new Array(COUNT).fill(0);
  let next = old;
  let gained = [];
  let since = 0;
  let selected = '';
  let incoming = [];
  let hover = -1;
  let onScreen = true;
  let job = null;
  let shownId = '';
  let pickerKey = '';
  let pickerJobs = [];
  let pickerOpen = false;
  // The figures the map was last drawn from.
  let sceneDrawn = '';
  // The stream curves of the drawn figures, and whether the last frame was drawn while the map
  // changed from frame to frame.
  let curves = [];
  let eased = false;
  let pulses = null;
  const contexts = new Map();
  let looping = false;
  let lastFrame = 0;
  let expanded = false;
  let drawn = [];
  let bound = false;
  let sheet = null;
  // The canvas's size in CSS pixels, read again only after a resize: reading it in every frame
  // would make the browser lay out the page each time.
  let canvasSize = null;

  const el = (id) => document.getElementById(id);
  let motion = null;
  const reduced = () => {
    motion = motion || window.matchMedia('(prefers-reduced-motion: reduce)');
    return motion.matches;
  };
  const running = () => Boolean(job && job.Status === 'running');

  function progress(now) {
    return reduced() ? 1 : Math.min(1, Math.max(0, (now - since) / FILL_MS));
  }

  function shown(now) {
    const t = progress(now);
    return next.map((value, i) => old[i] + t * (value - old[i]));
  }

  function moving(now) {
    return running() && (job.Speed > 0 || now - since < 1000) && onScreen && !document.hidden && !reduced();
  }

  function pick(jobs) {
    const chosen = jobs.find((j) => j.ID === selected);
    if (!chosen) selected = '';
    return chosen || jobs.find((j) => j.Status === 'running') || jobs[0] || null;
  }

  // The picker lists every job only while the user is at it (it has the focus or is pressed);
  // otherwise it holds just the job on display, so that a long history puts no thousands of
  // entries into the page.
  function fillPicker(jobs) {
    pickerJobs = jobs;
    const picker = el('asmPick');
    const entries = pickerOpen ? jobs : job ? [job] : [];
    const key = entries.map((j) => j.ID + '\u0000' + j.Name).join('\u0001');
    if (key !== pickerKey || !picker.options.length) {
      pickerKey = key;
      picker.innerHTML = entries.length
        ? entries.map((j) => '<option value="' + esc(j.ID) + '">' + esc(j.Name) + '</option>').join('')
        : '<option value="">No file selected</option>';
      picker.disabled = !jobs.length;
    }
    if (job && picker.value !== job.ID) picker.value = job.ID;
  }

  function openPicker() {
    if (pickerOpen) return;
    pickerOpen = true;
    fillPicker(pickerJobs);
  }

  function closePicker() {
    pickerOpen = false;
    fillPicker(pickerJobs);
  }

  function retarget(cov) {
    const now = performance.now();
    const changed = !job || job.ID !== shownId || cov.cells.some((v, i) => v !== next[i]) || !running();
    incoming = cov.incoming;
    if (!changed) return;
    const from = job && job.ID === shownId && running() ? shown(now) : cov.cells;
    gained = cov.cells.map((v, i) => v > from[i]);
    old = from;
    next = cov.cells;
    since = now;
    shownId = job ? job.ID : '';
  }

  function percentText(j) {
    return Math.min(100, (j.Done / j.Size) * 100).toFixed(1) + '%';
  }

  function phaseText(j) {
    if (!j) return 'Idle';
    if (j.Status === 'running') return j.Mode === 'video' ? 'yt-dlp' : j.Phase || 'Transferring';
    if (j.Status === 'verifying') return 'Verifying';
    return j.Status.charAt(0).toUpperCase() + j.Status.slice(1);
  }

  function writeTexts() {
    const sized = job && job.Size > 0;
    const transfer = job ? vornTransfer(job) : null;
    setText(el('asmFigure'), !job ? 'Ready' : sized ? percentText(job) : bytes(job.Done));
    setText(el('asmLine'), !job ? 'Waiting for a file'
      : sized ? bytes(job.Done) + ' of ' + bytes(job.Size) : 'Received · total unknown');
    const hint = el('asmHint');
    setText(hint, !job ? '256 blocks'
      : transfer.active ? 'Accelerating · ' + transfer.streams + ' parallel streams' : transfer.label);
    hint.classList.toggle('hot', Boolean(transfer && transfer.active));
    setText(el('asmPhase'), phaseText(job));
    const label = !job ? 'No transfer selected'
      : job.Name + ' · ' + (sized ? percentText(job) : bytes(job.Done)) + ' received';
    if (el('asmCanvas').getAttribute('aria-label') !== label) el('asmCanvas').setAttribute('aria-label', label);
  }

  // Geometry of the diamond: cell (column a, row b) and its block height for a value.
  function layout(w, h) {
    const sx = Math.min(0.297 * w, 0.85 * h) / SIDE;
    const sy = Math.min(0.59 * sx, (0.398 * h) / SIDE);
    return { sx, sy, cx: 0.66 * w, cy: 0.51 * h };
  }

  function position(g, i) {
    const a = i % SIDE;
    const b = Math.floor(i / SIDE);
    return { a, b, x: g.cx + g.sx * (a - b), y: g.cy + g.sy * (a + b - SIDE) };
  }

  // The slabs in the box they cover, as one sprite.
  function stampSlabs(ctx, g, ratio) {
    const rx = SIDE * g.sx + 3 * 3 + 2;
    const top = g.cy - g.sy + g.sy * 0.9 - (SIDE * g.sy + 1.6) - 2;
    const bottom = g.cy - g.sy + 3 * g.sy * 0.9 + SIDE * g.sy + 3 * 1.6 + 2;
    sheet.stamp(ctx, ratio, 'slabs', g.cx - rx, top, 2 * rx, bottom - top, (c) => {
      c.translate(rx - g.cx, -top);
      drawMapSlabs(c, g);
    });
  }

  // The top of block i at its value, where its stream's curve ends.
  function blockTop(g, i, value) {
    const p = position(g, i);
    return { x: p.x, y: p.y - (0.25 + 1.14 * value) * g.sy - (i === hover ? g.sy : 0) };
  }

  // Whether two boxes ({ x0, y0, x1, y1 }) overlap.
  const overlap = (a, b) => a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;

  // Every block, back to front, or with `boxes` those reaching into them. Each is stamped from a
  // sprite of its look and height (to the device pixel); only the hovered one, outlined, is drawn
  // as paths. An arriving block of a moving job pulses in brightness: a shade over it, before the
  // blocks in front of it are drawn.
  function drawCells(ctx, g, values, now, ratio, boxes) {
    const t = progress(now);
    const pulsing = moving(now);
    const arriving = new Set(incoming);
    const rx = g.sx * 0.86;
    const ry = g.sy * 0.86;
    for (let i = 0; i < COUNT; i++) {
      const p = position(g, i);
      const value = values[i];
      let height = (0.25 + 1.14 * value) * g.sy;
      if (running() && gained[i] && t < 1) height += 0.76 * g.sy * Math.sin(Math.PI * t);
      if (i === hover) height += g.sy;
      const reach = { x0: p.x - rx - 2, y0: p.y - height - ry - 2, x1: p.x + rx + 2, y1: p.y + ry + 2 };
      if (boxes && !boxes.some((box) => overlap(box, reach))) continue;
      const look = blockLook(value, arriving.has(i), i);
      let block = { x: p.x, y: p.y, height };
      if (i === hover) {
        drawBlock(ctx, g, p.x, p.y, height, blockColors(look), true);
      } else {
        const steps = Math.round(height * ratio);
        const h = steps / ratio;
        const at = sheet.stamp(ctx, ratio, look + ':' + steps, p.x - rx - 1, p.y - h - ry - 1, 2 * rx + 2,
          h + 2 * ry + 2, (c) => drawBlock(c, g, rx + 1, h + ry + 1, h, blockColors(look), false));
        block = { x: at.x + rx + 1, y: at.y + h + ry + 1, height: h };
      }
      if (pulsing && arriving.has(i)) shadeBlock(ctx, g, block, 0.18 * (1 - Math.sin(now / 160 + p.a)));
      drawn[i] = { x: p.x, y: p.y - height, a: p.a, b: p.b };
    }
  }

  // The boxes of the blocks that change from frame to frame, each as tall as it gets, in whole
  // device pixels: those easing to new bytes (`easing`) and, while they pulse, the arriving ones.
  function changingBoxes(g, ratio, easing, pulsing) {
    const cells = new Set(pulsing ? incoming : []);
    if (easing) for (let i = 0; i < COUNT; i++) if (old[i] !== next[i]) cells.add(i);
    const rx = g.sx * 0.86 + 3;
    const ry = g.sy * 0.86 + 3;
    const snap = (v, round) => round(v * ratio) / ratio;
    return [...cells].map((i) => {
      const p = position(g, i);
      const tallest = (0.25 + 1.14 * Math.max(old[i], next[i]) + 0.76 + (i === hover ? 1 : 0)) * g.sy;
      return { x0: snap(p.x - rx, Math.floor), y0: snap(p.y - tallest - ry, Math.floor),
        x1: snap(p.x + rx, Math.ceil), y1: snap(p.y + ry, Math.ceil) };
    });
  }

  // The streams while the job runs with positive speed: up to 64 curves, back to front, each from
  // the left edge of the panel to the top its cell reaches at the engine's figures.
  function streamCurves(g, w, h) {
    if (!running() || !(job.Speed > 0) || !incoming.length) return [];
    const cells = incoming.slice().sort((i, k) => {
      const pi = position(g, i);
      const pk = position(g, k);
      return pi.a + pi.b - (pk.a + pk.b);
    }).slice(0, 64);
    const faint = cells.length > 28;
    return cells.map((cell, k) => {
      const end = blockTop(g, cell, next[cell]);
      const startY = h * (0.18 + (0.64 * (k + 0.5)) / cells.length);
      return { start: { x: 0, y: startY }, c1: { x: w * 0.3, y: startY },
        c2: { x: end.x - g.sx * 5, y: end.y - g.sy * 5 }, end, color: STREAM_COLORS[k % 4], faint,
        phase: k / cells.length };
    });
  }

  function drawCurves(ctx, curves) {
    ctx.lineWidth = 1.2;
    for (const c of curves) {
      ctx.beginPath();
      ctx.moveTo(c.start.x, c.start.y);
      ctx.bezierCurveTo(c.c1.x, c.c1.y, c.c2.x, c.c2.y, c.end.x, c.end.y);
      ctx.strokeStyle = c.color;
      ctx.globalAlpha = c.faint ? 0.22 : 0.42;
      ctx.stroke();
    }
    ctx.globalAlpha = 1;
  }

  function drawTooltip(ctx, w, h, values) {
    if (hover < 0 || !job || !(job.Size > 0)) return;
    const first = Math.floor((hover * job.Size) / COUNT);
    const last = Math.max(first, Math.ceil(((hover + 1) * job.Size) / COUNT) - 1);
    const lines = ['Block ' + (hover + 1) + ' / 256 · ' + Math.floor(values[hover] * 100) + '%',
      bytes(first, 2) + ' to ' + bytes(last, 2)];
    ctx.font = '600 12px system-ui, sans-serif';
    const width = Math.max(...lines.map((line) => ctx.measureText(line).width)) + 20;
    const height = 44;
    const cell = drawn[hover];
    const x = Math.min(Math.max(4, cell.x - width / 2), w - width - 4);
    const y = Math.min(Math.max(4, cell.y - height - 14), h - height - 4);
    ctx.fillStyle = 'rgba(11, 14, 20, 0.94)';
    ctx.strokeStyle = 'rgba(184, 156, 255, 0.55)';
    ctx.lineWidth = 1;
    ctx.beginPath();
    ctx.roundRect(x, y, width, height, 8);
    ctx.fill();
    ctx.stroke();
    ctx.fillStyle = '#f2f4f8';
    ctx.fillText(lines[0], x + 10, y + 18);
    ctx.fillStyle = '#9aa0ae';
    ctx.font = '12px system-ui, sans-serif';
    ctx.fillText(lines[1], x + 10, y + 35);
  }

  // A canvas of the map sized to w × h CSS pixels at `ratio`, cleared (with `boxes` only those,
  // and clipped to them until restored), and its context in CSS pixels.
  function cleared(canvas, w, h, ratio, boxes = null) {
    if (canvas.width !== Math.round(w * ratio) || canvas.height !== Math.round(h * ratio)) {
      canvas.width = Math.round(w * ratio);
      canvas.height = Math.round(h * ratio);
    }
    if (!contexts.has(canvas)) contexts.set(canvas, canvas.getContext('2d'));
    const ctx = contexts.get(canvas);
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    ctx.save();
    if (boxes) {
      ctx.beginPath();
      for (const box of boxes) ctx.rect(box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0);
      ctx.clip();
    }
    ctx.clearRect(0, 0, w, h);
    return ctx;
  }

  // The map is drawn when its figures changed; while new bytes ease in and arriving blocks pulse,
  // only those blocks are drawn again, with what lies under and in front of them. The curves and
  // the tooltip lie on a canvas of their own above the blocks, drawn with the figures; the pulses
  // along the curves move by themselves.
  function draw(now = performance.now()) {
    const canvas = el('asmCanvas');
    canvasSize = canvasSize || { w: canvas.clientWidth, h: canvas.clientHeight };
    const { w, h } = canvasSize;
    if (!w || !h) return;
    const ratio = Math.min(2, window.devicePixelRatio || 1);
    const g = layout(w, h);
    const animate = moving(now);
    const changing = (old !== next && progress(now) < 1) || (animate && incoming.length > 0);
    // Pulses travel at a pace that rises with the logarithm of the speed.
    const pace = job && job.Speed > 0 ? 0.18 + 0.07 * Math.log10(job.Speed + 1) : 0;
    const figures = [w, h, ratio, hover, shownId, job && job.Status, job && job.Size, pace.toFixed(2), animate,
      next.join(), incoming.join()].join('|');
    const changed = figures !== sceneDrawn;
    // The frame after the easing ended still draws the blocks at their new values.
    if (!changed && !changing && !eased) return;
    eased = changing;
    sceneDrawn = figures;
    const values = shown(now);
    const boxes = changed ? null : changingBoxes(g, ratio, old !== next, animate);
    const ctx = cleared(canvas, w, h, ratio, boxes);
    sheet = sheet || spriteSheet();
    sheet.use(g.sx + 'x' + g.sy + '@' + ratio);
    stampSlabs(ctx, g, ratio);
    drawCells(ctx, g, values, now, ratio, boxes);
    ctx.restore();
    if (changed) {
      curves = streamCurves(g, w, h);
      pulses = pulses || assemblyMotion(el('asmMotion'));
      pulses.show(animate ? curves : [], pace, g.sx * 4);
    }
    // The tooltip tells the hovered block's fill, which changes while it eases.
    if (changed || hover >= 0) {
      const over = cleared(el('asmOver'), w, h, ratio);
      drawCurves(over, curves);
      drawTooltip(over, w, h, values);
      over.restore();
    }
  }

  // While the map changes from frame to frame, it is drawn at most every FRAME_MS.
  function loop() {
    if (looping) return;
    looping = true;
    const frame = (now) => {
      if (!moving(now)) {
        looping = false;
        draw(now);
        return;
      }
      if (now - lastFrame >= FRAME_MS) {
        lastFrame = now;
        draw(now);
      }
      // Sleeps until the next frame is due instead of waking at every display refresh.
      setTimeout(() => requestAnimationFrame(frame), Math.max(0, FRAME_MS - (performance.now() - lastFrame) - 8));
    };
    requestAnimationFrame(frame);
  }

  function redraw() {
    draw();
    loop();
  }

  function hoverAt(event) {
    const canvas = el('asmCanvas');
    const box = canvas.getBoundingClientRect();
    const g = layout(canvas.clientWidth, canvas.clientHeight);
    const px = event.clientX - box.left;
    const py = event.clientY - box.top;
    const dx = 0.91 * g.sx;
    const dy = 0.91 * g.sy;
    let found = -1;
    drawn.forEach((cell, i) => {
      if (Math.abs(px - cell.x) / dx + Math.abs(py - cell.y) / (1.5 * dy) <= 1.25) found = i;
    });
    setHover(found);
  }

  function resized() {
    canvasSize = null;
    draw();
  }

  function setHover(cell) {
    if (cell === hover) return;
    hover = cell;
    draw();
  }

  function setExpanded(on) {
    expanded = on;
    el('asmPanel').classList.toggle('expanded', on);
    document.body.classList.toggle('noscroll', on);
    const button = el('asmExpand');
    const label = on ? 'Close expanded view' : 'Expand file assembly';
    button.setAttribute('aria-label', label);
    button.title = label;
    button.setAttribute('aria-pressed', String(on));
    requestAnimationFrame(resized);
  }

  function bind() {
    if (bound) return;
    bound = true;
    const canvas = el('asmCanvas');
    canvas.addEventListener('mousemove', hoverAt);
    canvas.addEventListener('mouseleave', () => setHover(-1));
    const picker = el('asmPick');
    for (const opening of ['pointerdown', 'focus', 'keydown']) picker.addEventListener(opening, openPicker);
    picker.addEventListener('blur', closePicker);
    picker.addEventListener('change', (event) => {
      selected = event.target.value;
      update(data ? data.jobs : []);
    });
    el('asmExpand').addEventListener('click', () => setExpanded(!expanded));
    document.addEventListener('keydown', (event) => {
      if (event.key === 'Escape' && expanded && !document.querySelector('dialog[open]')) setExpanded(false);
    });
    window.addEventListener('resize', resized);
    if ('ResizeObserver' in window) new ResizeObserver(resized).observe(canvas);
    document.addEventListener('visibilitychange', redraw);
    window.matchMedia('(prefers-reduced-motion: reduce)').addEventListener('change', redraw);
    if ('IntersectionObserver' in window) {
      new IntersectionObserver((entries) => {
        onScreen = entries[entries.length - 1].isIntersecting;
        redraw();
      }).observe(canvas);
    }
  }

  function update(jobs) {
    bind();
    job = pick(jobs || []);
    fillPicker(jobs || []);
    retarget(jobCoverage(job));
    writeTexts();
    redraw();
  }

  function focus(id) {
    selected = id;
    update(data ? data.jobs : []);
  }

  return {
    update, focus, coverage: jobCoverage,
    get expanded() { return expanded; },
  };
})();

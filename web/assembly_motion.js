'use strict';
// The pulses of the file assembly map: a bright dot travelling along each stream's curve and the
// glow it makes at its cell. They are elements that the browser's compositor animates, so that a
// running download costs the page nothing between two states, where pulses drawn into the map's
// canvas would have it drawn anew 30 times a second.

// Points of a pulse's path along its curve, joined by straight steps: few, since setting up the
// keyframes of 64 pulses is most of what a new state costs them.
const PULSE_POINTS = 12;
// The glow at the cell rises over the last tenth of the pulse's way.
const GLOW_FRAMES = [{ opacity: 0, offset: 0 }, { opacity: 0, offset: 0.9 }, { opacity: 0.6, offset: 1 }];

// The point at t (0 to 1) of a cubic Bézier curve.
function bezierPoint(p0, p1, p2, p3, t) {
  const u = 1 - t;
  const f = (k) => u * u * u * p0[k] + 3 * u * u * t * p1[k] + 3 * u * t * t * p2[k] + t * t * t * p3[k];
  return { x: f('x'), y: f('y') };
}

// The keyframes that move a dot of `radius` along a curve: its centre on the curve's points.
function pulseFrames(curve, radius) {
  return Array.from({ length: PULSE_POINTS + 1 }, (_, n) => {
    const p = bezierPoint(curve.start, curve.c1, curve.c2, curve.end, n / PULSE_POINTS);
    return { transform: 'translate(' + (p.x - radius).toFixed(1) + 'px, ' + (p.y - radius).toFixed(1) + 'px)' };
  });
}

// The pulses shown in `layer` (an element over the map's canvas, in its coordinates).
function assemblyMotion(layer) {
  // One entry per shown curve: its dot and glow, their animations and what they were set up for.
  let shown = [];
  // The cycle all pulses share: a pulse at phase p is at p + (now − start) / duration of its way.
  let cycle = { start: 0, duration: 0 };

  // A new pace keeps every pulse where it is, so that a change of speed makes none of them jump.
  function repace(duration) {
    if (Math.abs(duration - cycle.duration) <= 0.01 * duration) return false;
    const now = document.timeline.currentTime;
    const at = cycle.duration ? ((now - cycle.start) / cycle.duration) % 1 : 0;
    cycle = { start: now - at * duration, duration };
    return true;
  }

  function retime(entry, phase) {
    for (const animation of entry.animations) {
      animation.effect.updateTiming({ duration: cycle.duration, iterationStart: phase });
      animation.startTime = cycle.start;
    }
  }

  function added() {
    const dot = document.createElement('i');
    dot.className = 'asm-pulse';
    const glow = document.createElement('i');
    glow.className = 'asm-glow';
    layer.append(glow, dot);
    const endless = { iterations: Infinity, easing: 'linear', fill: 'both' };
    const animations = [dot.animate([], endless), glow.animate(GLOW_FRAMES, endless)];
    return { dot, glow, drawn: '', phase: -1, animations };
  }

  function removed(entry) {
    for (const animation of entry.animations) animation.cancel();
    entry.dot.remove();
    entry.glow.remove();
  }

  // Shows one pulse per curve ({ start, c1, c2, end, color, faint, phase }) at `pace` ways a
  // second; glows are `glow` pixels wide. Parts that are already as asked are left alone.
  function show(curves, pace, glow) {
    while (shown.length > curves.length) removed(shown.pop());
    if (!curves.length) return;
    const paced = repace(1000 / pace);
    curves.forEach((curve, k) => {
      const entry = shown[k] || (shown[k] = added());
      const radius = curve.faint ? 1.8 : 2.4;
      // To the whole pixel: a block that grows by a fraction of one keeps its pulse's path.
      const drawn = [curve.start.y, curve.end.x, curve.end.y, glow].map(Math.round).join() + curve.color + radius;
      if (entry.drawn !== drawn) {
        entry.drawn = drawn;
        Object.assign(entry.dot.style, { width: 2 * radius + 'px', height: 2 * radius + 'px',
          boxShadow: '0 0 10px ' + curve.color });
        entry.animations[0].effect.setKeyframes(pulseFrames(curve, radius));
        Object.assign(entry.glow.style, { left: curve.end.x - glow / 2 + 'px', top: curve.end.y - glow / 2 + 'px',
          width: glow + 'px', height: glow + 'px' });
      }
      if (paced || entry.phase !== curve.phase) {
        entry.phase = curve.phase;
        retime(entry, curve.phase);
      }
    });
  }

  return { show };
}

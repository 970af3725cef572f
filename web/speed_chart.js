'use strict';
// The speed chart: the throughput of the last 60 seconds as a smooth line.

// What the chart shows now: the same history at the same size draws the same picture, so a poll
// that brings nothing new repaints nothing.
let chartDrawn = '';

function drawChart(history) {
  const canvas = $('chart');
  const w = canvas.clientWidth;
  const h = canvas.clientHeight;
  if (!w || !h) return;
  const ratio = window.devicePixelRatio || 1;
  const values = history.length ? history : [0];
  const top = Math.max(1, ...values) * 1.12;
  // Below two bytes a second the chart shows its still pattern, whatever the samples are.
  const waiting = top < 2;
  const drawing = w + 'x' + h + '@' + ratio + ':' + (waiting ? 'waiting' : history.join(','));
  if (drawing === chartDrawn) return;
  chartDrawn = drawing;
  canvas.width = Math.round(w * ratio);
  canvas.height = Math.round(h * ratio);
  const ctx = canvas.getContext('2d');
  ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
  ctx.clearRect(0, 0, w, h);

  ctx.setLineDash([3, 5]);
  ctx.strokeStyle = 'rgba(154, 159, 174, 0.16)';
  ctx.lineWidth = 1;
  for (let i = 0; i <= 4; i++) {
    const y = 6 + (i * (h - 10)) / 4;
    const x = (i * w) / 4;
    ctx.beginPath();
    ctx.moveTo(0, y);
    ctx.lineTo(w, y);
    ctx.moveTo(x, 0);
    ctx.lineTo(x, h);
    ctx.stroke();
  }
  ctx.setLineDash([]);

  if (waiting) {
    drawWaiting(ctx, w, h);
    return;
  }
  const n = values.length;
  const points = values.map((v, i) => ({
    x: 2 + ((w - 8) * i) / Math.max(1, n - 1),
    y: h - 5 - (v / top) * (h - 10),
  }));
  const curve = () => {
    ctx.beginPath();
    ctx.moveTo(points[0].x, points[0].y);
    for (let i = 1; i < n; i++) {
      const mid = (points[i - 1].x + points[i].x) / 2;
      ctx.bezierCurveTo(mid, points[i - 1].y, mid, points[i].y, points[i].x, points[i].y);
    }
  };
  const last = points[n - 1];
  curve();
  ctx.lineTo(last.x, h);
  ctx.lineTo(points[0].x, h);
  ctx.closePath();
  const fill = ctx.createLinearGradient(0, 0, 0, h);
  fill.addColorStop(0, 'rgba(114, 242, 193, 0.30)');
  fill.addColorStop(1, 'rgba(114, 242, 193, 0)');
  ctx.fillStyle = fill;
  ctx.fill();
  curve();
  ctx.strokeStyle = '#72f2c1';
  ctx.lineWidth = 2.25;
  ctx.shadowColor = 'rgba(114, 242, 193, 0.55)';
  ctx.shadowBlur = 10;
  ctx.stroke();
  ctx.shadowBlur = 0;
  ctx.fillStyle = 'rgba(114, 242, 193, 0.25)';
  ctx.beginPath();
  ctx.arc(last.x, last.y, 7, 0, Math.PI * 2);
  ctx.fill();
  ctx.fillStyle = '#72f2c1';
  ctx.beginPath();
  ctx.arc(last.x, last.y, 3.5, 0, Math.PI * 2);
  ctx.fill();
}

// The still pattern of an idle chart.
function drawWaiting(ctx, w, h) {
  ctx.lineWidth = 1;
  for (let k = 0; k < 21; k++) {
    const base = h * (0.22 + (0.62 * k) / 20);
    ctx.beginPath();
    for (let x = 0; x <= w; x += 6) {
      const y = base + Math.sin((x / w) * Math.PI * 3 + k * 0.42) * h * 0.05 * (1 - k / 30);
      if (x === 0) ctx.moveTo(x, y);
      else ctx.lineTo(x, y);
    }
    ctx.strokeStyle = 'rgba(114, 242, 193, ' + (0.035 + 0.03 * Math.sin(k / 3)) + ')';
    ctx.stroke();
  }
  ctx.fillStyle = '#9a9fae';
  ctx.font = '12px system-ui, sans-serif';
  ctx.fillText('Waiting for transfers', 10, 20);
}

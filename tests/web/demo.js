// A simulated engine behind the page's demo hook (window.VornDemo), for screenshots and for
// looking at the page without an engine. Injected into the page before its own scripts run.
(function () {
  'use strict';
  const MB = 1000000;
  const now = Date.now();
  let last = now;
  let serial = 0;
  const id = () => (++serial).toString(16).padStart(24, 'a');

  function ranges(size, count, filled) {
    const parts = [];
    const span = Math.floor(size / count);
    for (let i = 0; i < count; i++) {
      const start = i * span;
      const end = i === count - 1 ? size : start + span;
      const pos = Math.min(end, start + Math.floor(span * filled[i % filled.length]));
      parts.push({ Start: start, Pos: pos, End: end, Busy: pos < end });
    }
    return parts;
  }

  const base = { URL: '', Validator: '', Referer: '', Mirrors: [], Expect: '', SHA256: '', Error: '', Quality: 'best',
    Source: 'Dashboard', IdleSeconds: 0, Target: 0, Ceiling: 64, Automatic: true, Protocol: '', Phase: '', Dir: '',
    Owner: '', Ended: 0, Sources: 0, RetryAt: 0, Retries: 0, Parts: null, Lanes: 0, Speed: 0, Done: 0, Size: 0 };
  const job = (fields) => ({ ...base, ID: id(), Created: now - serial * 60000, ...fields });

  const iso = 6_140_000_000;
  const state = {
    jobs: [
      job({ Name: 'ubuntu-24.04.1-desktop-amd64.iso', Host: 'releases.ubuntu.com', Mode: 'file', Status: 'running',
        Size: iso, Lanes: 12, Target: 12, Protocol: 'HTTP/1.1', Phase: 'Steady', Sources: 3,
        Mirrors: ['', ''], Parts: ranges(iso, 12, [0.62, 0.48, 0.7, 0.55, 0.41, 0.66]) }),
      job({ Name: 'Video from www.youtube.com', Host: 'www.youtube.com', Mode: 'video', Status: 'running', Size: 0,
        Done: 48 * MB, Protocol: 'yt-dlp', Phase: 'Downloading video', Source: 'Chrome' }),
      job({ Name: 'openstreetmap-europe-latest.osm.pbf', Host: 'download.geofabrik.de', Mode: 'file', Status: 'queued',
        Size: 0 }),
      job({ Name: 'field-recordings-vol2.flac', Host: 'archive.org', Mode: 'file', Status: 'finished',
        Size: 412 * MB, Done: 412 * MB, Protocol: 'HTTP/1.1', SHA256: 'e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855' }),
      job({ Name: 'design-systems-handbook.pdf', Host: 'assets.example.org', Mode: 'file', Status: 'paused',
        Size: 86 * MB, Done: 31 * MB, Parts: ranges(86 * MB, 4, [0.5, 0.3, 0.4, 0.2]) }),
      job({ Name: 'toolchain-arm64-2024.11.tar.xz', Host: 'mirror.example.net', Mode: 'file', Status: 'failed',
        Size: 980 * MB, Done: 120 * MB, Error: 'The server stopped sending data. Retry to continue from 120 MB.' }),
    ],
    history: Array.from({ length: 60 }, (_, i) => Math.round((38 + 14 * Math.sin(i / 6) + (i % 7)) * MB)),
    peak: 64_200_000, received: 5_412_000_000,
    limit: 3, connections: 64, adaptive: true, rateLimit: 0, skipVerify: false, autoResume: false, schedule: false,
    from: 60, until: 420, waiting: false, http3: false, boost: true, signIn: '', lan: false, open: false,
    pairRequest: null, addresses: null, port: '17839', paired: true, dir: 'C:\\Users\\You\\Downloads\\Vorn',
    home: 'C:\\Users\\You\\Downloads\\Vorn', remote: false, platform: 'windows', warning: '',
    tools: { 'yt-dlp': false, ffmpeg: true, ffprobe: true, deno: false, runtime: true, aria2: true },
    setup: { manager: 'WinGet', running: false, current: '', error: '' },
  };

  function advance() {
    const t = Date.now();
    const seconds = (t - last) / 1000;
    last = t;
    if (seconds <= 0) return;
    let total = 0;
    for (const j of state.jobs) {
      if (j.Status !== 'running') {
        j.Speed = 0;
        continue;
      }
      const speed = j.Mode === 'video' ? 6.5 * MB : (44 + 8 * Math.sin(t / 4000)) * MB;
      const gain = Math.round(speed * seconds);
      if (j.Parts) {
        const open = j.Parts.filter((p) => p.Pos < p.End);
        for (const p of open) p.Pos = Math.min(p.End, p.Pos + Math.round(gain / open.length));
        for (const p of j.Parts) p.Busy = p.Pos < p.End;
        j.Done = j.Parts.reduce((sum, p) => sum + (p.Pos - p.Start), 0);
      } else {
        j.Done += gain;
      }
      j.Speed = Math.round(speed);
      total += j.Speed;
      if (j.Size > 0 && j.Done >= j.Size) Object.assign(j, { Status: 'finished', Done: j.Size, Lanes: 0, Speed: 0, Phase: '' });
    }
    state.history = state.history.slice(1).concat(total);
    state.peak = Math.max(state.peak, total);
    state.received += Math.round(total * seconds);
  }

  const select = (payload) => state.jobs.filter((j) => payload.ID === 'all' || j.ID === payload.ID);

  function command(payload) {
    switch (payload.Action) {
      case 'add': {
        const url = new URL(payload.URL);
        const name = decodeURIComponent(url.pathname.split('/').pop()) || 'download';
        const size = 1_200 * MB;
        state.jobs.unshift(job({ Name: name, Host: url.hostname, Mode: 'file', Status: 'running', Size: size, Lanes: 8,
          Protocol: 'HTTP/1.1', Phase: 'Scaling up', Parts: ranges(size, 8, [0]) }));
        return { ID: state.jobs[0].ID };
      }
      case 'pause':
        for (const j of select(payload)) if (['running', 'queued'].includes(j.Status)) Object.assign(j, { Status: 'paused', Speed: 0, Lanes: 0 });
        return null;
      case 'resume':
      case 'retry': {
        // As the engine does: resuming everything leaves the failed jobs to "retry".
        const takes = payload.Action === 'retry' ? ['failed'] : payload.ID === 'all' ? ['paused'] : ['paused', 'failed'];
        for (const j of select(payload)) if (takes.includes(j.Status)) Object.assign(j, { Status: 'running', Error: '', Lanes: j.Parts ? 6 : 1 });
        return null;
      }
      case 'torrent':
        state.jobs.unshift(job({ Name: payload.Name.replace(/\.torrent$/i, ''), Host: 'BitTorrent', Mode: 'torrent',
          Status: 'queued' }));
        return { ID: state.jobs[0].ID };
      case 'clear':
        state.jobs = state.jobs.filter((j) => j.Status !== 'finished');
        return null;
      case 'remove':
        if (payload.ID === 'all') throw new Error('Pause this transfer before removing it.');
        state.jobs = state.jobs.filter((j) => j.ID !== payload.ID);
        return null;
      case 'settings':
        if (payload.Schedule && payload.From === payload.Until) throw new Error('Choose two different times for the schedule.');
        Object.assign(state, { limit: payload.Limit, connections: payload.Connections, adaptive: payload.Adaptive,
          rateLimit: payload.RateLimit, skipVerify: payload.SkipVerify, autoResume: payload.AutoResume,
          schedule: payload.Schedule, from: payload.From, until: payload.Until, http3: payload.HTTP3, boost: payload.Boost,
          signIn: payload.SignIn });
        return null;
      default:
        return null;
    }
  }

  window.VornDemo = async function (endpoint, payload) {
    advance();
    if (endpoint === 'state') return JSON.parse(JSON.stringify(state));
    if (endpoint === 'do') return command(payload || {});
    if (endpoint === 'torrent') return command({ ...payload, Action: 'torrent' });
    return null;
  };
})();

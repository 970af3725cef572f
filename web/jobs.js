'use strict';
// What a job is (its type, whether it is active) and which jobs the queue lists: the navigation
// categories, the status filters, the search and the sort.

const TYPE_EXTENSIONS = {
  audio: ['mp3', 'wav', 'm4a', 'flac', 'aac', 'opus', 'ogg'],
  video: ['mov', 'avi', 'mp4', 'webm', 'mkv', 'm4v'],
  archive: ['rar', 'zip', 'gz', '7z', 'tar', 'xz', 'bz2'],
  app: ['pkg', 'dmg', 'exe', 'msi', 'iso', 'apk', 'appimage'],
  doc: ['pdf', 'txt', 'docx', 'pptx', 'csv'],
};

function jobType(job) {
  const name = job.Name || '';
  const dot = name.lastIndexOf('.');
  const ext = dot < 0 ? '' : name.slice(dot + 1).toLowerCase();
  if (job.Quality === 'audio' || TYPE_EXTENSIONS.audio.includes(ext)) return 'audio';
  if (job.Mode === 'video' || TYPE_EXTENSIONS.video.includes(ext)) return 'video';
  for (const type of ['archive', 'app', 'doc']) if (TYPE_EXTENSIONS[type].includes(ext)) return type;
  return 'file';
}

const TYPE_ICONS = { audio: 'audio', video: 'video', archive: 'archive', app: 'app', doc: 'doc', file: 'file' };

function isActive(job) {
  return ['running', 'queued', 'verifying', 'pausing'].includes(job.Status);
}

// The categories of the navigation: by status, or by the file types they hold.
const SECTIONS = [
  { id: 'all', icon: 'download', title: 'Downloads', has: () => true },
  { id: 'finished', icon: 'done', title: 'Completed', has: (job) => job.Status === 'finished' },
  { id: 'failed', icon: 'error', title: 'Failed', has: (job) => job.Status === 'failed' },
  { id: 'video', icon: 'video', title: 'Videos', types: ['video'] },
  { id: 'audio', icon: 'audio', title: 'Audio', types: ['audio'] },
  { id: 'archive', icon: 'archive', title: 'Archives', types: ['archive'] },
  { id: 'app', icon: 'app', title: 'Applications', types: ['app'] },
  { id: 'other', icon: 'file', title: 'Other files', types: ['file', 'doc'] },
].map((s) => ({ ...s, has: s.has || ((job) => s.types.includes(jobType(job))) }));

// The number of jobs in each category by its ID, in one pass that works out each job's type once:
// the navigation shows them after every state, over the whole history.
function sectionCounts(jobs) {
  const counts = new Map(SECTIONS.map((s) => [s.id, 0]));
  for (const job of jobs) {
    const type = jobType(job);
    for (const s of SECTIONS) if (s.types ? s.types.includes(type) : s.has(job)) counts.set(s.id, counts.get(s.id) + 1);
  }
  return counts;
}

const FILTERS = [
  { name: 'All', has: () => true },
  { name: 'Active', has: isActive },
  { name: 'Paused', has: (job) => job.Status === 'paused' },
  { name: 'Completed', has: (job) => job.Status === 'finished' },
];

// The locale-aware order of names, with runs of digits compared as numbers, so that file2 comes
// before file10; a collator compares thousands of names far faster than localeCompare.
const NAME_ORDER = new Intl.Collator(undefined, { numeric: true });

const SORTS = {
  'Newest first': (jobs) => jobs,
  'Oldest first': (jobs) => jobs.slice().reverse(),
  'Largest first': (jobs) => jobs.slice().sort((a, b) => (b.Size || 0) - (a.Size || 0)),
  Name: (jobs) => jobs.slice().sort((a, b) => NAME_ORDER.compare(a.Name || '', b.Name || '')),
};

function sectionOf(id) {
  return SECTIONS.find((s) => s.id === id) || SECTIONS[0];
}

function filtersFor(sectionId) {
  return sectionId === 'finished' || sectionId === 'failed' ? FILTERS.slice(0, 1) : FILTERS;
}

function searchHas(job, term) {
  return !term || ((job.Name || '') + ' ' + (job.Host || '')).toLowerCase().includes(term);
}

// The jobs of one category that match the search, before the status filter.
function searched(jobs, view) {
  const term = (view.search || '').trim().toLowerCase();
  const inSection = sectionOf(view.section).has;
  return jobs.filter((job) => inSection(job) && searchHas(job, term));
}

// The listed jobs: category, search and status filter applied, then the sort. A caller that has
// searched(jobs, view) already passes it as `inSection`, so the queue is searched once.
function listed(jobs, view, inSection = searched(jobs, view)) {
  const filter = filtersFor(view.section).find((f) => f.name === view.filter) || FILTERS[0];
  return (SORTS[view.sort] || SORTS['Newest first'])(inSection.filter(filter.has));
}

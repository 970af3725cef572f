// The end of a finished job's work folder, and what start-up puts right after a crash while a job
// was finishing. The work folder is removed only once state.json records the job as finished;
// until then a crash leaves the work file in place, and the next start finds it again instead of
// downloading the file a second time.
#pragma once

#include "engine/engine.h"

namespace marvolin {

// True when `job` is finished and the last save succeeded: its work folder may go. The caller
// holds e.mu.
bool finishedOnDisk(const Engine& e, const Job& job);

// Removes the job's work folder with its content and the copy staged for it in the download
// folder (transfer/finish.h), errors ignored. Without the engine lock.
void removeWorkFolder(const Engine& e, const Job& job);

// At start, before the job's status is repaired, for a job with a work folder or a staged copy
// (as the callers found them). A finished job's are left over from a crash after the save and go.
// Any other job whose work file or staged copy is also a file of the download folder (a hard link)
// was placed by a run that died before its record was saved: the job becomes finished under that
// file's name, as the run would have left it. So does a torrent job with a work folder whose mark
// (engine/placed_tree.h) is in a folder of the download folder: the job becomes finished under
// that folder's name. A staged copy without a second name, or a staged folder, is an unfinished
// copy and goes; the next run copies again.
void repairFinishing(const Engine& e, Job& job, bool workFolder, bool staged);

}  // namespace marvolin

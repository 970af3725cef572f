// Work folders that belong to no job. A job whose record never reached state.json (its save
// failed, then the process ended) leaves its folder in ".vorn", and nothing would ever use or
// remove it again.
#pragma once

#include "engine/engine.h"

namespace marvolin {

// Removes from the work folder every entry named as a job's ID is (24 lowercase hexadecimal
// characters) that names no job of the queue: a folder with all its content, a link as itself,
// never what it points at. Files, and every other name, stay. At start, before any run.
void removeStrayWorkFolders(const Engine& e);

}  // namespace marvolin

// The action requests of the dashboard, the browser extension and the phone app: add links,
// pause, resume and remove transfers, clear the finished ones, open the download folder or a
// finished file, give a job's link, change the settings, quit.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "engine/engine.h"
#include "model/records.h"

namespace marvolin {

// Performs `cmd` for `source` ("Dashboard", "Chrome" or "Phone", the `Source` of an added job).
// The caller holds the engine lock for the whole call. `actor` is the registered phone on whose
// behalf the command runs, empty for the local user: a phone reaches only its own jobs and owns
// those it adds. The result is the answer body: {"ID":...} of the new job after "add" of one
// "URL"; after "add" with "URLs", a list with, for each link in order, {"ID":...} of its job or
// {"Error":...} with the message that refused it; {"URL":...} after "link"; empty (no content)
// otherwise. An error's text is the message for the user.
Result<std::string> command(Engine& e, std::string_view source, const Command& cmd, const std::string& actor);

// True when "add" would give `cmd` to the BitTorrent client: a magnet link, the torrent mode
// asked for, or a web link whose path, once percent-decoded, ends in ".torrent" (unless the
// video mode is asked for). The phone service refuses by this same rule, so that no spelling
// of a link is a torrent to one and a plain file to the other.
bool addsTorrent(const Command& cmd);

}  // namespace marvolin

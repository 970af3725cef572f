// The end of every job: the finished file is hashed, compared with the checksum the user expected
// and placed in the download folder under a name that is still free. The job's work folder stays:
// it goes once the finished record is saved (engine/finishing.h), so that a crash in between finds
// the work file again instead of downloading it a second time.
#pragma once

#include <string>

#include "base/context.h"
#include "base/error.h"
#include "transfer/transfer_host.h"

namespace marvolin {

class PrefixHash;  // transfer/prefix_hash.h
struct Digest;     // transfer/digest.h

// Verifies `path` and places it in the download folder as `name` (cleaned), or the first free
// "name (2).ext", "name (3).ext", ... Success records Name, Size, Done, Dir and SHA256 (when
// hashed) in the job; Status stays "verifying" and the work file stays where it is. `early`, when
// given, hashed the file while it arrived: its digest is taken in place of reading the file again.
// So is `known`, the digest of the bytes written into the file in their order, when it covers as
// many bytes as the file holds.
Result<> finish(TransferHost& e, const Context& ctx, const JobPtr& job, const std::string& path,
                const std::string& name, PrefixHash* early = nullptr, const Digest* known = nullptr);

// The name, in the download folder, of the copy that finishing stages there when the work file
// cannot have a second name in that folder (another volume): ".vorn-" and the job's ID. Placing
// links that copy, and it stays as a second name of the placed file until the job's finished
// record is saved, so that a start after a crash can tell the placed file for the job's own.
std::string stagedCopyName(const std::string& id);

// The j-th name to try for `name`: the name itself for j = 1, else "base (j)extension".
std::string candidateName(const std::string& name, int j);

}  // namespace marvolin

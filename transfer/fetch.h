// Every request for file data goes through `fetch`: a GET with the program's fixed headers, an
// optional byte range guarded by a validator, failures turned into the sentences a user sees, and a
// body whose reads fail when the source stalls.
#pragma once

#include <cstdint>
#include <string>

#include "base/context.h"
#include "base/error.h"
#include "engine/engine.h"
#include "transfer/response.h"

namespace marvolin {

// Asks for the bytes [from, to) when from < to, sending `validator` as "If-Range" when it is not
// empty. Success means status 200 or 206, or 416 with "Content-Range: bytes */0" (the resource is
// empty), with a TimedBody (25 s per read); closing or destroying the body ends the request. Reads
// the job's `headers` and `Referer`, which do not change during a run, without the engine lock.
Result<Response> fetch(Engine& e, const Context& ctx, const Job& job, const std::string& url,
                       std::int64_t from, std::int64_t to, const std::string& validator);

// fetch with the job's own address, `link`.
Result<Response> get(Engine& e, const Context& ctx, const Job& job, std::int64_t from, std::int64_t to,
                     const std::string& validator);

// Reads the one body byte of a first-byte probe, then ends its request.
void closeProbe(Response& probe);

// Sends one prepared request: over HTTP/3 when the pool finds the host usable, else (or when that
// failed) through the engine's HTTP/1.1 client, whose answers teach the pool about HTTP/3 offers.
Result<Response> doRequest(Engine& e, const Context& ctx, OutgoingRequest request);

}  // namespace marvolin

// The two routes that hand a finished job's file to the client: "/api/save" (a whole file as a
// download) and GET "/api/file/ID" (`sendFile`, with ranges and conditional requests).
#pragma once

#include <string>

#include "api/http_message.h"
#include "engine/engine.h"

namespace marvolin {

// "/api/save": the finished job named by form field "id". Caller holds the engine lock.
void saveFile(const Engine& e, const HttpRequest& req, HttpResponse& res);
// GET "/api/file/" and a job ID: the finished job's file, limited to jobs of `owner` when it is
// not empty. Caller holds the engine lock; the bytes are streamed after it is released.
void sendFile(const Engine& e, const HttpRequest& req, HttpResponse& res, const std::string& owner);

}  // namespace marvolin

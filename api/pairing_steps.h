// The steps of pairing behind the routes of api/pairing.h, each with the engine lock held and
// answering into `res`.
#pragma once

#include <string>

#include "api/http_message.h"
#include "engine/engine.h"
#include "model/records.h"

namespace marvolin {

// {"Key": the dashboard key, "Name": the computer name}: what a phone gets once paired.
std::string keyAnswer(const Engine& e);

// "paircode": a new six-digit code, valid for five minutes.
void showCode(Engine& e, HttpResponse& res);
// A code typed on the phone.
void enterCode(Engine& e, const std::string& typed, HttpResponse& res);
// A phone asks to be allowed (`token` empty) or polls for the answer to its request.
void askToBeAllowed(Engine& e, const Command& cmd, const std::string& peer, HttpResponse& res);
// The user's answer, "allow" or "deny", to the request that waits.
void answerRequest(Engine& e, const std::string& answer);

}  // namespace marvolin

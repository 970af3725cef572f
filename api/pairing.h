// Pairing a phone on the local network: the code shown on the computer, the request that waits
// for the user's answer, the discovery answer, and what the dashboard shows of them.
#pragma once

#include <string>
#include <vector>

#include "api/http_message.h"
#include "api/routes.h"
#include "engine/engine.h"
#include "model/records.h"

namespace marvolin {

// The computer's private IPv4 addresses (among `e.pairing.interfaces`) in dotted form, in the order the
// system lists them.
std::vector<std::string> lanAddresses(const Engine& e);
// The name phones show for this computer: the host name without a trailing ".local".
std::string computerName();

// The request that waits for the user's answer; none when there is none, it was answered, or it
// is over two minutes old. Engine lock held.
const PairRequest* pending(const Engine& e);

// "/api/hello" of the dashboard: {"Marvolin": true, "Name": ...}.
void hello(HttpResponse& res);
// "/api/pair": a typed code, a new request to be allowed, or a poll for the answer. Takes the
// engine lock itself.
void pair(Engine& e, const HttpRequest& req, HttpResponse& res);
// True for "paircode", "pairallow" and "pairdeny".
bool pairingAction(const std::string& action);
// One of those actions of "/api/do", taken only from the dashboard on the computer itself.
// Engine lock held.
void pairAction(Engine& e, const Command& cmd, const RequestMarks& marks, HttpResponse& res);

}  // namespace marvolin

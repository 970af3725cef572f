// A phone that asks to be allowed: one request waits at a time for the whole engine, for two
// minutes, until the user allows or denies it at the dashboard and the phone learns the answer.
#include "api/pairing.h"
#include "api/pairing_steps.h"
#include "base/json_writer.h"
#include "base/text.h"
#include "base/utf8.h"
#include "model/names.h"
#include "model/sentences.h"
#include "platform/random.h"

namespace marvolin {

namespace {

constexpr std::int64_t requestLifetimeMs = 120'000;
constexpr std::size_t maxNameBytes = 40;

bool expired(const Engine& e, const PairRequest& ask) {
  return unixMillis(e.now()) - ask.at > requestLifetimeMs;
}

std::string phoneName(const std::string& mode) {
  std::string name(trimSpace(clean(mode)));
  // `clean` names an empty text "download".
  if (name.empty() || name == "download") name = "A phone";
  return std::string(wholeCharacterPrefix(name, maxNameBytes));
}

std::string tokenAnswer(const std::string& token, const std::string* name) {
  JsonWriter w;
  w.beginObject();
  if (name) {
    w.key("Name");
    w.string(*name);
  }
  w.key("Token");
  w.string(token);
  w.endObject();
  return w.take();
}

void pollForAnswer(Engine& e, const std::string& token, HttpResponse& res) {
  if (!e.pairing.ask || !constantTimeEqual(token, e.pairing.ask->Token))
    return res.text(403, sentence::requestExpired);
  std::string answer = e.pairing.ask->answer;
  if (answer.empty()) return res.json(tokenAnswer(e.pairing.ask->Token, nullptr), 202);
  e.pairing.ask.reset();
  if (answer == "deny") return res.text(403, sentence::requestDeclined);
  res.json(keyAnswer(e));
}

}  // namespace

const PairRequest* pending(const Engine& e) {
  if (!e.pairing.ask || !e.pairing.ask->answer.empty() || expired(e, *e.pairing.ask)) return nullptr;
  return &*e.pairing.ask;
}

void askToBeAllowed(Engine& e, const Command& cmd, const std::string& peer, HttpResponse& res) {
  if (e.pairing.ask && expired(e, *e.pairing.ask)) e.pairing.ask.reset();
  if (!cmd.ID.empty()) return pollForAnswer(e, cmd.ID, res);
  if (e.pairing.ask && e.pairing.ask->IP != peer) return res.text(429, sentence::anotherDeviceWaiting);
  PairRequest ask;
  ask.Name = phoneName(cmd.Mode);
  ask.Token = random(12);
  ask.ID = random(12);
  ask.IP = peer;
  ask.at = unixMillis(e.now());
  e.pairing.ask = std::move(ask);
  std::string name = computerName();
  res.json(tokenAnswer(e.pairing.ask->Token, &name), 202);
}

bool answerRequest(Engine& e, const std::string& answer, const std::string& id) {
  // A request that expired may already have been replaced by another phone under the same
  // name: an "allow" holds only for the very request the user saw. Declining whatever waits
  // hands nobody the key, so a "deny" that names none still answers the one that waits.
  bool named = !id.empty() || answer == "allow";
  if (!e.pairing.ask || expired(e, *e.pairing.ask) || (named && id != e.pairing.ask->ID)) return false;
  if (e.pairing.ask->answer.empty()) e.pairing.ask->answer = answer;
  return true;
}

}  // namespace marvolin

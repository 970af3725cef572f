// The pairing code: six digits from the cryptographic random source, shown on the computer for
// five minutes, good for one entry and dropped after five wrong ones.
#include <cstdint>
#include <cstdio>

#include "api/pairing.h"
#include "api/pairing_steps.h"
#include "base/json_writer.h"
#include "base/text.h"
#include "model/sentences.h"
#include "platform/random.h"

namespace marvolin {

namespace {

constexpr std::int64_t codeLifetimeMs = 300'000;
constexpr int maxWrongCodes = 5;

std::string codeAnswer(const Engine& e) {
  JsonWriter w;
  w.beginObject();
  w.key("Addresses");
  auto addresses = lanAddresses(e);
  if (addresses.empty()) {
    w.null();
  } else {
    w.beginArray();
    for (const auto& a : addresses) w.string(a);
    w.endArray();
  }
  w.key("Code");
  w.string(e.pairing.code);
  w.endObject();
  return w.take();
}

}  // namespace

std::string keyAnswer(const Engine& e) {
  JsonWriter w;
  w.beginObject();
  w.key("Key");
  w.string(e.key);
  w.key("Name");
  w.string(computerName());
  w.endObject();
  return w.take();
}

void showCode(Engine& e, HttpResponse& res) {
  if (!e.pairing.open) return res.text(409, sentence::turnOnPhoneAccess);
  unsigned char bytes[4];
  if (!randomBytes(bytes, sizeof bytes)) return res.text(500, sentence::cannotCreateCode);
  std::uint32_t n = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
                    (std::uint32_t{bytes[2]} << 8) | bytes[3];
  char code[8];
  std::snprintf(code, sizeof code, "%06u", static_cast<unsigned>(n % 1000000));
  e.pairing.code = code;
  e.pairing.until = unixMillis(e.now()) + codeLifetimeMs;
  e.pairing.tries = 0;
  res.json(codeAnswer(e));
}

void enterCode(Engine& e, const std::string& typed, HttpResponse& res) {
  if (e.pairing.code.empty() || unixMillis(e.now()) > e.pairing.until) {
    e.pairing.code.clear();
    return res.text(403, sentence::noPairingCode);
  }
  if (constantTimeEqual(trimSpace(typed), e.pairing.code)) {
    e.pairing.code.clear();  // a code serves once
    return res.json(keyAnswer(e));
  }
  if (++e.pairing.tries >= maxWrongCodes) e.pairing.code.clear();
  res.text(403, sentence::wrongCode);
}

}  // namespace marvolin

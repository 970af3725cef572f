#include "transfer/fetch.h"

#include <boost/url/parse.hpp>

#include "model/names.h"
#include "model/sentences.h"
#include "transfer/backoff.h"
#include "transfer/client.h"
#include "transfer/http3/quic_pool.h"
#include "transfer/limit_budget.h"
#include "transfer/limiter.h"
#include "transfer/net_errors.h"
#include "transfer/request_headers.h"
#include "transfer/timed_body.h"

namespace marvolin {

namespace {

using namespace std::chrono_literals;

constexpr auto kReadTimeout = 25s;

Error userFacing(const Error& err) {
  if (ofKind(err, ErrorKind::lookup)) return Error::wrap(sentence::hostNotResolved, err);
  if (ofKind(err, ErrorKind::timedOut)) return Error::wrap(sentence::sourceTimedOut, err);
  return Error::wrap(sentence::connectionFailed, err);
}

// RFC 9110 answers a range of an empty resource with 416 and a total length of 0: that is an empty
// file, not a refusal, so the caller gets the answer to judge.
bool emptyResource(const Response& r) { return r.status == 416 && r.header("Content-Range") == "bytes */0"; }

}  // namespace

Result<Response> doRequest(TransferHost& e, const Context& ctx, OutgoingRequest request) {
  // A line break in a value would start a header line of its own: such a request is never sent.
  for (const auto& [name, value] : request.headers)
    if (!sendableHeader(name, value)) return fail("a request header would not be one line");
  if (e.quic && e.quic->usable(request)) {
    auto r = e.quic->doRequest(ctx, request);
    // An HTTP/3 failure is never the user's: the same request goes over HTTP/1.1 at once.
    if (r || ctx.stopped()) return r;
  }
  auto r = e.client->send(ctx, std::move(request));
  if (r && e.quic) e.quic->learn(*r);
  return r;
}

Result<Response> fetch(TransferHost& e, const Context& ctx, const Job& job, const std::string& url,
                       std::int64_t from, std::int64_t to, const std::string& validator) {
  // Links are kept as the user gave them; what goes on the wire is their encoded form.
  std::string wire = encodeLink(url);
  if (!boost::urls::parse_uri(wire)) return fail(sentence::invalidUrl);
  OutgoingRequest r{std::move(wire), {}};
  r.set("User-Agent", "Marvolin/1.12");
  for (const auto& [name, value] : job.run().headers)
    if (foreignHeaderAllowed(name, value)) r.set(name, value);
  r.set("Accept-Encoding", "identity");
  if (from < to) r.set("Range", "bytes=" + std::to_string(from) + "-" + std::to_string(to - 1));
  if (!validator.empty()) r.set("If-Range", validator);
  if (!job.Referer.empty()) r.set("Referer", job.Referer);
  if (e.limiter) {
    // A range is one of the streams that share the limit; any other request may take all of it.
    std::int64_t rate = e.limiter->rate();
    r.receiveWindow = receiveWindow(rate, to - from > 1 ? streamsFed(rate) : 1);
  }

  // The request's own context ends with its body, or here when there is none worth reading.
  Context request = ctx.child();
  auto resp = doRequest(e, request, std::move(r));
  if (resp && (resp->status == 200 || resp->status == 206 || emptyResource(*resp))) {
    auto body = std::make_unique<TimedBody>(std::move(resp->body), request, kReadTimeout);
    // A QUIC path that falls silent mid-body (a network that starts dropping UDP) would next cost
    // a request's whole wait for its answer: the host goes to HTTP/1.1 now, where TCP may answer.
    if (e.quic && resp->protocol.starts_with("HTTP/3"))
      body->setOnStall([quic = e.quic, url = resp->url] { quic->noteFailed(url); });
    resp->body = std::move(body);
    return resp;
  }
  request.stop();
  if (!resp) return fail(userFacing(resp.error()));
  resp->body->close();
  if (resp->status == 429 || resp->status == 503) return fail(cooldownError(backoff(*resp)));
  Error refused("Source returned HTTP " + std::to_string(resp->status) +
                ". Check access or try a fresh link.");
  return fail(resp->status == 403 ? refused.withKind(ErrorKind::refused) : refused);
}

void closeProbe(Response& probe) {
  probe.body->view(1);
  probe.body->close();
}

Result<Response> get(TransferHost& e, const Context& ctx, const Job& job, std::int64_t from, std::int64_t to,
                     const std::string& validator) {
  return fetch(e, ctx, job, job.link(), from, to, validator);
}

}  // namespace marvolin

#include "transfer/curl_loop.h"

#include <algorithm>
#include <cstring>

#include "base/number.h"
#include "base/text.h"
#include "platform/socket.h"
#include "transfer/net_errors.h"
#include "transfer/read_size.h"

namespace marvolin {

namespace {

using namespace std::chrono_literals;

// How often a waiting thread looks at its context, so that a deadline is noticed without a callback.
constexpr auto kContextPoll = 100ms;
// Socket buffers of a QUIC connection (the system caps them at its own maximum).
constexpr int kDatagramBuffer = 4 << 20;

// A waiting reader is woken once what it asked for has come (or the ring is full), or else kGather
// after it last looked: over a link with delay the body arrives a few kilobytes at a time, and
// waking a stream for each piece costs more CPU than moving the bytes.
constexpr auto kGather = 20ms;
// A reader whose bytes have come is woken at the end of the loop's pass, with all that the pass
// brought it, instead of at the delivery that completed them: a pass reads several TLS records
// from each socket, and over TLS on loopback a seventh of a download's CPU went to waking streams
// at each 64 KiB and to the lock beside it. Only a reader whose wait this many times over has come
// is woken at once.
constexpr std::size_t kWakeAtOnce = 4;
// When a pass of the loop moved less than this, the sockets are trickling (a link with delay, or
// slow sources): the loop then lets a moment pass before the next pass, so that one pass reads
// many packets from every socket instead of one packet from one socket. The kernel's receive
// buffers hold what arrives meanwhile; next to a round trip of tens of milliseconds the pause
// is nothing. A pass that moved no body bytes, or one while a transfer still waits for its head,
// is no trickle: connecting, the TLS handshake, the head and the end of an answer are round trips
// a pause would only lengthen, and a small file is little more than those. Nor is a pass while a
// small file comes: its body comes in a few passes of less than kBusyPassBytes each (a socket's
// buffer at a time on loopback), and a pause after each was most of its download. A short range
// of a large file (the end of a segmented download, shared between streams) keeps the pause: it is
// as much a trickle over a link with delay as the rest of that file.
constexpr std::size_t kBusyPassBytes = 262144;
constexpr std::int64_t kSmallFile = 2 << 20;
constexpr auto kTricklePause = 2ms;

void setupGlobal() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::int64_t bodyLength(int status, const HttpFields& headers) {
  if (status == 204 || status == 304) return 0;
  for (const auto& [name, value] : headers)
    if (equalFold(name, "Transfer-Encoding")) return -1;
  for (const auto& [name, value] : headers) {
    if (!equalFold(name, "Content-Length")) continue;
    auto n = parseNumber<std::int64_t>(value);
    return n && *n >= 0 ? *n : -1;
  }
  return -1;
}

// The size of the whole file an answer carries part or all of: the total of a 206's
// "Content-Range" ("bytes A-B/SIZE"), else the body's length; -1 when unknown.
std::int64_t fileSize(int status, const HttpFields& headers) {
  if (status != 206) return bodyLength(status, headers);
  return rangeTotal(fieldValue(headers, "Content-Range")).value_or(-1);
}

}  // namespace

std::shared_ptr<Transfer> Transfer::create(CurlLoop& loop, const Context& ctx, const OutgoingRequest& request,
                                           int socket, const std::string& pin,
                                           std::shared_ptr<const void> hold, std::string host) {
  auto t = std::make_shared<Transfer>(loop, ctx, request, socket, pin, std::move(hold), std::move(host));
  std::weak_ptr<Transfer> weak = t;
  t->stopHook_ = ctx.onStop([weak] {
    if (auto self = weak.lock()) self->abort();
  });
  return t;
}

Transfer::Transfer(CurlLoop& loop, const Context& ctx, const OutgoingRequest& request, int socket,
                   const std::string& pin, std::shared_ptr<const void> hold, std::string host)
    : loop_(loop),
      ctx_(ctx),
      window_(request.receiveWindow),
      host_(std::move(host)),
      hold_(std::move(hold)),
      socket_(socket) {
  const LoopSettings& s = loop.settings();
  easy_ = curl_easy_init();
  curl_easy_setopt(easy_, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
  long version = s.http3 ? CURL_HTTP_VERSION_3ONLY : CURL_HTTP_VERSION_1_1;
  curl_easy_setopt(easy_, CURLOPT_HTTP_VERSION, version);
  // Streams to one host share a QUIC connection that is still being set up instead of each
  // opening its own.
  if (s.http3) curl_easy_setopt(easy_, CURLOPT_PIPEWAIT, 1L);
  // Over schannel (the Windows build) libcurl checks against the given file alone.
  if (!s.caFile.empty()) curl_easy_setopt(easy_, CURLOPT_CAINFO, s.caFile.c_str());
  if (!s.caFolder) curl_easy_setopt(easy_, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy_, CURLOPT_PROXY, "");  // connections go where the dial policy says, never to a proxy
  curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy_, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, s.handshakeMillis);
  curl_easy_setopt(easy_, CURLOPT_MAXAGE_CONN, s.idleSeconds);
  curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, errorText_);
  curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
  curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Transfer::onWrite);
  curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(easy_, CURLOPT_OPENSOCKETFUNCTION, &Transfer::onOpenSocket);
  curl_easy_setopt(easy_, CURLOPT_OPENSOCKETDATA, this);
  curl_easy_setopt(easy_, CURLOPT_SOCKOPTFUNCTION, &Transfer::onSockopt);
  curl_easy_setopt(easy_, CURLOPT_SOCKOPTDATA, this);
  curl_easy_setopt(easy_, CURLOPT_PREREQFUNCTION, &Transfer::onPrereq);
  curl_easy_setopt(easy_, CURLOPT_PREREQDATA, this);
  // A request with a receive window of its own runs on a TCP connection dialed with that window,
  // which would slow every later request on it: it serves this request only.
  if (request.receiveWindow > 0 && !s.http3) {
    curl_easy_setopt(easy_, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(easy_, CURLOPT_FORBID_REUSE, 1L);
  }
  if (request.freshConnection) curl_easy_setopt(easy_, CURLOPT_FRESH_CONNECT, 1L);
  // Exactly the caller's headers: libcurl's own "Accept" is removed.
  headerList_ = curl_slist_append(headerList_, "Accept:");
  for (const auto& [name, value] : request.headers) {
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    headerList_ = curl_slist_append(headerList_, line.c_str());
  }
  curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headerList_);
  if (!pin.empty()) {
    pinList_ = curl_slist_append(nullptr, pin.c_str());
    curl_easy_setopt(easy_, CURLOPT_RESOLVE, pinList_);
  }
}

Transfer::~Transfer() {
  ctx_.removeOnStop(stopHook_);
  if (easy_) curl_easy_cleanup(easy_);
  curl_slist_free_all(headerList_);
  curl_slist_free_all(pinList_);
  if (socket_ >= 0 && !socketTaken_) closeSocket(socket_);
}

std::size_t Transfer::onHeader(char* data, std::size_t size, std::size_t n, void* self) {
  auto* t = static_cast<Transfer*>(self);
  std::string_view line(data, size * n);
  std::lock_guard lk(t->mu_);
  if (t->headDone_) return line.size();  // trailers
  if (line.starts_with("HTTP/")) {
    // A status line starts a new head (after an interim 1xx answer too).
    t->headers_.clear();
    auto sp = line.find(' ');
    t->protocol_ = std::string(line.substr(0, sp));
    if (t->protocol_ == "HTTP/2" || t->protocol_ == "HTTP/3") t->protocol_ += ".0";
    t->status_ = 0;
    if (sp != std::string_view::npos) {
      auto code = trimSpace(line.substr(sp + 1)).substr(0, 3);
      t->status_ = parseLeadingNumber<int>(code).value_or(0);
    }
  } else if (trimSpace(line).empty()) {
    if (t->status_ >= 200) {
      t->headDone_ = true;
      auto size = fileSize(t->status_, t->headers_);
      t->smallFile_ = size >= 0 && size <= kSmallFile;
      t->cv_.notify_all();
    }
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    t->headers_.emplace_back(std::string(trimSpace(line.substr(0, colon))),
                             std::string(trimSpace(line.substr(colon + 1))));
  }
  return line.size();
}

std::size_t Transfer::onWrite(char* data, std::size_t size, std::size_t n, void* self) {
  auto* t = static_cast<Transfer*>(self);
  std::size_t len = size * n;
  t->loop_.moved_ += len;
  if (t->stopped_) return 0;
  std::uint64_t received = t->received_.load(std::memory_order_relaxed);
  if (t->spilled_ || t->ringSize_ - (received - t->taken_) < len) {
    std::lock_guard lk(t->mu_);
    if (!t->spill_.empty() || t->ringSize_ - (received - t->taken_) < len) {
      // The reader is behind: let libcurl keep the bytes and stop reading the socket until it
      // catches up. It looks for the pause with the lock held, so it either sees it or made room
      // before the look here.
      if (!t->resuming_) {
        t->paused_ = true;
        // libcurl (8.14) goes on reading the socket of a transfer paused by this answer alone, one
        // read of its buffer on every pass of the loop, into a buffer of its own, as long as each
        // read empties the socket, as it does under a receive window: under a limit the streams
        // then held several times their windows. Paused in both directions, the sending one after
        // the receiving one, a transfer is left alone until it is resumed.
        if (!t->loop_.settings().http3) {
          curl_easy_pause(t->easy_, CURLPAUSE_RECV);
          curl_easy_pause(t->easy_, CURLPAUSE_ALL);
        }
        return CURL_WRITEFUNC_PAUSE;
      }
      // Inside a resume libcurl reads on from the socket, and a pause asked for then makes it read
      // on into a buffer of its own, which at 16 streams held twice the bytes of their receive
      // windows: what does not fit waits beside the ring.
      t->spill_.emplace_back(data, len);
      t->spilled_ = true;
      return len;
    }
  }
  std::size_t at = received % t->ringSize_;
  std::size_t first = std::min(len, t->ringSize_ - at);
  std::memcpy(t->ring_.get() + at, data, first);
  std::memcpy(t->ring_.get(), data + first, len - first);
  t->received_ = received + len;
  // A reader that waits has said what for before it looked at received_ a last time. It is woken
  // at the end of the pass, with what the rest of the pass brings, unless that is a lot already.
  std::size_t wanted = t->wanted_;
  if (wanted > 0 && received + len - t->taken_ >= std::min(kWakeAtOnce * wanted, t->ringSize_ / 2)) {
    t->wake();
    t->wokenInPass_ = true;
  }
  return len;
}

void Transfer::wake() {
  // Taking the lock once makes sure the reader waits already, or looks at received_ afterwards;
  // woken after it is let go, the reader does not wake to a lock that is still held.
  { std::lock_guard lk(mu_); }
  cv_.notify_all();
}

void Transfer::wakeIfEnough() {
  // A reader woken during the pass is not woken again for the same bytes.
  if (std::exchange(wokenInPass_, false)) return;
  std::size_t wanted = wanted_;
  if (wanted > 0 && received_ - taken_ >= wanted) wake();
}

curl_socket_t Transfer::onOpenSocket(void* self, curlsocktype purpose, curl_sockaddr* addr) {
  auto* t = static_cast<Transfer*>(self);
  std::lock_guard lk(t->mu_);
  // QUIC runs over a UDP socket that libcurl connects itself: it may only reach what the dial
  // policy admits, and only on behalf of a transfer whose addresses were just dialed.
  if (purpose == CURLSOCKTYPE_IPCXN && addr->socktype == SOCK_DGRAM && t->datagrams_) {
    if (!admitted(&addr->addr, *t->datagrams_)) return CURL_SOCKET_BAD;
    int fd = openSocket(addr->family, addr->socktype, addr->protocol);
    if (fd < 0) return CURL_SOCKET_BAD;
    // A burst of packets that finds the default buffer full is lost, and QUIC slows down for it.
    setReceiveBuffer(fd, kDatagramBuffer);
    setSendBuffer(fd, kDatagramBuffer);
    return fd;
  }
  // Only the connection the dial policy opened is ever used; without one, the request is sent
  // again after a dial.
  if (purpose == CURLSOCKTYPE_IPCXN && t->socket_ >= 0 && !t->socketTaken_) {
    t->socketTaken_ = true;
    return t->socket_;
  }
  t->wantedDial_ = true;
  return CURL_SOCKET_BAD;
}

int Transfer::onSockopt(void* self, curl_socket_t, curlsocktype) {
  // A TCP socket comes connected from the dial policy; a UDP socket is connected by libcurl.
  bool quic = static_cast<Transfer*>(self)->loop_.settings().http3;
  return quic ? CURL_SOCKOPT_OK : CURL_SOCKOPT_ALREADY_CONNECTED;
}

// The connection is ready (connected, TLS done, or taken from the cache) and the request goes out now.
int Transfer::onPrereq(void* self, char*, char*, int, int) {
  auto* t = static_cast<Transfer*>(self);
  long connects = 0;
  curl_easy_getinfo(t->easy_, CURLINFO_NUM_CONNECTS, &connects);
  std::lock_guard lk(t->mu_);
  t->sentAt_ = Clock::now();
  t->reused_ = connects == 0;
  return CURL_PREREQFUNC_OK;
}

void Transfer::finish(CURLcode code) {
  std::lock_guard lk(mu_);
  hold_.reset();  // the connection is back in the cache or closed
  finished_ = true;
  code_ = code;
  codeText_ = errorText_[0] ? errorText_ : curl_easy_strerror(code);
  cv_.notify_all();
}

Transfer::Wait Transfer::awaitHead(Clock::duration headWait) {
  std::unique_lock lk(mu_);
  for (;;) {
    if (stopped_) return Wait::stopped;
    if (headDone_) return Wait::head;
    if (finished_) return Wait::finished;
    auto until = sentAt_ == Clock::time_point{} ? Clock::time_point::max() : sentAt_ + headWait;
    if (Clock::now() >= until) return Wait::timedOut;
    waitForChange(lk, until);
  }
}

void Transfer::waitForChange(std::unique_lock<std::mutex>& lk, Clock::time_point until) {
  cv_.wait_until(lk, std::min(until, Clock::now() + kContextPoll));
  lk.unlock();
  ctx_.stopped();  // notices a passed deadline; the stop callback marks this transfer
  lk.lock();
}

bool Transfer::wantedDial() {
  std::lock_guard lk(mu_);
  return wantedDial_;
}

bool Transfer::reusedConnection() {
  std::lock_guard lk(mu_);
  return reused_;
}

void Transfer::allowDatagrams(const DialPolicy& policy) {
  std::lock_guard lk(mu_);
  datagrams_ = policy;
}

Response Transfer::head() {
  std::lock_guard lk(mu_);
  Response r;
  r.status = status_;
  r.protocol = protocol_;
  r.headers = headers_;
  r.length = bodyLength(status_, headers_);
  return r;
}

Error Transfer::failure() {
  std::lock_guard lk(mu_);
  return failureLocked();
}

Error Transfer::failureLocked() {
  if (stopped_) {
    Error why = ctx_.reason();
    return why.empty() ? Error("The request was closed.") : why;
  }
  // libcurl opens QUIC connections itself (TCP ones come from the dial policy): here every address
  // it was given failed.
  bool quicConnect = code_ == CURLE_COULDNT_CONNECT || code_ == CURLE_QUIC_CONNECT_ERROR;
  if (loop_.settings().http3 && quicConnect)
    return Error::wrap("Cannot reach a public download server over QUIC.", Error(codeText_));
  switch (code_) {
    case CURLE_PARTIAL_FILE: return Error("unexpected EOF");
    case CURLE_OPERATION_TIMEDOUT: return Error::wrap(codeText_, errTimedOut);
    case CURLE_COULDNT_RESOLVE_HOST: return Error::wrap(codeText_, errLookup);
    default: return Error(codeText_);
  }
}

ReadResult Transfer::view(std::size_t least) {
  bool gathered = false;  // the bytes there were given a gathering interval to grow
  for (;;) {
    std::uint64_t taken = taken_.load(std::memory_order_relaxed);
    std::uint64_t backlog = received_ - taken;
    // Bytes in the ring were put there after ringSize_ was set.
    if (backlog > 0 && !stopped_) {
      ReadResult piece = ringPiece(taken, backlog);
      if (gathered || piece.n >= std::min(least, ringSize_ / 2) || piece.n < backlog) return piece;
    }
    std::unique_lock lk(mu_);
    backlog = received_ - taken;  // final once finished_ is set
    if (stopped_) return {0, false, failureLocked()};
    if (backlog == 0 && !spill_.empty()) {
      viewingSpill_ = true;
      const std::string& first = spill_.front();
      return {first.size() - spillHead_, false, {}, first.data() + spillHead_};
    }
    if (finished_) {
      if (backlog > 0) return ringPiece(taken, backlog);
      return code_ == CURLE_OK ? ReadResult{0, true, {}} : ReadResult{0, false, failureLocked()};
    }
    bool resume = resumeIfRoomLocked();
    gathered = backlog > 0;
    wanted_ = std::max<std::size_t>(1, std::min(least, ringSize_ / 2));
    // Wait for a good part of what was asked, taking what came when a look finds bytes that have
    // waited a while.
    if (!resume && received_ - taken < wanted_) waitForChange(lk, Clock::now() + kGather);
    wanted_ = 0;
    lk.unlock();
    if (resume) loop_.resume(shared_from_this());
  }
}

ReadResult Transfer::ringPiece(std::uint64_t taken, std::uint64_t backlog) const {
  std::size_t at = taken % ringSize_;
  return {std::min<std::uint64_t>(backlog, ringSize_ - at), false, {}, ring_.get() + at};
}

void Transfer::consume(std::size_t n) {
  if (std::exchange(viewingSpill_, false)) {
    std::lock_guard lk(mu_);
    spillHead_ += n;
    if (spillHead_ == spill_.front().size()) {
      spill_.pop_front();
      spillHead_ = 0;
      spilled_ = !spill_.empty();
    }
  } else {
    taken_ = taken_.load(std::memory_order_relaxed) + n;
    if (!paused_) return;  // a pause set after this look finds the room made here
  }
  resumeIfRoom();
}

void Transfer::resumeIfRoom() {
  std::unique_lock lk(mu_);
  bool resume = resumeIfRoomLocked();
  lk.unlock();
  if (resume) loop_.resume(shared_from_this());
}

bool Transfer::resumeIfRoomLocked() {
  // Resumed, libcurl hands over what it kept during the pause and what it reads on meanwhile,
  // from inside the call. The ring then has room for three reads and nothing waits beside it, so
  // that the spill never holds more than one resume brought.
  if (!paused_ || !spill_.empty() || ringSize_ - (received_ - taken_) < 3 * bufferSize_) return false;
  paused_ = false;
  return true;
}

void Transfer::abort() {
  {
    std::lock_guard lk(mu_);
    if (stopped_) return;
    stopped_ = true;
    cv_.notify_all();
  }
  loop_.remove(shared_from_this());
}

CurlLoop::CurlLoop(LoopSettings settings, LoopCensus& census) : settings_(settings), census_(census) {
  setupGlobal();
  multi_ = curl_multi_init();
  curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, settings_.maxConnections);
  thread_ = std::thread([this] { run(); });
}

CurlLoop::~CurlLoop() {
  {
    std::lock_guard lk(mu_);
    quit_ = true;
  }
  curl_multi_wakeup(multi_);
  thread_.join();
  for (auto& [easy, t] : running_) {
    curl_multi_remove_handle(multi_, easy);
    end(t, CURLE_ABORTED_BY_CALLBACK, true);
  }
  running_.clear();
  queue_.clear();
  curl_multi_cleanup(multi_);
}

void CurlLoop::start(std::shared_ptr<Transfer> t) {
  ++load_;
  post(Op::start, std::move(t));
}
void CurlLoop::resume(std::shared_ptr<Transfer> t) { post(Op::resume, std::move(t)); }
void CurlLoop::remove(std::shared_ptr<Transfer> t) { post(Op::remove, std::move(t)); }

void CurlLoop::post(Op op, std::shared_ptr<Transfer> t) {
  {
    std::lock_guard lk(mu_);
    queue_.emplace_back(op, std::move(t));
  }
  curl_multi_wakeup(multi_);
}

void CurlLoop::apply(Op op, const std::shared_ptr<Transfer>& t) {
  auto it = running_.find(t->easy_);
  switch (op) {
    case Op::start: {
      bool stopped;
      long readBytes;
      {
        std::lock_guard lk(t->mu_);
        stopped = t->stopped_;  // a stop after this point posts a removal that comes later
        // Chosen now, beside the transfers it will run with.
        t->bufferSize_ = readSize(t->window_, census_.running, settings_.bufferSize, settings_.bufferBudget);
        t->ringSize_ = ringSize(t->bufferSize_, t->window_ > 0);
        t->ring_ = std::make_unique_for_overwrite<char[]>(t->ringSize_);
        readBytes = static_cast<long>(t->bufferSize_);
      }
      if (stopped) {
        end(t, CURLE_ABORTED_BY_CALLBACK, false);
        return;
      }
      curl_easy_setopt(t->easy_, CURLOPT_BUFFERSIZE, readBytes);
      ++census_.running;
      running_[t->easy_] = t;
      curl_multi_add_handle(multi_, t->easy_);
      return;
    }
    case Op::resume:
      if (it == running_.end()) return;
      t->resuming_ = true;
      curl_easy_pause(t->easy_, CURLPAUSE_CONT);
      t->resuming_ = false;
      return;
    case Op::remove:
      if (it == running_.end()) return;
      running_.erase(it);
      curl_multi_remove_handle(multi_, t->easy_);
      end(t, CURLE_ABORTED_BY_CALLBACK, true);
      return;
  }
}

void CurlLoop::end(const std::shared_ptr<Transfer>& t, CURLcode code, bool added) {
  if (added) --census_.running;
  // A complete answer leaves its connection in the cache, unless the request forbade reuse.
  bool kept = added && code == CURLE_OK && (t->window_ == 0 || settings_.http3);
  if (kept) {
    std::lock_guard lk(idleMu_);
    auto now = Clock::now();
    std::erase_if(idle_, [&](const auto& e) { return now - e.second.last >= std::chrono::seconds(settings_.idleSeconds); });
    Idle& idle = idle_[t->host_];
    idle.count = std::min<std::size_t>(idle.count + 1, static_cast<std::size_t>(settings_.maxConnections));
    idle.last = now;
  }
  --load_;
  t->finish(code);
}

bool CurlLoop::claimIdle(const std::string& host) {
  std::lock_guard lk(idleMu_);
  auto it = idle_.find(host);
  if (it == idle_.end()) return false;
  if (Clock::now() - it->second.last >= std::chrono::seconds(settings_.idleSeconds) || it->second.count == 0) {
    idle_.erase(it);
    return false;
  }
  if (--it->second.count == 0) idle_.erase(it);
  return true;
}

void CurlLoop::forgetIdle(const std::string& host) {
  std::lock_guard lk(idleMu_);
  idle_.erase(host);
}

bool CurlLoop::noSmallFileRuns() const {
  // The head is written by this thread alone (in onHeader), so it is read here without the lock.
  return std::all_of(running_.begin(), running_.end(),
                     [](const auto& r) { return r.second->headDone_ && !r.second->smallFile_; });
}

void CurlLoop::run() {
  std::vector<std::pair<Op, std::shared_ptr<Transfer>>> ops;
  for (;;) {
    {
      std::lock_guard lk(mu_);
      if (quit_) return;
      ops.swap(queue_);
    }
    for (const auto& [op, t] : ops) apply(op, t);
    ops.clear();
    int running = 0;
    moved_ = 0;
    curl_multi_perform(multi_, &running);
    for (const auto& [easy, t] : running_) t->wakeIfEnough();
    int left = 0;
    while (CURLMsg* m = curl_multi_info_read(multi_, &left)) {
      if (m->msg != CURLMSG_DONE) continue;
      CURL* easy = m->easy_handle;
      CURLcode code = m->data.result;
      auto it = running_.find(easy);
      if (it == running_.end()) continue;
      auto t = it->second;
      running_.erase(it);
      curl_multi_remove_handle(multi_, easy);
      end(t, code, true);
    }
    bool trickling = running > 0 && moved_ > 0 && moved_ < kBusyPassBytes && noSmallFileRuns();
    curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
    if (trickling) std::this_thread::sleep_for(kTricklePause);
  }
}

}  // namespace marvolin

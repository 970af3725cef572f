// A transfer thread: one libcurl multi handle that owns some of the transfers of one client (the
// HTTP/1.1 client of the process, or one HTTP/3 client of the pool) and a connection cache of its
// own. Requesting threads hand it transfers; the write callback fills each transfer's ring and pauses
// the transfer while its reader is behind. Internal to the client, which may run several (see
// curl_loops.h).
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "base/context.h"
#include "transfer/dial.h"
#include "transfer/response.h"

namespace marvolin {

class CurlLoop;

// One request in flight. The loop thread writes the head and the body bytes; one reader takes them.
class Transfer : public std::enable_shared_from_this<Transfer> {
 public:
  // `socket` (or -1) is the connection the dial policy opened for this request; libcurl may take
  // it once. `pin` is the "host:port:address" entry that keeps libcurl from resolving on its own.
  // `hold` is kept until the transfer has left the loop and given its connection back. `host`
  // ("name:port") names the connection's place in the loop's count of idle connections.
  static std::shared_ptr<Transfer> create(CurlLoop& loop, const Context& ctx, const OutgoingRequest& request,
                                          int socket, const std::string& pin,
                                          std::shared_ptr<const void> hold, std::string host);
  Transfer(CurlLoop& loop, const Context& ctx, const OutgoingRequest& request, int socket,
           const std::string& pin, std::shared_ptr<const void> hold, std::string host);  // use create()
  ~Transfer();
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  enum class Wait { head, finished, stopped, timedOut };
  // Waits until the response head is complete, the transfer ended or the context stopped; times
  // out when no head came within `headWait` of sending the request. Connecting, the TLS handshake
  // and a wait for a connection come before that and have limits of their own.
  Wait awaitHead(Clock::duration headWait);
  // True when libcurl wanted a new connection that this transfer did not carry: dial, then retry.
  bool wantedDial();
  // True when the request went out on a connection from the cache.
  bool reusedConnection();
  // Lets an HTTP/3 transfer open the UDP sockets of a new QUIC connection, to addresses that
  // `policy` admits only. Called before the transfer starts, right after its addresses were dialed.
  void allowDatagrams(const DialPolicy& policy);
  // The response head; valid after awaitHead gave Wait::head.
  Response head();
  // The error that ended the transfer (after Wait::finished) or the context's reason.
  Error failure();

  ReadResult view(std::size_t least);  // see Body::view
  void consume(std::size_t n);
  void abort();  // stops the transfer; its connection is closed unless the answer was complete

 private:
  friend class CurlLoop;
  static std::size_t onHeader(char* data, std::size_t size, std::size_t n, void* self);
  static std::size_t onWrite(char* data, std::size_t size, std::size_t n, void* self);
  static curl_socket_t onOpenSocket(void* self, curlsocktype purpose, curl_sockaddr* addr);
  static int onSockopt(void* self, curl_socket_t fd, curlsocktype purpose);
  static int onPrereq(void* self, char* remoteIp, char* localIp, int remotePort, int localPort);
  void finish(CURLcode code);  // loop thread: the transfer left the multi handle
  void wake();                 // loop thread: wakes a waiting reader
  void wakeIfEnough();         // loop thread, after a pass: wakes a reader whose bytes have come
  Error failureLocked();
  // The bytes from stream offset `taken` on that lie in one piece of the ring, of `backlog` there.
  ReadResult ringPiece(std::uint64_t taken, std::uint64_t backlog) const;
  bool resumeIfRoomLocked();  // reader, mu_ held: ends a pause once the ring has room
  void resumeIfRoom();
  // Waits for a change of the fields below, at most until `until` and one poll interval. mu_ is held.
  void waitForChange(std::unique_lock<std::mutex>& lk, Clock::time_point until);

  CurlLoop& loop_;
  Context ctx_;
  Context::CallbackId stopHook_ = 0;
  CURL* easy_ = nullptr;
  curl_slist* headerList_ = nullptr;
  curl_slist* pinList_ = nullptr;
  char errorText_[CURL_ERROR_SIZE] = {};

  const std::int64_t window_;  // the request's receive window; 0 for none
  const std::string host_;

  std::mutex mu_;  // guards the fields below
  std::condition_variable cv_;
  // libcurl's read size, and the backlog at which the transfer pauses; set when the transfer starts.
  std::size_t bufferSize_ = 0;
  std::shared_ptr<const void> hold_;
  Clock::time_point sentAt_{};  // when the request went out; zero until then
  int socket_;
  bool socketTaken_ = false;
  std::optional<DialPolicy> datagrams_;  // set by allowDatagrams
  bool wantedDial_ = false;
  bool reused_ = false;  // set when the request went out
  int status_ = 0;
  std::string protocol_;
  HttpFields headers_;
  bool headDone_ = false;
  bool smallFile_ = false;  // the head announced a file of at most kSmallFile bytes
  // Received body bytes the reader has not consumed: stream bytes [taken_, received_), the byte at
  // stream offset k at ring_[k % ringSize_], a ring of one writer and one reader. The loop thread
  // alone moves received_, after copying past it; the reader alone moves taken_, after writing out
  // its view, which lies before received_. So neither takes the lock for the bytes themselves.
  std::unique_ptr<char[]> ring_;
  std::size_t ringSize_ = 0;
  std::atomic<std::uint64_t> taken_ = 0;
  std::atomic<std::uint64_t> received_ = 0;
  std::atomic<std::size_t> wanted_ = 0;  // what a waiting reader waits for; 0 while none waits
  std::atomic<bool> paused_ = false;     // set and cleared with mu_ held
  // What came while the ring was full during a resume (see onWrite), after every byte of the
  // ring, one delivery each; the reader's view may be in the first. Set and cleared with mu_ held.
  std::deque<std::string> spill_;
  std::size_t spillHead_ = 0;          // bytes of the first delivery consumed
  std::atomic<bool> spilled_ = false;  // spill_ has bytes
  bool viewingSpill_ = false;          // reader only: its view is in spill_
  bool resuming_ = false;              // loop thread only: inside curl_easy_pause
  bool wokenInPass_ = false;           // loop thread only: onWrite woke the reader in this pass
  bool finished_ = false;
  std::atomic<bool> stopped_ = false;  // set with mu_ held
  CURLcode code_ = CURLE_OK;
  std::string codeText_;
};

struct LoopSettings {
  long maxConnections = 128;
  long bufferSize = 131072;     // the largest read size of one transfer
  long bufferBudget = 2097152;  // the read sizes of the running transfers together (see readSize)
  long idleSeconds = 30;
  long handshakeMillis = 12000;
  bool http3 = false;  // HTTP/3 only, over QUIC; otherwise HTTP/1.1 only
  std::string caFile;    // the trusted roots (PEM); "" for libcurl's own bundle
  bool caFolder = true;  // libcurl's own folder of roots too (see rootFiles)
};

// The running transfers of all the loops of one client, whose read sizes share one budget.
struct LoopCensus {
  std::atomic<std::size_t> running = 0;
};

class CurlLoop {
  friend class Transfer;  // counts the bytes it takes in on the loop thread

 public:
  // `census` counts the transfers of this loop together with those of its sibling loops; it
  // outlives the loop.
  CurlLoop(LoopSettings settings, LoopCensus& census);
  ~CurlLoop();
  const LoopSettings& settings() const { return settings_; }
  // The transfers handed to this loop that have not ended yet.
  std::size_t load() const { return load_; }
  // Takes one of the connections to `host` that ended transfers left in this loop's cache, as far
  // as the loop knows: false when there is none. The count is a guess (a server may close an idle
  // connection), which forget() mends when a transfer found none.
  bool claimIdle(const std::string& host);
  void forgetIdle(const std::string& host);

  void start(std::shared_ptr<Transfer> t);
  void resume(std::shared_ptr<Transfer> t);
  void remove(std::shared_ptr<Transfer> t);

 private:
  enum class Op { start, resume, remove };
  void post(Op op, std::shared_ptr<Transfer> t);
  void run();
  // Loop thread: every running transfer has had the head of its answer, and none is of a small file.
  bool noSmallFileRuns() const;
  void apply(Op op, const std::shared_ptr<Transfer>& t);
  // Loop thread: `t` left the multi handle (or never joined it, when not `added`) and ends with `code`.
  void end(const std::shared_ptr<Transfer>& t, CURLcode code, bool added);

  LoopSettings settings_;
  LoopCensus& census_;
  std::atomic<std::size_t> load_ = 0;
  struct Idle {
    std::size_t count = 0;
    Clock::time_point last;  // the cache lets a connection go once it is idle for idleSeconds
  };
  std::mutex idleMu_;
  std::map<std::string, Idle> idle_;  // host to the connections left there; guarded by idleMu_
  CURLM* multi_;
  std::mutex mu_;
  std::vector<std::pair<Op, std::shared_ptr<Transfer>>> queue_;
  bool quit_ = false;
  std::unordered_map<CURL*, std::shared_ptr<Transfer>> running_;  // loop thread only
  std::size_t moved_ = 0;  // body bytes of the current pass; loop thread only
  std::thread thread_;
};

}  // namespace marvolin

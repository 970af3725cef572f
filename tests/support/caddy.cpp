#include "tests/support/caddy.h"

#include <curl/curl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/json.hpp>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/programs.h"
#include "tests/support/test_connection.h"

namespace marvolin::test {

namespace {

using namespace std::chrono_literals;

// A loopback port free for both TCP and UDP.
int freeTcpAndUdpPort() {
  for (int attempt = 0; attempt < 50; ++attempt) {
    int port = freePort();
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = loopbackAddress(port);
    bool udpFree = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    if (udpFree) return port;
  }
  return 0;
}

std::size_t discard(char*, std::size_t size, std::size_t n, void*) { return size * n; }

// One request with libcurl; the status, or 0 when none came.
long statusOf(const std::string& url, const std::string& caFile, const std::string& unixSocket = "",
              const std::string& postBody = "") {
  CURL* easy = curl_easy_init();
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(easy, CURLOPT_NOBODY, postBody.empty() ? 1L : 0L);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discard);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT, 10L);
  curl_easy_setopt(easy, CURLOPT_PROXY, "");
  if (!caFile.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, caFile.c_str());
  if (!unixSocket.empty()) curl_easy_setopt(easy, CURLOPT_UNIX_SOCKET_PATH, unixSocket.c_str());
  curl_slist* headers = nullptr;
  if (!postBody.empty()) {
    headers = curl_slist_append(headers, "Content-Type: text/caddyfile");
    // Over its Unix socket caddy's admin endpoint admits only an empty Host.
    headers = curl_slist_append(headers, "Host;");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, postBody.c_str());
  }
  long status = 0;
  if (curl_easy_perform(easy) == CURLE_OK) curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(easy);
  return status;
}

std::string stringAt(const boost::json::object& o, std::string_view key) {
  const auto* v = o.if_contains(key);
  return v && v->is_string() ? std::string(v->get_string()) : "";
}

}  // namespace

Caddy::Caddy(const std::string& site, bool http3) : site_(site), port_(freeTcpAndUdpPort()) {
  std::filesystem::create_directories(dir_ / "home");
  std::ofstream(dir_ / "Caddyfile") << config(http3);
  start();
}

void Caddy::freeze() {
  if (process_) process_->signal(SIGSTOP);
}

void Caddy::thaw() {
  if (process_) process_->signal(SIGCONT);
}

bool Caddy::restartWithoutClosing() {
  if (!process_) return false;
  process_->signal(SIGKILL);
  process_->wait(5s);
  std::filesystem::remove(dir_ / "admin.sock");  // left behind; the new caddy would not bind it
  start();
  return ready_;
}

void Caddy::start() {
  std::string program = findProgram("caddy");
  if (program.empty()) {
    problem_ = "caddy is not installed (scripts/setup installs it)";
    return;
  }
  std::string home = dir_ / "home";
  ChildOptions options;
  options.args = {"run", "--config", dir_ / "Caddyfile", "--adapter", "caddyfile"};
  options.env = {{"HOME", home}, {"XDG_DATA_HOME", home}, {"XDG_CONFIG_HOME", home}};
  options.cwd = dir_.path();
  process_ = std::make_unique<ChildProcess>(program, options);
  ready_ = process_->started() && waitUntilServing();
}

Caddy::~Caddy() {
  if (!process_) return;
  process_->signal(SIGTERM);
  if (!process_->wait(5s)) process_->signal(SIGKILL);
}

std::string Caddy::config(bool http3) const {
  std::string p = std::to_string(port_);
  return "{\n"
         "\tadmin unix/" +
         dir_ / "admin.sock" +
         "\n"
         "\tauto_https disable_redirects\n"
         "\tskip_install_trust\n"
         "\tlocal_certs\n"
         "\tstorage file_system " +
         dir_ / "storage" +
         "\n"
         "\tlog {\n\t\toutput file " +
         dir_ / "caddy.log" +
         "\n\t}\n"
         "\tservers {\n\t\tprotocols h1 " +
         (http3 ? "h3" : "") +
         "\n\t}\n"
         "}\n"
         "https://127.0.0.1:" +
         p + ", https://localhost:" + p +
         " {\n"
         "\tbind 127.0.0.1\n"
         "\ttls internal\n"
         "\tredir /moved https://127.0.0.1:" +
         p +
         "/small.txt\n"
         "\troot * " +
         site_ +
         "\n"
         "\tfile_server\n"
         "\tlog {\n\t\toutput file " +
         dir_ / "access.log" +
         "\n\t\tformat json\n\t}\n"
         "}\n";
}

bool Caddy::waitUntilServing() {
  auto until = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < until) {
    if (process_->wait(0ms)) {
      problem_ = "caddy ended: " + process_->stderrText();
      return false;
    }
    if (std::filesystem::exists(rootCertificate()) && statusOf(url("/"), rootCertificate()) > 0) return true;
    std::this_thread::sleep_for(50ms);
  }
  problem_ = "caddy did not answer over HTTPS within 30 s";
  return false;
}

std::string Caddy::url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + path;
}

std::string Caddy::rootCertificate() const { return dir_ / "storage/pki/authorities/local/root.crt"; }

bool Caddy::serveHttp3(bool on) {
  return statusOf("http://localhost/load", "", dir_ / "admin.sock", config(on)) == 200;
}

std::vector<CaddyRequest> Caddy::requests() const {
  std::vector<CaddyRequest> out;
  std::ifstream in(dir_ / "access.log");
  for (std::string line; std::getline(in, line);) {
    boost::system::error_code ec;
    auto doc = boost::json::parse(line, ec);
    if (ec || !doc.is_object()) continue;
    const auto* request = doc.get_object().if_contains("request");
    if (!request || !request->is_object()) continue;
    const auto& r = request->get_object();
    CaddyRequest c;
    c.proto = stringAt(r, "proto");
    c.uri = stringAt(r, "uri");
    if (const auto* headers = r.if_contains("headers"); headers && headers->is_object())
      if (const auto* range = headers->get_object().if_contains("Range");
          range && range->is_array() && !range->get_array().empty())
        c.range = std::string(range->get_array()[0].as_string());
    if (const auto* status = doc.get_object().if_contains("status"); status && status->is_int64())
      c.status = static_cast<int>(status->as_int64());
    out.push_back(c);
  }
  return out;
}

}  // namespace marvolin::test

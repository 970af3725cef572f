#include "tests/support/tls_front.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/bn.h>
#include <openssl/ecdsa.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <thread>

namespace marvolin::test {

namespace {

using namespace std::chrono_literals;

constexpr auto kStep = 10ms;  // how often a waiting connection looks whether the front is stopping

[[noreturn]] void failed(const std::string& what) {
  char text[256];
  ERR_error_string_n(ERR_get_error(), text, sizeof text);
  throw std::runtime_error("TLS front: " + what + ": " + text);
}

void addExtension(X509* cert, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext || !X509_add_ext(cert, ext, -1)) failed("certificate extension");
  X509_EXTENSION_free(ext);
}

// True when both numbers of the certificate's ECDSA signature take the curve's whole 32 bytes.
// wine's certificate checks misread a signature with a shorter one (about one in 128 signatures)
// and find the certificate's signature not valid, which failed the secure downloads of the
// Windows tests now and then.
bool fullWidthSignature(const X509* cert) {
  const ASN1_BIT_STRING* signature = nullptr;
  X509_get0_signature(&signature, nullptr, cert);
  const unsigned char* der = signature->data;
  ECDSA_SIG* sig = d2i_ECDSA_SIG(nullptr, &der, signature->length);
  if (!sig) return false;
  const BIGNUM *r = nullptr, *s = nullptr;
  ECDSA_SIG_get0(sig, &r, &s);
  bool full = BN_num_bytes(r) == 32 && BN_num_bytes(s) == 32;
  ECDSA_SIG_free(sig);
  return full;
}

// A self-signed certificate for 127.0.0.1, valid for a day, that is its own authority.
X509* selfSigned(EVP_PKEY* key) {
  X509* cert = X509_new();
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1,
                             -1, 0);
  X509_set_issuer_name(cert, name);
  addExtension(cert, NID_basic_constraints, "critical,CA:TRUE");
  addExtension(cert, NID_key_usage, "critical,digitalSignature,keyCertSign");
  addExtension(cert, NID_subject_alt_name, "IP:127.0.0.1");
  addExtension(cert, NID_subject_key_identifier, "hash");
  // Each signature is drawn anew: one with full-width numbers comes within a few tries.
  for (int tries = 0; !fullWidthSignature(cert); ++tries)
    if (tries == 100 || !X509_sign(cert, key, EVP_sha256())) failed("signing the certificate");
  return cert;
}

void writeCertificate(X509* cert, const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) throw std::runtime_error("TLS front cannot write " + path);
  bool ok = PEM_write_X509(f, cert) == 1;
  std::fclose(f);
  if (!ok) failed("writing the certificate");
}

bool sendAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

int connectTo(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

TlsFront::TlsFront(int originPort, std::chrono::milliseconds handshakeDelay)
    : originPort_(originPort), handshakeDelay_(handshakeDelay), listener_("TLS front", "127.0.0.1", 0) {
  // OpenSSL writes to the socket with write(): a client that went away must not end the process.
  std::signal(SIGPIPE, SIG_IGN);
  EVP_PKEY* key = EVP_EC_gen("P-256");
  if (!key) failed("making a key");
  X509* cert = selfSigned(key);
  writeCertificate(cert, rootCertificate());
  tls_ = SSL_CTX_new(TLS_server_method());
  bool ok = tls_ && SSL_CTX_use_certificate(tls_, cert) == 1 && SSL_CTX_use_PrivateKey(tls_, key) == 1;
  X509_free(cert);
  EVP_PKEY_free(key);
  if (!ok) failed("setting up the server");

  listener_.start([this](int fd) { serveConnection(fd); });
}

TlsFront::~TlsFront() {
  listener_.stop();
  SSL_CTX_free(tls_);
}

std::string TlsFront::url(std::string_view path) const {
  return "https://127.0.0.1:" + std::to_string(listener_.port()) + std::string(path);
}

bool TlsFront::sleepUnlessStopping(std::chrono::milliseconds delay) const {
  for (auto until = std::chrono::steady_clock::now() + delay; std::chrono::steady_clock::now() < until;) {
    if (listener_.stopping()) return false;
    std::this_thread::sleep_for(kStep);
  }
  return !listener_.stopping();
}

// Shakes hands (late, when told to), then relays both ways until either side closes. The client's
// bytes are read a record at a time; the requests of the tests are small.
void TlsFront::serveConnection(int fd) {
  SSL* ssl = SSL_new(tls_);
  SSL_set_fd(ssl, fd);
  int origin = -1;
  if (sleepUnlessStopping(handshakeDelay_) && SSL_accept(ssl) == 1) origin = connectTo(originPort_);
  if (origin >= 0) listener_.watch(origin);
  char buf[16384];
  while (origin >= 0 && !listener_.stopping()) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {origin, POLLIN, 0}};
    if (SSL_pending(ssl) == 0 && ::poll(fds, 2, static_cast<int>(kStep.count())) <= 0) continue;
    if (SSL_pending(ssl) > 0 || fds[0].revents != 0) {
      int n = SSL_read(ssl, buf, sizeof buf);
      if (n <= 0 || !sendAll(origin, buf, static_cast<std::size_t>(n))) break;
    }
    if (fds[1].revents != 0) {
      ssize_t n = ::recv(origin, buf, sizeof buf, 0);
      if (n <= 0 || SSL_write(ssl, buf, static_cast<int>(n)) <= 0) break;
    }
  }
  SSL_free(ssl);
  if (origin >= 0) listener_.close(origin);
  listener_.close(fd);
}

}  // namespace marvolin::test

// HTTP and HTTPS requests with libcurl, for the board client above the seam.
// HTTPS checks the board's certificate and name against the system's CA
// store (ca-certificates), or the file SSL_CERT_FILE names, as curl does.
// libcurl is opened only when a board is set: a game without one never pays
// for loading it and the libraries it brings (about a third of the game's own
// start-up before its first line runs).
#include <curl/curl.h>
#include <dlfcn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/platform.h"

namespace plat {
namespace {

struct CurlApi {
  void* library = nullptr;
  CURLcode (*globalInit)(long) = nullptr;
  void (*globalCleanup)() = nullptr;
  CURL* (*easyInit)() = nullptr;
  CURLcode (*easySetopt)(CURL*, CURLoption, ...) = nullptr;
  CURLcode (*easyPerform)(CURL*) = nullptr;
  CURLcode (*easyGetinfo)(CURL*, CURLINFO, ...) = nullptr;
  void (*easyCleanup)(CURL*) = nullptr;
  curl_slist* (*slistAppend)(curl_slist*, const char*) = nullptr;
  void (*slistFreeAll)(curl_slist*) = nullptr;
};
CurlApi curl;

template <typename F>
bool bind(F& to, const char* name) {
  to = reinterpret_cast<F>(dlsym(curl.library, name));
  return to != nullptr;
}

bool openCurl() {
  if (curl.library != nullptr) return true;
  curl.library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
  if (curl.library == nullptr) {
    reportProblem("the online board needs libcurl (libcurl.so.4), which cannot be loaded");
    return false;
  }
  if (bind(curl.globalInit, "curl_global_init") &&
      bind(curl.globalCleanup, "curl_global_cleanup") && bind(curl.easyInit, "curl_easy_init") &&
      bind(curl.easySetopt, "curl_easy_setopt") && bind(curl.easyPerform, "curl_easy_perform") &&
      bind(curl.easyGetinfo, "curl_easy_getinfo") && bind(curl.easyCleanup, "curl_easy_cleanup") &&
      bind(curl.slistAppend, "curl_slist_append") &&
      bind(curl.slistFreeAll, "curl_slist_free_all")) {
    return true;
  }
  reportProblem("the online board needs libcurl, and the one found lacks a function it uses");
  dlclose(curl.library);
  curl = CurlApi{};
  return false;
}

// Where a reply's body goes: as much as fits, the rest counted as overflow.
struct Sink {
  std::span<uint8_t> room;
  size_t length = 0;
  bool overflow = false;
};

size_t keepReply(char* data, size_t size, size_t count, void* context) {
  auto* sink = static_cast<Sink*>(context);
  const size_t n = size * count;
  const size_t room = sink->room.size() - sink->length;
  const size_t take = n < room ? n : room;
  std::memcpy(sink->room.data() + sink->length, data, take);
  sink->length += take;
  if (take < n) sink->overflow = true;
  return n;
}

std::atomic<bool> cancelled{false};

int stopIfCancelled(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return cancelled.load() ? 1 : 0;
}

// The connection in flight, so that a cancel can cut it at once instead of
// waiting for libcurl's next look at stopIfCancelled (up to a second apart).
std::mutex socketMutex;
curl_socket_t liveSocket = CURL_SOCKET_BAD;

curl_socket_t openSocket(void*, curlsocktype, curl_sockaddr* address) {
  const curl_socket_t fd =
      ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
  std::lock_guard lock(socketMutex);
  liveSocket = fd;
  if (cancelled.load() && fd != CURL_SOCKET_BAD) ::shutdown(fd, SHUT_RDWR);
  return fd;
}

int closeSocket(void*, curl_socket_t fd) {
  std::lock_guard lock(socketMutex);
  if (liveSocket == fd) liveSocket = CURL_SOCKET_BAD;
  return ::close(fd);
}

}  // namespace

bool httpOpen() {
  if (!openCurl() || curl.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) return false;
  cancelled = false;
  return true;
}

void httpClose() { curl.globalCleanup(); }

void httpCancel() {
  cancelled = true;
  std::lock_guard lock(socketMutex);
  if (liveSocket != CURL_SOCKET_BAD) ::shutdown(liveSocket, SHUT_RDWR);
}

HttpReply httpRequest(const HttpRequest& ask, std::span<uint8_t> into) {
  HttpReply reply;
  CURL* handle = curl.easyInit();
  if (handle == nullptr) return reply;
  curl_slist* headers = nullptr;
  for (const char* line : ask.headers) headers = curl.slistAppend(headers, line);
  curl.easySetopt(handle, CURLOPT_URL, ask.url);
  if (std::strcmp(ask.method, "POST") == 0) {
    curl.easySetopt(handle, CURLOPT_POST, 1L);
    curl.easySetopt(handle, CURLOPT_POSTFIELDS, ask.body.data());
    curl.easySetopt(handle, CURLOPT_POSTFIELDSIZE, long(ask.body.size()));
  }
  if (headers != nullptr) curl.easySetopt(handle, CURLOPT_HTTPHEADER, headers);
  Sink sink{into};
  curl.easySetopt(handle, CURLOPT_WRITEFUNCTION, keepReply);
  curl.easySetopt(handle, CURLOPT_WRITEDATA, &sink);
  curl.easySetopt(handle, CURLOPT_CONNECTTIMEOUT, long(ask.connectTimeoutS));
  curl.easySetopt(handle, CURLOPT_TIMEOUT, long(ask.timeoutS));
  curl.easySetopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl.easySetopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl.easySetopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl.easySetopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  if (const char* authorities = std::getenv("SSL_CERT_FILE"); authorities && *authorities)
    curl.easySetopt(handle, CURLOPT_CAINFO, authorities);
  curl.easySetopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  curl.easySetopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl.easySetopt(handle, CURLOPT_XFERINFOFUNCTION, stopIfCancelled);
  curl.easySetopt(handle, CURLOPT_OPENSOCKETFUNCTION, openSocket);
  curl.easySetopt(handle, CURLOPT_CLOSESOCKETFUNCTION, closeSocket);
  long status = 0;
  if (curl.easyPerform(handle) == CURLE_OK)
    curl.easyGetinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  curl.slistFreeAll(headers);
  curl.easyCleanup(handle);
  reply.status = int(status);
  reply.length = sink.length;
  reply.overflow = sink.overflow;
  return reply;
}

}  // namespace plat

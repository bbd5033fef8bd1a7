// Child processes for the board tests.
#include "tests/board/board_harness.h"

#include "files/replay_file.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <pqxx/pqxx>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

// Starts real programs as child processes, talks to them over loopback sockets, and makes the
// replay files the board tests send. Every child goes through spawn: runProcess and runCaptured
// read its output to the end and then reap it, while ProxyProcess and BoardProcess keep its pid,
// poll until it serves, and stop it when destroyed. Replays flow from a script through
// recordReplay, may be altered by named or withInputs, and leave through upload or uploadFrom.
// Setup failures throw std::runtime_error, whereas an HTTP exchange without an answer comes back
// as status -1.
extern char** environ;

namespace board_test {

namespace {

// argv must hold at least one entry, and argv[0] must be a path because posix_spawn does not
// search PATH. A descriptor of -1 leaves that stream shared with the test. The caller owns the
// returned pid and has to reap it.
pid_t spawn(const std::vector<std::string>& argv, int outFd, int errFd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // dup2 gives the child a copy without the close-on-exec flag, so streams 1 and 2 survive the
  // exec while the O_CLOEXEC originals close.
  if (outFd >= 0) posix_spawn_file_actions_adddup2(&actions, outFd, 1);
  if (errFd >= 0) posix_spawn_file_actions_adddup2(&actions, errFd, 2);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
  return pid;
}

// A normal exit gives 0 to 255, so -1 for a child killed by a signal cannot be mistaken for an
// exit code.
int exitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

}  // namespace

std::vector<uint8_t> named(const std::vector<uint8_t>& file, const std::string& name) {
  replay::Record r;
  std::string error;
  if (!replay::readReplay(file, r, error)) throw std::runtime_error(error);
  r.name = name;
  return replay::writeReplay(r);
}

std::vector<uint8_t> inputsOf(const std::vector<uint8_t>& file) {
  replay::Record r;
  std::string error;
  if (!replay::readReplay(file, r, error)) throw std::runtime_error(error);
  return replay::frameInputs(r);
}

std::vector<uint8_t> withInputs(const std::vector<uint8_t>& file,
                                const std::function<uint8_t(size_t, uint8_t)>& edit) {
  replay::Record r;
  std::string error;
  if (!replay::readReplay(file, r, error)) throw std::runtime_error(error);
  const std::vector<uint8_t> inputs = replay::frameInputs(r);
  // The runs are rebuilt from the flat frames, so neighbours with equal input merge: 5, 5, 5, 2
  // becomes {5, 3 frames} and {2, 1 frame}. Runs that were split in the source file are joined
  // too, even when the edit changes nothing.
  r.runs.clear();
  for (size_t f = 0; f < inputs.size(); ++f) {
    const uint8_t input = edit(f, inputs[f]);
    if (!r.runs.empty() && r.runs.back().input == input) {
      ++r.runs.back().frames;
    } else {
      r.runs.push_back({input, 1});
    }
  }
  return replay::writeReplay(r);
}

// Each stretch of equal bytes becomes one "count*buttons" line, with bit 0 as the first token.
// Three frames of 0x01 give "3*U", one frame of 0x12 (bits 1 and 4) gives "1*R1", and a zero byte
// leaves nothing after the star.
std::string scriptOf(const std::vector<uint8_t>& inputs) {
  static const char kTokens[] = "URDL1234";
  std::ostringstream s;
  s << "# held frame by frame\n";
  for (size_t f = 0; f < inputs.size();) {
    size_t n = 1;
    while (f + n < inputs.size() && inputs[f + n] == inputs[f]) ++n;
    s << n << "*";
    for (int bit = 0; bit < 8; ++bit) {
      if ((inputs[f] >> bit) & 1) s << kTokens[bit];
    }
    s << "\n";
    f += n;
  }
  return s.str();
}

namespace {

// A port free on 127.0.0.1 now (for a program that cannot be told to pick one).
int freePort() {
  // The port in addr stays 0, which asks the kernel to pick one; getsockname then reads back the
  // choice. The socket is closed before returning so that the program given the number can bind
  // it.
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    close(fd);
    throw std::runtime_error("no free port");
  }
  close(fd);
  return ntohs(addr.sin_port);
}

// A completed connect shows that something is listening; no request is sent.
bool answersOn(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(uint16_t(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return ok;
}

}  // namespace

ProxyProcess::ProxyProcess(const Scratch& scratch, int boardPort, bool tls) : tls_(tls) {
  // Shared by all proxies of this test process, so each gets its own folder (nginx1, nginx2) and
  // their configurations, pid files and logs do not collide.
  static int serial = 0;
  folder_ = scratch.path() / ("nginx" + std::to_string(++serial));
  fs::create_directories(folder_);
  const std::string f = folder_.string();
  if (tls) {
    // -nodes leaves the key unencrypted, so nginx can load it without asking for a passphrase. The
    // subjectAltName carries the IP address, which is what TLS clients check when the URL holds an
    // address.
    const ProcessResult made = runProcess(
        {"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
         "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost", "-keyout",
         f + "/key.pem", "-out", f + "/cert.pem"},
        true);
    if (made.status != 0) throw std::runtime_error("openssl could not make a certificate");
  }
  port_ = freePort();
  std::ostringstream conf;
  conf << "worker_processes 1;\npid " << f << "/nginx.pid;\nerror_log " << f
       << "/error.log warn;\nevents { worker_connections 4096; }\nhttp {\n  access_log off;\n";
  for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
    conf << "  " << temp << "_temp_path " << f << "/" << temp << ";\n";
  // Bodies and answers in memory: nothing for the worker to write.
  conf << "  client_body_buffer_size 128k;\n  client_max_body_size 1m;\n"
       << "  server {\n    listen 127.0.0.1:" << port_ << (tls ? " ssl" : "") << ";\n";
  if (tls) {
    conf << "    ssl_certificate " << f << "/cert.pem;\n    ssl_certificate_key " << f
         << "/key.pem;\n";
  }
  // Answers pass through as the board writes them, but a request body is read in full before it is
  // forwarded. The 300 s read timeout replaces nginx's default of 60 s, which would turn a slow
  // answer into a 504.
  conf << "    location / {\n      proxy_pass http://127.0.0.1:" << boardPort << ";\n"
       << "      proxy_buffering off;\n      proxy_request_buffering on;\n"
       << "      proxy_read_timeout 300s;\n"
       << "      proxy_set_header X-Forwarded-For $proxy_add_x_forwarded_for;\n    }\n  }\n}\n";
  const std::string text = conf.str();
  writeFile(folder_ / "nginx.conf", std::vector<uint8_t>(text.begin(), text.end()));
  // Catches what nginx says before it has opened the error_log named in its configuration; the
  // exception below quotes it.
  int errFd = open((f + "/stderr.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  // "daemon off;" keeps nginx as the direct child. Otherwise the started process would fork and
  // exit, and pid_ would no longer name the process to signal and reap.
  pid_ =
      spawn({"/usr/sbin/nginx", "-p", f, "-c", f + "/nginx.conf", "-g", "daemon off;"}, -1, errFd);
  close(errFd);
  // The poll also ends when nginx exits, so a rejected configuration fails at once instead of
  // after 120 s. The second answersOn tells the two endings apart.
  if (!waitFor([&] { return answersOn(port_) || waitpid(pid_, nullptr, WNOHANG) == pid_; }) ||
      !answersOn(port_)) {
    const auto err = readFile(folder_ / "stderr.log");
    throw std::runtime_error("nginx did not start: " + std::string(err.begin(), err.end()));
  }
}

// Gives nginx 60 s to leave after SIGTERM, then kills it. Both paths reap the child, so no zombie
// remains.
ProxyProcess::~ProxyProcess() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  if (!waitFor([&] { return waitpid(pid_, nullptr, WNOHANG) == pid_; }, 60)) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

std::string ProxyProcess::url() const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

plat::PlayerKey newPlayerKey() {
  // sodium_init returns 1 when the library is already initialised, so only a negative result is a
  // failure and repeated calls are fine.
  if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
  plat::PlayerKey k;
  crypto_sign_keypair(k.publicKey.data(), k.secret.data());
  // The hex buffer needs two characters for each key byte plus the terminating null: a 32-byte key
  // takes 65.
  sodium_bin2hex(k.publicHex.data(), k.publicHex.size(), k.publicKey.data(), k.publicKey.size());
  return k;
}

// Made on the first call and kept until the process ends, so callers may hold the reference.
// Initialisation of a local static is thread-safe.
const plat::PlayerKey& testPlayerKey() {
  static const plat::PlayerKey key = newPlayerKey();
  return key;
}

// An empty key or signature leaves its header out altogether instead of sending it blank, which is
// how a test makes an unsigned upload.
UploadReply uploadWithHeaders(httplib::Client& client, const std::vector<uint8_t>& file,
                              const std::string& keyHex, const std::string& signatureHex) {
  httplib::Headers headers;
  if (!keyHex.empty()) headers.emplace("X-Neroka-Key", keyHex);
  if (!signatureHex.empty()) headers.emplace("X-Neroka-Signature", signatureHex);
  auto res = client.Post("/api/replays", headers, std::string(file.begin(), file.end()),
                         "application/octet-stream");
  if (!res) return {};
  return {res->status, res->body};
}

UploadReply upload(httplib::Client& client, const std::vector<uint8_t>& file,
                   const plat::PlayerKey& key) {
  std::array<char, plat::kSignatureHex + 1> signature{};
  plat::signUpload(key, file, signature);
  return uploadWithHeaders(client, file, key.publicHex.data(), signature.data());
}

// Header names ignore case, so both sides are lowered. The leading line break and trailing colon
// force a whole-name match: "Key" does not find "X-Neroka-Key:". The status line comes first in
// head, so even the first header has a line break before it.
bool RawReply::hasHeader(const std::string& name) const {
  std::string lower = head, want = "\r\n" + name + ":";
  for (char& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
  for (char& ch : want) ch = char(std::tolower(static_cast<unsigned char>(ch)));
  return lower.find(want) != std::string::npos;
}

RawReply httpFrom(const std::string& from, int port, const std::string& method,
                  const std::string& path, const std::string& body,
                  const std::vector<std::pair<std::string, std::string>>& headers,
                  int timeoutSeconds) {
  RawReply reply;
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The local port stays 0, so the kernel picks one and only the source address is fixed. The bind
  // must come before connect, which would otherwise choose the address itself.
  sockaddr_in local{};
  local.sin_family = AF_INET;
  inet_pton(AF_INET, from.c_str(), &local.sin_addr);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(uint16_t(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return reply;
  }
  timeval tv{timeoutSeconds, 0};
  // The limit applies to each recv, not to the whole exchange. When it expires the read loop ends,
  // and whatever arrived is still parsed.
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  std::string request = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  for (const auto& [k, v] : headers) request += k + ": " + v + "\r\n";
  // An empty POST still states a length of 0, so the server knows that no body follows.
  if (!body.empty() || method == "POST")
    request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  // The loop below reads until the peer closes, so it relies on this header; on a kept-alive
  // connection it would sit until the receive timeout.
  request += "Connection: close\r\n\r\n" + body;
  // MSG_NOSIGNAL turns a connection closed by the peer into an error return instead of a SIGPIPE
  // that would end the test process.
  if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size())) {
    close(fd);
    return reply;
  }
  std::string all;
  char buf[16384];
  for (;;) {
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    all.append(buf, size_t(n));
  }
  close(fd);
  size_t split = all.find("\r\n\r\n");
  if (all.rfind("HTTP/1.1 ", 0) != 0 || split == std::string::npos) return reply;
  // "HTTP/1.1 " is nine characters, so atoi starts at the code and stops at the space after it:
  // "HTTP/1.1 503 ..." gives 503. The body is kept as received, with no transfer decoding.
  reply.status = std::atoi(all.c_str() + 9);
  reply.head = all.substr(0, split);
  reply.body = all.substr(split + 4);
  return reply;
}

RawReply uploadFrom(const std::string& from, int port, const std::vector<uint8_t>& file,
                    const plat::PlayerKey& key) {
  std::array<char, plat::kSignatureHex + 1> signature{};
  plat::signUpload(key, file, signature);
  return httpFrom(from, port, "POST", "/api/replays", std::string(file.begin(), file.end()),
                  {{"X-Neroka-Key", key.publicHex.data()},
                   {"X-Neroka-Signature", signature.data()},
                   {"Content-Type", "application/octet-stream"}});
}

bool sleepMs(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  return true;
}

ProcessResult runProcess(const std::vector<std::string>& argv, bool quiet) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  int devNull = quiet ? open("/dev/null", O_WRONLY | O_CLOEXEC) : -1;
  pid_t pid = spawn(argv, fds[1], devNull);
  // The parent must drop its own write end, or the read loop would never see end of file.
  close(fds[1]);
  if (devNull >= 0) close(devNull);
  ProcessResult r;
  char buf[4096];
  // Output is drained before waiting: a child that filled the pipe would block, and a parent
  // already in waitpid would then wait forever.
  for (;;) {
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    r.out.append(buf, size_t(n));
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  r.status = exitCodeOf(status);
  return r;
}

ProcessResult runCaptured(const std::vector<std::string>& argv) {
  // Standard error into a file of the test's own folder (the current one),
  // standard output through the pipe.
  char name[] = "stderr-XXXXXX";
  // mkstemp writes the chosen name over the X's, so name must be a writable array; the later
  // readFile and unlink use the result.
  int errFd = mkstemp(name);
  if (errFd < 0) throw std::runtime_error("mkstemp failed");
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = spawn(argv, fds[1], errFd);
  close(fds[1]);
  close(errFd);
  ProcessResult r;
  char buf[4096];
  for (;;) {
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    r.out.append(buf, size_t(n));
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  r.status = exitCodeOf(status);
  // Read after the child has been reaped, when everything it wrote itself is in the file.
  std::vector<uint8_t> err = readFile(name);
  r.err.assign(err.begin(), err.end());
  unlink(name);
  return r;
}

// A file that cannot be opened gives an empty vector, not an exception.
std::vector<uint8_t> readFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const fs::path& file, const std::vector<uint8_t>& bytes) {
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The raw generator output is reduced with % because the standard fixes mt19937's sequence but not
// the results of its distributions. The order of the draws is part of the script: adding or moving
// one changes everything after it.
std::string playScript(int seed) {
  // A fixed generator: the same seed gives the same script on every machine.
  std::mt19937 rng(uint32_t(seed) * 2654435761u + 1u);
  static const char* const kMoves[] = {"R", "L", "U", "D", "RU", "RD", "LU", "LD", ""};
  std::ostringstream s;
  s << "# board test play " << seed << "\n";
  int frames = 0;
  while (frames < 6000) {
    // Gives 20 to 219 frames. The last line may overshoot, so the counted total ends between 6000
    // and 6218.
    int len = 20 + int(rng() % 200);
    std::string line = kMoves[rng() % 9];
    if (rng() % 3 == 0) line += "1";  // the other speed
    s << len << "*" << line << "\n";
    frames += len;
    // The 32 frames of a pause are not added to frames, so pauses lengthen the script without
    // shortening the play.
    if (rng() % 11 == 0) s << "1*P\n30*\n1*P\n";  // a pause
  }
  return s.str();
}

// With pauseFrames 1000 the script idles 60 frames, presses P for one, waits 1000 and presses P
// again: 1062 frames before playScript's lines begin.
std::string pausedScript(int seed, int pauseFrames) {
  std::string play = playScript(seed);
  return "# paused play " + std::to_string(seed) + "\n60*\n1*P\n" + std::to_string(pauseFrames) +
         "*\n1*P\n" + play;
}

// The tag names both files, so reusing one in the same scratch folder overwrites the earlier
// script and replay.
std::vector<uint8_t> recordReplay(const Scratch& scratch, const std::string& script,
                                  const std::string& tag) {
  fs::path scriptFile = scratch.path() / (tag + ".txt");
  fs::path replayFile = scratch.path() / (tag + ".nrp");
  writeFile(scriptFile, std::vector<uint8_t>(script.begin(), script.end()));
  ProcessResult r =
      runProcess({NEROKA_SIM, "--play", scriptFile.string(), "--record", replayFile.string()});
  if (r.status != 0) throw std::runtime_error("neroka-sim --record failed for " + tag);
  return readFile(replayFile);
}

SimVerdict simVerify(const Scratch& scratch, const std::vector<uint8_t>& file) {
  // The name is fixed, so calls sharing a scratch folder must run one after another.
  fs::path f = scratch.path() / "to-verify.nrp";
  writeFile(f, file);
  ProcessResult r = runProcess({NEROKA_SIM, "--verify", f.string()});
  SimVerdict v;
  v.exitCode = r.status;
  // Output that is not a JSON object leaves the verdict empty and the score 0; the exit code is
  // already stored and still tells the outcome.
  try {
    auto j = nlohmann::json::parse(r.out);
    v.verdict = j.value("verdict", "");
    v.score = j.value("score", 0);
  } catch (const std::exception&) {
  }
  return v;
}

// An empty variable counts as unset.
bool onPostgres() {
  const char* pg = std::getenv("NEROKA_BOARD_PG");
  return pg && *pg;
}

// Call this only when onPostgres() is true, as the variable is used unchecked. IF EXISTS lets it
// run on a fresh database, and without the commit pqxx would roll the drops back.
void emptyPostgres() {
  pqxx::connection c(std::getenv("NEROKA_BOARD_PG"));
  pqxx::work w(c);
  w.exec(
      "DROP TABLE IF EXISTS replays, plays, names, names3, board_changes, board_schema,"
      " change_log, copy_marks, board_secret, board_health;");
  w.commit();
}

// The same scratch folder gives the same database each time, which lets several boards share one.
std::string testDatabase(const Scratch& scratch) {
  if (onPostgres()) return std::getenv("NEROKA_BOARD_PG");
  return "sqlite:" + (scratch.path() / "board.db").string();
}

BoardProcess::BoardProcess(const Scratch& scratch, const std::string& db,
                           std::vector<std::string> args, bool waitUntilReady,
                           const std::string& program, std::vector<std::string> prefix,
                           bool ownRecord) {
  static int serial = 0;
  std::string tag = "board" + std::to_string(++serial);
  // The board is told to listen on port 0 and reports its real port through this file. The serial
  // in the name keeps one board from reading another's port.
  fs::path portFile = scratch.path() / (tag + ".port");
  logFile_ = scratch.path() / (tag + ".log");
  int logFd = open(logFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  // No configuration file and no record (a board from the build finds the
  // build's) unless told: a test's board takes only what the test gives it.
  std::vector<std::string> argv = std::move(prefix);
  for (const std::string& a :
       {program, std::string("--config"), std::string(""), std::string("--listen"),
        std::string("127.0.0.1:0"), std::string("--db"), db, std::string("--port-file"),
        portFile.string()}) {
    argv.push_back(a);
  }
  if (!ownRecord) {
    argv.push_back("--record");
    argv.push_back("");
  }
  argv.insert(argv.end(), args.begin(), args.end());
  pid_t pid = spawn(argv, -1, logFd);
  close(logFd);
  pid_ = pid;
  // Exit also ends the poll, so a board that refuses to start is noticed at once; the check after
  // both waits sorts that out.
  bool up = waitFor([&] {
    if (!running()) return true;
    std::ifstream in(portFile);
    return bool(in >> port_);
  });
  // The board listens at once and answers 503 "starting" until its ranking
  // is loaded: a test begins once it is ready.
  // Its "ready" line says so; a board whose log goes elsewhere, or leaves
  // that line out, is asked at /healthz instead.
  const bool logged = std::find(args.begin(), args.end(), "--log-file") == args.end() &&
                      std::find(args.begin(), args.end(), "--log-level") == args.end();
  up = up && waitFor([&] {
         if (!waitUntilReady || !running()) return true;
         if (logged) return log().find(" msg=ready ") != std::string::npos;
         // 503 means still starting and -1 means no answer; other statuses count as ready.
         const int health = httpFrom("127.0.0.1", port_, "GET", "/healthz").status;
         return health != 503 && health != -1;
       });
  // A throwing constructor does not run the destructor, so the child has to be stopped here. Doing
  // it before log() also puts its last lines in the message.
  if (!up || !running() || port_ <= 0) {
    stop();
    throw std::runtime_error("neroka-board did not start:\n" + log());
  }
}

BoardProcess::~BoardProcess() { stop(); }

// More than a query: it reaps a child that has exited, keeps its exit code for stop() and sets
// pid_ to -1, so a later call cannot signal a pid the system has reused.
bool BoardProcess::running() {
  if (pid_ <= 0) return false;
  int status = 0;
  pid_t r = waitpid(pid_, &status, WNOHANG);
  if (r == pid_) {
    exited_ = exitCodeOf(status);
    pid_ = -1;
    return false;
  }
  return true;
}

// May be called repeatedly, and after the board has exited by itself: with pid_ cleared it just
// returns the saved code. A board still alive gets 60 s after SIGTERM before SIGKILL.
int BoardProcess::stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    bool gone = waitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, 60);
    if (!gone) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
    exited_ = exitCodeOf(status);
    pid_ = -1;
  }
  return exited_;
}

// Reads the file anew on each call, so it works while the board runs and after it has stopped.
std::string BoardProcess::log() const {
  auto bytes = readFile(logFile_);
  return std::string(bytes.begin(), bytes.end());
}

// Linux lists children under the thread that created them, so every task of the process is
// visited. If the process is gone, ec absorbs the error and the list is empty.
std::vector<pid_t> childrenOf(pid_t pid) {
  std::vector<pid_t> out;
  std::error_code ec;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream in(task.path() / "children");
    pid_t child;
    while (in >> child) out.push_back(child);
  }
  return out;
}

}  // namespace board_test

/*
 * Runs the daemon from its command line to its endless accept loop. The main thread opens the
 * debug log and pid file, detaches, starts the workers and then polls the listening socket
 * together with accepted connections that are still silent. A connection with something to read
 * passes through the one-slot WorkerPool to a worker thread, which reads the request, lets
 * decide() pick a result code and writes the reply. The pool is the state shared between these
 * threads and its mutex guards it. Detaching has to come before the workers start, because fork()
 * copies only the calling thread.
 */
#include "dirgate/daemon/DirgateDaemon.h"

#include <fcntl.h>
#include <getopt.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "dirgate/DirgateLog.h"
#include "dirgate/DirgateProgram.h"
#include "dirgate/DirgateProtocol.h"
#include "dirgate/daemon/DirectoryChecks.h"
#include "platform/Env.h"
#include "platform/ScaledClock.h"

namespace {

constexpr int kWorkers = 3;
constexpr int kForkAttempts = 5;
constexpr uint64_t kForkRetryMs = 5000;
// A request is a few hundred bytes: a client that sends nothing (or stops
// sending) for this long is given up.
constexpr uint64_t kReceiveTimeoutMs = 5000;
// Accepted connections that wait for their first bytes; more wait in the
// listen queue.
constexpr size_t kMaxWaiting = 16;

// Connections waiting for a worker. A connection goes to a worker only
// once it has something to read, and only to an idle one, so a client that
// connects and sends nothing never holds up the requests behind it.
struct WorkerPool {
  std::mutex lock;
  std::condition_variable handedOver;  // workers wait for `connection`
  std::condition_variable workerIdle;  // the accept loop waits for an idle worker
  // Counts the workers inside their wait. One that was handed a connection but has not woken yet
  // still counts, so the accept loop must test `connection` as well before it hands over the next.
  int idleWorkers = 0;
  int connection = -1;  // handed over, not yet taken; guarded by `lock`
};

WorkerPool gPool;

// --- one request ---------------------------------------------------------------

struct Request {
  std::array<std::string, REQUEST_FIELD_COUNT> field;
  const std::string& operator[](RequestField f) const { return field[f]; }
};

// The request, or nothing when the connection failed or timed out before
// its last line (the end of input is no failure: missing lines are empty).
std::optional<Request> readRequest(FILE* in) {
  // Indexed by field number, so the entries must stay in the order of RequestField. A null entry
  // keeps that field out of the log.
  static const char* const kLogFormats[REQUEST_FIELD_COUNT] = {"\tMode : %s",
                                                               "\tUsername : %s",
                                                               nullptr,
                                                               "\tApp ID : %s",
                                                               "\tTarget ID : %s",
                                                               "\tServer URI : %s",
                                                               "\tSearch DN : %s",
                                                               nullptr,
                                                               "\tSearch Base : %s",
                                                               "\tUid Mask : %s",
                                                               "\tAttr Mask : %s",
                                                               "\tApp Mask : %s",
                                                               "\tTarget Mask : %s",
                                                               "\tRO Attr : %s"};
  logDebug("Reading request ... ");
  Request request;
  for (int i = 0; i < REQUEST_FIELD_COUNT; ++i) {
    request.field[i] = readRequestLine(in);
    // A receive time-out makes the read fail and sets the stream's error flag. End of input does
    // not set that flag, so a short request passes this test.
    if (ferror(in)) return std::nullopt;
    if (kLogFormats[i])
      logDebug(kLogFormats[i], request.field[i].c_str());  // passwords are never logged
  }
  return request;
}

// The bytes reach the socket at the flush, so its result tells whether the client could still be
// written to. handleRequest sends no value after a failed code line.
bool sendResult(int code, FILE* out) {
  logDebug("send result:%i", code);
  fprintf(out, "%i\n", code);
  return fflush(out) == 0;
}

void sendValue(const std::string& value, FILE* out) {
  logDebug("send ro result:%s", value.c_str());
  fprintf(out, "%s\n", value.c_str());
  fflush(out);
}

// Runs the checks; the code to send, or -1 for no reply. `trim` tells
// whether the heap should be given back afterwards.
int decide(const Request& r, std::string& value, bool& trim) {
  // The context is built anew for each request, so its down list starts empty and a server found
  // down by one request is tried again by the next.
  CheckContext ctx{
      {r[FIELD_SEARCHDN], r[FIELD_SEARCHPASS]}, r[FIELD_BASE], r[FIELD_URI], StringList()};
  ctx.downList.reserve(kDownListMax);
  const std::string& mode = r[FIELD_MODE];
  // This check runs for every mode, even an unknown one, because the later checks need the user
  // DN, groups and server address it finds.
  std::optional<AuthResult> user =
      doBasicAuth(r[FIELD_USER], r[FIELD_PASS], mode, r[FIELD_UIDMASK], ctx);
  // Set before the early returns below, so a denial trims too. A user who passes and goes on to
  // the attribute or group check leaves the heap as it is.
  trim = !user || mode == kModeBasic;
  if (!user) {
    logDebug("Access denied.");
    return DIRGATE_ACCESS_DENIED;
  }
  logDebug("Basic auth passed (%s).", mode.c_str());
  logDebug("Bind Count : %i", openConnectionCount());
  if (mode == kModeBasic) {
    logDebug("Basic auth successfull.");
    return DIRGATE_ACCEPTED;
  }
  if (mode == kModeAttribute)
    return doAttributeAuth(user->userDn, ctx.account, r[FIELD_ATTRMASK], r[FIELD_ROATTR], value,
                           user->serverAddress);
  if (mode == kModeGroup) {
    logDebug("============= GROUP AUTH STARTING ==============");
    int code = doGroupAuth(r[FIELD_TARGETID], r[FIELD_APPID], user->userGroups, r[FIELD_APPMASK],
                           r[FIELD_TARGETMASK], r[FIELD_ROATTR], value, ctx);
    logDebug("group results:%i", code);
    return code;
  }
  // An unknown mode ends here after a passed basic check. The negative code makes handleRequest
  // close the connection without a reply.
  return -1;
}

void workerThread() {
  // The lock is held through the whole loop except inside wait() and while a request is served, so
  // the slot and the idle count change together.
  std::unique_lock<std::mutex> hold(gPool.lock);
  for (;;) {
    ++gPool.idleWorkers;
    gPool.workerIdle.notify_one();
    gPool.handedOver.wait(hold, [] { return gPool.connection >= 0; });
    const int fd = gPool.connection;
    gPool.connection = -1;
    --gPool.idleWorkers;
    // The accept loop may be waiting for the slot to empty while other workers are idle. With two
    // idle workers and two ready connections, it would otherwise sleep until some worker finished
    // its request.
    gPool.workerIdle.notify_one();
    hold.unlock();
    handleRequest(fd);
    hold.lock();
  }
}

// --- start-up --------------------------------------------------------------------

// Start-up cannot go on without the file; the exit status.
int failOpen(const char* unitPath) {
  printf("Can't open %s : %s\n", unitPath, std::strerror(errno));
  fflush(stdout);
  return 1;
}

// SA_RESTART lets system calls that a handled signal interrupts resume where the system supports
// it.
void setSignalHandler(int sig, void (*handler)(int)) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(sig, &action, nullptr);
}

// Puts descriptors 0 to 2 on /dev/null, so that later output goes nowhere and files opened later
// do not get these numbers. The root directory is the last resort: it can be neither read nor
// written as a stream, but it keeps the numbers occupied.
void redirectStandardStreams() {
  int fd = ::open("/dev/null", O_RDWR);
  if (fd < 0) fd = ::open("/dev/null", O_RDONLY);
  if (fd < 0) fd = ::open("/", O_RDONLY);
  if (fd < 0) {
    perror("/dev/null");
    return;
  }
  for (int std = 0; std <= 2; ++std) ::dup2(fd, std);
  // If open() itself returned 0, 1 or 2, the descriptor is now one of the standard streams and has
  // to stay open.
  if (fd > 2) ::close(fd);
}

// The parent leaves at once and the child goes on. A failed fork is followed by a pause, the fifth
// too, so five failures ask for 5 * 5000 = 25000 ms of sleep, after which the original process
// carries on by itself.
void detachDaemon() {
  for (int attempt = 0; attempt < kForkAttempts; ++attempt) {
    pid_t pid = ::fork();
    // _exit() skips the exit handlers and the stdio flush, so buffered output that the child also
    // holds is not written twice.
    if (pid > 0) _exit(0);
    if (pid == 0) break;
    platform::env().sleepMs(kForkRetryMs);
  }
  redirectStandardStreams();
  ::setsid();
  // Writing to a client that has already closed then fails with an error that sendResult can
  // report, instead of ending the whole daemon.
  setSignalHandler(SIGPIPE, SIG_IGN);
}

void startWorkers() {
  for (int i = 0; i < kWorkers; ++i) {
    logDebug("Initialized thread : %i", i);
    // The workers loop for ever, so there is nothing to join.
    std::thread(workerThread).detach();
  }
}

int openServerSocket() {
  int fd = openListeningSocket(platform::unitPath(kDirgateSocketPath));
  if (fd < 0) logDebug("Error: failed binding to socket: %s", std::strerror(errno));
  return fd;
}

// Waits for an idle worker and hands it the connection.
void handToWorker(int fd) {
  std::unique_lock<std::mutex> hold(gPool.lock);
  // Blocks the accept loop while all workers are busy; new clients then stay in the listen queue.
  // The slot must be empty too, or a connection not yet taken would be overwritten and lost.
  gPool.workerIdle.wait(hold, [] { return gPool.idleWorkers > 0 && gPool.connection < 0; });
  gPool.connection = fd;
  gPool.handedOver.notify_one();
}

// An accepted connection that has not sent anything yet.
struct WaitingConnection {
  int fd;
  uint64_t deadline;  // real microseconds
};

int acceptConnection(int listener) {
  int fd;
  do {
    // The close-on-exec flag is set in the same step as the accept, so no other thread can start a
    // program in between that inherits the connection.
    fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    logDebug("Error: socket accept error: %s", std::strerror(errno));
    ::exit(1);
  }
  // Bounds every read of the request, also after its first bytes.
  const uint64_t micros = platform::env().realMicros(kReceiveTimeoutMs);
  // Splits microseconds into the two parts of a timeval: 2500000 becomes 2 s and 500000 us.
  timeval limit{static_cast<time_t>(micros / 1000000), static_cast<suseconds_t>(micros % 1000000)};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  return fd;
}

// Milliseconds for poll() until the first waiting connection times out.
int pollTimeout(const std::vector<WaitingConnection>& waiting) {
  // With nobody waiting there is no deadline, and -1 lets poll() sleep until a client connects.
  if (waiting.empty()) return -1;
  uint64_t first = waiting.front().deadline;
  for (const WaitingConnection& w : waiting) first = std::min(first, w.deadline);
  return platform::ScaledClock::millisUntil(first);
}

[[noreturn]] void acceptLoop(int listener) {
  std::vector<WaitingConnection> waiting;
  for (;;) {
    std::vector<pollfd> fds;
    // Waiting connections come first and in the same order, so fds[i] belongs to waiting[i] in the
    // loop below; the listener, if present, is last.
    for (const WaitingConnection& w : waiting) fds.push_back({w.fd, POLLIN, 0});
    // With 16 connections waiting the listener is left out of the poll. Otherwise a pending client
    // would wake poll() again and again without being accepted.
    const bool room = waiting.size() < kMaxWaiting;
    if (room) fds.push_back({listener, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), pollTimeout(waiting)) < 0 && errno != EINTR) {
      logDebug("Error: socket poll error: %s", std::strerror(errno));
      ::exit(1);
    }
    // Read once after the poll, so all connections of this round are judged against the same
    // moment.
    const uint64_t now = platform::ScaledClock::realNowMicros();
    std::vector<WaitingConnection> still;
    for (size_t i = 0; i < waiting.size(); ++i) {
      // Readiness is tested before the deadline, so data that arrives at the last moment still
      // counts. A hang-up or error is an event too, and goes to a worker, which meets it when
      // reading.
      if (fds[i].revents != 0) {
        handToWorker(waiting[i].fd);
      } else if (now >= waiting[i].deadline) {
        logDebug("Connection %d sent nothing in time; closed.", waiting[i].fd);
        ::close(waiting[i].fd);
      } else {
        still.push_back(waiting[i]);
      }
    }
    waiting.swap(still);
    // `room` has to be tested first: without it the last element is a waiting connection, or one
    // already handed over, and not the listener.
    if (room && fds.back().revents != 0)
      waiting.push_back(
          {acceptConnection(listener), now + platform::env().realMicros(kReceiveTimeoutMs)});
  }
}

}  // namespace

int parseDaemonOptions(int argc, char** argv) {
  static const option kOptions[] = {{"help", no_argument, nullptr, 'h'},
                                    {"debug", no_argument, nullptr, 'd'},
                                    {"version", no_argument, nullptr, 'v'},
                                    {nullptr, 0, nullptr, 0}};
  // getopt keeps its position in a global; resetting it lets the function be called more than once
  // in a process.
  optind = 1;
  for (int c; (c = getopt_long(argc, argv, "hdv", kOptions, nullptr)) != -1;) {
    if (c == 'h') {
      printUsage(argv[0], "");
      return 1;
    }
    if (c == 'v') {
      printf("Version: %s\n", kDirgateVersion);
      return 0;
    }
    // What is left besides 'd' is getopt's answer to an unknown option. Options act in the order
    // given, so "-d -h" turns debugging on before it prints the usage and returns 1.
    if (c != 'd') return 0;
    printf("DEBUG ENABLED\n");
    fflush(stdout);
    setDebugEnabled(true);
  }
  return -1;
}

void handleRequest(int fd) {
  logDebug("============= NEW REQUEST (%d) ==============", fd);
  logDebug("Bind Count : %i", openConnectionCount());
  logDebug("Assigning i/o handles.");
  // Reading and writing use separate streams, so neither needs repositioning when the request ends
  // and the reply begins.
  FILE* in = openStream(fd, "r");
  if (!in) logDebug("ERROR: failed assigning handle to socket input: %s\n", std::strerror(errno));
  FILE* out = in ? openStream(fd, "w") : nullptr;
  if (in && !out)
    logDebug("ERROR: failed assigning handle to socket output: %s\n", std::strerror(errno));
  bool trim = true;
  std::optional<Request> request;
  if (in && out) {
    request = readRequest(in);
    if (!request) logDebug("Error: reading the request: %s", std::strerror(errno));
  }
  if (request) {
    std::string value;
    int code = decide(*request, value, trim);
    // The value line follows for the special code alone, and only once the code line has gone out.
    if (code >= 0 && sendResult(code, out) && code == DIRGATE_ACCEPTED_SPECIAL)
      sendValue(value, out);
    if ((*request)[FIELD_MODE] == kModeGroup && code >= 0) {
      logDebug("Bind Count : %i", openConnectionCount());
      logDebug("============= GROUP AUTH FINISHED ==============");
    }
  } else if (!in || !out) {
    // Without both streams the reply goes straight to the socket. The length leaves out the
    // string's closing zero, so two bytes are sent, and MSG_NOSIGNAL holds back SIGPIPE for this
    // call.
    static const char kQueryFailed[] = "9\n";
    ::send(fd, kQueryFailed, sizeof kQueryFailed - 1, MSG_NOSIGNAL);
  }
  if (in) fclose(in);
  if (out) fclose(out);
  ::close(fd);
  // Returns free heap memory to the system, so a long-running daemon does not keep what a request
  // needed at its peak.
  if (trim) malloc_trim(0);
}

int runDaemon(int argc, char** argv) {
  noteMainThread();
  mallopt(M_TRIM_THRESHOLD, 1024);
  ::umask(077);
  int end = parseDaemonOptions(argc, argv);
  if (end >= 0) return end;
  if (debugEnabled() && !openDebugLog(platform::unitPath(kDirgateDebugPath)))
    return failOpen(kDirgateDebugPath);
  logDebug("Debug log started.");
  // Opened before detaching, while a failure can still be printed and returned as the exit status.
  // The number is written after the fork, because the child has a different process id.
  int pidFd = openPrivateFile(platform::unitPath(kDirgatePidPath), O_WRONLY | O_TRUNC);
  if (pidFd < 0) return failOpen(kDirgatePidPath);
  logDebug("Primary process id : %i", static_cast<int>(::getpid()));
  detachDaemon();
  noteMainThread();
  const std::string pid = std::to_string(::getpid());
  if (::write(pidFd, pid.data(), pid.size()) < 0)
    logDebug("Error: failed writing the pid file: %s", std::strerror(errno));
  ::close(pidFd);
  startWorkers();
  int listener = openServerSocket();
  if (listener < 0) return 1;
  acceptLoop(listener);
}

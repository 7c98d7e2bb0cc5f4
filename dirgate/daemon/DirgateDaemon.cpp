#include "dirgate/daemon/DirgateDaemon.h"

#include <fcntl.h>
#include <getopt.h>
#include <malloc.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "dirgate/DirgateLog.h"
#include "dirgate/DirgateProgram.h"
#include "dirgate/DirgateProtocol.h"
#include "dirgate/daemon/DirectoryChecks.h"
#include "platform/Env.h"

namespace {

constexpr int kWorkers = 3;
constexpr int kForkAttempts = 5;
constexpr uint64_t kForkRetryMs = 5000;

// One worker's hand-over point. The worker holds `lock` whenever it is not
// waiting, so handing it a connection waits for its previous request; the
// hand-over also waits until the worker has taken the previous connection,
// which it may not have yet when it was only just woken.
struct WorkerSlot {
  int number = 0;
  std::mutex lock;
  std::condition_variable wakeUp;
  std::condition_variable taken;
  bool ready = false;
  int connection = -1;
};

WorkerSlot gSlots[kWorkers];

// --- one request ---------------------------------------------------------------

struct Request {
  std::string field[REQUEST_FIELD_COUNT];
  const std::string& operator[](RequestField f) const { return field[f]; }
};

Request readRequest(FILE* in) {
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
    if (kLogFormats[i])
      logDebug(kLogFormats[i], request.field[i].c_str());  // passwords are never logged
  }
  return request;
}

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
  CheckContext ctx{
      {r[FIELD_SEARCHDN], r[FIELD_SEARCHPASS]}, r[FIELD_BASE], r[FIELD_URI], StringList()};
  ctx.downList.reserve(kDownListMax);
  const std::string& mode = r[FIELD_MODE];
  std::optional<AuthResult> user =
      doBasicAuth(r[FIELD_USER], r[FIELD_PASS], mode, r[FIELD_UIDMASK], ctx);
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
  return -1;
}

void workerThread(WorkerSlot* slot) {
  std::unique_lock<std::mutex> hold(slot->lock);
  for (;;) {
    slot->wakeUp.wait(hold, [slot] { return slot->ready; });
    slot->ready = false;
    slot->taken.notify_one();
    handleRequest(slot->connection);
  }
}

// --- start-up --------------------------------------------------------------------

// Start-up cannot go on without the file; the exit status.
int failOpen(const char* unitPath) {
  printf("Can't open %s : %s\n", unitPath, std::strerror(errno));
  fflush(stdout);
  return 1;
}

void setSignalHandler(int sig, void (*handler)(int)) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(sig, &action, nullptr);
}

void redirectStandardStreams() {
  int fd = ::open("/dev/null", O_RDWR);
  if (fd < 0) fd = ::open("/dev/null", O_RDONLY);
  if (fd < 0) fd = ::open("/", O_RDONLY);
  if (fd < 0) {
    perror("/dev/null");
    return;
  }
  for (int std = 0; std <= 2; ++std) ::dup2(fd, std);
  if (fd > 2) ::close(fd);
}

void detachDaemon() {
  for (int attempt = 0; attempt < kForkAttempts; ++attempt) {
    pid_t pid = ::fork();
    if (pid > 0) _exit(0);
    if (pid == 0) break;
    platform::env().sleepMs(kForkRetryMs);
  }
  redirectStandardStreams();
  ::setsid();
  setSignalHandler(SIGPIPE, SIG_IGN);
}

void startWorkers() {
  for (int i = 0; i < kWorkers; ++i) {
    logDebug("Initialized thread : %i", i);
    gSlots[i].number = i;
    gSlots[i].ready = false;
    std::thread(workerThread, &gSlots[i]).detach();
  }
}

int openServerSocket() {
  int fd = openListeningSocket(platform::unitPath(kDirgateSocketPath));
  if (fd < 0) logDebug("Error: failed binding to socket: %s", std::strerror(errno));
  return fd;
}

[[noreturn]] void acceptLoop(int listener) {
  for (int i = 0;; i = (i + 1) % kWorkers) {
    int fd;
    do {
      fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      logDebug("Error: socket accept error: %s", std::strerror(errno));
      ::exit(1);
    }
    std::unique_lock<std::mutex> hold(gSlots[i].lock);
    gSlots[i].taken.wait(hold, [i] { return !gSlots[i].ready; });
    gSlots[i].connection = fd;
    gSlots[i].ready = true;
    gSlots[i].wakeUp.notify_one();
  }
}

}  // namespace

int parseDaemonOptions(int argc, char** argv) {
  static const option kOptions[] = {{"help", no_argument, nullptr, 'h'},
                                    {"debug", no_argument, nullptr, 'd'},
                                    {"version", no_argument, nullptr, 'v'},
                                    {nullptr, 0, nullptr, 0}};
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
  FILE* in = openStream(fd, "r");
  if (!in) logDebug("ERROR: failed assigning handle to socket input: %s\n", std::strerror(errno));
  FILE* out = in ? openStream(fd, "w") : nullptr;
  if (in && !out)
    logDebug("ERROR: failed assigning handle to socket output: %s\n", std::strerror(errno));
  bool trim = true;
  if (in && out) {
    const Request request = readRequest(in);
    std::string value;
    int code = decide(request, value, trim);
    if (code >= 0 && sendResult(code, out) && code == DIRGATE_ACCEPTED_SPECIAL)
      sendValue(value, out);
    if (request[FIELD_MODE] == kModeGroup && code >= 0) {
      logDebug("Bind Count : %i", openConnectionCount());
      logDebug("============= GROUP AUTH FINISHED ==============");
    }
  } else {
    static const char kQueryFailed[] = "9\n";
    ::send(fd, kQueryFailed, sizeof kQueryFailed - 1, MSG_NOSIGNAL);
  }
  if (in) fclose(in);
  if (out) fclose(out);
  ::close(fd);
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

/*
 * Asks the dirgate daemon over a Unix socket to decide on a login, and reports the answer as a
 * result word and as the exit status. runClient parses the options into a ClientRequest, checks
 * that the required ones are there, connects, starting the daemon if that fails, and then sends
 * the request and reads the reply through two streams on the one socket. A SIGTERM during this is
 * passed on to the daemon and ends the run as a failed query. The handler reads gDebug and
 * gPidHostPath, so both must be set before it is installed.
 */
#include "dirgate/DirgateClient.h"

#include <getopt.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <vector>

#include "dirgate/DaemonProcess.h"
#include "dirgate/DirgateProgram.h"
#include "platform/Env.h"
#include "platform/UnixSocketPath.h"

namespace {

constexpr int kConnectAttempts = 3;
constexpr uint64_t kServerStartSeconds = 2;
constexpr uint64_t kStartPollMs = 10;

// The folder that holds both programs on the unit.
const char* const kDaemonCommand = "/usr/bin/dirgated";

// Ties the name of a long option to the request field that its argument fills.
struct LongOption {
  const char* name;
  RequestField field;
};

// parseClientOptions uses getopt_long's index directly on this array, so the order here must match
// the front of longOptionTable().
const LongOption kFieldOptions[] = {
    {"mode", FIELD_MODE},
    {"user", FIELD_USER},
    {"pass", FIELD_PASS},
    {"appid", FIELD_APPID},
    {"targetid", FIELD_TARGETID},
    {"uri", FIELD_URI},
    {"searchdn", FIELD_SEARCHDN},
    {"searchpass", FIELD_SEARCHPASS},
    {"base", FIELD_BASE},
    {"uidmask", FIELD_UIDMASK},
    {"attrmask", FIELD_ATTRMASK},
    {"appmask", FIELD_APPMASK},
    {"targetmask", FIELD_TARGETMASK},
    {"roattr", FIELD_ROATTR},
};

// option is named on standard error when the field is missing; missingLine is the text for debug
// output and for missingRequiredOption().
struct RequiredOption {
  RequestField field;
  const char* option;
  const char* missingLine;
};

// In the order they are checked.
const RequiredOption kRequiredOptions[] = {
    {FIELD_USER, "--user", "\nError: missing username parameter"},
    {FIELD_PASS, "--pass", "\nError: missing password parameter"},
    {FIELD_SEARCHDN, "--searchdn", "\nError: missing search dn parameter"},
    {FIELD_SEARCHPASS, "--searchpass", "\nError: missing search password parameter"},
    {FIELD_BASE, "--base", "\nError: missing base dn parameter"},
    {FIELD_UIDMASK, "--uidmask", "\nError: missing uid mask parameter"},
    {FIELD_URI, "--uri", "\nError: missing uri parameter"},
};

// Tests whether the option was given, not its text, so an empty argument counts as present. When
// several are missing, the table's order decides which one is reported.
const RequiredOption* firstMissing(const ClientRequest& request) {
  for (const RequiredOption& r : kRequiredOptions)
    if (!request.given[r.field]) return &r;
  return nullptr;
}

bool gDebug = false;
// Resolved before the SIGTERM handler is installed: it may not allocate.
char gPidHostPath[4096];

void say(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Flushes after each message because the SIGTERM handler writes straight to the descriptor and
// leaves through _exit, which would drop text still in the buffer.
void say(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vprintf(format, args);
  va_end(args);
  fflush(stdout);
}

// The arguments are evaluated only when debugging is on. The do/while wrapper makes the macro a
// single statement, so it can follow an if without braces, as in exchangeRequest.
#define DEBUG_SAY(...)            \
  do {                            \
    if (gDebug) say(__VA_ARGS__); \
  } while (0)

bool isSecretField(RequestField field) { return field == FIELD_PASS || field == FIELD_SEARCHPASS; }

// --mode is not required by the parser, but without it every login is denied.
const char* const kFieldUsage =
    "  --mode [BASIC|ATTRIBUTE|GROUP]\t\tMode of the check (a login needs one)\n"
    "  --user [username]\t\tUsername\n  --pass [password]\t\tPassword\n"
    "  --appid [appid]\t\tAppliance ID\n  --targetid [targetid]\t\tTarget ID\n"
    "  --uri [uri{,uri,...}]\t\tURI\n  --searchdn [search dn]\t\tSearch DN\n"
    "  --searchpass [search pass]\t\tSearch Pass\n  --base [base dn]\t\tBase DN\n"
    "  --uidmask [uid mask]\t\tUID Mask\n  --attrmask [attr mask]\t\tAttribute Mask\n"
    "  --appmask [appliance mask]\t\tAppliance Mask\n"
    "  --targetmask [target mask]\t\tTarget Mask\n"
    "  --roattr [read-only attribute]\t\tRead-only Attribute\n";

// Field options come first and have value 0, so getopt_long returns 0 for them and their index
// fits kFieldOptions. The others return their short letter, so --help and -h take the same branch.
// The entry of zeros ends the table.
std::vector<option> longOptionTable() {
  std::vector<option> table;
  for (const LongOption& o : kFieldOptions)
    table.push_back({o.name, required_argument, nullptr, 0});
  table.push_back({"help", no_argument, nullptr, 'h'});
  table.push_back({"debug", no_argument, nullptr, 'd'});
  table.push_back({"version", no_argument, nullptr, 'v'});
  table.push_back({nullptr, 0, nullptr, 0});
  return table;
}

// Overwrites the argument where it lies in argv, so that process listings show asterisks of the
// same length.
void scrub(char* value) {
  for (char* p = value; *p; ++p) *p = '*';
}

// Stores one field option; returns the exit status when the run ends here.
int takeFieldOption(const LongOption& o, char* value, ClientRequest& request) {
  // The copy has to be taken before scrub() runs, which destroys the original text.
  request.values[o.field] = value;
  request.given[o.field] = true;
  if (isSecretField(o.field)) scrub(value);
  DEBUG_SAY("Option: %s\t= %s\n", o.name, isSecretField(o.field) ? "****" : value);
  // A wrong mode word ends the run at once, before later options are read or required ones are
  // checked.
  if (o.field == FIELD_MODE && !isModeWord(request.values[FIELD_MODE])) {
    say("%s\n", resultWord(DIRGATE_INVALID_MODE));
    return DIRGATE_INVALID_MODE;
  }
  return -1;
}

// --- SIGTERM: async-signal-safe from here on ------------------------------

void writeText(int fd, const char* text) {
  // write() may take only part of the text, so the rest is tried again. An error ends the attempt
  // silently, as the handler has no other place to report it.
  size_t left = std::strlen(text);
  while (left > 0) {
    ssize_t n = ::write(fd, text, left);
    if (n <= 0) return;
    text += n;
    left -= static_cast<size_t>(n);
  }
}

// Collects digits from the low end and reverses them: 250 is gathered as 0, 5, 2. The do/while
// gives 0 one digit, and a negative value is written as 0. 24 characters are enough for the 20
// digits of a 64-bit number.
void writeDecimal(int fd, long value) {
  char digits[24];
  int count = 0;
  unsigned long v = value < 0 ? 0 : static_cast<unsigned long>(value);
  do {
    digits[count++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  char out[24];
  for (int i = 0; i < count; ++i) out[i] = digits[count - 1 - i];
  out[count] = '\0';
  writeText(fd, out);
}

// Does not return to the interrupted code: each path ends in _exit, which runs no exit handlers
// and leaves stdio alone, since the signal may have come in the middle of a stdio call.
void onSigterm(int) {
  if (gDebug) writeText(STDOUT_FILENO, "Caught SIGTERM!\n");
  if (::access(gPidHostPath, R_OK) != 0) {
    // Unlike strerror, this returns a fixed text without translation or allocation, so it may be
    // called here; it gives null for an unknown error number.
    const char* reason = strerrordesc_np(errno);
    writeText(STDOUT_FILENO, "Can't open ");
    writeText(STDOUT_FILENO, kDirgatePidPath);
    writeText(STDOUT_FILENO, " : ");
    writeText(STDOUT_FILENO, reason ? reason : "error");
    writeText(STDOUT_FILENO, "\n");
    _exit(1);
  }
  // Nothing is signalled if the pid file is stale. The result word and exit status below are the
  // same either way.
  pid_t pid = signalDaemon(gPidHostPath, SIGTERM);
  if (gDebug && pid > 0) {
    writeText(STDOUT_FILENO, "Killing server at ");
    writeDecimal(STDOUT_FILENO, pid);
    writeText(STDOUT_FILENO, "\n");
  }
  writeText(STDOUT_FILENO, "QUERY FAILED\n");
  _exit(DIRGATE_QUERY_FAILED);
}

// sigaction comes last, so a signal that arrives earlier meets the default action and not a
// handler with an empty path.
void installSigtermHandler() {
  std::string pidPath = platform::unitPath(kDirgatePidPath);
  std::snprintf(gPidHostPath, sizeof gPidHostPath, "%s", pidPath.c_str());
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = onSigterm;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
}

// --- the exchange ---------------------------------------------------------

int connectWithRetries(const std::string& hostPath) {
  // Tries to connect before starting anything, so a daemon that already listens is used as it is.
  for (int attempt = 1; attempt <= kConnectAttempts; ++attempt) {
    DEBUG_SAY("Opening socket: %s (%i try) ... ", kDirgateSocketPath, attempt);
    int fd = connectServer(hostPath, gDebug);
    if (fd >= 0) {
      DEBUG_SAY("done\n");
      return fd;
    }
    DEBUG_SAY("\nError: failed opening socket: %s\n", kDirgateSocketPath);
    // Returns once a new socket has appeared or the wait has run out, so the next attempt can
    // follow without a pause of its own.
    startServer(gDebug);
  }
  DEBUG_SAY("\nError: failed opening connection to server\n");
  return -1;
}

// Sends one line for each field, an empty one where the option was not given. No names are sent,
// so a field is known only by its position, and leaving one out would shift those after it.
bool writeRequest(FILE* out, const ClientRequest& request) {
  DEBUG_SAY("Sending request ... ");
  for (const std::string& value : request.values) {
    if (fprintf(out, "%s\n", value.c_str()) < 0) {
      DEBUG_SAY("Error: failed writing to output handle: %s\n", std::strerror(errno));
      return false;
    }
  }
  // The lines may still be in the stream's buffer. Without the flush the client would go on to
  // wait for an answer to a request that had not been sent.
  if (fflush(out) != 0) {
    DEBUG_SAY("Error: failed flushing output handle: %s\n", std::strerror(errno));
    return false;
  }
  DEBUG_SAY("done\n");
  return true;
}

void discardRestOfLine(FILE* in) {
  for (int c = getc(in); c != EOF && c != '\n'; c = getc(in)) {
  }
}

// The reply's first character is the result code: '3' gives 3. Anything that is not a digit,
// including a connection closed without an answer, counts as access denied. Only
// DIRGATE_ACCEPTED_SPECIAL has a value, which is read from the second line.
void readReply(FILE* in, ClientReply& reply) {
  DEBUG_SAY("Reading response ... ");
  int first = getc(in);
  if (gDebug && first != EOF) say("%c", first);
  DEBUG_SAY(" ... done\n");
  reply.code = (first >= '0' && first <= '9') ? first - '0' : DIRGATE_ACCESS_DENIED;
  if (reply.code != DIRGATE_ACCEPTED_SPECIAL) return;
  discardRestOfLine(in);
  // One more than the longest value, for the terminating zero; fgets stops there even if the line
  // goes on.
  char buffer[kReplyValueMax + 1];
  if (fgets(buffer, sizeof buffer, in)) reply.value = buffer;
}

bool isSocket(const std::string& path) {
  struct stat st;
  // lstat looks at the path itself, so a symbolic link to a socket does not count as one.
  return ::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

void printReply(const ClientReply& reply) {
  say("%s\n", resultWord(reply.code));
  if (reply.code == DIRGATE_ACCEPTED_SPECIAL) say("%s\n", reply.value.c_str());
}

}  // namespace

// Returns the exit status when the run ends during parsing, such as 0 after the version or 1 after
// the help, and -1 when it should go on. Options are handled in the order given, so -d shows only
// the field options that come after it.
int parseClientOptions(int argc, char** argv, ClientRequest& request) {
  const std::vector<option> table = longOptionTable();
  // getopt keeps its position in this global; resetting it lets the function parse another
  // argument list in the same process.
  optind = 1;
  for (;;) {
    int index = -1;
    int c = getopt_long(argc, argv, "hdv", table.data(), &index);
    if (c == -1) return -1;
    if (c == 0) {
      int end = takeFieldOption(kFieldOptions[index], optarg, request);
      if (end >= 0) return end;
    } else if (c == 'h') {
      printUsage(argv[0], kFieldUsage);
      return 1;
    } else if (c == 'd') {
      say("DEBUG ENABLED\n");
      request.debug = gDebug = true;
    } else if (c == 'v') {
      say("Version: %s\n", kDirgateVersion);
      return 0;
    } else {
      say("%s\n", resultWord(DIRGATE_QUERY_FAILED));
      return DIRGATE_QUERY_FAILED;
    }
  }
}

const char* missingRequiredOption(const ClientRequest& request) {
  const RequiredOption* missing = firstMissing(request);
  return missing ? missing->missingLine : nullptr;
}

// Returns a connected descriptor that the caller must close, or -1 with nothing left open.
int connectServer(const std::string& hostPath, bool debug) {
  if (!isSocket(hostPath)) {
    // ENOENT is reported for whatever is not a socket, a plain file included.
    if (debug) say("Error: failed connecting socket: %s\n", std::strerror(ENOENT));
    return -1;
  }
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    if (debug) say("Error: failed opening socket: %s\n", std::strerror(errno));
    return -1;
  }
  if (platform::connectUnixSocket(fd, hostPath) != 0) {
    if (debug) say("Error: failed connecting socket: %s\n", std::strerror(errno));
    ::close(fd);
    return -1;
  }
  return fd;
}

// Removes the old socket before spawning the daemon. The wait below ends when a socket appears at
// that path, and a leftover one would end it before the new daemon listens.
void startServer(bool debug) {
  platform::Env& env = platform::env();
  const std::string socketPath = platform::unitPath(kDirgateSocketPath);
  ::unlink(socketPath.c_str());
  if (debug) say("Starting server ... %s ... ", kDaemonCommand);
  std::vector<std::string> argv{kDaemonCommand};
  if (debug) argv.push_back("-d");
  if (debug)
    say("(%s:%s:%s)", kDaemonCommand, argv[0].c_str(), argv.size() > 1 ? argv[1].c_str() : "");
  pid_t child = env.spawnCommand(argv);
  if (child < 0) {
    if (debug) say("Error: failed forking: %s\n", std::strerror(errno));
    return;
  }
  // At most until the clock's seconds count has advanced by two; the daemon
  // puts its socket in place only once it listens, so its appearance ends
  // the wait early.
  const uint64_t until = (env.nowMs() / 1000 + kServerStartSeconds) * 1000;
  // Started at 5300 ms, the limit is (5 + 2) * 1000 = 7000 ms, so the wait lasts between one and
  // two seconds at most. The last sleep is cut to the time left.
  for (uint64_t now = env.nowMs(); now < until && !isSocket(socketPath); now = env.nowMs())
    env.sleepMs(std::min<uint64_t>(kStartPollMs, until - now));
  ::waitpid(child, nullptr, WNOHANG);  // the daemon detaches: its first process is done by now
  if (debug) say("done\n");
}

// Takes over fd and closes it on success and failure alike, so the caller must not use it
// afterwards. reply is changed only when the whole exchange succeeded.
bool exchangeRequest(int fd, const ClientRequest& request, ClientReply& reply) {
  DEBUG_SAY("Assigning handles ... ");
  FILE* in = openStream(fd, "r");
  if (!in) DEBUG_SAY("Error: failed assigning handle to socket input: %s\n", std::strerror(errno));
  FILE* out = in ? openStream(fd, "w") : nullptr;
  if (in && !out)
    DEBUG_SAY("Error: failed assigning handle to socket output: %s\n", std::strerror(errno));
  // From here ok carries the first failure past the remaining steps, so that all paths reach the
  // same closing code.
  bool ok = in && out;
  if (ok) DEBUG_SAY("input (%i)  output (%i) ... done\n", fileno(in), fileno(out));
  ok = ok && writeRequest(out, request);
  ClientReply received;
  if (ok) readReply(in, received);
  if (ok) {
    DEBUG_SAY("Socket shutdown ... ");
    // A failed shutdown makes the exchange fail even though a reply has been read.
    if (::shutdown(fd, SHUT_RDWR) != 0) {
      DEBUG_SAY("Error: failed closing socket: %s\n", std::strerror(errno));
      ok = false;
    }
  }
  // Both streams and then fd are closed one by one, which relies on openStream giving each stream
  // a descriptor of its own.
  if (in) fclose(in);
  if (out) fclose(out);
  ::close(fd);
  if (!ok) return false;
  DEBUG_SAY("done\nExiting normally.\n");
  reply = received;
  return true;
}

int runClient(int argc, char** argv) {
  ClientRequest request;
  int end = parseClientOptions(argc, argv, request);
  if (end >= 0) return end;
  // Checked before any connection is made, so an incomplete request neither reaches the daemon nor
  // starts one.
  if (const RequiredOption* missing = firstMissing(request)) {
    DEBUG_SAY("%s\n", missing->missingLine);
    // Standard output is the result word alone; the reason goes beside it.
    fprintf(stderr, "%s: missing required option %s\n", programName(argv[0]).c_str(),
            missing->option);
    say("%s\n", resultWord(DIRGATE_QUERY_FAILED));
    return DIRGATE_QUERY_FAILED;
  }
  // Installed ahead of connecting, because starting the daemon can take seconds in which a SIGTERM
  // may arrive.
  installSigtermHandler();
  ::signal(SIGPIPE, SIG_IGN);  // a daemon that goes away is a failed write
  int fd = connectWithRetries(platform::unitPath(kDirgateSocketPath));
  ClientReply reply;
  if (fd < 0 || !exchangeRequest(fd, request, reply)) {
    say("%s\n", resultWord(DIRGATE_QUERY_FAILED));
    return DIRGATE_QUERY_FAILED;
  }
  printReply(reply);
  // The daemon's code is also the exit status, so a calling program need not read the printed
  // word.
  return reply.code;
}

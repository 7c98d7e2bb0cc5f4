#include "menu/ExitSignals.h"

#include <cerrno>
#include <csignal>

#include "menu/ConcurrentApplicationController.h"
#include "menu/ConsoleTerminal.h"

namespace {

constexpr int kSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

void endBySignal(int signalNumber) {
  const int error = errno;
  ConsoleTerminal::restore();
  ConcurrentApplicationController::checkOutFromSignalHandler();
  errno = error;
  // Pending until the handler returns; the handler is reset by then.
  ::raise(signalNumber);
}

}  // namespace

void ExitSignals::install() {
  struct sigaction action {};
  action.sa_handler = endBySignal;
  action.sa_flags = SA_RESETHAND | SA_RESTART;
  sigemptyset(&action.sa_mask);
  // One cleanup at a time: the others wait until the process has ended.
  for (int signalNumber : kSignals) sigaddset(&action.sa_mask, signalNumber);
  for (int signalNumber : kSignals) ::sigaction(signalNumber, &action, nullptr);
}

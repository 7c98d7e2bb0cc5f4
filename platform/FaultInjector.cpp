/*
 * Matches each call against a list of fault rules and turns the outcome into a verdict. check()
 * spends the rules' counters under the mutex, while apply() works only on its arguments and so
 * takes no lock. The order of add() calls matters, since the earliest hit decides.
 */
#include "platform/FaultInjector.h"

namespace platform {

void FaultInjector::add(const FaultRule& rule) {
  std::lock_guard<std::mutex> hold(lock_);
  rules_.push_back(rule);
}

void FaultInjector::clear() {
  std::lock_guard<std::mutex> hold(lock_);
  rules_.clear();
}

FaultVerdict FaultInjector::check(FaultOp op, const std::string& path, unsigned long request) {
  std::lock_guard<std::mutex> hold(lock_);
  FaultVerdict verdict;
  bool decided = false;
  for (auto& rule : rules_) {
    if (rule.op != op || rule.times == 0) continue;
    if (!rule.path.empty() && rule.path != path) continue;
    if (op == FaultOp::Ioctl && rule.request != 0 && rule.request != request) continue;
    if (rule.after > 0) {
      --rule.after;
      continue;
    }
    // A negative times is left alone and so never runs out. Counting comes before the decided
    // test, so a later rule uses up its hits even when an earlier one settled this call.
    if (rule.times > 0) --rule.times;
    if (decided) continue;
    decided = true;
    if (rule.shortLimit >= 0 && (op == FaultOp::Read || op == FaultOp::Write)) {
      verdict.limit = rule.shortLimit;
    } else {
      verdict.fail = true;
      verdict.error = rule.error;
    }
  }
  return verdict;
}

bool FaultInjector::apply(const FaultVerdict& verdict, size_t& count) {
  if (verdict.fail) {
    errno = verdict.error;
    return false;
  }
  if (verdict.limit >= 0 && count > static_cast<size_t>(verdict.limit))
    count = static_cast<size_t>(verdict.limit);
  return true;
}

}  // namespace platform

/*
 * Defines the out-of-line members of the account value: clone() goes through the copy constructor,
 * and toString() writes the fields in password-file order, with a constant in place of the
 * password.
 */
#include "menu/LinuxAccount.h"

using classlib::String;

namespace {
const char kHiddenPassword[] = "****";
}  // namespace

LinuxAccount::~LinuxAccount() = default;

LinuxAccount* LinuxAccount::clone() const { return new LinuxAccount(*this); }

String LinuxAccount::toString() const {
  return getClassName() + " [loginName=" + loginName_ + ", cryptedPassword=" + kHiddenPassword +
         ", userId=" + userId_ + ", groupId=" + groupId_ + ", generalInfo=" + generalInfo_ +
         ", homeDirectory=" + homeDirectory_ + ", shell=" + shell_ + "]";
}

// The shape shared by the unit identifier's named codes (DeviceTypeIdentifier,
// ProductionSite): a value of a name and a code, and a fixed table of the
// known codes of each class, looked up by binary search over its codes in
// ascending order.
//
// Derived supplies, to this class (a friend):
//   static constexpr char kClassName[];     // for messages
//   static const NamedCodeRow kRows[];      // ascending codes
//   static const int kRowCount;
// The table of entries is built on first use and never changes; entries
// handed out by reference live until the program ends. No locking is
// needed after the first use (which the language makes thread-safe).
#pragma once

#include <utility>
#include <vector>

#include "lib/lang/Arrays.h"
#include "lib/lang/Exception.h"

namespace classlib {

struct NamedCodeRow {
  int code;
  const char* name;
};

template <class Derived>
class NamedCode : public Object {
 public:
  NamedCode(String name, int code) : name_(std::move(name)), code_(code) {}
  NamedCode(const NamedCode& other) = default;
  NamedCode& operator=(const NamedCode& other) = default;
  ~NamedCode() override = default;

  // Copies the name and the code of `other`. NullPointerException
  // "<class>::setValue" for nullptr.
  void setValue(const Derived* other) {
    if (other == nullptr)
      throw new NullPointerException(String(Derived::kClassName) + "::setValue");
    name_ = other->name_;
    code_ = other->code_;
  }

  // A new Derived (Derived is incomplete here, so the result is an Object).
  Object* clone() const override { return new Derived(static_cast<const Derived&>(*this)); }
  // The same class and code; names are not compared.
  bool equals(const Object* other) const override {
    const auto* same = dynamic_cast<const Derived*>(other);
    return same != nullptr && same->code_ == code_;
  }
  // The code.
  int hashCode() const override { return code_; }
  // The class name, " [", the name, "]".
  String toString() const override { return getClassName() + " [" + name_ + "]"; }

  // Whether `code` is in the table.
  static bool isValid(int code) { return indexOf(code) >= 0; }
  // The name of `code`'s entry, or "invalid" for a code not in the table.
  static String nameOf(int code) {
    const int index = indexOf(code);
    return index < 0 ? String("invalid") : table().entries[index].name_;
  }

 protected:
  // The table entry of `code`. IoException `failure` when it has none.
  static const Derived& entryOf(int code, const char* failure) {
    const int index = indexOf(code);
    if (index < 0) throw new IoException(failure);
    return table().entries[index];
  }

 private:
  struct Table {
    std::vector<Derived> entries;
    std::vector<int> codes;
  };

  static const Table& table() {
    static const Table built = [] {
      Table t;
      for (int i = 0; i < Derived::kRowCount; ++i) {
        t.entries.emplace_back(Derived::kRows[i].name, Derived::kRows[i].code);
        t.codes.push_back(Derived::kRows[i].code);
      }
      return t;
    }();
    return built;
  }

  static int indexOf(int code) {
    const std::vector<int>& codes = table().codes;
    return Arrays::binarySearch(codes.data(), static_cast<int>(codes.size()), code);
  }

  String name_;
  int code_;
};

}  // namespace classlib

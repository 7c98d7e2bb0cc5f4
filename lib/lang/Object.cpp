#include "lib/lang/Object.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <typeinfo>

#include "lib/lang/Exception.h"

namespace classlib {
namespace {

// How the ABI encodes a name nested in this namespace: "N", the length of
// the namespace's name, the name.
constexpr char kNestedInLibrary[] = "N8classlib";

// True for a single encoded name: its length in digits, the name, then the
// "E" that closes the nesting ("6StringE").
bool isOneNameThenEnd(const std::string& encoded) {
  const size_t digits = encoded.find_first_not_of("0123456789");
  if (digits == 0 || digits == std::string::npos) return false;
  const size_t length = std::stoul(encoded.substr(0, digits));
  return encoded.size() == digits + length + 1 && encoded.back() == 'E';
}

// The encoded type name the class would have at namespace scope without the
// library's namespace: "N8classlib6StringE" -> "6StringE" minus its "E",
// "N8classlib7HashMap5EntryE" -> "N7HashMap5EntryE".
std::string withoutLibraryNamespace(const std::string& encoded) {
  const size_t prefix = sizeof kNestedInLibrary - 1;
  if (encoded.compare(0, prefix, kNestedInLibrary) != 0) return encoded;
  const std::string inner = encoded.substr(prefix);
  return isOneNameThenEnd(inner) ? inner.substr(0, inner.size() - 1) : "N" + inner;
}

}  // namespace

Object::~Object() = default;

Object* Object::clone() const {
#if CLASSLIB_MENU
  throw new RuntimeException("Object::clone: usupported operation");
#else
  return new Object();
#endif
}

bool Object::equals(const Object* other) const { return other == this; }

int Object::hashCode() const { return addressValue(this); }

String Object::getClassName() const {
  const std::string encoded = withoutLibraryNamespace(typeid(*this).name());
  return String(encoded.c_str() + encoded.find_first_not_of("0123456789"));
}

String Object::toString() const { return getClassName() + '@' + static_cast<const void*>(this); }

int Object::addressValue(const void* address) {
  // Modulo 2^32, as a 32-bit unit's address would be.
  return static_cast<int>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address)));
}

std::ostream& operator<<(std::ostream& out, const Object* object) {
  if (object == nullptr) {
    out << "null";
  } else {
    out << object->toString().toCharArray().get();  // stops at the first NUL byte
  }
  return out << std::flush;
}

std::ostream& operator<<(std::ostream& out, const Object& object) { return out << &object; }

}  // namespace classlib

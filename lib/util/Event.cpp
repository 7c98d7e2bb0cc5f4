/*
 * In the menu build, gives an event its source's current text.
 */
#include "lib/util/Event.h"

#if CLASSLIB_MENU
namespace classlib {

Event::~Event() = default;

String Event::toString() const { return source_ == nullptr ? "null" : source_->toString(); }

}  // namespace classlib
#endif

/*
 * Emits the event's vtable here, through its one out-of-line virtual member.
 */
#include "lib/menu/ActionEvent.h"

namespace classlib {

ActionEvent::~ActionEvent() = default;

}  // namespace classlib

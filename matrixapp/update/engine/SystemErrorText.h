// The system's text for an errno value, for the messages of the data-link
// classes. Safe from any thread.
#pragma once

#include "lib/lang/String.h"

classlib::String systemErrorText(int error);

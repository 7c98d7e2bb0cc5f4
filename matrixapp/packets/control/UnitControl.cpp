/*
 * Both functions go through the one pointer in Installed<UnitControl>: install() swaps it and
 * service() reads it, so callers must check for null.
 */
#include "matrixapp/packets/control/UnitControl.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/base/Installed.h"

UnitControl* UnitControl::service(const char* who) {
  UnitControl* control = Installed<UnitControl>::get();
  if (!control) DIAG_IF(CRITICAL_ERRORS) << who << " - no application object";
  return control;
}

UnitControl* UnitControl::install(UnitControl* control) {
  return Installed<UnitControl>::exchange(control);
}

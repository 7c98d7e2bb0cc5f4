// A server pod's Uid with its name, as lists of known pods carry it.
#pragma once

#include "matrixapp/core/Uid.h"
#include "matrixapp/core/WideName.h"

struct CipEntry {
  Uid uid;
  WideName name;
};

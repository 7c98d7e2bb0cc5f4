// Cip in the name: a server pod.
// A server pod's Uid with its name, as lists of known pods carry it.
#pragma once

#include "matrixapp/base/Uid.h"
#include "matrixapp/base/WideName.h"

struct CipEntry {
  Uid uid;
  WideName name;
};

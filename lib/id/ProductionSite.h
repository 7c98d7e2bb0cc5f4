// A production-site code (byte 1 of a unit identifier) with its name, and
// the table of the known sites. Value semantics, equality by code and
// class: lib/id/NamedCode.h.
#pragma once

#include "lib/id/NamedCode.h"

namespace classlib {

class ProductionSite : public NamedCode<ProductionSite> {
 public:
  using NamedCode::NamedCode;

  // The table's entry of `code` (0 .. 0xFF). IoException
  // "ProductionSite::getSite" for a code not in the table.
  static const ProductionSite& getSite(int code) {
    return entryOf(code, "ProductionSite::getSite");
  }

 private:
  friend class NamedCode<ProductionSite>;

  static constexpr char kClassName[] = "ProductionSite";
  static const NamedCodeRow kRows[];
  static const int kRowCount;
};

}  // namespace classlib

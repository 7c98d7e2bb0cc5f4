// The single entry point to the persistent tables in flash.
#pragma once

class PersistDB {
 public:
  static PersistDB& instance();

  // Erases the whole table area when the magic word 12 34 56 78 stands at
  // its start; true when it did. Run before any table is scanned.
  bool checkMagic();
};

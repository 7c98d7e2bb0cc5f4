// matrixapp: the switch's main application. Brings the unit up and ends the
// main thread; the process lives on in its service threads.
#include <pthread.h>

#include "matrixapp/core/ZorApp.h"

int main() {
  ZorApp& app = ZorApp::instance();
  app.init();
  app.run();
  pthread_exit(nullptr);
}

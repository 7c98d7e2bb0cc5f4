// matrixapp: the switch's main application. Builds the application's
// objects in start-up order, installs each before anything can reach it,
// brings the unit up and ends the main thread; the process lives on in its
// service threads, so nothing built here is ever freed.
#include <pthread.h>

#include "matrixapp/app/ZorApp.h"
#include "matrixapp/db/DynamicDB.h"
#include "matrixapp/packets/CommandRegistry.h"
#include "matrixapp/packets/PFZor.h"

int main() {
  // The application object reads the identity and the port counts that the
  // objects after it are built for.
  auto* app = new ZorApp;
  ZorApp::install(app);
  app->init();

  DynamicDB::install(new DynamicDB(app->getTotalNumKivSidePorts(), app->getTotalNumCipSidePorts()));

  // Packet families register their classes here.
  auto* commands = new CommandRegistry;
  PFZor::install(new PFZor(*commands));

  // Tables, LEDs and the communications controller, then the devices.
  app->run();
  pthread_exit(nullptr);
}

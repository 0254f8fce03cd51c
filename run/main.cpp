// orbsieve: selects small bodies from an MPC-format orbit catalogue by their
// orbital elements, Tisserand parameter and MOID with a chosen planet.
// Without arguments the parameter file "orbsieve.ent" steers the run after a
// prompt; with any argument the command line does (orbsieve --help).

#include "run/driver.h"
#include "textio/run_endings.h"

int main(int argc, char** argv) {
  orbsieve::install_run_environment();
  if (argc > 1) orbsieve::run_command_line(argc, argv);
  orbsieve::run_orbsieve();
}

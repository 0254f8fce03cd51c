// orbsieve: selects small bodies from an MPC-format orbit catalogue by their
// orbital elements, Tisserand parameter and MOID with a chosen planet.
// Takes no arguments: the parameter file "orbsieve.ent" steers the run.

#include "run/driver.h"
#include "textio/run_endings.h"

int main() {
  orbsieve::install_run_environment();
  orbsieve::run_orbsieve();
}

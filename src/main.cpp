/*
 * Passes the command line to bc::run and exits with its result.
 */
#include "driver.h"

int main(int argc, char** argv) {
  return bc::run(argc, argv);
}

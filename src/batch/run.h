// brindlecut-batch's run: the command line, the plan of inputs, their
// destinations, the workers, the records in order and the status printer;
// it ends with one of the exit statuses of base/exit_status.h.
#pragma once

namespace bc::batch {

// Runs the program over argv and returns its exit status.
int run(int argc, char** argv);

}  // namespace bc::batch

#include "startup/process_end.h"

#include <unistd.h>

#include <cstdio>

namespace tovimera {

void end_process(int status) {
  // The crash log writes each line with one write call; what stdio still
  // holds goes out here, because _exit does not flush it.
  std::fflush(nullptr);
  ::_exit(status);
}

}  // namespace tovimera

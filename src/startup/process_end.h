// How the process ends once its event loop is over. Detached market workers
// may still be running, so the process must not run static destructors under
// them: it flushes what it has buffered and leaves with _exit.
#ifndef TOVIMERA_STARTUP_PROCESS_END_H_
#define TOVIMERA_STARTUP_PROCESS_END_H_

namespace tovimera {

[[noreturn]] void end_process(int status);

}  // namespace tovimera

#endif  // TOVIMERA_STARTUP_PROCESS_END_H_

// The keep-alive placeholder: the command a managed service runs when nothing
// real is configured, a console process that lives until it is stopped. The
// record keeps the Windows command line; this build starts it as a process
// that sleeps until it is stopped.
#ifndef TOVIMERA_PLATFORM_KEEP_ALIVE_COMMAND_H_
#define TOVIMERA_PLATFORM_KEEP_ALIVE_COMMAND_H_

#include <string>
#include <vector>

namespace tovimera {

// "cmd", "/C", "ping -t 127.0.0.1 > NUL".
std::vector<std::string> keep_alive_placeholder_command();

// The command as this platform runs it: the placeholder becomes a sleep that
// lasts until the process is stopped; every other command is unchanged.
std::vector<std::string> native_command(const std::vector<std::string>& command);

}  // namespace tovimera

#endif  // TOVIMERA_PLATFORM_KEEP_ALIVE_COMMAND_H_

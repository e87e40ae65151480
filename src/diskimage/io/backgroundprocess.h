#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace diskimage {

// Starts the program `argv[0]` (a full path) with the arguments `argv` in a session of its
// own, with /dev/null for its standard input and outputs and at the lowest priority (nice 19),
// so that it outlives this process and takes no time from work in the foreground. `keep`,
// unless -1, becomes its descriptor 3. Returns its process id, which the caller may wait for,
// or -1 when it could not start.
pid_t startInBackground(std::vector<std::string> argv, int keep = -1);

} // namespace diskimage

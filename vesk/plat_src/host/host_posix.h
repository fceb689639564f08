// Services both backends take from the operating system directly.
#pragma once

#include <cstdint>

// Local wall-clock seconds since 1970 on the local calendar.
int64_t host_posix_local_time();
// The running program file's full path (from /proc/self/exe).
const char* host_posix_program_path();

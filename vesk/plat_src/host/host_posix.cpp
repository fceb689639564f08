/*
 * Reads the local clock offset and the program's path from the POSIX system.
 */
#include "vesk/plat_src/host/host_posix.h"

#include <ctime>
#include <climits>
#include <unistd.h>

int64_t host_posix_local_time() {
    time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    // tm_gmtoff shifts UTC seconds onto the local calendar.
    return static_cast<int64_t>(now) + local.tm_gmtoff;
}

const char* host_posix_program_path() {
    static char path[PATH_MAX] = "";
    if (!path[0]) {
        ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
        // readlink does not terminate the text. On failure the path stays empty and is read again
        // on the next call.
        path[n > 0 ? n : 0] = '\0';
    }
    return path;
}

// Formatted text written to an open file.
#include "vesk/plat_src/file/fileio_internal.h"

#include <vector>

// Writes formatted text to the file; errors come from the globals and file checks, not the format,
// and a null format writes nothing.
Err FILE_VPrintf(FileRef* ref, char* buffer, int32_t size, const char* format, FmtArgs args) {
    FileGlobals* g = file_globals();
    if (!g) return errFileNotStarted;
    if (!file_checked(g, ref)) return errFileBadVolume;
    if (!format) return errNone;
    std::vector<char> scratch;
    // With no caller buffer or no usable size, a local vector is used; a size of zero or less is
    // first measured by formatting into no buffer, plus one for the terminator.
    if (!buffer || size <= 0) {
        if (size <= 0) size = STR_VPrintf(nullptr, 0, format, args) + 1;
        scratch.resize(static_cast<size_t>(size));
        buffer = scratch.data();
    }
    int32_t length = STR_VPrintf(buffer, size, format, args);
    // Empty or failed formatting writes nothing and still reports success.
    if (length <= 0) return errNone;
    return FILE_Write(ref, buffer, length) == length ? errNone : errFileWriteFailed;
}

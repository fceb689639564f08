/*
 * Formats a bad-parameters message for the named operation, passes it to the reporter set by
 * TAG_SetReporter or else to standard error, and returns the given code.
 */
#include "vesk/common/vesk_types.h"

#include <cstdio>
#include <cstring>

namespace {
TagReportFn tag_reporter = nullptr;
}

void TAG_SetReporter(TagReportFn fn) { tag_reporter = fn; }

Err TAG_BadParams(const char* operation, Err code) {
    char line[256];
    std::snprintf(line, sizeof line, "%s: Bad parameters (non-longword aligned tag?)",
                  operation ? operation : "");
    if (tag_reporter)
        tag_reporter(line);
    else
        std::fprintf(stderr, "%s\n", line);
    return code;
}

// Runs the resource compiler program (VESK_RESCOMP, set by the test's
// build) and keeps its exit status and everything it printed.
#pragma once

#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>

namespace rescomprun {

struct RunResult {
    int status;
    std::string output;
};

// `environment` is put before the command ("NAME=value "), for variables
// that must reach the compiler only.
inline RunResult run_rescomp(const std::string& arguments, const std::string& environment = "") {
    const std::string command = environment + VESK_RESCOMP + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    char chunk[256];
    while (pipe && std::fgets(chunk, sizeof chunk, pipe)) output += chunk;
    const int status = pipe ? pclose(pipe) : -1;
    return {status, output};
}

// Writes the source as folder/name and compiles it into folder/out.res.
inline RunResult compile_in(const std::string& folder, const std::string& name,
                            const std::string& source) {
    write_host_file(folder + "/" + name, source);
    return run_rescomp("-o " + folder + "/out.res " + folder + "/" + name);
}

// A source the compiler must refuse, and the "file:line:" its message names.
struct BadSource {
    const char* what;
    const char* source;
    const char* where;
};

// Compiles each source as folder/name: every one must fail with a message
// naming its place.
inline void expect_refused(const std::string& folder, const std::string& name,
                           std::initializer_list<BadSource> cases) {
    for (const BadSource& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult r = compile_in(folder, name, c.source);
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.output.find(c.where), std::string::npos) << r.output;
    }
}

} // namespace rescomprun

// rescomp: compiles resource sources into a container file, or appends a
// container to a linked program.
//
//   rescomp -o OUT [--bin TYPE ID PATH | SOURCE]...
//       Sources and binary files are taken in the order given; that order
//       is the directory order, so later inputs override earlier ones.
//       SOURCE_DATE_EPOCH, when set, fixes the build date (as UTC).
//   rescomp --append PROGRAM CONTAINER
#include "container.h"
#include "kinds.h"
#include "source.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace rescomp;

std::string build_date_text() {
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    if (const char* fixed = std::getenv("SOURCE_DATE_EPOCH")) {
        now = static_cast<std::time_t>(std::strtoll(fixed, nullptr, 10));
        gmtime_r(&now, &parts);
    } else {
        localtime_r(&now, &parts);
    }
    char text[32];
    std::strftime(text, sizeof text, "%m/%d/%y-%H:%M", &parts);
    return text;
}

int usage() {
    std::fprintf(stderr, "usage: rescomp -o OUT [--bin TYPE ID PATH | SOURCE]...\n"
                         "       rescomp --append PROGRAM CONTAINER\n");
    return 2;
}

void write_file(const std::string& path, const std::string& bytes) {
    const std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) throw CompileError({path, 0}, "cannot write the container");
    }
    std::filesystem::rename(temp, path);
}

int compile(const std::vector<std::string>& args) {
    std::string output;
    BuildInfo info{build_date_text()};
    ResourceSet set;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-o" && i + 1 < args.size()) {
            output = args[++i];
        } else if (args[i] == "--bin" && i + 3 < args.size()) {
            const Location where{args[i + 3], 0};
            Resource r;
            r.type = parse_fourcc(args[i + 1], where);
            r.id = parse_number(args[i + 2], where);
            r.body = read_binary(args[i + 3], where);
            r.where = where;
            set.add(std::move(r));
            i += 3;
        } else if (!args[i].empty() && args[i][0] != '-') {
            compile_source(read_source(args[i]), info, set);
        } else {
            return usage();
        }
    }
    if (output.empty()) return usage();
    set.finish();
    write_file(output, build_container(set.resources(), 0));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (!args.empty() && args[0] == "--append") {
            if (args.size() != 3) return usage();
            append_container(args[1], args[2]);
            return 0;
        }
        return compile(args);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}

/*
 * Builds the program folder path: the program file's name under the temporary home.
 */
#include "tests/support/file_fixture.h"

#include "vesk/plat_src/host/host.h"

#include <filesystem>

std::string FileModuleTest::program_folder() const {
    return home.path() + "/" + std::filesystem::path(HOST().program_path()).filename().string() +
           "/";
}

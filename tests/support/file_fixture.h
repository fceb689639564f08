// A test with a fresh home folder and the memory and file modules started.
#pragma once

#include "tests/support/test_env.h"
#include "vesk/common/memory.h"
#include "vesk/plat_src/file/fileio.h"

#include <gtest/gtest.h>

#include <string>

class FileModuleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(MEM_Init(), 0);
        ASSERT_EQ(FILE_Init(), 0);
        app = program_folder();
    }
    void TearDown() override {
        FILE_FaultInject(-1);
        unsetenv("VESK_DRIVES");
        FILE_Shutdown();
        MEM_Shutdown();
    }
    // The program's own folder on volume 0, as a host path ending in "/".
    std::string program_folder() const;

    TempHome home;
    std::string app;
};

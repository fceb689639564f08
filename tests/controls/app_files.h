// Helpers of the input module's tests: a fresh home with the memory
// manager and the file layer started, and direct access to the files of the
// application's folder.
#pragma once

#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <string>

class AppFolderTest : public testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Replaces a file of the application's folder with exactly bytes.
    void write_app_file(const char* name, const std::string& bytes);
    // The whole content of a file of the application's folder; "" when it
    // is missing.
    std::string read_app_file(const char* name);
    bool app_file_exists(const char* name);

  private:
    TempHome home_;
};

// A fresh home with the memory manager, the file layer and the resource
// loader started on the headless host.
#pragma once

#include "tests/support/test_env.h"

#include <gtest/gtest.h>

class LibraryTest : public testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    const std::string& home() const { return home_.path(); }

  private:
    TempHome home_;
};

// vaultrix-cli run as a process in a fresh home, with stores made by the
// program's own record layer and cipher operations in this process.
#pragma once

#include "source/dbase/record_store.h"
#include "source/dbase/store.h"
#include "source/safe/safe_main.h"
#include "source/safe/safe_password.h"
#include "source/safe/safe_settings.h"
#include "tests/stores/store_fixture.h"
#include "tests/support/store_maker.h"
#include "tests/support/test_env.h"
#include "vesk/common/memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace clitest {

// What one run of the tool gave.
struct CliRun {
    int status = -1;
    std::string out, err;
};

// Runs the tool with args, stdin fed from input, in the current home.
CliRun run_cli(const std::vector<std::string>& args, const std::string& input = "");

// Every file below folder (host path) whose bytes contain needle.
std::vector<std::string> files_containing(const std::string& folder, const std::string& needle);

// A header text with the layout tag, caption and labels (missing ones
// empty).
std::string header_text(const std::string& name, const std::string& layout,
                        std::vector<std::string> labels, const std::string& caption = "Notizen");

// The store tests' fresh home and started layers, with helpers of the
// tool's own.
class CliTest : public StoreTest {
  protected:
    void SetUp() override;

    // The application folder the window and the tool share.
    std::string app_folder() const;

    void make_store(const char* file, const std::string& text,
                    const std::vector<std::string>& entries, uint32_t flags = 0);
    // Gives the store a local password (a plain store that asks for it).
    void set_local_password(const char* file, const char* password);
    // Enciphers the store under password with the window's operation.
    void encipher(const char* file, FourCC cipher, const char* password);
    // Deciphers it again with the window's operation; its result.
    uint16_t decipher(const char* file, const char* password);

    // The store's records as bytes come from StoreTest::records.
    std::string file_bytes(const char* file);
    void write_file_bytes(const char* file, const std::string& bytes);
};

} // namespace clitest

// Data stores made and read back for the store tests: a fresh home, the
// memory and file modules (which start the resource loader) and helpers
// that build a store with the record layer and read its raw records.
#pragma once

#include "source/dbase/record_store.h"
#include "source/dbase/store.h"
#include "source/safe/safe_main.h"
#include "source/safe/safe_password.h"
#include "source/safe/safe_settings.h"
#include "tests/support/store_maker.h"
#include "tests/support/test_env.h"
#include "vesk/common/memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

class StoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        home_ = std::make_unique<TempHome>();
        ASSERT_EQ(MEM_Init(), 0);
        ASSERT_EQ(FILE_Init(), 0);
        ASSERT_EQ(SAFE_SettingsLoad(), 0);
        std::memset(&SAFE_Prefs(), 0, sizeof(SafePrefs));
        std::memset(&SAFE_State(), 0, sizeof(SafeState));
    }
    void TearDown() override {
        FILE_FaultInject(-1);
        FILE_Shutdown();
        MEM_Shutdown();
        home_.reset();
        SAFE_SettingsLoad();
    }

    const std::string& home() const { return home_->path(); }

    std::string app_path(const std::string& name) const { return app_host_path(name); }

    void make_store(const char* file, const StoreHeader& head, const char* text,
                    const std::vector<std::string>& entries) {
        make_test_store(file, head, text, entries);
    }

    // Every record of a database as bytes.
    std::vector<std::string> records(const char* file) { return app_records(file); }

    StoreHeader head_of(const char* file) {
        StoreHeader head{};
        const std::vector<std::string> recs = records(file);
        if (!recs.empty())
            SAFE_HeadUnpack(reinterpret_cast<const uint8_t*>(recs[0].data()),
                            int32_t(recs[0].size()), &head);
        return head;
    }

    mode_t file_mode(const char* file) const {
        struct stat st {};
        if (stat(app_path(file).c_str(), &st) != 0) return 0;
        return st.st_mode & 0777;
    }

    // A protected store under no local password with the header key's
    // reach: a name, caption, layout and labels, and entries of which one is
    // longer than a cipher piece.
    static std::vector<std::string> sample_entries() {
        return {"Girokonto#4711 0815#Berlin#PIN 1234##########",
                "Depot#DE89 3704 0044 0532 0130 00#########",
                "Lang#" + std::string(5000, 'x') + "#ende########",
                "#########"};
    }
    static constexpr const char* kSampleText =
        "#NM#Meine Bank#BT#Notizen#FM#LST3#L1#Konto#L2#IBAN#L3#Ort#L4##L5##L6##L7##L8##L9##LA#";

    static PasswordRecord local_password(const char* text) {
        PasswordRecord r{};
        r.length = uint16_t(std::strlen(text));
        uint32_t d[4];
        EXPECT_EQ(SAFE_PasswordDigest(text, d), 0);
        std::memcpy(r.digest, d, sizeof d);
        return r;
    }

  private:
    std::unique_ptr<TempHome> home_;
};

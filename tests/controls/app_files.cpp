/*
 * Implements the AppFolderTest fixture steps and its helpers for files in the application's
 * folder, reached as "!" on the documents volume. SetUp installs the headless host before starting
 * the memory manager and then the file layer. TearDown stops those two in reverse order.
 */
#include "tests/controls/app_files.h"

#include "vesk/common/memory.h"
#include "vesk/plat_src/file/fileio.h"
#include "vesk/plat_src/host/headless/headless.h"

void AppFolderTest::SetUp() {
    HOST_Install(&HEADLESS());
    ASSERT_EQ(MEM_Init(), 0);
    ASSERT_EQ(FILE_Init(), 0);
}

void AppFolderTest::TearDown() {
    FILE_Shutdown();
    MEM_Shutdown();
}

void AppFolderTest::write_app_file(const char* name, const std::string& bytes) {
    // Deleting first means the new file holds only bytes, with no tail left from a longer old
    // file.
    FILE_Delete(volDocuments, "!", name);
    FileRef* f = nullptr;
    ASSERT_EQ(FILE_Open(&f, volDocuments, "!", name, fileModeWrite), 0);
    ASSERT_EQ(FILE_Write(f, bytes.data(), static_cast<int32_t>(bytes.size())),
              static_cast<int32_t>(bytes.size()));
    FILE_Close(&f);
}

std::string AppFolderTest::read_app_file(const char* name) {
    FileRef* f = nullptr;
    if (FILE_Open(&f, volDocuments, "!", name, fileModeRead) != 0) return "";
    std::string out(static_cast<size_t>(FILE_Size(f)), '\0');
    int32_t got = FILE_Read(f, out.data(), static_cast<int32_t>(out.size()));
    // A failed or negative read gives "" instead of a resize to a huge size.
    out.resize(got > 0 ? static_cast<size_t>(got) : 0);
    FILE_Close(&f);
    return out;
}

bool AppFolderTest::app_file_exists(const char* name) {
    return FILE_Exists(volDocuments, "!", name);
}

/*
 * Installs the headless host with audio on and no recorded sounds, starts memory, files and
 * resources; TearDown stops them in reverse.
 */
#include "tests/machine/library_fixture.h"

#include "vesk/common/memory.h"
#include "vesk/plat_src/file/fileio.h"
#include "vesk/plat_src/file/resource.h"
#include "vesk/plat_src/host/headless/headless.h"

void LibraryTest::SetUp() {
    HOST_Install(&HEADLESS());
    HEADLESS().sounds.clear();
    HEADLESS().has_audio = true;
    ASSERT_EQ(MEM_Init(), 0);
    ASSERT_EQ(FILE_Init(), 0);
    ASSERT_EQ(RES_Start(), 0);
}

void LibraryTest::TearDown() {
    RES_Stop();
    FILE_Shutdown();
    MEM_Shutdown();
}

/*
 * Tests the notification sources: changes to a mount table file, found by SYS_CheckMounts, are
 * broadcast as notifyInsert and notifyEject, and due alarms are broadcast as notifyAlarm with the
 * alarm's id. listen appends each key and parameter to heard, and the fixture registers it for the
 * three keys. Sources act only between SYS_NotifySourcesStart and SYS_NotifySourcesStop. TearDown
 * stops them and clears the mount table path before unregistering.
 */
#include "tests/machine/library_fixture.h"
#include "vesk/common/timeutil.h"
#include "vesk/plat_src/controls/notify.h"
#include "vesk/plat_src/host/headless/headless.h"
#include "vesk/plat_src/machine/sysnotify.h"

#include <string>
#include <vector>

namespace {

std::vector<std::pair<FourCC, uint32_t>> heard;

int32_t listen(FourCC key, uint32_t parameter, void*, uintptr_t) {
    heard.emplace_back(key, parameter);
    return 0;
}

class NotifySourcesTest : public LibraryTest {
  protected:
    void SetUp() override {
        LibraryTest::SetUp();
        heard.clear();
        // The mount table is a plain file in the fixture's home, so tests control its contents.
        table_ = home() + "/mounts";
        for (FourCC k : {notifyInsert, notifyEject, notifyAlarm})
            SYS_NotifyRegister(k, listen, nullptr);
    }
    void TearDown() override {
        SYS_NotifySourcesStop();
        SYS_SetMountTablePath(nullptr);
        for (FourCC k : {notifyInsert, notifyEject, notifyAlarm})
            SYS_NotifyUnregister(k, listen);
        LibraryTest::TearDown();
    }
    std::string table_;
};

TEST_F(NotifySourcesTest, MountTableChangesBecomeInsertAndEject) {
    write_host_file(table_, "/dev/sda1 / ext4 rw 0 0\nproc /proc proc rw 0 0\n");
    SYS_SetMountTablePath(table_.c_str());
    ASSERT_EQ(SYS_NotifySourcesStart(), 0);
    // A table unchanged since the sources started is no change.
    EXPECT_FALSE(SYS_CheckMounts());

    write_host_file(
        table_,
        "/dev/sda1 / ext4 rw 0 0\nproc /proc proc rw 0 0\n/dev/sdb1 /media/me/CARD vfat rw 0 0\n");
    EXPECT_TRUE(SYS_CheckMounts());
    write_host_file(table_, "/dev/sda1 / ext4 rw 0 0\nproc /proc proc rw 0 0\n");
    EXPECT_TRUE(SYS_CheckMounts());
    // A remount with other options is both.
    write_host_file(table_, "/dev/sda1 / ext4 ro 0 0\nproc /proc proc rw 0 0\n");
    EXPECT_TRUE(SYS_CheckMounts());
    // The notifications come in order, each with parameter 0; the remount yields an insert
    // followed by an eject.
    EXPECT_EQ(heard,
              (std::vector<std::pair<FourCC, uint32_t>>{
                  {notifyInsert, 0}, {notifyEject, 0}, {notifyInsert, 0}, {notifyEject, 0}}));
}

TEST_F(NotifySourcesTest, NothingIsWatchedBeforeStart) {
    write_host_file(table_, "a\n");
    SYS_SetMountTablePath(table_.c_str());
    // Before start, a check reports nothing and broadcasts nothing.
    EXPECT_FALSE(SYS_CheckMounts());
    EXPECT_TRUE(heard.empty());
}

TEST_F(NotifySourcesTest, DueAlarmBroadcastsTimeWithItsId) {
    ASSERT_EQ(SYS_NotifySourcesStart(), 0);
    HeadlessHost& host = HEADLESS();
    // Advancing the host clock past the due time and then pumping delivers the alarm, with its id
    // 4711 as the parameter.
    ASSERT_EQ(TIM_SetAlarm(4711, 0, TIM_Now() + 2), 0);
    host.advance(3000);
    host.pump();
    EXPECT_EQ(heard, (std::vector<std::pair<FourCC, uint32_t>>{{notifyAlarm, 4711}}));

    heard.clear();
    // After stop, a due alarm is no longer broadcast.
    SYS_NotifySourcesStop();
    ASSERT_EQ(TIM_SetAlarm(5, 0, TIM_Now() + 1), 0);
    host.advance(2000);
    host.pump();
    EXPECT_TRUE(heard.empty());
}

TEST_F(NotifySourcesTest, StartsWithoutASystemBusAndTwiceIsHarmless) {
    ASSERT_EQ(SYS_NotifySourcesStart(), 0);
    ASSERT_EQ(SYS_NotifySourcesStart(), 0);
    // Whether a bus is there depends on the machine; the pump runs either way.
    HEADLESS().pump();
    // Stopping twice is also allowed, and afterwards no system bus is reported.
    SYS_NotifySourcesStop();
    SYS_NotifySourcesStop();
    EXPECT_FALSE(SYS_NotifyHasSystemBus());
}

} // namespace

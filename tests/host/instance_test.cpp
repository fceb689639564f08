/*
 * Tests HOST_SingleInstance's lock-file and FIFO protocol in a temporary folder. The first caller
 * takes an exclusive flock on Instance.lock and reads raise requests from Instance.fifo, one per
 * HOST_TakeRaiseRequest; a later caller that finds the lock held writes 'R' into the FIFO and is
 * refused. HOST_ReleaseInstance drops the lock and removes the FIFO, after which the lock can be
 * taken again. A folder that cannot hold the lock, or no folder, does not refuse the start.
 */
#include "vesk/plat_src/host/host.h"

#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(SingleInstanceTest, FirstInstanceHoldsTheLockAndHearsRaiseRequests) {
    TempHome home;
    const std::string folder = home.path();
    ASSERT_TRUE(HOST_SingleInstance(folder.c_str()));
    EXPECT_FALSE(HOST_TakeRaiseRequest());

    // Another program opening the lock file cannot take the lock.
    int fd = open((folder + "/Instance.lock").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    EXPECT_NE(flock(fd, LOCK_EX | LOCK_NB), 0);
    close(fd);

    // A nonblocking write-only open of a FIFO succeeds only while some process holds the read end,
    // so this also shows the instance is listening.
    int other = open((folder + "/Instance.fifo").c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(other, 0);
    ASSERT_EQ(write(other, "R", 1), 1);
    close(other);
    EXPECT_TRUE(HOST_TakeRaiseRequest());
    // Each byte written is taken as one request.
    EXPECT_FALSE(HOST_TakeRaiseRequest()) << "one request, one raise";
    HOST_ReleaseInstance();

    struct stat st {};
    EXPECT_NE(stat((folder + "/Instance.fifo").c_str(), &st), 0) << "the FIFO goes with the lock";
    ASSERT_TRUE(HOST_SingleInstance(folder.c_str())) << "the lock can be taken again";
    HOST_ReleaseInstance();
}

TEST(SingleInstanceTest, SecondInstanceAsksTheFirstToRaiseAndIsRefused) {
    TempHome home;
    const std::string folder = home.path();
    // A first instance as another process would hold it.
    int lock = open((folder + "/Instance.lock").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
    ASSERT_EQ(mkfifo((folder + "/Instance.fifo").c_str(), 0600), 0);
    // Opened before the call so the second instance's request has a reader to go to.
    int reader = open((folder + "/Instance.fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);

    EXPECT_FALSE(HOST_SingleInstance(folder.c_str()));
    char request = 0;
    EXPECT_EQ(read(reader, &request, 1), 1) << "the first instance was asked to come forward";
    EXPECT_EQ(request, 'R');
    EXPECT_FALSE(HOST_TakeRaiseRequest()) << "the refused instance listens to nothing";
    close(reader);
    close(lock);
}

TEST(SingleInstanceTest, AFolderThatCannotHoldTheLockDoesNotStopTheProgram) {
    // Both a missing folder and a null folder let the program run.
    EXPECT_TRUE(HOST_SingleInstance("/nonexistent/folder/for/the/lock"));
    EXPECT_TRUE(HOST_SingleInstance(nullptr));
    HOST_ReleaseInstance();
}

TEST(SingleInstanceTest, APlantedFileInPlaceOfTheFifoIsNotWrittenTo) {
    TempHome home;
    const std::string folder = home.path();
    // Something other than a FIFO where the request channel should be.
    write_host_file(folder + "/Instance.fifo", "keep");
    ASSERT_TRUE(HOST_SingleInstance(folder.c_str()));
    EXPECT_FALSE(HOST_TakeRaiseRequest());
    HOST_ReleaseInstance();
    EXPECT_EQ(read_host_file(folder + "/Instance.fifo").substr(0, 4), "keep");
}

} // namespace

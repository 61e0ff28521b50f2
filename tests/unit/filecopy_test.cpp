// Unit tests of regular-file opening and the block copy used by copy and paste.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "fileman.h"
#include "fixtures.h"

namespace {

using fixtures::readBytes;

std::string everyByteTwice() {
    std::string bytes;
    for (int round = 0; round < 2; ++round)
        for (int value = 0; value < 256; ++value)
            bytes.push_back(static_cast<char>(value));
    return bytes + "line\r\nnext\r\n";
}

class FileCopy : public ::testing::Test {
  protected:
    fixtures::TempDir tmp;
    const std::string dir = tmp.path();
};

TEST_F(FileCopy, OpensOnlyRegularFiles) {
    fixtures::makeFile(dir + "/file", "x");
    fixtures::makeLink(dir + "/file", dir + "/link");
    mkfifo((dir + "/fifo").c_str(), 0600);
    mkdir((dir + "/sub").c_str(), 0700);
    struct Case {
        std::string path;
        bool opens;
    };
    const Case cases[] = {
        {dir + "/file", true}, {dir + "/link", true}, {dir + "/fifo", false},
        {dir + "/sub", false}, {"/dev/null", false},  {dir + "/missing", false},
    };
    for (const Case &c : cases) {
        const FdHandle file = openRegularForRead(c.path.c_str());
        EXPECT_EQ(file.fd >= 0, c.opens) << c.path;
        if (file.fd >= 0) {
            EXPECT_EQ(fcntl(file.fd, F_GETFL) & O_NONBLOCK, 0) << c.path;
        }
    }
}

// Looking at a terminal's name (a pseudo-terminal here) must not make it the
// program's controlling terminal, whose signals would then reach it.
TEST(OpenRegular, NeverTakesATerminalForTheControllingOne) {
    const FdHandle master(posix_openpt(O_RDWR | O_NOCTTY));
    ASSERT_GE(master.fd, 0);
    ASSERT_EQ(grantpt(master.fd), 0);
    ASSERT_EQ(unlockpt(master.fd), 0);
    const std::string slave = ptsname(master.fd);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A new session has no controlling terminal until it opens one.
        if (setsid() < 0)
            _exit(2);
        const bool refused = openRegularForRead(slave.c_str()).fd < 0;
        const bool acquired = open("/dev/tty", O_RDONLY | O_NOCTTY) >= 0;
        _exit(refused && !acquired ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

TEST_F(FileCopy, CopiesEveryByteUnchanged) {
    for (const std::string &bytes : {std::string(), everyByteTwice(), std::string(3 << 20, 'z')}) {
        fixtures::makeFile(dir + "/src", bytes);
        const FdHandle from = openRegularForRead((dir + "/src").c_str());
        const FdHandle to(open((dir + "/dst").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
        ASSERT_GE(from.fd, 0);
        ASSERT_GE(to.fd, 0);
        EXPECT_TRUE(copyFileData(from.fd, to.fd));
        EXPECT_EQ(readBytes(dir + "/dst"), bytes);
    }
}

TEST_F(FileCopy, CopiesThroughPipesWhereTheKernelCannot) {
    // A pipe as the destination makes the kernel copy refuse at once.
    fixtures::makeFile(dir + "/src", everyByteTwice());
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const FdHandle readEnd(ends[0]);
    FdHandle writeEnd(ends[1]);
    const FdHandle from = openRegularForRead((dir + "/src").c_str());
    EXPECT_TRUE(copyFileData(from.fd, writeEnd.fd));
    close(std::exchange(writeEnd.fd, -1));
    std::string got;
    char chunk[4096];
    ssize_t n = 0;
    while ((n = read(readEnd.fd, chunk, sizeof chunk)) > 0)
        got.append(chunk, static_cast<size_t>(n));
    EXPECT_EQ(got, everyByteTwice());
}

// A copy that replaces a file leaves exactly the new bytes, whether the old
// ones were more, fewer or none.
TEST_F(FileCopy, ReplacesAFileWithExactlyTheNewBytes) {
    for (const std::string &old : {std::string(10000, 'o'), std::string("o"), std::string()}) {
        for (const std::string &bytes : {std::string("new"), std::string(), everyByteTwice()}) {
            fixtures::makeFile(dir + "/src", bytes);
            fixtures::makeFile(dir + "/dst", old);
            const FdHandle from = openRegularForRead((dir + "/src").c_str());
            const FdHandle to(open((dir + "/dst").c_str(), O_WRONLY));
            ASSERT_GE(to.fd, 0);
            lseek(to.fd, 0, SEEK_END); // wherever the descriptor stood
            EXPECT_TRUE(replaceFileData(from.fd, to.fd));
            EXPECT_EQ(readBytes(dir + "/dst"), bytes) << old.size() << " old bytes";
        }
    }
    const FdHandle from = openRegularForRead((dir + "/src").c_str());
    const FdHandle readOnly(open((dir + "/dst").c_str(), O_RDONLY));
    EXPECT_FALSE(replaceFileData(from.fd, readOnly.fd));
}

TEST_F(FileCopy, ReportsAFailedWrite) {
    fixtures::makeFile(dir + "/src", "some bytes");
    const FdHandle from = openRegularForRead((dir + "/src").c_str());
    const FdHandle readOnly(open((dir + "/src").c_str(), O_RDONLY));
    EXPECT_FALSE(copyFileData(from.fd, readOnly.fd));
}

TEST_F(FileCopy, ClosesTheDescriptorItHolds) {
    int fd = -1;
    {
        const FdHandle held(open("/dev/null", O_RDONLY));
        fd = held.fd;
        ASSERT_GE(fd, 0);
    }
    EXPECT_EQ(fcntl(fd, F_GETFD), -1);
}

} // namespace

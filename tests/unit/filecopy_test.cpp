// Unit tests of regular-file opening and the block copy used by copy and paste.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "files/fdhandle.h"
#include "files/save.h"
#include "files/stagedfile.h"
#include "fixtures.h"
#include "viewer/viewfile.h"

namespace {

using fixtures::readBytes;

std::string everyByteTwice() {
    std::string bytes;
    for (int round = 0; round < 2; ++round)
        for (int value = 0; value < 256; ++value)
            bytes.push_back(static_cast<char>(value));
    return bytes + "line\r\nnext\r\n";
}

// Copies as copy and paste do: the block copy started, then run block by
// block to its end. byKernel, when given, tells whether the kernel still
// copied at the end (false once it refused and read and write took over).
bool copyInBlocks(int fromFd, int toFd, bool *byKernel = nullptr) {
    BlockCopy copy;
    if (!startBlockCopy(copy, fromFd, toFd))
        return false;
    CopyStep step = CopyStep::more;
    while (step == CopyStep::more)
        step = copyNextBlock(copy);
    if (byKernel != nullptr)
        *byKernel = copy.byKernel;
    return step == CopyStep::done;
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
        // It stays non-blocking: a read that would block ends the read.
        if (file.fd >= 0) {
            EXPECT_NE(fcntl(file.fd, F_GETFL) & O_NONBLOCK, 0) << c.path;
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
        EXPECT_TRUE(copyInBlocks(from.fd, to.fd));
        EXPECT_EQ(readBytes(dir + "/dst"), bytes);
    }
}

TEST_F(FileCopy, CopiesByReadAndWriteWhereTheKernelCannot) {
    // A destination open for appending makes the kernel copy refuse at once.
    fixtures::makeFile(dir + "/src", everyByteTwice());
    const FdHandle from = openRegularForRead((dir + "/src").c_str());
    const FdHandle to(open((dir + "/dst").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600));
    bool byKernel = true;
    EXPECT_TRUE(copyInBlocks(from.fd, to.fd, &byKernel));
    EXPECT_FALSE(byKernel) << "the kernel copied after all";
    EXPECT_EQ(readBytes(dir + "/dst"), everyByteTwice());
}

off_t allocatedBytes(const std::string &path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return static_cast<off_t>(st.st_blocks) * 512;
}

// Holes stay holes, data stays byte for byte, and the length is kept when
// the file ends in a hole.
TEST_F(FileCopy, KeepsHolesAndEveryByte) {
    constexpr off_t mib = 1 << 20;
    struct Case {
        const char *what;
        std::vector<std::pair<off_t, std::string>> pieces; // data written at offsets
        off_t length;
    };
    const Case cases[] = {
        {"empty", {}, 0},
        {"only a hole", {}, 64 * mib},
        {"data, hole, data", {{0, everyByteTwice()}, {32 * mib, "middle"}}, 32 * mib + 6},
        {"ends in a hole", {{8 * mib, "x"}}, 48 * mib},
        {"no holes", {{0, std::string(3 * mib, 'z')}}, 3 * mib},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string src = dir + "/src";
        const std::string dst = dir + "/dst";
        unlink(src.c_str());
        unlink(dst.c_str());
        {
            const FdHandle out(open(src.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
            for (const auto &[at, bytes] : c.pieces)
                ASSERT_EQ(pwrite(out.fd, bytes.data(), bytes.size(), at),
                          static_cast<ssize_t>(bytes.size()));
            ASSERT_EQ(ftruncate(out.fd, c.length), 0);
        }
        const FdHandle from = openRegularForRead(src.c_str());
        const FdHandle to(open(dst.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
        ASSERT_TRUE(copyInBlocks(from.fd, to.fd));
        EXPECT_EQ(readBytes(dst), readBytes(src));
        // A little slack for file systems that allocate in larger units.
        EXPECT_LE(allocatedBytes(dst), allocatedBytes(src) + 2 * mib);
    }
}

// A kernel file whose size says more than it holds (sysfs reports 4096
// bytes for a line of text) is copied as the bytes it gives, never padded
// with zeros up to its size.
TEST_F(FileCopy, AFileThatHoldsLessThanItsSizeIsCopiedAsItReads) {
    const char *source = "/sys/kernel/mm/transparent_hugepage/enabled";
    const FdHandle from = openRegularForRead(source);
    struct stat st {};
    if (from.fd < 0 || fstat(from.fd, &st) != 0 || st.st_size <= 0)
        GTEST_SKIP() << source << " is not here as a regular file with a size";
    const std::string bytes = readBytes(source);
    if (static_cast<off_t>(bytes.size()) >= st.st_size)
        GTEST_SKIP() << source << " holds all its size here";
    const std::string dst = dir + "/dst";
    const FdHandle to(open(dst.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
    ASSERT_TRUE(copyInBlocks(from.fd, to.fd));
    EXPECT_EQ(readBytes(dst), bytes);
}

// A regular file whose read would block ends the read: load and copy see a
// failure rather than hanging (an empty pipe with a writer stands in).
TEST_F(FileCopy, AReadThatWouldBlockEndsAsAFailure) {
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_NONBLOCK), 0);
    const FdHandle readEnd(ends[0]);
    const FdHandle writeEnd(ends[1]);
    ASSERT_EQ(write(writeEnd.fd, "abc", 3), 3);
    char buffer[16] = {};
    const LoadResult got = readOpenFileStart(readEnd.fd, buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(got.length)), "abc");
    EXPECT_FALSE(got.whole);
    const FdHandle to(open((dir + "/dst").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
    EXPECT_FALSE(copyInBlocks(readEnd.fd, to.fd));
}

// Kernel files whose size is 0 hold bytes all the same: they are read to
// their end, never taken as all hole.
TEST_F(FileCopy, AKernelFileOfSizeZeroIsCopiedWhole) {
    for (const char *source : {"/proc/sys/kernel/hostname", "/proc/self/cmdline"}) {
        const std::string bytes = readBytes(source);
        const FdHandle from = openRegularForRead(source);
        ASSERT_GE(from.fd, 0) << source;
        ASSERT_FALSE(bytes.empty()) << source;
        const std::string dst = dir + "/dst";
        const FdHandle to(open(dst.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
        ASSERT_TRUE(copyInBlocks(from.fd, to.fd)) << source;
        EXPECT_EQ(readBytes(dst), bytes) << source;
    }
}

// A file whose every read fails with EINTR: each reader gives up after a
// few tries and reports a failure, instead of spinning for ever (the
// child's alarm ends it otherwise) or taking the failure for the end.
TEST_F(FileCopy, ReadsThatFailWithEintrAgainAndAgainFail) {
    fixtures::makeDir(dir + "/back");
    fixtures::makeDir(dir + "/mnt");
    fixtures::makeFile(dir + "/back/file", "some bytes\n");
    const fixtures::FuseMount mounted(dir + "/mnt", dir + "/back", "eintr");
    if (!mounted.isMounted())
        GTEST_SKIP() << mounted.whyNot();
    const std::string file = dir + "/mnt/file";
    const std::string dst = dir + "/dst";
    const pid_t child = fork();
    if (child == 0) {
        alarm(20);
        const FdHandle from = openRegularForRead(file.c_str());
        const FdHandle to(open(dst.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
        char buffer[64] = {};
        const LoadResult got = readOpenFileStart(from.fd, buffer, sizeof buffer);
        ViewPlace place;
        const bool ahead = hasNewlinesAhead(from.fd, place, 1, 1, ViewFrame{10, 40});
        const bool copied = copyInBlocks(from.fd, to.fd);
        _exit(from.fd >= 0 && !got.whole && !ahead && !copied ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "the reads spun until the alarm";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(FileCopy, ReportsAFailedWrite) {
    fixtures::makeFile(dir + "/src", "some bytes");
    const FdHandle from = openRegularForRead((dir + "/src").c_str());
    const FdHandle readOnly(open((dir + "/src").c_str(), O_RDONLY));
    EXPECT_FALSE(copyInBlocks(from.fd, readOnly.fd));
}

// A block copy goes a bounded block at a time, told how far it has come
// (holes counted as done) against the source's size; a kernel file's size
// is not trusted. Asked to stop, it fails at its next step.
TEST_F(FileCopy, ABlockCopyGoesInBoundedStepsAndStopsWhenAsked) {
    constexpr long long mib = 1 << 20;
    const std::string src = dir + "/src";
    {
        const FdHandle out(open(src.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
        const std::string data(40 * mib, 'd');
        ASSERT_EQ(pwrite(out.fd, data.data(), data.size(), 0), static_cast<ssize_t>(data.size()));
        ASSERT_EQ(pwrite(out.fd, "end", 3, 60 * mib), 3); // a hole between
    }
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopped after one block" : "let through");
        const std::string dst = dir + (stop ? "/stopped" : "/whole");
        const FdHandle from = openRegularForRead(src.c_str());
        const FdHandle to(open(dst.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
        BlockCopy copy;
        ASSERT_TRUE(startBlockCopy(copy, from.fd, to.fd));
        EXPECT_EQ(copy.total, 60 * mib + 3);
        int steps = 0;
        long long before = 0;
        CopyStep step = CopyStep::more;
        while (step == CopyStep::more && steps < 100) {
            if (stop && steps == 1)
                stopFileWork();
            step = copyNextBlock(copy);
            ++steps;
            if (step == CopyStep::more) {
                // One block of data, or a hole passed and the block after it.
                EXPECT_LE(copy.done - before, 16 * mib + (copy.done > 40 * mib ? 20 * mib : 0));
                before = copy.done;
            }
        }
        resumeFileWork();
        if (stop) {
            EXPECT_EQ(step, CopyStep::failed);
            EXPECT_EQ(steps, 2);
            EXPECT_LT(copy.done, 40 * mib);
        } else {
            EXPECT_EQ(step, CopyStep::done);
            EXPECT_GT(steps, 2);
            EXPECT_EQ(copy.done, 60 * mib + 3);
            EXPECT_EQ(readBytes(dst), readBytes(src));
        }
    }
    const FdHandle kernelFile(open("/proc/self/status", O_RDONLY));
    const FdHandle to(open((dir + "/status").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
    BlockCopy copy;
    ASSERT_TRUE(startBlockCopy(copy, kernelFile.fd, to.fd));
    EXPECT_EQ(copy.total, 0);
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

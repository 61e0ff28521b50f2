// Unit test of the in-place save where the descriptor's flags cannot be
// read: the link wraps fcntl, so that F_GETFL fails while a case asks.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <string>

#include "files/save.h"
#include "fixtures.h"

extern "C" int __real_fcntl(int fd, int cmd, ...);

namespace {
bool isGetFlagsFailing = false; // F_GETFL fails with EIO while set
} // namespace

// Every other request passes through with its argument (an int or a
// pointer, both read as the wider of the two).
extern "C" int __wrap_fcntl(int fd, int cmd, ...) {
    if (cmd == F_GETFL && isGetFlagsFailing) {
        errno = EIO;
        return -1;
    }
    va_list args;
    va_start(args, cmd);
    void *arg = va_arg(args, void *);
    va_end(args);
    return __real_fcntl(fd, cmd, arg);
}

namespace {

// A file of two links is rewritten in place, through a descriptor opened
// non-blocking: when its flags cannot be read they cannot be set right,
// so the save fails and the file keeps its text (no flag left set by
// chance, such as O_APPEND, writes the new text after it).
TEST(SaveFlags, AnInPlaceSaveWhoseFlagsCannotBeReadFailsLeavingTheFile) {
    fixtures::TempDir dir;
    fixtures::PrivateHome home;
    fixtures::makeFile(dir / "a", "old text\n");
    ASSERT_EQ(link((dir / "a").c_str(), (dir / "b").c_str()), 0);
    isGetFlagsFailing = true;
    SaveFailure why;
    const bool saved = saveFileSafely((dir / "a").c_str(), "new\n", "", FileId{}, &why);
    isGetFlagsFailing = false;
    EXPECT_FALSE(saved);
    EXPECT_EQ(fixtures::readBytes(dir / "a"), "old text\n");
    EXPECT_EQ(fixtures::listNames(dir.path()).size(), 2u) << "no recovery file is left";
    EXPECT_TRUE(saveFileSafely((dir / "a").c_str(), "new\n", "", FileId{}));
    EXPECT_EQ(fixtures::readBytes(dir / "b"), "new\n");
}

} // namespace

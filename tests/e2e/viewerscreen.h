// The viewer's screen tests at 80x24 (a frame of 17 rows, so 16 lines
// show, Down needs 12 newlines ahead, Page Down goes 12 lines and Page Up
// 22): numbered and sparse files, and the fixture that views one.
#pragma once

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "browser.h"
#include "fixtures.h"
#include "harness.h"

namespace viewerscreen {

using e2e::Launch;
using e2e::Terminal;
using fixtures::TempDir;

inline constexpr int shownLines = 16;

// "line01\n" up to "lineNN\n".
inline std::string numberedLines(int count, int first = 1) {
    std::string text;
    char line[32];
    for (int i = first; i < first + count; ++i) {
        std::snprintf(line, sizeof line, "line%02d\n", i);
        text += line;
    }
    return text;
}

// What the window shows from line `first` of a numbered file of `count` lines.
inline std::vector<std::string> windowFrom(int first, int count) {
    std::vector<std::string> rows;
    char line[32];
    for (int i = first; i < first + shownLines; ++i) {
        if (i <= count) {
            std::snprintf(line, sizeof line, "line%02d", i);
            rows.emplace_back(line);
        } else {
            rows.emplace_back();
        }
    }
    return rows;
}

// A file of the bytes head, a hole of holeBytes, then the bytes tail.
inline void makeSparse(const std::string &path, const std::string &head, off_t holeBytes,
                       const std::string &tail) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(pwrite(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
    const off_t at = static_cast<off_t>(head.size()) + holeBytes;
    EXPECT_EQ(pwrite(fd, tail.data(), tail.size(), at), static_cast<ssize_t>(tail.size()));
    close(fd);
}

// A long read's hole: many of the viewer's spans, each a look at the keys
// apart, and the byte whose read is served slowly.
inline constexpr off_t longReadHole = 40 << 20;
inline constexpr off_t slowByte = 8 << 20;

// A viewer on a file of the given bytes (or on the file at a path),
// answered "v" at the question.
class Viewer : public ::testing::Test {
  protected:
    Terminal &view(const std::string &bytes, const std::string &name = "file.txt") {
        fixtures::makeFile(dir / name, bytes);
        return viewPath(dir / name);
    }
    Terminal &viewPath(const std::string &path) {
        Launch l;
        l.args = {path};
        term = std::make_unique<Terminal>(l);
        term->settle();
        term->type("v");
        return *term;
    }
    // The file head, a hole of longReadHole bytes, then tail, on the tests'
    // FUSE file system, which serves the one read that covers slowByte
    // slowly: a count or search through it reads the slow byte's span for
    // 0.3 s, past the 0.2 s after which it shows its progress and still
    // looks at the keys, so a key sent with the command that starts it is
    // read before it ends, however fast or loaded the machine. Its path, or "" where no FUSE mount
    // can be made (whyNoLongRead() says why).
    std::string longReadFile(const std::string &head, const std::string &tail) {
        fixtures::makeDir(dir / "back", 0755);
        fixtures::makeDir(dir / "mnt", 0755);
        makeSparse(dir / "back/big", head, longReadHole, tail);
        fuse = std::make_unique<fixtures::FuseMount>(dir / "mnt", dir / "back",
                                                     "slowat=" + std::to_string(slowByte));
        return fuse->isMounted() ? dir / "mnt/big" : "";
    }
    std::string whyNoLongRead() const { return fuse->whyNot(); }
    int lineShown() const {
        int n = 0;
        return std::sscanf(term->row(3).c_str(), "Line %d", &n) == 1 ? n : -1;
    }
    void press(VTermKey key, int times = 1) {
        for (int i = 0; i < times; ++i)
            term->press(key);
    }
    TempDir dir;
    std::unique_ptr<fixtures::FuseMount> fuse; // a long read's file system, outliving term
    std::unique_ptr<Terminal> term;
};

// Past 2^31 bytes, so offsets need more than 32 bits.
inline constexpr off_t pastTwoGiB = (off_t{1} << 31) + 4096;

} // namespace viewerscreen

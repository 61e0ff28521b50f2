// Unit tests of the editor's text buffer: the two shifts, loading, the
// saved layout, and the scans over the text (display-line start, probe
// byte, spaces before a position).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <random>
#include <string>

#include "editor/state.h"
#include "editor/textcursor.h"
#include "fixtures.h"

namespace {

using Buffer = std::unique_ptr<char[]>;

Buffer bufferWith(const std::string &text) {
    Buffer buffer(new char[textCapacity]());
    std::memcpy(buffer.get(), text.data(), std::min<size_t>(text.size(), textCapacity - 1));
    return buffer;
}

// Every byte after the terminator, to the end of the buffer, is NUL. One
// memcmp, not a byte at a time: the many-edits test looks after every edit.
bool isTailClear(const char *buffer) {
    static const Buffer zeros(new char[textCapacity]());
    const size_t length = std::strlen(buffer);
    return std::memcmp(buffer + length, zeros.get(), textCapacity - length) == 0;
}

using fixtures::readBytes;

class TextFile : public ::testing::Test {
  protected:
    fixtures::TempDir tmp;
    const std::string dir = tmp.path();
};

// A buffer with its kept size, checked after every shift: the size is the
// text's length and every byte after the terminator is NUL.
struct Sized {
    Buffer buffer;
    int size;
    explicit Sized(const std::string &text)
        : buffer(bufferWith(text)), size(textLength(buffer.get())) {}
    ::testing::AssertionResult isKept() const {
        if (size != textLength(buffer.get()))
            return ::testing::AssertionFailure()
                   << "kept size " << size << ", text length " << textLength(buffer.get());
        if (!isTailClear(buffer.get()))
            return ::testing::AssertionFailure() << "a byte past the text is set";
        return ::testing::AssertionSuccess();
    }
};

TEST(Shift, OpensAndClosesGapsInsideTheTextOnly) {
    struct Case {
        const char *text;
        bool up; // shiftElementsUp and store 'X', else shiftElementsDown
        int pos;
        const char *expected;
    };
    const Case cases[] = {
        {"ab", false, 0, "b"},  {"ab", false, 1, "a"},   {"ab", false, 2, "ab"},
        {"ab", false, 3, "ab"}, {"ab", false, -1, "ab"}, {"", false, 0, ""},
        {"ab", true, 0, "Xab"}, {"ab", true, 1, "aXb"},  {"ab", true, 2, "abX"},
    };
    for (const Case &c : cases) {
        Sized t(c.text);
        if (c.up) {
            shiftElementsUp(t.buffer.get(), t.size, c.pos);
            EXPECT_EQ(t.buffer[c.pos], '\0');
            t.buffer[c.pos] = 'X';
        } else {
            shiftElementsDown(t.buffer.get(), t.size, c.pos);
        }
        EXPECT_STREQ(t.buffer.get(), c.expected) << c.text << " at " << c.pos;
        EXPECT_TRUE(t.isKept()) << c.text << " at " << c.pos;
    }
}

TEST(Shift, RefusesAGapOutsideTheTextOrWhenFull) {
    for (int pos : {-1, 3, textCapacity - 1, textCapacity}) {
        Sized t("ab");
        shiftElementsUp(t.buffer.get(), t.size, pos);
        EXPECT_STREQ(t.buffer.get(), "ab") << pos;
        EXPECT_TRUE(t.isKept()) << pos;
    }
    Sized full(std::string(textCapacity - 1, 'f'));
    shiftElementsUp(full.buffer.get(), full.size, 0);
    EXPECT_EQ(full.buffer[0], 'f');
    EXPECT_TRUE(full.isKept());
    // One byte short of full: the gap still fits, the terminator lands last.
    Sized nearly(std::string(textCapacity - 2, 'n'));
    shiftElementsUp(nearly.buffer.get(), nearly.size, 5);
    nearly.buffer[5] = 'X';
    EXPECT_EQ(nearly.size, textCapacity - 1);
    EXPECT_EQ(nearly.buffer[5], 'X');
    EXPECT_TRUE(nearly.isKept());
    shiftElementsDown(nearly.buffer.get(), nearly.size, textCapacity - 2);
    EXPECT_EQ(nearly.size, textCapacity - 2);
    EXPECT_TRUE(nearly.isKept());
}

// Random inserts and erases, each checked against a string model: from a
// short text, and from one a few bytes short of full, where inserts are
// refused once it is full and allowed again after an erase.
TEST(Shift, KeepsTheSizeAndTheTailOverManyEdits) {
    struct Run {
        std::string start;
        int edits;
    };
    const Run runs[] = {{"start", 4000}, {std::string(textCapacity - 6, 'f'), 300}};
    std::mt19937 random(7);
    for (const Run &run : runs) {
        Sized t(run.start);
        std::string model = run.start;
        for (int i = 0; i < run.edits; ++i) {
            const int length = t.size;
            const int pos = static_cast<int>(random() % static_cast<unsigned>(length + 3)) - 1;
            const bool inside = pos >= 0 && pos <= length;
            if (random() % 3 != 0) {
                const char byte = static_cast<char>('a' + random() % 26);
                shiftElementsUp(t.buffer.get(), t.size, pos);
                if (inside && model.size() + 1 < static_cast<size_t>(textCapacity)) {
                    t.buffer[pos] = byte;
                    model.insert(static_cast<size_t>(pos), 1, byte);
                }
            } else {
                shiftElementsDown(t.buffer.get(), t.size, pos);
                if (inside && pos < length)
                    model.erase(static_cast<size_t>(pos), 1);
            }
            ASSERT_TRUE(t.isKept()) << "edit " << i << " from " << run.start.size() << " bytes";
            ASSERT_EQ(t.buffer.get(), model)
                << "edit " << i << " from " << run.start.size() << " bytes";
        }
    }
}

TEST_F(TextFile, LoadsRegularFilesOnlyAndNotesThoseNotHeldWhole) {
    const std::string longFile = std::string(textCapacity - 1, 'z');
    fixtures::makeFile(dir + "/nul", std::string("a\0b\0c", 5));
    fixtures::makeFile(dir + "/plain", "line\r\nnext\n");
    fixtures::makeFile(dir + "/fits", longFile);
    fixtures::makeFile(dir + "/over", longFile + "tail");
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
    ASSERT_EQ(symlink("plain", (dir + "/link").c_str()), 0);
    struct Case {
        std::string path;
        bool opened;
        std::string text;
        bool heldShort;
    };
    const Case cases[] = {
        {dir + "/nul", true, "a", true},
        {dir + "/plain", true, "line\r\nnext\n", false},
        {dir + "/link", true, "line\r\nnext\n", false},
        {dir + "/fits", true, longFile, false},
        {dir + "/over", true, longFile, true},
        {dir + "/missing", false, "", false},
        {dir + "/fifo", false, "", false}, // no writer: a blocking open would hang here
        {dir, false, "", false},
        {"/dev/zero", false, "", false},
    };
    for (const Case &c : cases) {
        Editor ed;
        EXPECT_EQ(loadText(ed, c.path.c_str()), c.opened) << c.path;
        EXPECT_TRUE(ed.textBuffer.get() == c.text) << c.path;
        EXPECT_EQ(ed.textSize, static_cast<int>(c.text.size())) << c.path;
        EXPECT_TRUE(isTailClear(ed.textBuffer.get())) << c.path;
        EXPECT_EQ(ed.forbiddenFile.known, c.heldShort) << c.path;
    }
}

TEST_F(TextFile, SavesTheTextWithOneFinalNewlineAtMost) {
    std::string everyByte;
    for (int value = 1; value < 256; ++value)
        everyByte.push_back(static_cast<char>(value));
    struct Case {
        std::string text;
        std::string saved;
    };
    const Case cases[] = {
        {"abc", "abc\n"},
        {"", "\n"},
        {"x\n", "x\n"},
        {"x\n\n", "x\n\n"},
        {"dos\r\nline\r\n", "dos\r\nline\r\n"},
        {"cr\r", "cr\r\n"},
        {everyByte, everyByte + "\n"},
    };
    for (const Case &c : cases) {
        const Buffer buffer = bufferWith(c.text);
        EXPECT_TRUE(saveText(buffer.get(), (dir + "/out").c_str(), FileId{}));
        EXPECT_EQ(readBytes(dir + "/out"), c.saved);
    }
}

TEST_F(TextFile, LoadThenSaveKeepsCarriageReturnsAndDropsWhatFollowsANul) {
    fixtures::makeFile(dir + "/in", "a\r\nb\r\n");
    fixtures::makeFile(dir + "/nul", std::string("a\0b", 3));
    for (const char *name : {"/in", "/nul"}) {
        Editor ed;
        loadText(ed, (dir + name).c_str());
        EXPECT_TRUE(saveText(ed.textBuffer.get(), (dir + "/out").c_str(), FileId{}));
    }
    EXPECT_EQ(readBytes(dir + "/out"), "a\n");
    Editor ed;
    loadText(ed, (dir + "/in").c_str());
    saveText(ed.textBuffer.get(), (dir + "/in").c_str(), ed.forbiddenFile);
    EXPECT_EQ(readBytes(dir + "/in"), "a\r\nb\r\n");
}

// At the buffer's limit: a file whose one byte past what the buffer holds
// is its final newline loads whole (the save adds that newline back) and
// saves byte for byte; any other byte there, or a second newline, keeps it
// held short.
TEST_F(TextFile, AFinalNewlineJustPastTheBufferLoadsWhole) {
    const std::string full(textCapacity - 1, 'x');
    struct Case {
        std::string bytes;
        bool whole;
    };
    const Case cases[] = {
        {full + "\n", true},
        {full + "y", false},
        {full + "\n\n", false},
        {full.substr(1) + "\n\n", false},
    };
    for (const Case &c : cases) {
        fixtures::makeFile(dir + "/big", c.bytes);
        Editor ed;
        ASSERT_TRUE(loadText(ed, (dir + "/big").c_str()));
        EXPECT_EQ(!ed.forbiddenFile.known, c.whole) << c.bytes.size();
        const bool saved = saveText(ed.textBuffer.get(), (dir + "/big").c_str(), ed.forbiddenFile);
        EXPECT_EQ(saved, c.whole) << c.bytes.size();
        EXPECT_EQ(readBytes(dir + "/big"), c.bytes) << c.bytes.size();
    }
}

// A file that exists but cannot be opened (mode 0622, another user's) is
// noted as not held whole, so the save refuses to replace it.
TEST_F(TextFile, AFileThatCannotBeReadIsNeverSavedOver) {
    if (geteuid() != 0)
        GTEST_SKIP() << "the file must be another user's, which needs root";
    chmod(dir.c_str(), 0755); // the other user walks to the file
    const std::string open = dir + "/open";
    fixtures::makeDir(open, 0755);
    const std::string file = open + "/unreadable";
    fixtures::makeFile(file, "secret contents\n");
    chmod(file.c_str(), 0622);
    EXPECT_TRUE(fixtures::runAsOtherUser([&] {
        Editor ed;
        return !loadText(ed, file.c_str()) && ed.forbiddenFile.known &&
               !saveText("typed", file.c_str(), ed.forbiddenFile);
    }));
    EXPECT_EQ(readBytes(file), "secret contents\n");
}

// The display-line start as a byte-by-byte scan, the plain statement of
// the layout rule that the fast scan must match.
int referenceLineStart(const char *text, int topLine, int editWidth) {
    if (topLine <= 0)
        return 0;
    int lines = 0;
    int cols = 0;
    for (int k = 0; text[k] != '\0'; ++k) {
        if (lines == topLine)
            return k;
        if (text[k] == '\n') {
            ++lines;
            cols = 0;
        } else {
            ++cols;
        }
        if (cols >= editWidth - 2) {
            ++lines;
            cols = 0;
        }
    }
    return 0;
}

// The probe byte stepping one byte at a time: column bytes past the
// (line - 1)-th newline after the start of line topLine; NUL outside the
// text. The editor's probe is line 2, column 1.
char referenceProbe(const char *text, int line, int column, int topLine) {
    const int length = static_cast<int>(std::strlen(text));
    int start = 0;
    if (topLine > 0) {
        int seen = 0;
        for (int k = 0; k < length; ++k) {
            if (text[k] == '\n' && ++seen == topLine) {
                start = k + 1 < length ? k + 1 : 0;
                break;
            }
        }
    }
    int p = start;
    for (int met = 0; met < line - 1;) {
        if (++p >= length)
            return '\0';
        if (text[p] == '\n')
            ++met;
    }
    p += column;
    return p >= 0 && p < length ? text[p] : '\0';
}

TEST(DisplayLineStart, FollowsTheWrappingRule) {
    struct Case {
        const char *text;
        int topLine;
        int editWidth;
        int start;
    };
    const Case cases[] = {
        {"abcdefgh\nxy", 0, 10, 0},
        {"abcdefgh\nxy", 1, 10, 8},
        {"abcdefgh\nxy", 2, 10, 9},
        {"abcdefgh\nxy", 3, 10, 0},
        {"abcdefgh\nxy", 99, 10, 0},
        {"abcdefghij", 1, 10, 8},
        {"a\n", 1, 10, 0},
        {"a\nb", 1, 10, 2},
        {"\n\n\nx", 3, 10, 3},
        {"abcdefgh", 1, 10, 0},
        {"abc", -5, 10, 0},
        {"", 1, 10, 0},
        {"aaaaaaaaaaaaaaaaaaa", 2, 10, 16},
        // topLine has no upper bound: Page Down keeps counting past the end.
        {"aaaaaaaaaaaaaaaaaaa", INT_MAX, 3, 0},
        {"a\nb\n", INT_MAX, 10, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(displayLineStart(c.text, c.topLine, c.editWidth), c.start)
            << c.text << " topLine " << c.topLine;
        EXPECT_EQ(referenceLineStart(c.text, c.topLine, c.editWidth), c.start) << c.text;
    }
}

// The scans, and the one scan of the window's top, against byte-at-a-time
// references; the sparser alphabet gives runs longer than a scan's step,
// and its byte 0x8a differs from a newline only in the high bit.
TEST(DisplayLineStart, MatchesTheByteScanOnRandomTexts) {
    std::mt19937 random(11);
    const std::string alphabets[] = {"ab \n\n", "abcdefgh \x8a\n", "abcdefghijklmnopqrstuvwxyz\n"};
    const Buffer buffer = bufferWith("");
    for (int round = 0; round < 3000; ++round) {
        const std::string &alphabet = alphabets[round % 3];
        std::string text(random() % (round % 3 == 2 ? 400 : 120), 'a');
        for (char &c : text)
            c = alphabet[random() % alphabet.size()];
        std::memset(buffer.get(), 0, 512);
        std::memcpy(buffer.get(), text.data(), text.size());
        // Narrow windows, and ones wider than the scan's 64-byte step.
        const int width = round % 3 == 2 ? 64 + static_cast<int>(random() % 20)
                                         : 3 + static_cast<int>(random() % 12);
        for (int topLine = 0; topLine < 60; ++topLine) {
            ASSERT_EQ(displayLineStart(buffer.get(), topLine, width),
                      referenceLineStart(buffer.get(), topLine, width))
                << '"' << text << "\" width " << width << " topLine " << topLine;
            const WindowTop top =
                findWindowTop(buffer.get(), static_cast<int>(text.size()), topLine, width);
            ASSERT_EQ(top.start, referenceLineStart(buffer.get(), topLine, width))
                << '"' << text << "\" width " << width << " topLine " << topLine;
            ASSERT_EQ(top.probe, referenceProbe(buffer.get(), 2, 1, topLine))
                << '"' << text << "\" topLine " << topLine;
        }
    }
}

// The window's top and probe byte kept from pass to pass, against the scan
// from scratch, over edits recorded by the primitives (one, several, or
// none between passes), Page Down and Page Up steps, jumps and new widths,
// on texts with short lines, long lines and runs of newlines.
TEST(KeptWindowTop, AnswersAsTheScanFromScratch) {
    std::mt19937 random(23);
    const std::string alphabets[] = {"ab \n\n", "abcdefghijklmnopqrstuvwxyz\n", "ab"};
    for (int round = 0; round < 300; ++round) {
        const std::string &alphabet = alphabets[round % 3];
        std::string text(random() % 600, 'a');
        for (char &c : text)
            c = alphabet[random() % alphabet.size()];
        const Buffer buffer = bufferWith(text);
        int size = static_cast<int>(text.size());
        KeptPlaces kept;
        int width = 3 + static_cast<int>(random() % 30);
        int topLine = 0;
        for (int step = 0; step < 120; ++step) {
            switch (random() % 6) {
            case 0: ++topLine; break;
            case 1: topLine = std::max(0, topLine - 1); break;
            case 2: topLine = static_cast<int>(random() % 80); break;
            case 3: width = 3 + static_cast<int>(random() % 30); break;
            default:
                for (int edits = static_cast<int>(random() % 3); edits > 0; --edits) {
                    const int pos = size > 0 ? static_cast<int>(random() % (size + 1)) : 0;
                    if (random() % 2 == 0) {
                        shiftElementsDown(buffer.get(), size, pos, &kept.changes);
                    } else {
                        shiftElementsUp(buffer.get(), size, pos, &kept.changes);
                        buffer[pos] = alphabet[random() % alphabet.size()];
                    }
                }
            }
            const WindowTop scratch = findWindowTop(buffer.get(), size, topLine, width);
            const WindowTop top = findKeptWindowTop(buffer.get(), size, topLine, width, kept);
            ASSERT_EQ(top.start, scratch.start) << "round " << round << " step " << step;
            ASSERT_EQ(top.probe, scratch.probe) << "round " << round << " step " << step;
        }
    }
}

// Where a new size puts the cursor: the cell the wrapping rule draws the
// byte at pos in, or the next byte typed at the text's end.
TEST(CellOfPos, PlacesAPositionByTheWrappingRule) {
    struct Case {
        const char *text;
        int pos;
        int width;
        int line;
        int col;
    };
    const Case cases[] = {
        {"", 0, 8, 0, 1},
        {"abc", 2, 8, 0, 3},
        {"abc", 3, 8, 0, 4},
        {"abcdefgh", 8, 8, 1, 1},    // a full row: the next byte goes below
        {"abcdefghij", 9, 8, 1, 2},  // on the wrapped part
        {"abc\n", 3, 8, 0, 4},       // on the newline itself
        {"abc\n", 4, 8, 1, 1},       // the empty line after a final newline
        {"abcdefgh\nx", 8, 8, 1, 1}, // a newline after a full row takes a row
        {"abcdefgh\nx", 9, 8, 2, 1},
        {"\n\n\nx", 3, 8, 3, 1},
        {"a\nbcdefghijkl\n", 14, 4, 4, 1}, // 1 + 3 rows for the long line, then past it
    };
    for (const Case &c : cases) {
        const TextCell cell = cellOfPos(c.text, c.pos, c.width);
        EXPECT_EQ(cell.line, c.line) << '"' << c.text << "\" pos " << c.pos;
        EXPECT_EQ(cell.col, c.col) << '"' << c.text << "\" pos " << c.pos;
    }
}

// Every position sits where the drawing of its display line puts it.
TEST(CellOfPos, AgreesWithTheDisplayLineStarts) {
    std::mt19937 random(5);
    const std::string alphabet = "ab \n\n";
    const Buffer buffer = bufferWith("");
    for (int round = 0; round < 2000; ++round) {
        std::string text(random() % 50, 'a');
        for (char &c : text)
            c = alphabet[random() % alphabet.size()];
        std::memset(buffer.get(), 0, 64);
        std::memcpy(buffer.get(), text.data(), text.size());
        const int width = 1 + static_cast<int>(random() % 10);
        for (int pos = 0; pos <= static_cast<int>(text.size()); ++pos) {
            const TextCell cell = cellOfPos(buffer.get(), pos, width);
            ASSERT_GE(cell.col, 1);
            ASSERT_LE(cell.col, width);
            const int start = displayLineStart(buffer.get(), cell.line, width + 2);
            // A line that starts no drawn row is the one after the text's end.
            if (cell.line > 0 && start == 0)
                ASSERT_EQ(pos, static_cast<int>(text.size())) << '"' << text << '"';
            else
                ASSERT_EQ(start + cell.col - 1, pos) << '"' << text << "\" width " << width;
        }
    }
}

// The status row's probe through the window-top scan: the byte after the
// first of the line after the top one.
TEST(WindowTopProbe, GivesTheFirstByteOfTheLineAfterTheTopOne) {
    struct Case {
        const char *text;
        int topLine;
        char probe;
    };
    const Case cases[] = {
        {"ab\ncd", 0, 'c'}, {"ab\ncd", 1, '\0'},    {"ab\ncd", 2, 'c'},    {"ab\ncd", 7, 'c'},
        {"ab", 0, '\0'},    {"ab\n\ncd", 0, '\n'},  {"\nab\ncd", 0, 'c'},  {"ab\n", 0, '\0'},
        {"", 0, '\0'},      {"a\nb\nc\nd", 2, 'd'}, {"a\n\nb\nc", 1, 'c'}, {"ab\ncd", INT_MAX, 'c'},
    };
    for (const Case &c : cases) {
        const Buffer buffer = bufferWith(c.text);
        const int size = static_cast<int>(std::strlen(c.text));
        EXPECT_EQ(findWindowTop(buffer.get(), size, c.topLine, 80).probe, c.probe)
            << c.text << " topLine " << c.topLine;
        EXPECT_EQ(referenceProbe(buffer.get(), 2, 1, c.topLine), c.probe) << c.text;
    }
    // The reference's rule at other lines and columns, which the random
    // texts above trust it for.
    const Buffer buffer = bufferWith("ab\ncd\nef");
    EXPECT_EQ(referenceProbe(buffer.get(), 1, 0, 0), 'a');
    EXPECT_EQ(referenceProbe(buffer.get(), 3, 2, 0), 'f');
    EXPECT_EQ(referenceProbe(buffer.get(), 3, 3, 0), '\0');
    EXPECT_EQ(referenceProbe(buffer.get(), 1, -1, 0), '\0');
}

TEST(CharToNewLine, CountsSpacesAndNewlinesBackFromPos) {
    struct Case {
        const char *text;
        int pos;
        int count;
    };
    const Case cases[] = {
        {"ab\n", 2, 0}, {"ab  \n", 4, 2}, {"x\n\n\n", 3, 2}, {"abc", 2, -1},
        {"\nab", 0, 0}, {"   ", 2, 2},    {"ab", -1, -1},    {"ab", 2, -1},
    };
    for (const Case &c : cases) {
        const Buffer buffer = bufferWith(c.text);
        EXPECT_EQ(charToNewLine(buffer.get(), c.pos), c.count) << c.text << " at " << c.pos;
    }
}

} // namespace

// A character is a valid UTF-8 sequence, or else one byte: no overlong
// form, no surrogate, nothing past U+10FFFF, no sequence cut by the text's
// end; in other locales every byte is one.
TEST(Characters, AreWholeValidSequencesOrSingleBytes) {
    struct Case {
        const char *what;
        std::string text;
        int bytes; // of the character at 0
    };
    const Case cases[] = {
        {"ascii", "a", 1},
        {"two bytes", "\xc3\xa9", 2},
        {"three bytes", "\xe4\xb8\xad", 3},
        {"four bytes", "\xf0\x9f\x98\x80", 4},
        {"the last code point", "\xf4\x8f\xbf\xbf", 4},
        {"overlong two", "\xc0\x80", 1},
        {"overlong two, C1", "\xc1\xbf", 1},
        {"overlong three", "\xe0\x9f\xbf", 1},
        {"overlong four", "\xf0\x8f\xbf\xbf", 1},
        {"surrogate", "\xed\xa0\x80", 1},
        {"past U+10FFFF", "\xf4\x90\x80\x80", 1},
        {"lead F5", "\xf5\x80\x80\x80", 1},
        {"continuation alone", "\xa9", 1},
        {"cut by the end", "\xe4\xb8", 1},
        {"cut by a letter", "\xe4\xb8x", 1},
    };
    for (const Case &c : cases) {
        const int size = static_cast<int>(c.text.size());
        EXPECT_EQ(charBytesAt(c.text.c_str(), size, 0, true), c.bytes) << c.what;
        EXPECT_EQ(charBytesAt(c.text.c_str(), size, 0, false), 1) << c.what;
        // From its end, back over it; from inside it, to its start.
        EXPECT_EQ(charStartBefore(c.text.c_str(), size, c.bytes, true), 0) << c.what;
        for (int k = 1; k < c.bytes; ++k)
            EXPECT_EQ(charStartAt(c.text.c_str(), size, k, true), 0) << c.what << " at " << k;
        if (c.bytes == 1 && size > 1) {
            EXPECT_EQ(charStartAt(c.text.c_str(), size, 1, true), 1) << c.what;
        }
    }
    EXPECT_EQ(charBytesAt("a", 1, 1, true), 0); // the text's end
}

// Display rows of width bytes: a newline ends one early and, after a full
// row, takes a row of its own; the text's end after a full row starts one.
TEST(DisplayRows, StepByTheWrappingRule) {
    const std::string text = "abcd\nab\n\nabcdefghij";
    const char *t = text.c_str();
    const int size = static_cast<int>(text.size());
    constexpr int width = 4;
    // Rows start at 0 ("abcd"), 4 (its newline), 5 ("ab"), 8 (""), 9, 13, 17 ("ij").
    const int starts[] = {0, 4, 5, 8, 9, 13, 17};
    for (size_t i = 0; i + 1 < std::size(starts); ++i) {
        EXPECT_EQ(nextRowStart(t, size, starts[i], width), starts[i + 1]) << i;
        EXPECT_EQ(prevRowStart(t, starts[i + 1], width), starts[i]) << i;
    }
    EXPECT_EQ(nextRowStart(t, size, 17, width), -1);
    EXPECT_EQ(prevRowStart(t, 0, width), -1);
    EXPECT_EQ(rowStartOf(t, 16, width), 13);
    EXPECT_EQ(rowStartOf(t, size, width), 17);
    EXPECT_EQ(posInRow(t, size, 5, 4, width), 7); // past "ab": its newline
    EXPECT_EQ(posInRow(t, size, 9, 3, width), 11);
    EXPECT_EQ(lineEndOf(t, size, 9), size);
    const RowSpan span = rowsFromRowStart(t, 0, 15, width);
    EXPECT_EQ(span.rows, 5);
    EXPECT_EQ(span.col, 3);
    const std::string full = "abcd";
    EXPECT_EQ(nextRowStart(full.c_str(), 4, 0, width), 4);
    EXPECT_EQ(rowsFromRowStart(full.c_str(), 0, 4, width).rows, 1);
}

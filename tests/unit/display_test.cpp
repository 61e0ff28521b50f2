// Unit tests of how names and text are measured and escaped for the screen:
// the glyphs of hard names, cutting to a width, and the one-cell-per-byte
// cells of the editor, all without a terminal.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "terminal/display.h"
#include "terminal/notice.h"

namespace {

// The UTF-8 locale the program sees in the tests, set once.
class Display : public ::testing::Test {
  protected:
    // The locale belongs to the whole process, so one call before the first test is enough.
    // cellsOf depends on it: wcrtomb turns wide characters back into bytes by LC_CTYPE, and under
    // the plain "C" locale an é could not come back as UTF-8.
    static void SetUpTestSuite() { ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr); }
};

// The text as the screen shows it: characters as UTF-8, escapes as their
// text, or in braces to tell the underlined cells.
std::string shown(const std::string &text, bool utf8 = true, bool marked = false) {
    std::string out;
    // No step in the loop header: each glyph says how many bytes it took, and the next one is read
    // from there.
    for (size_t at = 0; at < text.size();) {
        const Glyph g = readGlyph(text.data() + at, text.size() - at, utf8);
        if (g.chars == 0) {
            out += marked ? "{" + std::string(g.escape) + "}" : std::string(g.escape);
        } else {
            // Copied from the input by byte count, so a letter and the marks that joined it come
            // out together.
            out += text.substr(at, static_cast<size_t>(g.bytes));
        }
        // A glyph must take at least one byte, even for broken input, as this count alone moves
        // the loop on.
        EXPECT_GT(g.bytes, 0);
        at += static_cast<size_t>(g.bytes);
    }
    return out;
}

// Each name is checked twice, for the text it shows and for the cells it takes. An escape counts a
// cell for each of its characters: ESC, "]0;x" and BEL make 2 + 4 + 2 = 8. An accent adds none to
// its letter, and a wide character counts two.
TEST_F(Display, HardNamesShowEveryByteAndMoveNoCursor) {
    struct Case {
        const char *what;
        std::string name;
        std::string shows;
        int cells;
    };
    // Some literals are split before a "b" because a hex escape in C++ takes in every hex digit
    // that follows; "\x9bb" would be read as one number.
    const Case cases[] = {
        {"plain", "notes.txt", "notes.txt", 9},
        {"newline", "a\nb", "a^Jb", 4},
        {"return", "a\rb", "a^Mb", 4},
        {"backspace", "a\bb", "a^Hb", 4},
        {"tab", "a\tb", "a^Ib", 4},
        {"title sequence", "\x1b]0;x\a", "^[]0;x^G", 8},
        {"clear sequence", "\x1b[2J", "^[[2J", 5},
        {"delete", "a\x7f", "a^?", 3},
        {"C1 control",
         "a\xc2\x9b"
         "b",
         "a\\xC2\\x9Bb", 10},
        {"right-to-left override", "x\xe2\x80\xaey", "x\\xE2\\x80\\xAEy", 14},
        {"zero-width space", "x\xe2\x80\x8by", "x\\xE2\\x80\\x8By", 14},
        {"byte-order mark", "\xef\xbb\xbfz", "\\xEF\\xBB\\xBFz", 13},
        {"Latin-1 byte", "lat\xe9n1", "lat\\xE9n1", 9},
        {"0xFF", "\xff", "\\xFF", 4},
        {"lone lead byte", "a\xc3", "a\\xC3", 5},
        {"truncated sequence", "\xe6\x97z", "\\xE6\\x97z", 9},
        {"overlong slash", "\xc0\xaf", "\\xC0\\xAF", 8},
        {"surrogate", "\xed\xa0\x80", "\\xED\\xA0\\x80", 12},
        {"composed accent", "caf\xc3\xa9", "caf\xc3\xa9", 4},
        {"decomposed accent", "cafe\xcc\x81", "cafe\xcc\x81", 4},
        {"mark with no base", "\xcc\x81x", "\\xCC\\x81x", 9},
        {"mark after an escape", "\x01\xcc\x81", "^A\\xCC\\x81", 10},
        {"wide characters", "\xe6\x97\xa5\xe6\x9c\xac", "\xe6\x97\xa5\xe6\x9c\xac", 4},
        {"backslash", "a\\xE9", "a\\\\xE9", 6},
        // Characters that draw nothing or blanks, escaped so names differ.
        {"grapheme joiner", "a\xcd\x8f", "a\\xCD\\x8F", 9},
        {"Hangul filler", "\xe3\x85\xa4", "\\xE3\\x85\\xA4", 12},
        {"Hangul choseong filler", "\xe1\x85\x9f", "\\xE1\\x85\\x9F", 12},
        {"halfwidth Hangul filler", "\xef\xbe\xa0", "\\xEF\\xBE\\xA0", 12},
        {"Mongolian selector", "a\xe1\xa0\x8b", "a\\xE1\\xA0\\x8B", 13},
        {"Khmer inherent vowel", "a\xe1\x9e\xb4", "a\\xE1\\x9E\\xB4", 13},
        {"shorthand format", "a\xf0\x9b\xb2\xa0", "a\\xF0\\x9B\\xB2\\xA0", 17},
        {"musical format", "a\xf0\x9d\x85\xb3", "a\\xF0\\x9D\\x85\\xB3", 17},
        {"soft hyphen", "a\xc2\xad", "a\\xC2\\xAD", 9},
        {"no-break space", "a\xc2\xa0", "a\\xC2\\xA0", 9},
        {"ogham space", "\xe1\x9a\x80", "\\xE1\\x9A\\x80", 12},
        {"en quad", "\xe2\x80\x80", "\\xE2\\x80\\x80", 12},
        {"hair space", "\xe2\x80\x8a", "\\xE2\\x80\\x8A", 12},
        {"narrow no-break space", "\xe2\x80\xaf", "\\xE2\\x80\\xAF", 12},
        {"ideographic space", "\xe3\x80\x80", "\\xE3\\x80\\x80", 12},
        {"blank braille pattern", "\xe2\xa0\x80", "\\xE2\\xA0\\x80", 12},
        {"variation selector after a letter", "a\xef\xb8\x8f", "a\\xEF\\xB8\\x8F", 13},
        {"text selector after a digit", "1\xef\xb8\x8e", "1\\xEF\\xB8\\x8E", 13},
        {"ideographic selector", "\xe6\x97\xa5\xf3\xa0\x84\x80", "\xe6\x97\xa5\\xF3\\xA0\\x84\\x80",
         18},
        {"variation selector after an accent", "e\xcc\x81\xef\xb8\x8f", "e\xcc\x81\\xEF\\xB8\\x8F",
         13},
        {"emoji selector after a pictograph", "\xe2\x9d\xa4\xef\xb8\x8f",
         "\xe2\x9d\xa4\xef\xb8\x8f", 1},
        {"text selector after a pictograph", "\xf0\x9f\x98\x80\xef\xb8\x8e",
         "\xf0\x9f\x98\x80\xef\xb8\x8e", 2},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(shown(c.name), c.shows) << c.what;
        // As the listing measures it: whole in its cells, cut in one fewer.
        bool cut = true;
        // cut begins as true, so the call has to clear it itself when the name fits exactly.
        EXPECT_EQ(fittingBytes(c.name.data(), c.name.size(), c.cells, true, &cut), c.name.size())
            << c.what;
        EXPECT_FALSE(cut) << c.what;
        // cut is false by now, so this call must set it. One cell fewer has to cut even where the
        // last glyph is four cells wide, as for the byte 0xFF given three.
        fittingBytes(c.name.data(), c.name.size(), c.cells - 1, true, &cut);
        EXPECT_TRUE(cut) << c.what;
    }
}

// The same bytes that show as é in UTF-8 become two escapes here, one for each byte. The doubled
// backslash and the caret form of ESC stay as they are in UTF-8.
TEST_F(Display, OutsideAUtf8LocaleEveryHighByteIsEscaped) {
    EXPECT_EQ(shown("caf\xc3\xa9", false), "caf\\xC3\\xA9");
    EXPECT_EQ(shown("a\\\x1b", false), "a\\\\^[");
}

// Two things keep these names apart. A backslash in a name is doubled, so the text \xE9 cannot
// pass for the escaped byte; and escapes are marked, without which a tab and a typed "^I" would
// both read "a^Ib".
TEST_F(Display, TwoNamesThatDifferLookDifferent) {
    const std::vector<std::string> names = {
        "a b",   "a\tb",          "a\\x09b", "a^Ib", "lat\xe9n1", "lat\\xE9n1", "lat n1",
        "latn1", "x\xe2\x80\x8b", "x",       "\xc3", "\\xC3",     "\xe9t\xe9",  "\xc3\xa9t\xc3\xa9",
    };
    // Starting j after i compares each pair once and no name with itself.
    for (size_t i = 0; i < names.size(); ++i) {
        for (size_t j = i + 1; j < names.size(); ++j)
            EXPECT_NE(shown(names[i], true, true), shown(names[j], true, true))
                << i << " and " << j;
    }
}

// A file's text keeps what a name escapes for looking blank: a selector
// or joiner stays on its character, a filler or a space is drawn as itself.
TEST_F(Display, TextDrawsTheCharactersANameEscapes) {
    const struct {
        const char *what;
        std::string text;
        int bytes; // of the first glyph
        int chars;
    } cases[] = {
        {"variation selector", "a\xef\xb8\x8f", 4, 2},
        {"grapheme joiner", "a\xcd\x8f", 3, 2},
        {"Hangul filler", "\xe3\x85\xa4", 3, 1},
        {"no-break space", "\xc2\xa0", 2, 1},
        {"soft hyphen", "\xc2\xad", 2, 1},
        {"blank braille pattern", "\xe2\xa0\x80", 3, 1},
        {"accent", "e\xcc\x81", 3, 2},
    };
    for (const auto &c : cases) {
        // Only the first glyph is read, and in each case it has to take the whole text. The
        // selector case gives 1 + 3 = 4 bytes and two characters, where a name would show the
        // selector as an escape of its own.
        const Glyph g = readTextGlyph(c.text.data(), c.text.size(), true);
        EXPECT_EQ(g.bytes, c.bytes) << c.what;
        EXPECT_EQ(g.chars, c.chars) << c.what;
    }
}

// The marker's cell is set aside only when something is left out: "abcde" fills five cells whole,
// while "abcdef" keeps four letters. In "ab日x" with four cells, 日 would end on the fourth, which
// the marker needs, so only "ab" stays.
TEST_F(Display, CutsOnAWholeGlyphAndLeavesACellForTheMarker) {
    struct Case {
        const char *what;
        std::string name;
        int room;
        // Bytes, not cells: "ab日" is five bytes in four cells.
        size_t bytes; // bytes shown
        bool cut;
    };
    const Case cases[] = {
        {"fits exactly", "abcde", 5, 5, false},
        {"one over", "abcdef", 5, 4, true},
        {"wide characters fit in cells", "ab\xe6\x97\xa5", 4, 5, false},
        {"wide character at the edge", "abc\xe6\x97\xa5", 4, 3, true},
        {"wide character past the marker cell", "ab\xe6\x97\xa5x", 4, 2, true},
        {"never inside a caret pair", "abc\n", 4, 3, true},
        {"never inside an escape", "ab\xe9zz", 6, 2, true},
        {"accent kept with its letter", "abe\xcc\x81z", 4, 6, false},
        {"no room", "abc", 0, 0, true},
    };
    for (const Case &c : cases) {
        bool cut = false;
        EXPECT_EQ(fittingBytes(c.name.data(), c.name.size(), c.room, true, &cut), c.bytes)
            << c.what;
        EXPECT_EQ(cut, c.cut) << c.what;
    }
}

// From the end, "/café/" takes six cells, ^J two, 日 two and "/dir/" five. The result is the byte
// offset where the tail starts, and a glyph that fits only in part is left out: with seven cells
// the tail stays at "/caf", with eight it takes in the newline.
TEST_F(Display, APathTailStartsOnAWholeGlyph) {
    const std::string path = "/dir/\xe6\x97\xa5\n/caf\xc3\xa9/";
    EXPECT_EQ(fittingTail(path.data(), path.size(), 100, true), 0u);
    EXPECT_EQ(fittingTail(path.data(), path.size(), 7, true), path.find("/caf")); // not half ^J
    EXPECT_EQ(fittingTail(path.data(), path.size(), 8, true), path.find("\n"));
    EXPECT_EQ(fittingTail(path.data(), path.size(), 9, true), path.find("\n")); // not half 日
    EXPECT_EQ(fittingTail(path.data(), path.size(), 10, true), path.find("\xe6"));
    EXPECT_EQ(fittingTail(path.data(), path.size(), 11, true), path.find("/\xe6"));
}

TEST_F(Display, MessagesEchoArgumentsWithTheEscapes) {
    // Zeroed, and the stream is given one byte less than the array, so the text is ended by a zero
    // byte whatever is written.
    char out[128] = {};
    FILE *stream = fmemopen(out, sizeof out - 1, "w");
    ASSERT_NE(stream, nullptr);
    writeEscaped(stream, "-\x1b]0;owned\a\xe9-caf\xc3\xa9");
    // The stream is buffered; closing it brings the text into out, so the comparison has to come
    // after.
    std::fclose(stream);
    EXPECT_STREQ(out, "-^[]0;owned^G\\xE9-caf\xc3\xa9");
}

// Only the returned row count is checked, with null passed as the first argument. A glyph that
// does not fit in the rest of a row moves whole to the next: nine digits and a four-cell escape
// make two rows, and of six ^M pairs five fill the first row. A tab at the tenth cell ends the row
// without opening another, and an accent needs no cell.
TEST_F(Display, AViewerLineTakesTheRowsItsCellsWrapOnto) {
    struct Case {
        const char *what;
        std::string line;
        int rows; // at 10 cells a row
    };
    const Case cases[] = {
        {"empty", "", 1},
        {"fits", "0123456789", 1},
        {"one over", "0123456789a", 2},
        {"tab to the row's end", "012345678\t", 1},
        {"tab then a glyph on the next row", "abcdefghi\tx", 2},
        {"escape kept whole", "012345678\xe9", 2},
        {"wide character kept whole", "012345678\xe6\x97\xa5", 2},
        {"caret pairs", std::string(6, '\r'), 2},
        {"accent on the row's last letter", "abcdefghij\xcc\x81", 1},
        {"selector on the row's last letter", "abcdefghij\xef\xb8\x8f", 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(drawWrapped(nullptr, 1, 99, 1, 10, c.line.data(), c.line.size()), c.rows)
            << c.what;
}

// The editor's cells of a text, one per byte, as a picture: a text
// character as itself, a filler as "_", a covered cell as "=", a
// placeholder as its glyph in brackets.
std::string cellsOf(const std::string &text, bool utf8 = true, bool asName = false) {
    // One cell for each byte; readByteCells fills this array, so it must be as long as the text.
    std::vector<ByteCell> cells(text.size());
    readByteCells(text.data(), static_cast<int>(text.size()), utf8, cells.data(), asName);
    std::string out;
    for (const ByteCell &c : cells) {
        char utf[8] = {};
        std::mbstate_t state{};
        const size_t len = std::wcrtomb(utf, c.ch, &state);
        // wcrtomb returns -1 cast to size_t for a character the locale cannot encode. Taking that
        // as length zero keeps it from being used as a string length.
        const std::string ch(utf, len == static_cast<size_t>(-1) ? 0 : len);
        // The character is looked at only for text and placeholders; covered and filler cells give
        // a fixed mark.
        switch (c.kind) {
        case CellKind::text: out += ch; break;
        case CellKind::covered: out += "="; break;
        case CellKind::filler: out += "_"; break;
        case CellKind::placeholder: out += "[" + ch + "]"; break;
        }
    }
    return out;
}

// Cells line up with byte offsets, so 日 (three bytes, two columns) gives itself, a covered cell
// and a filler, and the x after it is in the fourth cell. Control bytes show their caret letter
// without the caret, invalid bytes "?", and valid characters that are not drawn here a "." for
// each byte, a combining mark among them.
TEST_F(Display, EditorCellsTakeOneCellPerByte) {
    struct Case {
        const char *what;
        std::string text;
        std::string cells;
    };
    const Case cases[] = {
        {"plain", "ab c~", "ab c~"},
        {"composed accent", "caf\xc3\xa9!", "caf\xc3\xa9_!"},
        {"wide character", "\xe6\x97\xa5x", "\xe6\x97\xa5=_x"},
        {"four-byte wide", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80=__"},
        {"tab", "a\tb", "a[>]b"},
        {"control bytes", "\x01\x1b\x7f", "[A][[][?]"},
        {"invalid bytes", "\xe9\xff\xc3", "[?][?][?]"},
        {"sequence cut at the end", "x\xe6\x97", "x[?][?]"},
        {"continuation bytes first", "\x97\xa5z", "[?][?]z"},
        {"combining mark", "e\xcc\x81", "e[.][.]"},
        {"C1 control", "\xc2\x85", "[.][.]"},
        {"format character", "\xe2\x80\xae", "[.][.][.]"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cellsOf(c.text), c.cells) << c.what;
    EXPECT_EQ(cellsOf("caf\xc3\xa9", false), "caf[?][?]");
    // A file's text draws a no-break space as itself; a name being typed
    // (the prompt's field) shows each of its bytes as not drawn.
    EXPECT_EQ(cellsOf("a\xc2\xa0"
                      "b"),
              "a\xc2\xa0_b");
    // Same bytes as above; only the asName argument differs. The literal is split so that "b" is
    // not read as part of the hex escape.
    EXPECT_EQ(cellsOf("a\xc2\xa0"
                      "b",
                      true, true),
              "a[.][.]b");
    // asName leaves a character that can be drawn as it is: é is still text and a filler.
    EXPECT_EQ(cellsOf("caf\xc3\xa9", true, true), "caf\xc3\xa9_");
}

// A notice fitted to a row, as the bytes shown with "~" for the marker.
std::string fitted(const std::string &text, const std::string &name, int room) {
    const size_t at = name.empty() ? 0 : text.find(name);
    const NoticeFit fit = fitNotice(text.data(), text.size(), at, name.size(), room, true);
    // The fit describes two spans of the text, the head up to headEnd and the tail from tailStart
    // to end, with the marker between them if the name was shortened. Clauses dropped whole add no
    // marker; only endCut puts one at the end.
    std::string out = text.substr(0, fit.headEnd);
    if (fit.nameCut)
        out += "~";
    out += text.substr(fit.tailStart, fit.end - fit.tailStart);
    if (fit.endCut)
        out += "~";
    return out;
}

// Every notice goes through one fitting: whole where it fits; else whole
// clauses while they fit, the first one kept whole by shortening its name in
// the middle on whole glyphs; cut at its end only where even that fails.
TEST_F(Display, ANoticeKeepsItsFirstClauseWholeShorteningTheName) {
    // The fixed part of "cannot save abcdefghij: it is a directory" takes 12 + 19 = 31 cells. A
    // room of 36 leaves five for the name, "ab~ij", and 32 leaves one, the marker alone. With wide
    // characters a cell can stay unused: in 8 cells the name has four, and 日 with the marker takes
    // three, too few left for another.
    const struct {
        const char *what;
        std::string text;
        std::string name;
        int room;
        std::string shows;
    } cases[] = {
        {"fits", "pasted a.txt", "a.txt", 39, "pasted a.txt"},
        {"later clauses dropped whole", "x: a; bb; ccc", "", 8, "x: a; bb"},
        {"down to the first clause", "x: a; bb; ccc", "", 7, "x: a"},
        {"the name shortened in its middle", "cannot save abcdefghij: it is a directory",
         "abcdefghij", 36, "cannot save ab~ij: it is a directory"},
        {"to the marker alone", "cannot save abcdefghij: it is a directory", "abcdefghij", 32,
         "cannot save ~: it is a directory"},
        {"a clause break inside the name is none", "saved a; b, 1 bytes; later", "a; b", 19,
         "saved a; b, 1 bytes"},
        {"a name in a later clause stays", "first; then abcdef", "abcdef", 10, "first"},
        {"wide characters kept whole",
         "x \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e y",
         "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", 8,
         "x \xe6\x97\xa5~ y"},
        {"escapes kept whole", "\xe9\xe9\xe9!", "\xe9\xe9\xe9", 10, "\xe9~\xe9!"},
        {"cut at its end where the name cannot give room", "cannot save a: No space left on device",
         "a", 20, "cannot save a: No s~"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(fitted(c.text, c.name, c.room), c.shows) << c.what;
}

} // namespace

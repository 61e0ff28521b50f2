// Screen helpers for the browser's file tests.

#include "browsing.h"

#include <fstream>
#include <iterator>

namespace e2e {

namespace {

// A 24-row screen gives 17, so the loops below, which start at 1, visit frame rows 1 to 16.
int frameRows(const Terminal &t) {
    return t.rows() - 7;
}

int frameCols(const Terminal &t) {
    return t.cols() - 9;
}

} // namespace

// With 80 columns, the cell at row 2, column 3 lands at index 163.
std::vector<int> backgrounds(const Terminal &t) {
    std::vector<int> colours;
    for (int r = 0; r < t.rows(); ++r) {
        for (int c = 0; c < t.cols(); ++c)
            colours.push_back(t.cell(r, c).bg);
    }
    return colours;
}

// A larger col moves only the start; the text still ends at the frame's right edge.
std::string frameText(const Terminal &t, int r, int col) {
    std::string text;
    for (int c = frameLeft + col; c < frameLeft + frameCols(t); ++c)
        text += t.cell(frameTop + r, c).text;
    const size_t end = text.find_last_not_of(' ');
    // An all-blank row has no last non-blank, so it becomes empty.
    text.resize(end == std::string::npos ? 0 : end + 1);
    return text;
}

std::vector<std::string> viewerRows(const Terminal &t) {
    std::vector<std::string> rows;
    for (int r = 1; r < frameRows(t); ++r)
        rows.push_back(frameText(t, r, viewerColumn));
    return rows;
}

// Entries start at frame row 1, hence r - 1. The match is exact against trimmed text, and the
// topmost duplicate wins.
int listedIndex(const Terminal &t, const std::string &name) {
    for (int r = 1; r < frameRows(t); ++r) {
        if (frameText(t, r, nameColumn) == name)
            return r - 1;
    }
    return -1;
}

int highlightedIndex(const Terminal &t) {
    for (int r = 1; r < frameRows(t); ++r) {
        // One cell, where names begin, decides for the whole row.
        if (t.cell(frameTop + r, frameLeft + nameColumn).reverse)
            return r - 1;
    }
    return -1;
}

void highlight(Terminal &t, const std::string &name) {
    const int target = listedIndex(t, name);
    ASSERT_GE(target, 0) << name << " is not listed:\n" << t.dump();
    // The screen is reread before each press; the guard ends the loop if the highlight never
    // arrives.
    for (int guard = 0; guard < frameRows(t) && highlightedIndex(t) != target; ++guard)
        t.press(highlightedIndex(t) < target ? VTERM_KEY_DOWN : VTERM_KEY_UP);
    ASSERT_EQ(highlightedIndex(t), target) << t.dump();
}

void open(Terminal &t, const std::string &name) {
    highlight(t, name);
    t.press(VTERM_KEY_ENTER);
}

std::string fileBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    // Keeps an unopenable file distinct from an empty one, which yields an empty string.
    if (!in)
        return "<missing>";
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace e2e

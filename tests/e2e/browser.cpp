// Screen helpers of the browser's tests.

#include "browser.h"

#include <algorithm>

#include "fixtures.h"

namespace browser {

int frameHeight(const e2e::Terminal &t) {
    return frameRows(t.rows());
}

int frameWidth(const e2e::Terminal &t) {
    return frameCols(t.cols());
}

e2e::Launch at(std::vector<std::string> args, const std::string &cwd) {
    e2e::Launch l;
    l.args = std::move(args);
    l.cwd = cwd;
    return l;
}

std::string pathLine(const std::string &path) {
    return " " + path;
}

// Joins the cells from frame column col to the frame's right edge, r and col counting from the
// frame's corner, and cuts the trailing blanks.
std::string frameText(const e2e::Terminal &t, int r, int col) {
    std::string text;
    for (int c = frameLeft + col; c < frameLeft + frameWidth(t); ++c)
        text += t.cell(frameTop + r, c).text;
    // A row of blanks alone gives npos and becomes the empty string, which shownNames relies on to
    // find the list's end.
    const size_t end = text.find_last_not_of(' ');
    text.resize(end == std::string::npos ? 0 : end + 1);
    return text;
}

std::vector<std::string> shownNames(const e2e::Terminal &t) {
    std::vector<std::string> names;
    for (int r = 1; r < frameHeight(t); ++r)
        names.push_back(frameText(t, r, nameColumn));
    // Only empty rows at the end go: one between names stays, so entry i is still frame row i + 1.
    while (!names.empty() && names.back().empty())
        names.pop_back();
    return names;
}

std::vector<std::string> topOfListing(const std::string &dir) {
    std::vector<std::string> names = fixtures::listNames(dir);
    // The minimum keeps resize from padding a short listing with empty names.
    names.resize(std::min(names.size(), static_cast<size_t>(shownRows)));
    return names;
}

// Empty rows are kept, so the result has frameHeight - 1 entries however short the text.
std::vector<std::string> viewerRows(const e2e::Terminal &t) {
    std::vector<std::string> rows;
    for (int r = 1; r < frameHeight(t); ++r)
        rows.push_back(frameText(t, r, viewerColumn));
    return rows;
}

bool asksQuestion(const e2e::Terminal &t) {
    return frameText(t, questionRow, questionColumn) == question;
}

std::vector<int> highlightedRows(const e2e::Terminal &t) {
    std::vector<int> rows;
    for (int r = 1; r < frameHeight(t); ++r) {
        // One cell in the name column decides for the whole row; frame row 1 counts as index 0, as
        // in listedIndex.
        if (t.cell(frameTop + r, nameScreenColumn).reverse)
            rows.push_back(r - 1);
    }
    return rows;
}

int highlightedIndex(const e2e::Terminal &t) {
    const std::vector<int> rows = highlightedRows(t);
    return rows.empty() ? -1 : rows.front();
}

int listedIndex(const e2e::Terminal &t, const std::string &name) {
    for (int r = 1; r < frameHeight(t); ++r) {
        // The whole rest of the row must equal the name, so a name cut off at the frame's edge is
        // not found.
        if (frameText(t, r, nameColumn) == name)
            return r - 1;
    }
    return -1;
}

// Counts through the whole directory, not just the rows on screen as listedIndex does.
int indexOf(const std::string &dir, const std::string &name) {
    const std::vector<std::string> names = fixtures::listNames(dir);
    const auto it = std::find(names.begin(), names.end(), name);
    return it == names.end() ? -1 : static_cast<int>(it - names.begin());
}

std::vector<int> backgrounds(const e2e::Terminal &t) {
    std::vector<int> colours;
    for (int r = 0; r < t.rows(); ++r) {
        for (int c = 0; c < t.cols(); ++c)
            colours.push_back(t.cell(r, c).bg);
    }
    return colours;
}

std::vector<int> aboveNoticeRow(const e2e::Terminal &t, const std::vector<int> &colours) {
    // Relies on backgrounds going row by row: at 24 rows of 80, the first 23 * 80 = 1840 entries
    // stay.
    const size_t cells = static_cast<size_t>((t.rows() - 1) * t.cols());
    return std::vector<int>(colours.begin(), colours.begin() + std::min(cells, colours.size()));
}

void pressTimes(e2e::Terminal &t, VTermKey key, int times) {
    for (int i = 0; i < times; ++i)
        t.press(key);
}

void highlight(e2e::Terminal &t, const std::string &name) {
    const int target = listedIndex(t, name);
    ASSERT_GE(target, 0) << name << " is not listed:\n" << t.dump();
    // With no row highlighted the index is -1, so Down is pressed; the guard ends the loop when
    // the highlight never arrives, and the check below then fails with the screen.
    for (int guard = 0; guard < frameHeight(t) && highlightedIndex(t) != target; ++guard)
        t.press(highlightedIndex(t) < target ? VTERM_KEY_DOWN : VTERM_KEY_UP);
    ASSERT_EQ(highlightedIndex(t), target) << t.dump();
}

void open(e2e::Terminal &t, const std::string &name) {
    highlight(t, name);
    t.press(VTERM_KEY_ENTER);
}

} // namespace browser

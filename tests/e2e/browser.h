// What the browser's screen tests share: where the frame and the names are,
// and what a page of a directory should show, read from the directory itself.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "fixtures.h"
#include "harness.h"

namespace browser {

constexpr int frameTop = 5;    // screen row of the frame's row 0
constexpr int nameColumn = 10; // screen column where every listed name starts
constexpr int pageLimit = 5;   // names loaded beyond the frame's height

inline int frameHeight(const e2e::Terminal &t) {
    return t.rows() - 7;
}

// Starts dirpad with the arguments in the working directory (empty: ours).
inline e2e::Launch at(std::vector<std::string> args, const std::string &cwd = "") {
    e2e::Launch l;
    l.args = std::move(args);
    l.cwd = cwd;
    return l;
}

// The path line as a test writes it: the path from column 1.
inline std::string pathLine(const std::string &path) {
    return " " + path;
}

// The text of the frame's rows 1 to frameHeight - 1 from the name column,
// with the empty rows at the end left out.
inline std::vector<std::string> shownNames(const e2e::Terminal &t) {
    std::vector<std::string> names;
    for (int r = 1; r < frameHeight(t); ++r) {
        const std::string row = t.row(frameTop + r);
        names.push_back(row.size() > nameColumn ? row.substr(nameColumn) : "");
    }
    while (!names.empty() && names.back().empty())
        names.pop_back();
    return names;
}

// Page rows whose first name cell is in reverse video.
inline std::vector<int> highlightedRows(const e2e::Terminal &t) {
    std::vector<int> rows;
    for (int r = 1; r < frameHeight(t); ++r) {
        if (t.cell(frameTop + r, nameColumn).reverse)
            rows.push_back(r - 1);
    }
    return rows;
}

// What the frame shows of the directory with offset raw entries skipped:
// the names of the stream after them, cut to the rows the listing draws and
// to the frame's visible rows.
inline std::vector<std::string> expectedShown(const std::string &dir, int offset, int fh) {
    const std::vector<std::string> raw = fixtures::rawEntries(dir);
    const int count = static_cast<int>(fixtures::listNames(dir).size());
    std::vector<std::string> page;
    for (size_t i = static_cast<size_t>(offset); i < raw.size(); ++i) {
        if (static_cast<int>(page.size()) >= fh + pageLimit)
            break;
        if (raw[i] != "." && raw[i] != "..")
            page.push_back(raw[i]);
    }
    const int drawn = count <= fh ? count : count - offset > fh ? fh : fh - 1;
    const int visible = std::min({drawn, fh - 1, static_cast<int>(page.size())});
    page.resize(static_cast<size_t>(std::max(visible, 0)));
    return page;
}

// Index of name in the directory's stream, -1 when absent.
inline int indexOf(const std::string &dir, const std::string &name) {
    const std::vector<std::string> names = fixtures::listNames(dir);
    const auto it = std::find(names.begin(), names.end(), name);
    return it == names.end() ? -1 : static_cast<int>(it - names.begin());
}

inline void pressTimes(e2e::Terminal &t, VTermKey key, int times) {
    for (int i = 0; i < times; ++i)
        t.press(key);
}

} // namespace browser

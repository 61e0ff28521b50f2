// Whole screens as pictures: a picture parsed into rows, marks and the
// cursor, compared with the rendered screen, and the difference told.

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "harness.h"

namespace e2e {

namespace {

struct Picture {
    std::vector<std::string> rows;                 // text, trailing blanks removed
    std::vector<std::optional<std::string>> marks; // a row's marks, when it has them
    std::optional<Cursor> cursor;                  // where "^" stands
    std::string error;                             // what is wrong with the picture
};

std::string trimmedEnd(std::string text) {
    const size_t end = text.find_last_not_of(' ');
    text.resize(end == std::string::npos ? 0 : end + 1);
    return text;
}

bool isMark(char c) {
    return std::string_view("rbuR ?^").find(c) != std::string_view::npos;
}

// A line of the picture: a row behind "|", or the marks of the row above
// behind ":"; blank lines (the literal's first and last) are passed over.
void addLine(Picture &p, std::string_view line, int number) {
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos)
        return;
    const char gutter = line[start];
    const std::string rest(line.substr(start + 1));
    if (gutter == '|') {
        p.rows.push_back(trimmedEnd(rest));
        p.marks.emplace_back();
        return;
    }
    const std::string where = "picture line " + std::to_string(number);
    if (gutter != ':') {
        p.error = where + " begins with neither \"|\" nor \":\"";
        return;
    }
    if (p.rows.empty() || p.marks.back()) {
        p.error = where + " marks no row (none above it, or it has marks already)";
        return;
    }
    if (!std::all_of(rest.begin(), rest.end(), isMark)) {
        p.error = where + " holds a mark other than r b u R ? ^ and blanks";
        return;
    }
    const size_t caret = rest.find('^');
    if (caret != std::string::npos) {
        if (p.cursor || rest.find('^', caret + 1) != std::string::npos) {
            p.error = where + " places a second cursor";
            return;
        }
        p.cursor = Cursor{static_cast<int>(p.rows.size()) - 1, static_cast<int>(caret)};
    }
    p.marks.back() = trimmedEnd(rest);
}

Picture parsePicture(std::string_view text) {
    Picture p;
    int number = 1;
    while (p.error.empty()) {
        const size_t end = text.find('\n');
        addLine(p, text.substr(0, end), number++);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return p;
}

// The mark a cell's attributes make.
char markOf(const Cell &c) {
    if (c.reverse && c.bold)
        return 'R';
    if (c.reverse)
        return 'r';
    if (c.bold)
        return 'b';
    if (c.underline)
        return 'u';
    return ' ';
}

bool cellFits(const Cell &c, char mark) {
    return mark == '?' || mark == '^' || (markOf(c) == mark && (mark == 'u' || !c.underline));
}

// The marks of a screen row, with "^" where the cursor stands when the
// picture places one.
std::string marksOfRow(const Terminal &t, int r, bool showCursor) {
    std::string marks;
    for (int col = 0; col < t.cols(); ++col)
        marks += showCursor && t.cursor().row == r && t.cursor().col == col
                     ? '^'
                     : markOf(t.cell(r, col));
    return trimmedEnd(marks);
}

bool rowMarksFit(const Terminal &t, int r, const std::string &marks) {
    for (int col = 0; col < t.cols(); ++col) {
        const char mark = col < static_cast<int>(marks.size()) ? marks[col] : ' ';
        if (!cellFits(t.cell(r, col), mark))
            return false;
    }
    return true;
}

// Where the cursor stands, not whether it shows: libvterm takes only the
// first mode of a sequence that sets several, as the terminal description's
// "very visible" cursor does, so it may call a shown cursor hidden.
bool cursorFits(const Terminal &t, const Picture &p) {
    return !p.cursor || (t.cursor().row == p.cursor->row && t.cursor().col == p.cursor->col);
}

bool screenIs(const Terminal &t, const Picture &p) {
    if (static_cast<int>(p.rows.size()) > t.rows() || !cursorFits(t, p))
        return false;
    for (int r = 0; r < t.rows(); ++r) {
        const bool given = r < static_cast<int>(p.rows.size());
        if (t.row(r) != (given ? p.rows[r] : ""))
            return false;
        if (given && p.marks[r] && !rowMarksFit(t, r, *p.marks[r]))
            return false;
    }
    return true;
}

// The screen drawn as a picture, marks under the rows the picture marks.
std::string pictureOf(const Terminal &t, const Picture &p) {
    std::string out;
    for (int r = 0; r < t.rows(); ++r) {
        out += "|" + t.row(r) + "\n";
        const bool marked = r < static_cast<int>(p.marks.size()) && p.marks[r];
        if (marked || (p.cursor && t.cursor().row == r))
            out += ":" + marksOfRow(t, r, p.cursor.has_value()) + "\n";
    }
    return out;
}

std::string differences(const Terminal &t, const Picture &p) {
    std::string out;
    if (static_cast<int>(p.rows.size()) > t.rows())
        out += "the picture has " + std::to_string(p.rows.size()) + " rows, the screen " +
               std::to_string(t.rows()) + "\n";
    for (int r = 0; r < t.rows(); ++r) {
        const bool given = r < static_cast<int>(p.rows.size());
        const std::string want = given ? p.rows[r] : "";
        const std::string row = "row " + std::to_string(r);
        if (t.row(r) != want)
            out += row + ": expected |" + want + "\n" + std::string(row.size(), ' ') +
                   "       got |" + t.row(r) + "\n";
        if (given && p.marks[r] && !rowMarksFit(t, r, *p.marks[r]))
            out += row + " marks: expected :" + *p.marks[r] + "\n" + std::string(row.size(), ' ') +
                   "             got :" + marksOfRow(t, r, p.cursor.has_value()) + "\n";
    }
    if (!cursorFits(t, p))
        out += "cursor: expected at " + std::to_string(p.cursor->row) + "," +
               std::to_string(p.cursor->col) + "; it is at " + std::to_string(t.cursor().row) +
               "," + std::to_string(t.cursor().col) + "\n";
    return out;
}

} // namespace

bool expectScreen(Terminal &t, std::string_view picture, const char *file, int line) {
    const Picture p = parsePicture(picture);
    if (!p.error.empty()) {
        ADD_FAILURE_AT(file, line) << p.error;
        return false;
    }
    if (t.waitFor([&p](const Terminal &s) { return screenIs(s, p); }))
        return true;
    const std::string saved = saveScreen(t);
    ADD_FAILURE_AT(file, line) << "the screen is not the picture:\n"
                               << differences(t, p) << "the screen (also in " << saved << "):\n"
                               << pictureOf(t, p);
    return false;
}

} // namespace e2e

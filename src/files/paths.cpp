// Path tests and edits, bounded path joins and the paged directory listing.
// The name array's slot count, global_arr_size, is this unit's own and only
// grows. Failures fold into results; the callers tell the user.

#include "files/paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "files/search.h"

namespace {

constexpr int arrayStep = 100;

// Slot count of the name array; it only grows.
int global_arr_size = arrayStep;

struct DirCloser {
    void operator()(DIR *dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

bool isDotOrDotDot(const char *name) {
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

} // namespace

bool fileExists(const char *path) {
    return access(path, F_OK) == 0;
}

// One stat answers both questions: it fails exactly where the existence test
// fails, and a path that vanished in between counts as a file.
bool isFile(const char *path) {
    struct stat st {};
    if (stat(path, &st) != 0)
        return true;
    return S_ISREG(st.st_mode);
}

bool isDirectory(const char *path) {
    struct stat st {};
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool addSlash(char *path, int capacity) {
    const size_t len = std::strlen(path);
    if (len == 0 || path[len - 1] == '/')
        return true;
    if (len + 2 > static_cast<size_t>(capacity))
        return false;
    path[len] = '/';
    path[len + 1] = '\0';
    return true;
}

bool cutToExistingDirectory(char *path) {
    const size_t len = std::strlen(path);
    if (len == 0 || path[len - 1] != '/' || fileExists(path))
        return false;
    while (std::strcmp(path, "/") != 0 && !(fileExists(path) && !isFile(path))) {
        char *end = path + std::strlen(path) - 1; // the trailing "/"
        while (end > path && *(end - 1) != '/')
            --end;
        *end = '\0';
    }
    return true;
}

void removeDirFromPath(char *path) {
    const int wanted = isFile(path) ? 1 : 2;
    const int len = static_cast<int>(std::strlen(path));
    int cut = 0;
    int seen = 0;
    for (int i = len - 1; i >= 0; --i) {
        if (path[i] == '/' && ++seen == wanted) {
            cut = i;
            break;
        }
    }
    if (len > cut + 1)
        path[cut + 1] = '\0';
}

void cutToFileDirectory(char *path) {
    char *slash = std::strrchr(path, '/');
    if (slash != nullptr) {
        slash[1] = '\0';
        return;
    }
    path[0] = '/';
    path[1] = '\0';
}

int findFileCount(const char *path) {
    DirHandle dir(opendir(path));
    if (!dir)
        return 0;
    int count = 0;
    while (const dirent *entry = readdir(dir.get())) {
        if (!isDotOrDotDot(entry->d_name))
            ++count;
    }
    return count;
}

namespace {

// A match and the raw places of the entries one and rows before it.
struct FoundAt {
    EntryPlace place;
    int oneBefore = -1;
    int rowsBefore = -1;
};

} // namespace

EntryFind findEntry(const char *path, const SearchPattern &pattern, int pageSkip, int row,
                    bool forward, int rows, int pageLimit) {
    EntryFind f;
    DirHandle dir(opendir(path));
    if (!dir)
        return f;
    rows = std::max(rows, 1);
    const size_t ringSize = static_cast<size_t>(rows) + 1;
    // The raw places and names of the last rows + 1 entries, in a ring.
    std::vector<int> ring(ringSize, -1);
    std::vector<std::string> names(forward ? ringSize : 0);
    const auto rawBack = [&](int ordinal, int back) {
        return ordinal >= back ? ring[static_cast<size_t>(ordinal - back) % ringSize] : -1;
    };
    EntryPlace current;  // the entry the find starts from; raw -1 for an empty row
    FoundAt first;       // the first match of all
    FoundAt before;      // the last match before the start entry
    FoundAt after;       // the first match after it
    FoundAt last;        // the last match of all
    int onPage = 0;      // entries passed on the start entry's page
    bool taking = false; // the page below a forward match is being taken
    for (int raw = 0; const dirent *entry = readdir(dir.get()); ++raw) {
        if (isDotOrDotDot(entry->d_name))
            continue;
        const EntryPlace here{raw, f.count++};
        if (forward && after.place.raw >= 0) {
            // The match is known: the rest is counted, and the page below
            // it taken in this read.
            if (taking && f.pageBelow.size() < static_cast<size_t>(pageLimit))
                f.pageBelow.emplace_back(entry->d_name);
            continue;
        }
        const size_t slot = static_cast<size_t>(here.ordinal) % ringSize;
        ring[slot] = raw;
        if (forward)
            names[slot] = entry->d_name;
        if (raw >= pageSkip && f.pageFirst < 0)
            f.pageFirst = here.ordinal;
        if (raw >= pageSkip && onPage++ == row)
            current = here;
        if (findInBytes(entry->d_name, std::strlen(entry->d_name), pattern) < 0)
            continue;
        const FoundAt at{here, rawBack(here.ordinal, 1), rawBack(here.ordinal, rows)};
        if (first.place.raw < 0)
            first = at;
        last = at;
        if (current.raw < 0) {
            before = at;
        } else if (here.ordinal > current.ordinal && after.place.raw < 0) {
            after = at;
            if (forward && at.rowsBefore >= 0) {
                // The page from the entry rows before the match on, as
                // addFiles would store it from that raw place.
                taking = true;
                for (int back = rows; back >= 0; --back) {
                    if (f.pageBelow.size() < static_cast<size_t>(pageLimit))
                        f.pageBelow.push_back(
                            names[static_cast<size_t>(here.ordinal - back) % ringSize]);
                }
            }
        }
    }
    const FoundAt &match =
        forward ? (after.place.raw >= 0 ? after : first) : (before.place.raw >= 0 ? before : last);
    f.match = match.place;
    f.rawOneBefore = match.oneBefore;
    f.rawRowsBefore = match.rowsBefore;
    if (&match != &after)
        f.pageBelow.clear();
    return f;
}

void setPage(NameArray &fileList, const std::vector<std::string> &names) {
    for (std::string &slot : fileList)
        slot.clear();
    // Room for every name and an empty slot after them, grown as addFiles grows it.
    while (static_cast<int>(names.size()) >= global_arr_size)
        global_arr_size += arrayStep;
    if (fileList.size() < static_cast<size_t>(global_arr_size))
        fileList.resize(static_cast<size_t>(global_arr_size));
    for (size_t i = 0; i < names.size(); ++i)
        fileList[i] = names[i];
}

int lastPageSkip(const char *path, int rows, int *count, std::vector<std::string> &page) {
    *count = 0;
    page.clear();
    DirHandle dir(opendir(path));
    if (!dir || rows <= 0)
        return 0;
    // The raw places and names of the last rows entries, in a ring.
    std::vector<int> ring(static_cast<size_t>(rows), 0);
    std::vector<std::string> names(static_cast<size_t>(rows));
    for (int raw = 0; const dirent *entry = readdir(dir.get()); ++raw) {
        if (isDotOrDotDot(entry->d_name))
            continue;
        const size_t at = static_cast<size_t>(*count % rows);
        ring[at] = raw;
        names[at] = entry->d_name;
        ++*count;
    }
    // The page from the oldest name kept, in the order read.
    const int kept = std::min(*count, rows);
    for (int i = 0; i < kept; ++i)
        page.push_back(names[static_cast<size_t>((*count - kept + i) % rows)]);
    return *count <= rows ? 0 : ring[static_cast<size_t>(*count % rows)];
}

NameArray newNameArray() {
    return NameArray(static_cast<size_t>(global_arr_size));
}

void addFiles(const char *path, NameArray &fileList, int skip, int limit) {
    for (std::string &slot : fileList)
        slot.clear();
    if (fileList.size() < static_cast<size_t>(global_arr_size))
        fileList.resize(static_cast<size_t>(global_arr_size));
    DirHandle dir(opendir(path));
    if (!dir)
        return;
    for (int i = 0; i < skip; ++i) {
        if (readdir(dir.get()) == nullptr)
            return;
    }
    int stored = 0;
    try {
        while (const dirent *entry = readdir(dir.get())) {
            if (stored >= limit)
                break;
            if (!isDotOrDotDot(entry->d_name)) {
                fileList[static_cast<size_t>(stored)] = entry->d_name;
                ++stored;
            }
            if (stored == global_arr_size) {
                fileList.resize(static_cast<size_t>(global_arr_size + arrayStep));
                global_arr_size += arrayStep;
            }
        }
    } catch (const std::bad_alloc &) {
        // Out of memory: the page ends with the names stored so far and
        // still has an empty slot after them.
        if (stored == global_arr_size)
            fileList[static_cast<size_t>(--stored)].clear();
    }
}

int findOffsetShowingName(const char *path, const std::string &name, int from, int row) {
    DirHandle dir(opendir(path));
    if (!dir)
        return -1;
    std::vector<int> named; // raw positions of the names from `from` on, before name
    int at = 0;
    while (const dirent *entry = readdir(dir.get())) {
        const int position = at++;
        if (position < from || isDotOrDotDot(entry->d_name))
            continue;
        if (entry->d_name == name) {
            // The name's row on a page that skips o raw entries is the
            // count of names from o to it, so o goes just past the name
            // that lies row + 1 names before it.
            const size_t before = named.size();
            if (before <= static_cast<size_t>(row))
                return from;
            return named[before - static_cast<size_t>(row) - 1] + 1;
        }
        named.push_back(position);
    }
    return -1;
}

bool joinPath(char *out, int capacity, const char *head, const char *tail) {
    const size_t headLen = std::strlen(head);
    const size_t tailLen = std::strlen(tail);
    if (capacity <= 0 || headLen + tailLen > static_cast<size_t>(capacity) - 1)
        return false;
    if (out != head) // a join onto its own head moves nothing
        std::memmove(out, head, headLen);
    std::memcpy(out + headLen, tail, tailLen);
    out[headLen + tailLen] = '\0';
    return true;
}

void resolveDots(char *path) {
    if (path[0] != '/')
        return;
    // Rebuild in place: the result is never longer than the input.
    const size_t len = std::strlen(path);
    // A path that ends in "/." or "/.." names a directory: it keeps a slash.
    const bool endsInDots =
        (len >= 2 && path[len - 1] == '.' && path[len - 2] == '/') ||
        (len >= 3 && path[len - 1] == '.' && path[len - 2] == '.' && path[len - 3] == '/');
    size_t out = 0; // bytes kept, path[0..out) is the resolved prefix
    size_t i = 0;
    while (i < len) {
        // path[i] is '/': copy it, then look at the segment after it.
        path[out++] = '/';
        ++i;
        size_t end = i;
        while (end < len && path[end] != '/')
            ++end;
        const size_t segLen = end - i;
        if (segLen == 1 && path[i] == '.') {
            --out; // drop "/." : the next slash (if any) takes its place
            i = end;
            continue;
        }
        if (segLen == 2 && path[i] == '.' && path[i + 1] == '.') {
            --out;
            // Back over empty segments, then over the named one before them.
            while (out > 0 && path[out - 1] == '/')
                --out;
            while (out > 0 && path[out - 1] != '/')
                --out;
            if (out > 0)
                --out; // its leading slash; it is written again below
            i = end;
            continue;
        }
        if (out != i) // nothing dropped yet: the segment stands where it goes
            std::memmove(path + out, path + i, segLen);
        out += segLen;
        i = end;
    }
    if (out == 0)
        path[out++] = '/';
    if (endsInDots && path[out - 1] != '/')
        path[out++] = '/';
    path[out] = '\0';
}

bool formStartPath(char *out, int capacity, const char *arg, const char *cwd) {
    bool fits = false;
    if (arg == nullptr)
        fits = joinPath(out, capacity, "/", "");
    else if (arg[0] == '/')
        fits = joinPath(out, capacity, arg, "");
    else if (cwd == nullptr || cwd[0] != '/')
        return false;
    else if (std::strcmp(arg, ".") == 0 || std::strncmp(arg, "./", 2) == 0)
        fits = joinPath(out, capacity, cwd, arg + 1);
    else
        fits = joinPath(out, capacity, cwd, "/") && joinPath(out, capacity, out, arg);
    if (!fits)
        return false;
    resolveDots(out);
    return true;
}

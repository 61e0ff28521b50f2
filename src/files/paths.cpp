// Path tests and edits, bounded path joins, the page of the kept listing,
// the paths typed in a prompt and their completion.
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

namespace {

constexpr int arrayStep = 100;

// Slot count of the name array; it only grows.
int global_arr_size = arrayStep;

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

NameArray newNameArray() {
    return NameArray(static_cast<size_t>(global_arr_size));
}

int findFileCount(const DirListing &listing) {
    return listedCount(listing);
}

void addFiles(const DirListing &listing, NameArray &fileList, int skip, int limit) {
    for (std::string &slot : fileList)
        slot.clear();
    if (fileList.size() < static_cast<size_t>(global_arr_size))
        fileList.resize(static_cast<size_t>(global_arr_size));
    const int count = listedCount(listing);
    int stored = 0;
    try {
        for (int i = indexAtSkip(listing, skip); i < count && stored < limit; ++i) {
            fileList[static_cast<size_t>(stored)].assign(listedName(listing, i));
            ++stored;
            if (stored == global_arr_size) {
                fileList.resize(static_cast<size_t>(global_arr_size + arrayStep));
                global_arr_size += arrayStep;
            }
        }
    } catch (const std::bad_alloc &) {
        if (stored == global_arr_size)
            fileList[static_cast<size_t>(--stored)].clear();
    }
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

bool formTypedPath(char *out, int capacity, const char *typed, const char *dir, const char *home) {
    bool fits = false;
    if (typed[0] == '/') {
        fits = joinPath(out, capacity, typed, "");
    } else if (typed[0] == '~' && (typed[1] == '\0' || typed[1] == '/')) {
        if (home == nullptr || home[0] != '/')
            return false;
        fits = joinPath(out, capacity, home, typed + 1);
    } else {
        fits = joinPath(out, capacity, dir, typed);
    }
    if (!fits)
        return false;
    resolveDots(out);
    return true;
}

NameCompletion completeName(const char *dir, const char *prefix) {
    NameCompletion c;
    DirHandle stream(opendir(dir));
    if (!stream)
        return c;
    const size_t prefixLength = std::strlen(prefix);
    while (const dirent *entry = readdir(stream.get())) {
        const char *name = entry->d_name;
        if (isDotOrDotDot(name) || (name[0] == '.' && prefix[0] != '.') ||
            std::strncmp(name, prefix, prefixLength) != 0)
            continue;
        if (c.matches++ == 0) {
            c.common = name;
            continue;
        }
        size_t same = 0;
        while (same < c.common.size() && c.common[same] == name[same])
            ++same;
        c.common.resize(same);
    }
    if (c.matches == 1) {
        char path[pathCapacity];
        c.isDirectory = joinPath(path, pathCapacity, dir, c.common.c_str()) && isDirectory(path);
    }
    return c;
}

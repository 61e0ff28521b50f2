// Fuzz target: the path edits of the file helpers, each writing into a
// buffer of exactly the capacity it is given, so that a byte written past
// it is caught. The start path is checked against a plain model of the
// lexical resolution; the edits the browser makes on it afterwards
// (slash, join, going up, cutting back) against what each one promises.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "files/paths.h"

namespace {

constexpr size_t headerBytes = 3;
constexpr int maxClimbs = pathCapacity; // each step but the last drops a byte or more
constexpr char untouched = '\x5a';

void require(bool holds) {
    if (!holds)
        std::abort();
}

std::vector<std::string> segmentsOf(const std::string &path) {
    std::vector<std::string> parts;
    size_t start = 1;
    for (;;) {
        const size_t slash = path.find('/', start);
        parts.push_back(path.substr(start, slash - start));
        if (slash == std::string::npos)
            return parts;
        start = slash + 1;
    }
}

bool hasDotSegment(const std::string &path) {
    for (const std::string &part : segmentsOf(path)) {
        if (part == "." || part == "..")
            return true;
    }
    return false;
}

// The lexical resolution, segment by segment: "." goes, ".." takes the
// empty segments before it and one named one; a path that ended in a dot
// segment names a directory and keeps a final slash.
std::string modelResolve(const std::string &path) {
    std::vector<std::string> kept;
    for (const std::string &part : segmentsOf(path)) {
        if (part == ".")
            continue;
        if (part != "..") {
            kept.push_back(part);
            continue;
        }
        while (!kept.empty() && kept.back().empty())
            kept.pop_back();
        if (!kept.empty())
            kept.pop_back();
    }
    std::string out = "/";
    for (size_t i = 0; i < kept.size(); ++i)
        out += (i > 0 ? "/" : "") + kept[i];
    const std::vector<std::string> parts = segmentsOf(path);
    const bool endsInDots = parts.back() == "." || parts.back() == "..";
    if (endsInDots && out.back() != '/')
        out += '/';
    return out;
}

// The text of a buffer of capacity bytes, aborting unless it ends inside it.
std::string terminatedText(const char *buffer, int capacity) {
    const void *end = std::memchr(buffer, '\0', static_cast<size_t>(capacity));
    require(end != nullptr);
    return std::string(buffer, static_cast<size_t>(static_cast<const char *>(end) - buffer));
}

// A buffer of exactly capacity bytes, every byte a marker.
std::unique_ptr<char[]> markedBuffer(int capacity) {
    std::unique_ptr<char[]> buffer(new char[static_cast<size_t>(capacity)]);
    std::memset(buffer.get(), untouched, static_cast<size_t>(capacity));
    return buffer;
}

bool isMarked(const char *buffer, int capacity) {
    for (int i = 0; i < capacity; ++i) {
        if (buffer[i] != untouched)
            return false;
    }
    return true;
}

// resolveDots on a buffer that holds the path and nothing more.
std::string resolvedInPlace(const std::string &path) {
    std::vector<char> exact(path.begin(), path.end());
    exact.push_back('\0');
    resolveDots(exact.data());
    return terminatedText(exact.data(), static_cast<int>(exact.size()));
}

void checkResolved(const std::string &path) {
    const std::string once = resolvedInPlace(path);
    require(once == modelResolve(path));
    require(once[0] == '/' && !hasDotSegment(once));
    require(resolvedInPlace(once) == once);
}

void checkJoin(int capacity, const std::string &head, const std::string &tail) {
    std::unique_ptr<char[]> out = markedBuffer(capacity);
    const bool fits = head.size() + tail.size() < static_cast<size_t>(capacity);
    require(joinPath(out.get(), capacity, head.c_str(), tail.c_str()) == fits);
    if (fits)
        require(terminatedText(out.get(), capacity) == head + tail);
    else
        require(isMarked(out.get(), capacity));
}

// What the start path must be before its dots are resolved; false when it
// needs a working directory that is missing.
bool modelStartPath(const char *arg, const char *cwd, std::string &joined) {
    if (arg == nullptr) {
        joined = "/";
    } else if (arg[0] == '/') {
        joined = arg;
    } else if (cwd == nullptr || cwd[0] != '/') {
        return false;
    } else if (std::strcmp(arg, ".") == 0 || std::strncmp(arg, "./", 2) == 0) {
        joined = std::string(cwd) + (arg + 1);
    } else {
        joined = std::string(cwd) + "/" + arg;
    }
    return true;
}

// Left, again and again: each step keeps a prefix ending in "/" and drops
// at most the last named segment (with its slash for a directory).
void checkClimb(char *path) {
    for (int step = 0; step < maxClimbs; ++step) {
        const std::string before = path;
        const bool wasFile = isFile(path);
        removeDirFromPath(path);
        const std::string after = path;
        require(before.compare(0, after.size(), after) == 0 && after.back() == '/');
        const std::string dropped = before.substr(after.size());
        const size_t slashes = static_cast<size_t>(std::count(dropped.begin(), dropped.end(), '/'));
        require(slashes <= (wasFile ? 0u : 1u));
        if (after == before)
            return;
    }
    std::abort();
}

// The cut back to an existing directory: a prefix ending in "/" that is one.
void checkCut(char *path) {
    const std::string before = path;
    if (!cutToExistingDirectory(path)) {
        require(before == path);
        return;
    }
    const std::string after = path;
    require(before.compare(0, after.size(), after) == 0 && after.back() == '/');
    require(fileExists(path) && !isFile(path));
}

// The start path in exactly capacity bytes, then the browser's edits on it.
void checkStartPath(int capacity, const char *arg, const char *cwd, const std::string &tail) {
    std::unique_ptr<char[]> out = markedBuffer(capacity);
    std::string joined;
    const bool formable = modelStartPath(arg, cwd, joined);
    const bool fits = formable && joined.size() < static_cast<size_t>(capacity);
    require(formStartPath(out.get(), capacity, arg, cwd) == fits);
    if (!fits)
        return;
    const std::string start = terminatedText(out.get(), capacity);
    require(start == modelResolve(joined));
    require(!hasDotSegment(start) && resolvedInPlace(start) == start);

    const bool slashed = addSlash(out.get(), capacity);
    const std::string withSlash = terminatedText(out.get(), capacity);
    if (start.back() == '/')
        require(slashed && withSlash == start);
    else if (start.size() + 1 < static_cast<size_t>(capacity))
        require(slashed && withSlash == start + "/");
    else
        require(!slashed && withSlash == start);

    // The open action's join, with the path itself as the head.
    const bool joinFits = withSlash.size() + tail.size() < static_cast<size_t>(capacity);
    require(joinPath(out.get(), capacity, out.get(), tail.c_str()) == joinFits);
    require(terminatedText(out.get(), capacity) == (joinFits ? withSlash + tail : withSlash));

    std::vector<char> second(out.get(), out.get() + capacity);
    checkCut(second.data());
    checkClimb(out.get());
}

} // namespace

// Input: capacity (two bytes, 1 to pathCapacity), flags (1: no argument,
// 2: no working directory), then the argument, the working directory and a
// name to join, separated by NUL bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < headerBytes)
        return 0;
    const int capacity = (data[0] | data[1] << 8) % pathCapacity + 1;
    std::string fields[3];
    size_t field = 0;
    for (size_t i = headerBytes; i < size && field < 3; ++i) {
        if (data[i] == 0)
            ++field;
        else
            fields[field] += static_cast<char>(data[i]);
    }
    const std::string &arg = fields[0];
    const std::string &cwd = fields[1];
    const std::string &tail = fields[2];
    checkJoin(capacity, arg, tail);
    if (!arg.empty() && arg[0] == '/')
        checkResolved(arg);
    checkStartPath(capacity, (data[2] & 1) != 0 ? nullptr : arg.c_str(),
                   (data[2] & 2) != 0 ? nullptr : cwd.c_str(), tail);
    return 0;
}

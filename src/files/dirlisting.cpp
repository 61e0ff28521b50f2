// The kept listing of a directory: one pass of the stream for the names (and
// one statx each for the time and size orders), a merge sort in runs and
// passes, so that every step of a long read is short, and the rule that
// says when the names read still hold.

#include "files/dirlisting.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

namespace {

constexpr size_t sortRun = 4096;             // entries each first sort step orders alone
constexpr long long sameTickNs = 1000000000; // a change within this of a read may not show

bool isDotOrDotDot(const char *name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

bool isDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}

unsigned char foldCase(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

long long nanosOf(const struct statx_timestamp &t) {
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

long long nanosOf(const timespec &t) {
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// Compares the runs of digits at a and b (lengths aRun and bRun) as numbers.
int compareNumbers(const unsigned char *a, size_t aRun, const unsigned char *b, size_t bRun) {
    while (aRun > 0 && *a == '0') {
        ++a;
        --aRun;
    }
    while (bRun > 0 && *b == '0') {
        ++b;
        --bRun;
    }
    if (aRun != bRun)
        return aRun < bRun ? -1 : 1;
    for (size_t i = 0; i < aRun; ++i) {
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    }
    return 0;
}

size_t digitRun(const unsigned char *s, size_t from, size_t length) {
    size_t end = from;
    while (end < length && isDigit(s[end]))
        ++end;
    return end - from;
}

const char *nameOf(const DirListing &l, const ListedEntry &e) {
    return l.names.data() + e.nameAt;
}

// The order shown: the sort key, then the name, so that it is total.
bool isBefore(const DirListing &l, const ListedEntry &a, const ListedEntry &b) {
    if (l.order != ListOrder::time && a.isDirectory != b.isDirectory)
        return a.isDirectory;
    if (l.order == ListOrder::time && a.modified != b.modified)
        return a.modified > b.modified;
    if (l.order == ListOrder::size && a.size != b.size)
        return a.size > b.size;
    return compareNatural(nameOf(l, a), a.nameLength, nameOf(l, b), b.nameLength) < 0;
}

// Whether name in the directory is one itself, for a stream that does not say.
bool isDirectoryAt(int dirfd, const char *name) {
    struct stat st {};
    return fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

// Keeps one entry the stream gave, as the order and the hidden choice say.
void keepEntry(ListingRead &r, const dirent *entry) {
    DirListing &l = r.listing;
    const char *name = entry->d_name;
    const int raw = r.listing.raw++;
    if (isDotOrDotDot(name)) {
        if (l.order == ListOrder::directory && l.showHidden)
            l.dotRaw[l.dotRaw[0] < 0 ? 0 : 1] = raw;
        return;
    }
    if (!l.showHidden && name[0] == '.')
        return;
    ListedEntry e;
    e.nameAt = l.names.size();
    e.nameLength = static_cast<unsigned short>(std::strlen(name));
    if (l.order == ListOrder::name)
        e.isDirectory =
            entry->d_type == DT_UNKNOWN ? isDirectoryAt(l.dir.fd, name) : entry->d_type == DT_DIR;
    l.names.append(name, e.nameLength + 1u);
    l.entries.push_back(e);
}

// The size, time and kind of one entry, its link not followed.
void statEntry(DirListing &l, ListedEntry &e) {
    struct statx sx {};
    if (statx(l.dir.fd, nameOf(l, e), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
              STATX_TYPE | STATX_SIZE | STATX_MTIME, &sx) != 0)
        return; // gone meanwhile: sorted as empty and old
    e.size = static_cast<long long>(sx.stx_size);
    e.modified = nanosOf(sx.stx_mtime);
    e.isDirectory = S_ISDIR(sx.stx_mode);
}

ReadPhase readSpan(ListingRead &r, int span) {
    try {
        for (int i = 0; i < span; ++i) {
            const dirent *entry = readdir(r.listing.rest.get());
            if (entry == nullptr) {
                r.listing.rest.reset();
                break;
            }
            keepEntry(r, entry);
        }
    } catch (const std::bad_alloc &) {
        // Out of memory: the listing ends with the names kept so far.
        r.listing.names.resize(r.listing.entries.empty()
                                   ? 0
                                   : r.listing.entries.back().nameAt +
                                         r.listing.entries.back().nameLength + 1);
        r.listing.rest.reset();
    }
    if (r.listing.rest)
        return ReadPhase::reading;
    return r.listing.order == ListOrder::time || r.listing.order == ListOrder::size
               ? ReadPhase::statting
               : ReadPhase::sorting;
}

ReadPhase statSpan(ListingRead &r, int span) {
    DirListing &l = r.listing;
    const size_t end = std::min(l.entries.size(), r.statted + static_cast<size_t>(span));
    for (; r.statted < end; ++r.statted)
        statEntry(l, l.entries[r.statted]);
    return r.statted < l.entries.size() ? ReadPhase::statting : ReadPhase::sorting;
}

// One step of a bottom-up merge sort: runs sorted alone first, then merged
// in pairs, width doubling each pass, until one run holds all.
ReadPhase sortSpan(ListingRead &r, int span) {
    DirListing &l = r.listing;
    std::vector<ListedEntry> &e = l.entries;
    const auto before = [&l](const ListedEntry &a, const ListedEntry &b) {
        return isBefore(l, a, b);
    };
    const size_t n = e.size();
    if (l.order == ListOrder::directory || n < 2) {
        r.done = true;
        return ReadPhase::done;
    }
    size_t budget = static_cast<size_t>(std::max(span, 1));
    while (budget > 0 && !r.done) {
        const size_t width = r.sortWidth == 0 ? sortRun : r.sortWidth;
        const size_t from = r.sortAt;
        const size_t mid = std::min(from + width, n);
        const size_t end = r.sortWidth == 0 ? mid : std::min(from + 2 * width, n);
        if (r.sortWidth == 0)
            std::sort(e.begin() + static_cast<long>(from), e.begin() + static_cast<long>(end),
                      before);
        else if (mid < end)
            std::inplace_merge(e.begin() + static_cast<long>(from),
                               e.begin() + static_cast<long>(mid),
                               e.begin() + static_cast<long>(end), before);
        budget -= std::min(budget, end - from);
        r.sortAt = end;
        if (r.sortAt < n)
            continue;
        // The pass is over: the next merges runs twice as long.
        r.sortAt = 0;
        r.sortWidth = r.sortWidth == 0 ? sortRun : r.sortWidth * 2;
        r.done = r.sortWidth >= n;
    }
    return r.done ? ReadPhase::done : ReadPhase::sorting;
}

} // namespace

int compareNatural(const char *a, size_t aLength, const char *b, size_t bLength) {
    const auto *x = reinterpret_cast<const unsigned char *>(a);
    const auto *y = reinterpret_cast<const unsigned char *>(b);
    size_t i = 0;
    size_t j = 0;
    while (i < aLength && j < bLength) {
        if (isDigit(x[i]) && isDigit(y[j])) {
            const size_t aRun = digitRun(x, i, aLength);
            const size_t bRun = digitRun(y, j, bLength);
            if (const int c = compareNumbers(x + i, aRun, y + j, bRun); c != 0)
                return c;
            i += aRun;
            j += bRun;
            continue;
        }
        const unsigned char p = foldCase(x[i]);
        const unsigned char q = foldCase(y[j]);
        if (p != q)
            return p < q ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < aLength || j < bLength)
        return i < aLength ? 1 : -1;
    // Equal but for case or leading zeros: the bytes decide.
    const int c = std::memcmp(a, b, std::min(aLength, bLength));
    if (c != 0)
        return c < 0 ? -1 : 1;
    return aLength == bLength ? 0 : (aLength < bLength ? -1 : 1);
}

void startListingRead(ListingRead &r, const char *path, ListOrder order, bool showHidden) {
    r = ListingRead{};
    DirListing &l = r.listing;
    l.path = path;
    l.order = order;
    l.showHidden = showHidden;
    l.isRead = true;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    l.readAt = nanosOf(now);
    l.dir = FdHandle(open(path, O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    // Looked at before the names are read: a change during the read shows.
    if (l.dir.fd < 0 || fstat(l.dir.fd, &st) != 0) {
        r.done = true;
        return;
    }
    l.device = st.st_dev;
    l.inode = st.st_ino;
    l.changed = nanosOf(st.st_ctim);
    l.modified = nanosOf(st.st_mtim);
    const int streamFd = fcntl(l.dir.fd, F_DUPFD_CLOEXEC, 0);
    if (streamFd < 0) {
        r.done = true;
        return;
    }
    l.rest.reset(fdopendir(streamFd));
    if (!l.rest) {
        close(streamFd);
        r.done = true;
    }
}

ReadPhase readListingSpan(ListingRead &r, int span) {
    if (r.done)
        return ReadPhase::done;
    if (r.listing.rest)
        return readSpan(r, span);
    if (r.statted < r.listing.entries.size() &&
        (r.listing.order == ListOrder::time || r.listing.order == ListOrder::size))
        return statSpan(r, span);
    return sortSpan(r, span);
}

long long readProgress(const ListingRead &r, ReadPhase phase) {
    const size_t n = r.listing.entries.size();
    switch (phase) {
    case ReadPhase::reading: return static_cast<long long>(n);
    case ReadPhase::statting: return n > 0 ? static_cast<long long>(r.statted * 100 / n) : 0;
    case ReadPhase::sorting: break;
    case ReadPhase::done: return 99;
    }
    // The passes a sort of n takes: the runs, then one merge per doubling.
    int passes = 1;
    for (size_t w = sortRun; w < n; w *= 2)
        ++passes;
    int pass = 0;
    for (size_t w = sortRun; r.sortWidth != 0 && w <= r.sortWidth; w *= 2)
        ++pass;
    const double done = (pass + (n > 0 ? static_cast<double>(r.sortAt) / n : 0)) / passes;
    return std::clamp(static_cast<long long>(done * 100), 0LL, 99LL);
}

DirListing readListing(const char *path, ListOrder order, bool showHidden) {
    ListingRead r;
    startListingRead(r, path, order, showHidden);
    while (readListingSpan(r, 1 << 20) != ReadPhase::done) {
    }
    return std::move(r.listing);
}

void readListingHead(ListingRead &r, int names) {
    while (r.listing.rest && listedCount(r.listing) < names)
        readSpan(r, 1);
    if (!r.listing.rest && r.listing.order == ListOrder::directory)
        r.done = true;
}

bool isListingPartial(const DirListing &l) {
    return l.rest != nullptr;
}

void resumeListingRead(ListingRead &r, DirListing &&l) {
    r = ListingRead{};
    r.listing = std::move(l);
    r.done = !r.listing.rest && r.listing.order == ListOrder::directory;
}

bool isListingCurrent(const DirListing &l, const char *path) {
    if (!l.isRead || l.path != path)
        return false;
    struct stat st {};
    if (stat(path, &st) != 0)
        return l.dir.fd < 0; // still unreadable: still empty
    return st.st_dev == l.device && st.st_ino == l.inode && nanosOf(st.st_ctim) == l.changed &&
           nanosOf(st.st_mtim) == l.modified && l.readAt - l.modified >= sameTickNs;
}

int listedCount(const DirListing &l) {
    return static_cast<int>(l.entries.size());
}

std::string_view listedName(const DirListing &l, int i) {
    const ListedEntry &e = l.entries[static_cast<size_t>(i)];
    return std::string_view(nameOf(l, e), e.nameLength);
}

int rawPlaceOf(const DirListing &l, int index) {
    int raw = index;
    for (const int dot : l.dotRaw) {
        if (dot >= 0 && dot <= raw)
            ++raw;
    }
    return raw;
}

int indexAtSkip(const DirListing &l, int skip) {
    if (skip <= 0)
        return 0;
    int index = skip;
    for (const int dot : l.dotRaw) {
        if (dot >= 0 && dot < skip)
            --index;
    }
    return std::min(index, listedCount(l));
}

int indexOfName(const DirListing &l, std::string_view name, int from) {
    for (int i = std::max(from, 0); i < listedCount(l); ++i) {
        const ListedEntry &e = l.entries[static_cast<size_t>(i)];
        if (e.nameLength == name.size() && std::memcmp(nameOf(l, e), name.data(), name.size()) == 0)
            return i;
    }
    return -1;
}

int skipShowingIndex(const DirListing &l, int index, int from, int row) {
    const int first = indexAtSkip(l, from);
    if (index < first)
        return -1;
    // The name's row on a page is the count of names from its first, so the
    // skip goes just past the name row + 1 names before it.
    if (index - first <= row)
        return from;
    return rawPlaceOf(l, index - row - 1) + 1;
}

EntryFacts takeEntryFacts(int dirfd, const char *name) {
    EntryFacts f;
    struct statx sx {};
    if (statx(dirfd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
              STATX_TYPE | STATX_SIZE | STATX_MTIME, &sx) != 0)
        return f;
    f.size = static_cast<long long>(sx.stx_size);
    f.modified = nanosOf(sx.stx_mtime);
    f.isDirectory = S_ISDIR(sx.stx_mode);
    f.known = true;
    return f;
}

void formatEntrySize(char *out, size_t capacity, const EntryFacts &f) {
    if (capacity == 0)
        return;
    out[0] = '\0';
    if (!f.known)
        return;
    if (f.isDirectory) {
        std::snprintf(out, capacity, "DIR");
        return;
    }
    if (f.size < 1024) {
        std::snprintf(out, capacity, "%lld", f.size);
        return;
    }
    static constexpr char units[] = "KMGTPE";
    double value = static_cast<double>(f.size) / 1024;
    size_t unit = 0;
    // Three digits at most: from 1000 on the next unit ("0.98M" shows as "1.0M").
    while (unit + 2 < sizeof units && value >= 999.5) {
        value /= 1024;
        ++unit;
    }
    if (value < 9.95)
        std::snprintf(out, capacity, "%.1f%c", value, units[unit]);
    else
        std::snprintf(out, capacity, "%.0f%c", value, units[unit]);
}

void formatEntryTime(char *out, size_t capacity, long long modified, long long now) {
    if (capacity == 0)
        return;
    const time_t then = static_cast<time_t>(modified / 1000000000LL);
    const time_t today = static_cast<time_t>(now / 1000000000LL);
    struct tm thenTm {};
    struct tm nowTm {};
    if (localtime_r(&then, &thenTm) == nullptr || localtime_r(&today, &nowTm) == nullptr) {
        out[0] = '\0';
        return;
    }
    const bool isToday = thenTm.tm_year == nowTm.tm_year && thenTm.tm_yday == nowTm.tm_yday;
    if (strftime(out, capacity, isToday ? "%H:%M" : "%Y-%m-%d", &thenTm) == 0)
        out[0] = '\0';
}

// Fuzz target: the browser's whole key loop, compiled in from its own file,
// over a fixed scratch tree of hard cases (odd names, links that loop or
// lead nowhere, a FIFO, a chain of directories that reaches the path
// capacity, directories where a paste completes, one closed to new files
// where a save rewrites its file in place), on a screen of a random size
// that the keys may change. The
// browser's state is checked after every pass of its loop, that is after
// every key it handles.
//
// Keys reach every loop (browser, question, viewer, editor, prompt, the
// too-small wait) through curses' own read: the link wraps wgetch, which
// pushes the input's next key and lets the real read return it. When the
// keys run out the read fails on an input with no writer, which every loop
// takes as the terminal gone, so nothing ever waits. Copies, pastes, saves
// and recovery files really happen: the copy file and HOME lie in a private
// directory of the target's own, and the link wraps the save, the paste and
// the recovery file so that a path typed into a prompt ("../../x", "/x")
// cannot write outside the scratch tree or that directory. What a paste
// or a recovery file made is removed after the input, and the tree made
// again after one that saved. Trash moves (into HOME's trash), deletions,
// renames and new directories happen too, wrapped to act only in a
// directory of the tree, which is then made again, its trash emptied.

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The browser itself, so that its own procedures can be driven and checked.
#include "browser/browser.cpp"

#include "dummyscreen.h"
#include "files/entryops.h"
#include "files/save.h"
#include "files/trash.h"

extern "C" int __real_wgetch(WINDOW *win);
extern "C" int __real_wrefresh(WINDOW *win);
extern "C" int __real_wnoutrefresh(WINDOW *win);

namespace {

constexpr size_t headerBytes = 3;
constexpr int maxRows = 28;  // start screens of minBrowserRows to this
constexpr int maxCols = 132; // and of minBrowserCols to this
// A change of size goes to up to this many rows and columns; its largest
// byte goes to tallScreen rows, where a page holds over 100 names. A pass
// on such a screen costs tens of keys, so that size comes rarely.
constexpr int maxResizeRows = 50;
constexpr int maxResizeCols = 160;
constexpr int tallScreen = 110;
// Key bytes an input may give; the rest of it is not read. Every pass stats
// and measures each listed name, a tenth of a millisecond: this many bytes
// (a decoded key takes two) reach every mode from the start paths below and
// keep about 240 inputs a second on one worker, on a corpus grown for some
// minutes.
constexpr size_t maxKeys = 32;
constexpr int chainNameBytes = 250;

// ---- The scratch tree ----

char treeRoot[] = "/tmp/dirpad-browser-fuzz-XXXXXX"; // then its "/"
std::string rootPath;                                // treeRoot and "/"
// The copy file's and HOME's directory, private to this process.
char ownRoot[] = "/tmp/dirpad-browser-fuzz-own-XXXXXX";
bool mayHaveSaved = false;        // a save went ahead: the tree is made again
std::vector<std::string> created; // files a paste or a recovery file may have made

void require(bool holds) {
    if (!holds)
        std::abort();
}

void makeFile(const std::string &path, const std::string &content) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    require(fd >= 0);
    require(write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size()));
    require(close(fd) == 0);
}

void makeDir(const std::string &path) {
    require(mkdir(path.c_str(), 0755) == 0);
}

void makeLink(const char *target, const std::string &path) {
    require(symlink(target, path.c_str()) == 0);
}

std::string numberedLines(int count, const std::string &body) {
    std::string text;
    for (int i = 1; i <= count; ++i)
        text += std::to_string(i) + body + "\n";
    return text;
}

// Names a terminal must never see raw, that are wider than they are long,
// or that a format string or the cancel marker would trip over.
void makeOddNames(const std::string &dir) {
    static const char *const names[] = {
        "a b",
        "-n",
        "tab\there",
        "new\nline",
        "\x01\x1b[31mred",
        "\xff\xfe",
        "caf\xc3\xa9",
        "e\xcc\x81",
        "\x7f",
        ".hidden",
        "...",
        "*",
        "\\",
        "$$$",
        "%s%n%d",
        "\xe2\x80\xae"
        "rtl",
        "\xef\xbb\xbf"
        "bom",
        "\xc3",
        "\xf0\x9f\x98\x80",
    };
    for (const char *name : names)
        makeFile(dir + name, "odd\n");
    std::string wide;
    for (int i = 0; i < 40; ++i)
        wide += "\xe6\x97\xa5"; // two cells each: 80 cells, 120 bytes
    makeFile(dir + wide, "wide\n");
    makeDir(dir + std::string(255, 'L'));
}

std::string chainName(int level) {
    return std::string(chainNameBytes, static_cast<char>('a' + level));
}

// Levels of the chain: as many as leave room for one more name of its
// kind below the last one, no more.
int chainLevels() {
    const size_t start = rootPath.size() + std::strlen("chain/");
    return static_cast<int>((static_cast<size_t>(pathCapacity) - 1 - start) / (chainNameBytes + 1));
}

std::string deepestChainDir() {
    std::string path = rootPath + "chain/";
    for (int level = 0; level < chainLevels(); ++level)
        path += chainName(level) + "/";
    return path;
}

// A chain of directories with long names, then, in its last one, names
// that end exactly at the path capacity and one byte past it. Made level
// by level from descriptors: the longest paths are past what a system
// call takes whole.
void makeChain() {
    int dir = open((rootPath + "chain").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; level < chainLevels(); ++level) {
        require(dir >= 0 && mkdirat(dir, chainName(level).c_str(), 0755) == 0);
        const int next = openat(dir, chainName(level).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(dir);
        dir = next;
    }
    require(dir >= 0);
    // The longest name a file here can have, and one byte more; the longest
    // a directory can have (its "/" fits), and one more.
    const size_t room = static_cast<size_t>(pathCapacity - 1) - deepestChainDir().size();
    const std::string names[] = {std::string(room, 'f'), std::string(room + 1, 'g')};
    for (const std::string &name : names) {
        const int fd = openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        require(fd >= 0 && write(fd, "x\n", 2) == 2 && close(fd) == 0);
    }
    require(mkdirat(dir, std::string(room - 1, 'd').c_str(), 0755) == 0);
    require(mkdirat(dir, std::string(room, 'e').c_str(), 0755) == 0);
    close(dir);
}

void fillTree() {
    const std::string &r = rootPath;
    makeFile(r + "plain.txt", numberedLines(300, " a line of the plain file"));
    makeFile(r + "crlf.txt", "one\r\ntwo\r\n\r\nthree\r\n");
    makeFile(r + "long-lines.txt", numberedLines(40, std::string(700, 'w')));
    std::string bytes;
    for (int i = 0; i < 1024; ++i)
        bytes += static_cast<char>(i % 256);
    makeFile(r + "binary.bin", bytes);
    makeFile(r + "no-newline", "the end is not a newline");
    makeFile(r + "empty", "");
    require(mkfifo((r + "fifo").c_str(), 0644) == 0);
    makeLink("nowhere", r + "dangling");
    makeLink("loop-b", r + "loop-a");
    makeLink("loop-a", r + "loop-b");
    makeLink("self", r + "self");
    makeLink("plain.txt", r + "to-file");
    makeLink("sub", r + "to-dir");
    makeLink("/dev/null", r + "device");
    makeLink(".", r + "here");
    makeDir(r + "sub");
    makeFile(r + "sub/inner.txt", "inner\n");
    makeLink("..", r + "sub/up"); // back to the root: paths grow without end
    makeDir(r + "sub/nested");
    makeDir(r + "empty-dir");
    makeDir(r + "many");
    for (int i = 0; i < 150; ++i)
        makeFile(r + "many/entry-" + std::to_string(i) +
                     std::string(static_cast<size_t>(i % 50), 'x'),
                 numberedLines(i % 7, " of many"));
    makeDir(r + "many/a-directory");
    makeDir(r + "some");
    for (int i = 0; i < 30; ++i)
        makeFile(r + "some/" + std::to_string(i), "");
    makeDir(r + "odd");
    makeOddNames(r + "odd/");
    makeDir(r + "chain");
    makeChain();
    // Where a paste completes: files to copy in twin/a, and beside it
    // directories that hold none of their names.
    makeDir(r + "twin");
    makeDir(r + "twin/a");
    makeFile(r + "twin/a/one.txt", "one\n");
    makeFile(r + "twin/a/two.txt", numberedLines(40, " of two"));
    makeDir(r + "twin/b");
    makeDir(r + "twin/c");
    // A directory closed to new files around a file open to writing: a save
    // of it rewrites the file in place, journalled.
    makeDir(r + "closed");
    makeFile(r + "closed/notes.txt", numberedLines(20, " of the notes"));
    require(chmod((r + "closed").c_str(), 0555) == 0);
}

// Removes name under the directory dir and everything below it, walking by
// descriptors: the chain's deepest paths are too long to pass whole.
void removeAt(int dir, const char *name) {
    struct stat st {};
    if (fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    if (S_ISDIR(st.st_mode)) {
        fchmodat(dir, name, 0755, 0); // a closed directory opened to be emptied
        const int fd = openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (DIR *stream = fd >= 0 ? fdopendir(fd) : nullptr) {
            while (const dirent *entry = readdir(stream)) {
                if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                    removeAt(dirfd(stream), entry->d_name);
            }
            closedir(stream);
        }
    }
    unlinkat(dir, name, S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0);
}

// True when the directory open as dirfd lies in the tree.
bool isDirInTree(int dirfd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
    char at[PATH_MAX];
    const ssize_t n = readlink(link, at, sizeof at - 1);
    if (n <= 0)
        return false;
    at[n] = '\0';
    const size_t len = std::strlen(treeRoot);
    return std::strncmp(at, treeRoot, len) == 0 && (at[len] == '\0' || at[len] == '/');
}

void removeTree() {
    removeAt(AT_FDCWD, treeRoot);
    removeAt(AT_FDCWD, ownRoot);
}

// Empties the tree's root and fills it again, as it was at the start.
void makeTreeAgain() {
    const int fd = open(treeRoot, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *stream = fd >= 0 ? fdopendir(fd) : nullptr;
    require(stream != nullptr);
    std::vector<std::string> names;
    while (const dirent *entry = readdir(stream)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    for (const std::string &name : names)
        removeAt(dirfd(stream), name.c_str());
    closedir(stream);
    const int own = open(ownRoot, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    require(own >= 0);
    removeAt(own, ".local"); // the home trash
    close(own);
    fillTree();
}

// Permissions bite as they do for a user: run as root, the target gives up
// the capabilities that pass over them, so that the closed directory sends a
// save the in-place way as it would for anyone else.
void dropPermissionOverrides() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct caps[2] = {};
    if (syscall(SYS_capget, &header, caps) != 0)
        return; // the closed directory then only bites for a user
    constexpr unsigned overrides = 1u << CAP_DAC_OVERRIDE | 1u << CAP_DAC_READ_SEARCH;
    for (__user_cap_data_struct &set : caps) {
        set.effective &= ~overrides;
        set.permitted &= ~overrides;
        set.inheritable &= ~overrides;
    }
    (void)syscall(SYS_capset, &header, caps);
}

void makeTree() {
    dropPermissionOverrides();
    require(mkdtemp(treeRoot) != nullptr && mkdtemp(ownRoot) != nullptr);
    rootPath = std::string(treeRoot) + "/";
    require(std::snprintf(fuzzCopyFile, pathCapacity, "%s/copy", ownRoot) > 0);
    setenv("HOME", ownRoot, 1);
    unsetenv("XDG_RUNTIME_DIR");
    fillTree();
}

// True when path, or where it leads, lies in the tree or the private
// directory: its directory resolved, and the name itself when it is a link
// (one with no "/" in it stays in that directory). A path too long to
// resolve is taken as outside.
bool isInsideScratch(const char *path) {
    const std::string whole(path);
    const size_t slash = whole.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : whole.substr(0, slash + 1);
    char resolved[PATH_MAX];
    if (realpath(dir.c_str(), resolved) == nullptr)
        return false;
    const std::string name = slash == std::string::npos ? whole : whole.substr(slash + 1);
    std::string at = std::string(resolved) + "/" + name;
    char link[PATH_MAX];
    const ssize_t n = readlink(at.c_str(), link, sizeof link - 1);
    if (n > 0 && std::memchr(link, '/', static_cast<size_t>(n)) != nullptr) {
        if (realpath(at.c_str(), resolved) == nullptr)
            return false;
        at = resolved;
    }
    const auto isUnder = [&at](const char *root) {
        const size_t len = std::strlen(root);
        return at.compare(0, len, root) == 0 && at.size() > len && at[len] == '/';
    };
    return name != "." && name != ".." && (isUnder(treeRoot) || isUnder(ownRoot));
}

// Where an input starts, picked by its flags.
std::string startPath(int choice) {
    switch (choice) {
    case 1: return rootPath + "many/";
    case 2: return rootPath + "odd/";
    case 3: return rootPath + "plain.txt"; // file mode: the question first
    case 4: return rootPath + "dangling";  // a file that does not exist: edit only
    case 5: return rootPath + "sub/up/sub/up/sub/";
    case 6: return deepestChainDir();
    case 7: return rootPath + "long-lines.txt";
    case 8: return rootPath + "some/";
    case 9: return rootPath + "fifo/";   // not a directory, listed as an empty one
    case 10: return rootPath + "device"; // the same, without its "/"
    case 11: return rootPath + "binary.bin";
    case 12: return rootPath + "loop-a"; // a path that cannot be reached: edit only
    case 13: return rootPath + "twin/a/";
    case 14: return rootPath + "closed/notes.txt";
    case 15: return rootPath + "twin/";
    default: return rootPath;
    }
}

// ---- The keys ----

// Every byte from 1 to 255 is the key it is (Ctrl-P, Ctrl-S, Ctrl-V, Esc and
// Enter among them); byte 0 takes the byte after it as a pick from this
// table of the codes curses decodes. A change of the terminal's size goes
// to the two bytes after those.
constexpr int decodedKeys[] = {
    keyResize, keyDown,   keyUp,     keyLeft,   keyRight,     keyPageDown, keyPageUp,
    keyHome,   KEY_END,   KEY_IC,    keyDelete, keyBackspace, keyPadEnter, KEY_F(1),
    KEY_F(2),  KEY_F(3),  KEY_F(4),  KEY_F(5),  KEY_F(6),     KEY_F(7),    KEY_F(8),
    KEY_F(9),  KEY_F(10), KEY_F(11), KEY_F(12),
};
constexpr int tableSize = static_cast<int>(sizeof decodedKeys / sizeof decodedKeys[0]);

// The input being fed, and the browser it is fed to.
struct Feed {
    const uint8_t *data = nullptr;
    size_t size = 0; // bytes that may be read: the header and maxKeys keys
    size_t at = 0;
    const Browser *browser = nullptr;
};
Feed feed;

// The size that a change of the terminal's size goes to, read from the
// two bytes after its key: any size at all, so that a screen too small
// makes every mode wait for a bigger one.
struct Size {
    int rows = minBrowserRows;
    int cols = minBrowserCols;
};
Size pendingSize;

void readNewSize() {
    pendingSize = Size{};
    if (feed.at < feed.size) {
        const uint8_t byte = feed.data[feed.at++];
        pendingSize.rows = byte == 0xff ? tallScreen : 1 + byte % maxResizeRows;
    }
    if (feed.at < feed.size)
        pendingSize.cols = 1 + feed.data[feed.at++] % maxResizeCols;
}

// Left at the tree's root would leave the tree, whose outside is not fixed.
bool isLeavingTree(WINDOW *win, int key) {
    const Browser *b = feed.browser;
    return key == keyLeft && b != nullptr && win == b->frameWin && b->currentPath == rootPath;
}

// The next key for a read from win; false when the input has no more.
bool nextKey(WINDOW *win, int &key) {
    for (;;) {
        if (feed.at >= feed.size)
            return false;
        const uint8_t byte = feed.data[feed.at++];
        key = byte;
        if (byte == 0) {
            if (feed.at >= feed.size)
                return false;
            key = decodedKeys[feed.data[feed.at++] % tableSize];
        }
        if (key == keyResize)
            readNewSize();
        if (!isLeavingTree(win, key))
            return true;
    }
}

// ---- The checks ----

void checkBrowser(const Browser &b) {
    const void *end = std::memchr(b.currentPath, '\0', sizeof b.currentPath);
    require(end != nullptr);
    require(std::strncmp(b.currentPath, rootPath.c_str(), rootPath.size()) == 0);
    if (b.frameHeight >= 3)
        require(b.selectedRow >= 0 && b.selectedRow <= b.frameHeight - 2);
    require(b.listOffset >= 0 && b.listOffset == b.scrollSteps);
    require(b.viewer.viewLine >= 1);
    require(b.themeIndex >= 0 && b.themeIndex <= 2);
}

// A cell left of the name column holds a blank or a line of the frame.
bool isClearOfNames(WINDOW *win, int row, int col) {
    const chtype cell = mvwinch(win, row, col);
    return (cell & A_CHARTEXT) == ' ' || (cell & A_ALTCHARSET) != 0;
}

// As the browser waits for a key over its listing, each listed name's
// cells stay on its own row inside the frame, read back from frameWin:
// each name's row has a glyph at the name column, and no row has one left
// of it, where a name that ran on past the frame's edge (or broke its row
// with a raw newline) would have continued.
void checkListingRows(const Browser &b) {
    if (b.frameHeight < 3 || isFileMode(b))
        return;
    const int rows = std::min(listingRows(b), b.frameHeight - 2);
    for (int row = 1; row <= b.frameHeight - 2; ++row) {
        for (int col = 0; col < nameColumn && col < b.frameWidth; ++col)
            require(isClearOfNames(b.frameWin, row, col));
        if (row <= rows && isSlotFilled(b, row - 1) && nameRoom(b) > 0)
            require((mvwinch(b.frameWin, row, nameColumn) & A_CHARTEXT) != ' ');
    }
}

// ---- How often each file route runs ----

// Counted over the whole run, and printed at its end when DIRPAD_FUZZ_ROUTES
// is set: whether the inputs reach the copy, the paste to its end and each
// way a save can go.
struct Routes {
    long copies = 0;        // copies that put the copy file in place
    long pastesStarted = 0; // pastes with their new file staged
    long pastesRefused = 0; // pastes that met a taken name, or had no copy
    long pasted = 0;        // pastes that named their new file
    long savesNew = 0;      // saves that made a file of a new name
    long savesReplaced = 0; // saves that put a new file over the old one
    long savesInPlace = 0;  // saves that rewrote the old file's own inode, journalled
    long savesOther = 0;    // saves refused, or of a path too long to look at
};
Routes routes;

void printRoutes() {
    std::fprintf(stderr,
                 "file routes: %ld copies; pastes %ld started, %ld refused, %ld pasted; "
                 "saves %ld new, %ld replaced, %ld in place, %ld refused or unseen\n",
                 routes.copies, routes.pastesStarted, routes.pastesRefused, routes.pasted,
                 routes.savesNew, routes.savesReplaced, routes.savesInPlace, routes.savesOther);
}

// The browser's run as main starts it, on the chosen start path.
void runBrowser(const std::string &start) {
    const std::unique_ptr<Browser> owned(new Browser);
    Browser &b = *owned;
    require(setStartPath(b, start.c_str()));
    require(startScreen(b));
    feed.browser = &b;
    loadStartPage(b);
    checkBrowser(b);
    while (runPass(b))
        checkBrowser(b);
    checkBrowser(b);
    feed.browser = nullptr;
    endwin();
    delwin(b.frameWin);
}

} // namespace

// A window staged for the terminal must lie on the screen. After the
// screen shrinks, curses cuts windows to its width and height but leaves
// them where they were: one that starts past its edge is copied outside
// the screen's rows, into memory that is not theirs.
void checkOnScreen(WINDOW *win) {
    require(win != nullptr);
    require(getbegy(win) + getmaxy(win) <= getmaxy(curscr));
    require(getbegx(win) + getmaxx(win) <= getmaxx(curscr));
}

// Every read of a key in the program comes here. The real read refreshes
// the window, then returns the key pushed for it. A change of size comes
// as curses delivers it: the refresh at the old size, then the screen
// resized, then the code.
extern "C" int __wrap_wgetch(WINDOW *win) {
    int key = ERR;
    if (!nextKey(win, key))
        return ERR;
    checkOnScreen(win);
    if (feed.browser != nullptr && win == feed.browser->frameWin)
        checkListingRows(*feed.browser);
    ungetch(key);
    key = __real_wgetch(win);
    if (key == keyResize)
        resize_term(pendingSize.rows, pendingSize.cols);
    return key;
}

extern "C" int __wrap_wrefresh(WINDOW *win) {
    checkOnScreen(win);
    return __real_wrefresh(win);
}

extern "C" int __wrap_wnoutrefresh(WINDOW *win) {
    checkOnScreen(win);
    return __real_wnoutrefresh(win);
}

// The file writes, kept inside the scratch directories; noted, so that the
// tree is made again before the next input.
extern "C" bool
__real__Z14saveFileSafelyPKcSt17basic_string_viewIcSt11char_traitsIcEES4_RK6FileIdP11SaveFailure(
    const char *path, std::string_view head, std::string_view tail, const FileId &keep,
    SaveFailure *why);
extern "C" bool
__wrap__Z14saveFileSafelyPKcSt17basic_string_viewIcSt11char_traitsIcEES4_RK6FileIdP11SaveFailure(
    const char *path, std::string_view head, std::string_view tail, const FileId &keep,
    SaveFailure *why) {
    if (!isInsideScratch(path))
        return false;
    mayHaveSaved = true;
    struct stat before {};
    const bool existed = lstat(path, &before) == 0;
    const bool wasMissing = !existed && errno == ENOENT;
    const bool saved =
        __real__Z14saveFileSafelyPKcSt17basic_string_viewIcSt11char_traitsIcEES4_RK6FileIdP11SaveFailure(
            path, head, tail, keep, why);
    struct stat after {};
    if (saved && wasMissing)
        ++routes.savesNew;
    else if (saved && existed && lstat(path, &after) == 0)
        ++(after.st_ino == before.st_ino ? routes.savesInPlace : routes.savesReplaced);
    else
        ++routes.savesOther;
    return saved;
}

extern "C" PasteOutcome __real__Z10startPasteRK10CopyRecordPKcR7CopyJob(const CopyRecord &copy,
                                                                        const char *dest,
                                                                        CopyJob &job);
extern "C" PasteOutcome __wrap__Z10startPasteRK10CopyRecordPKcR7CopyJob(const CopyRecord &copy,
                                                                        const char *dest,
                                                                        CopyJob &job) {
    if (!isInsideScratch(dest))
        return PasteOutcome::refused;
    created.emplace_back(dest);
    const PasteOutcome outcome = __real__Z10startPasteRK10CopyRecordPKcR7CopyJob(copy, dest, job);
    ++(outcome == PasteOutcome::started ? routes.pastesStarted : routes.pastesRefused);
    return outcome;
}

extern "C" PasteOutcome __real__Z11finishPasteR7CopyJob(CopyJob &job);
extern "C" PasteOutcome __wrap__Z11finishPasteR7CopyJob(CopyJob &job) {
    const PasteOutcome outcome = __real__Z11finishPasteR7CopyJob(job);
    routes.pasted += outcome == PasteOutcome::pasted;
    return outcome;
}

extern "C" CopyOutcome __real__Z10finishCopyR7CopyJobR10CopyRecord(CopyJob &job, CopyRecord &copy);
extern "C" CopyOutcome __wrap__Z10finishCopyR7CopyJobR10CopyRecord(CopyJob &job, CopyRecord &copy) {
    const CopyOutcome outcome = __real__Z10finishCopyR7CopyJobR10CopyRecord(job, copy);
    routes.copies += outcome == CopyOutcome::copied;
    return outcome;
}

extern "C" bool
__real__Z17writeRecoveryFilePKcSt17basic_string_viewIcSt11char_traitsIcEEP13RecoveryPlace(
    const char *path, std::string_view text, RecoveryPlace *where);
extern "C" bool
__wrap__Z17writeRecoveryFilePKcSt17basic_string_viewIcSt11char_traitsIcEEP13RecoveryPlace(
    const char *path, std::string_view text, RecoveryPlace *where) {
    // The file goes beside path, else into HOME, the private directory.
    const std::string beside = std::string(path) + ".save";
    if (path[0] != '\0' && !isInsideScratch(beside.c_str()))
        path = "";
    if (path[0] != '\0')
        created.push_back(beside); // the tree holds no "*.save" of its own
    created.push_back(std::string(ownRoot) + "/dirpad.save");
    return __real__Z17writeRecoveryFilePKcSt17basic_string_viewIcSt11char_traitsIcEEP13RecoveryPlace(
        path, text, where);
}

// The entry operations, kept to the tree's directories; noted, so that the
// tree is made again before the next input.
static EntryOutcome refusedOutsideTree(int *error) {
    *error = EPERM;
    return EntryOutcome::failed;
}

extern "C" EntryOutcome __real__Z11renameEntryiPKcS0_RK7EntryIdPi(int dirfd, const char *from,
                                                                  const char *to,
                                                                  const EntryId &seen, int *error);
extern "C" EntryOutcome __wrap__Z11renameEntryiPKcS0_RK7EntryIdPi(int dirfd, const char *from,
                                                                  const char *to,
                                                                  const EntryId &seen, int *error) {
    if (!isDirInTree(dirfd))
        return refusedOutsideTree(error);
    mayHaveSaved = true;
    return __real__Z11renameEntryiPKcS0_RK7EntryIdPi(dirfd, from, to, seen, error);
}

extern "C" EntryOutcome __real__Z13makeDirectoryiPKcPi(int dirfd, const char *name, int *error);
extern "C" EntryOutcome __wrap__Z13makeDirectoryiPKcPi(int dirfd, const char *name, int *error) {
    if (!isDirInTree(dirfd))
        return refusedOutsideTree(error);
    mayHaveSaved = true;
    return __real__Z13makeDirectoryiPKcPi(dirfd, name, error);
}

extern "C" EntryOutcome __real__Z11deleteEntryiPKcRK7EntryIdPi(int dirfd, const char *name,
                                                               const EntryId &seen, int *error);
extern "C" EntryOutcome __wrap__Z11deleteEntryiPKcRK7EntryIdPi(int dirfd, const char *name,
                                                               const EntryId &seen, int *error) {
    if (!isDirInTree(dirfd))
        return refusedOutsideTree(error);
    mayHaveSaved = true;
    return __real__Z11deleteEntryiPKcRK7EntryIdPi(dirfd, name, seen, error);
}

extern "C" TrashOutcome __real__Z10trashEntryiPKcS0_RK7EntryIdRK9TrashSpotP12TrashedEntryPi(
    int dirfd, const char *dirPath, const char *name, const EntryId &seen, const TrashSpot &spot,
    TrashedEntry *moved, int *error);
extern "C" TrashOutcome __wrap__Z10trashEntryiPKcS0_RK7EntryIdRK9TrashSpotP12TrashedEntryPi(
    int dirfd, const char *dirPath, const char *name, const EntryId &seen, const TrashSpot &spot,
    TrashedEntry *moved, int *error) {
    // Into HOME's trash only: the private directory.
    if (!isDirInTree(dirfd) || !spot.isHome) {
        *error = EPERM;
        return TrashOutcome::failed;
    }
    mayHaveSaved = true;
    return __real__Z10trashEntryiPKcS0_RK7EntryIdRK9TrashSpotP12TrashedEntryPi(
        dirfd, dirPath, name, seen, spot, moved, error);
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    makeTree();
    std::atexit(removeTree);
    if (std::getenv("DIRPAD_FUZZ_ROUTES") != nullptr)
        std::atexit(printRoutes);
    openDummyTerminal();
    return 0;
}

// Input: screen rows, screen columns, flags (bit 0: TERM is "linux"; bits
// 1 to 4: the start path, of 16), then one byte per key.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < headerBytes)
        return 0;
    resize_term(minBrowserRows + data[0] % (maxRows - minBrowserRows + 1),
                minBrowserCols + data[1] % (maxCols - minBrowserCols + 1));
    setenv("TERM", (data[2] & 1) != 0 ? "linux" : "xterm", 1);
    werase(stdscr);
    flushinp();
    feed = Feed{data, std::min(size, headerBytes + maxKeys), headerBytes, nullptr};
    unlink(fuzzCopyFile); // each input starts with no copy
    runBrowser(startPath((data[2] >> 1) & 15));
    for (const std::string &path : created)
        unlink(path.c_str());
    created.clear();
    if (mayHaveSaved)
        makeTreeAgain();
    mayHaveSaved = false;
    return 0;
}

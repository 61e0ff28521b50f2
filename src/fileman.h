// File-system helpers shared by the browser and the editor: path tests and
// edits, the paged directory listing, bounded path joins, checked file
// copies and the copy temp file, and the editor's load and safe save.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <ctime>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "viewsearch.h"

// Every path buffer of the browser holds a path of up to this many bytes
// with its terminator.
constexpr int pathCapacity = 4096;

// One page of entry names; an empty string is an empty slot. addFiles grows
// it by 100 slots whenever a page uses its last slot.
using NameArray = std::vector<std::string>;

// True when the path can be reached (access with F_OK succeeds).
bool fileExists(const char *path);
// True for a regular file (links followed) and for a path that cannot be reached.
bool isFile(const char *path);
// True for a directory (links followed).
bool isDirectory(const char *path);
// Appends "/" to a path that does not end with one, in a buffer of capacity
// bytes. False, leaving the path unchanged, when there is no room for it.
bool addSlash(char *path, int capacity);
// A directory path (ending in "/") that cannot be reached is cut back to its
// nearest existing ancestor directory, "/" at worst. True when it was cut;
// false, leaving it unchanged, for a reachable path or one not ending in "/".
bool cutToExistingDirectory(char *path);
// Cuts a path back to the directory one level up, ending in "/".
void removeDirFromPath(char *path);

// Number of entries other than "." and ".."; 0 when the path is no readable directory.
int findFileCount(const char *path);
// Empties every slot, then stores up to limit names found after skipping
// skip raw directory entries.
void addFiles(const char *path, NameArray &fileList, int skip, int limit);
// Where an entry stands in a directory as readdir gives it.
struct EntryPlace {
    int raw = -1;     // raw entries before it, "." and ".." counted; -1 for none
    int ordinal = -1; // entries before it, "." and ".." not counted
};
// What a find in a directory came to.
struct EntryFind {
    EntryPlace match;       // the entry found; raw -1 when none
    EntryPlace current;     // the entry the find started from; raw -1 for an empty row
    int pageFirst = -1;     // ordinal of the page's first entry; -1 for none
    int count = 0;          // entries, "." and ".." not counted
    int rawOneBefore = -1;  // raw place of the entry just before the match; -1 for none
    int rawRowsBefore = -1; // raw place of the entry rows before it; -1 for none
};
// One read of the directory for the next entry after (forward) or before
// the one at page row row of the page that skips pageSkip raw entries
// whose name holds the pattern's bytes, wrapping once around the
// directory's end; the start entry itself counts only after the wrap.
// Notes where the pages that show the match on their second row or on row
// rows start.
EntryFind findEntry(const char *path, const SearchPattern &pattern, int pageSkip, int row,
                    bool forward, int rows);
// The raw skip of the page whose last of rows entries is the directory's
// last entry (0 when all fit), and in *count the entries; one read.
int lastPageSkip(const char *path, int rows, int *count);
// A name array of 100 empty slots, as the browser starts with.
NameArray newNameArray();

// Copies head followed by tail into out (capacity bytes with terminator).
// Returns false, leaving out unchanged, when the result would not fit.
bool joinPath(char *out, int capacity, const char *head, const char *tail);
// Resolves "." and ".." segments of an absolute path in place, lexically;
// repeated slashes are kept.
void resolveDots(char *path);
// Forms the absolute start path from the command-line argument (nullptr for
// none) and the working directory (nullptr when it could not be read), with
// "." and ".." segments resolved. Returns false when it cannot be formed in
// capacity bytes or needs a working directory that is missing.
bool formStartPath(char *out, int capacity, const char *arg, const char *cwd);

// Owns one open descriptor and closes it on every way out.
struct FdHandle {
    int fd = -1;
    FdHandle() = default;
    explicit FdHandle(int d) : fd(d) {}
    FdHandle(const FdHandle &) = delete;
    FdHandle &operator=(const FdHandle &) = delete;
    FdHandle(FdHandle &&other) noexcept : fd(other.release()) {}
    FdHandle &operator=(FdHandle &&other) noexcept;
    ~FdHandle();
    // Gives up the descriptor without closing it; the handle holds -1 after.
    int release() noexcept;
};

// Opens a regular file (links followed) for reading without ever blocking
// on a FIFO or device; -1 in the handle for anything else. What fstat saw
// of it goes to seen, when given.
FdHandle openRegularForRead(const char *path, struct stat *seen = nullptr);

// Owns one stdio stream and closes it on every way out.
struct FileCloser {
    void operator()(FILE *file) const { fclose(file); }
};
using FileHandle = std::unique_ptr<FILE, FileCloser>;

// Copies everything from one descriptor, from its current offset to its
// end, into another, letting the kernel copy where it can. False on any
// failed read or write, a read that would block included.
bool copyFileData(int fromFd, int toFd);

// Copies a whole regular file into an empty one, keeping its holes: only
// the data regions are copied (found with SEEK_DATA and SEEK_HOLE), and the
// length is set at the end. False on any failed read, write or cut.
bool copySparseFile(int fromFd, int toFd);

// Which file a path named when it was looked at.
struct FileId {
    dev_t device = 0;   // st_dev
    ino_t inode = 0;    // st_ino
    bool known = false; // false: no file to compare with
};

// The one fixed file that holds a pending copy, shared by all instances
// whenever this user can use it. The fuzz build names its own, in a
// private directory it makes at start, so that its copies and pastes
// never touch the machine's.
#ifdef DIRPAD_FUZZ_COPY_FILE
extern char fuzzCopyFile[];
inline const char *const copyTempPath = fuzzCopyFile;
#else
inline constexpr const char *copyTempPath = "/tmp/morvaneTempFile";
#endif

// This user's own copy file, for when the shared one stands unusable
// (another owner, more links, no regular file): $XDG_RUNTIME_DIR/dirpad-copy
// where that directory is set, the user's and mode 0700, else
// /tmp/dirpad-copy-<uid>.
void perUserCopyPath(char *out, int capacity);

// What a copy into the copy temp file did.
enum class CopyOutcome {
    copied,   // the copy file holds exactly the source's bytes
    noSource, // the source is no regular file that can be opened
    noTemp,   // neither copy file can be used, or no new file can be made there
    failed,   // a read or write failed; the earlier copy, if any, stays
};

// The copy file that one complete Ctrl-P put in place.
struct CopyRecord {
    char path[pathCapacity] = {}; // where it was put
    FileId file;                  // the file put there; unknown before a complete copy
};

// Ctrl-P's file work: copies the regular file at source into a new private
// file renamed over the copy file (the shared one, else this user's own)
// only once complete, and records it in copy. On anything but copied, copy
// and the copy file it names are left as they were.
CopyOutcome copyToTemp(const char *source, CopyRecord &copy);

// What a paste from the copy temp file did.
enum class PasteOutcome {
    pasted,  // dest was created and holds the whole copy
    noCopy,  // the recorded copy is gone or no longer at its path; nothing written
    refused, // dest exists or cannot be created; nothing written
    failed,  // a read, write or close failed; nothing is left under any name
};
// Ctrl-V's file work: fills a new file from the copy file that copy records
// (noCopy once its path names another file) and gives it the name dest only
// when complete, never over an existing name; holes are kept.
PasteOutcome pasteFromTemp(const CopyRecord &copy, const char *dest);

// ---- Loading and saving the editor's text ----

// What reading the start of a file found.
struct LoadResult {
    int length = 0;      // bytes placed in the buffer
    bool opened = false; // a regular file was opened and read
    bool whole = false;  // the file ended within the bytes read
    FileId file;         // the regular file found there, even where it could not be opened
};

// Reads up to capacity bytes of the regular file at path (links followed)
// into buffer, never blocking; anything else reads as nothing. A regular
// file that cannot be opened is still named in file, not whole.
LoadResult readFileStart(const char *path, char *buffer, int capacity);
// The reading part of readFileStart on an open descriptor: a read error or
// a read that would block ends it, not whole.
LoadResult readOpenFileStart(int fd, char *buffer, int capacity);

// Makes head followed by tail the whole contents of the file at path,
// following symbolic links only where the kernel's protected-link rule
// would (in a sticky world-writable directory, links of the user or of the
// directory's owner). A regular file or a new name is replaced by a flushed
// new file (unnamed until just before) renamed over it, keeping mode, owner
// and group; where
// that cannot keep the file's identity (directory not writable, several
// links, owner or group not settable) it is rewritten in place; a character
// device is written in place. Refuses FIFOs, sockets, directories, block
// devices, the file named by keep and a file that cannot be opened for
// writing. Returns true only when every write, flush and close succeeded;
// on false no temp file is left and, except on the in-place route, the old
// file is as it was.
bool saveFileSafely(const char *path, std::string_view head, std::string_view tail,
                    const FileId &keep);

// ---- The viewer's reading ----

// The viewer draws a line from a buffer of this many bytes with its
// terminator: more than a frame's cells, so a longer line's rest lies below
// the frame. A line ends only at a newline (or the file's end), however
// long: its number counts it once.
constexpr int viewLineBuffer = 142857;

// A line start that a look-ahead passed: where a key may take the view next.
struct ViewMark {
    int line = 0;     // line number, from 1; 0 for none
    off_t offset = 0; // its first byte, just after a newline
};

// What the viewer keeps of a file between keys: where one line starts and
// the look-ahead's answer at one line. Both hold only while the file is the
// one seen then (device, inode, size, modification and change times), the
// frame has the same size, and the byte before the kept offset is the one
// seen then (a newline).
struct ViewPlace {
    bool known = false; // false: nothing kept; work from the file's start
    dev_t device = 0;   // the file as it was seen
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
    int frameRows = 0; // the frame's size then
    int frameCols = 0;
    int line = 1;            // line number, from 1, that starts at offset
    off_t offset = 0;        // byte offset of that line's first byte
    char before = '\n';      // the byte before offset, when offset > 0
    bool aheadKnown = false; // the look-ahead below was answered
    int aheadLine = 0;       // the line it was asked from
    int aheadNeeded = 0;     // the newlines it wanted
    bool aheadFound = false; // its answer
    ViewMark next;           // the line after aheadLine, when the look-ahead passed its start
    ViewMark page;           // the line aheadNeeded lines on, likewise
};

// The frame the viewer draws in, rows and columns.
struct ViewFrame {
    int rows = 0;
    int cols = 0;
};

// Byte offset in the open regular file fd at which viewer line `line`
// (from 1; below 1 counts as 1) starts. The file's end when it has fewer
// lines; a failed read counts as the end there. Starts from place when it
// still holds for the file and the frame, else from the file's start, and
// keeps the line in place when it was reached. seen, when given, is what
// fstat of fd has just shown, which spares another.
off_t findViewLine(int fd, ViewPlace &place, int line, ViewFrame frame,
                   const struct stat *seen = nullptr);

// True for a file whose size says nothing of its length: size 0, or on
// procfs, sysfs, debugfs, tracefs or configfs. The viewer reads such a file
// to its real end and keeps no place in it.
bool isSizeUntrusted(int fd, const struct stat &st);

// Keeps in place that viewer line `line` of fd starts at offset, as a walk
// that reached it would (after a jump found by other means: the end, a
// search). seen as for findViewLine.
void keepViewLine(int fd, ViewPlace &place, int line, off_t offset, ViewFrame frame,
                  const struct stat *seen = nullptr);

// True when at least `needed` newline bytes follow the start of viewer line
// `line` of fd; for needed of 0 or less, when any byte follows. False when
// the file ends first or a read fails. Reads no further than the answer
// needs, skips holes (they hold no newline), and keeps the answer in place.
// seen as for findViewLine.
bool hasNewlinesAhead(int fd, ViewPlace &place, int line, int needed, ViewFrame frame,
                      const struct stat *seen = nullptr);

// Keeps text that would be lost in a new file beside path, named path plus
// ".save" (".save.1", ".save.2" and on when the name is taken), created
// exclusively with mode 0600 less the umask. Where that directory takes no
// new file (or path names no file), the file is dirpad.save in the home
// directory, named the same way. False when neither place took it, HOME
// being unset counting as a place that does not.
bool writeRecoveryFile(const char *path, std::string_view text);

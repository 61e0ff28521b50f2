// The editor's file work: the load, the safe save (a staged file renamed
// over the old one with its owner, mode and extended attributes, or the old
// file rewritten in place where that cannot keep its identity), and the
// recovery file. Failures fold into results (a false, and why where asked):
// the callers tell the user.

#include "files/save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "files/paths.h"
#include "files/stagedfile.h"

// ---- Loading and saving the editor's text ----

LoadResult readOpenFileStart(int fd, char *buffer, int capacity) {
    LoadResult got;
    while (got.length < capacity) {
        const ssize_t n =
            readSome(fd, buffer + got.length, static_cast<size_t>(capacity - got.length));
        if (n <= 0) {
            got.whole = n == 0;
            return got;
        }
        got.length += static_cast<int>(n);
    }
    // Full: it is whole only if nothing follows, or only a final newline
    // after a last byte that is none: the one a save adds back.
    char extra = 0;
    ssize_t n = readSome(fd, &extra, 1);
    if (n == 1 && extra == '\n' && capacity > 0 && buffer[capacity - 1] != '\n')
        n = readSome(fd, &extra, 1);
    got.whole = n == 0;
    return got;
}

LoadResult readFileStart(const char *path, char *buffer, int capacity) {
    // A regular file that exists is known even where it cannot be opened:
    // a save must not replace what could not be read.
    struct stat named {};
    const bool exists = stat(path, &named) == 0 && S_ISREG(named.st_mode);
    struct stat st {};
    const FdHandle file = openRegularForRead(path, &st);
    const int openError = errno;
    if (file.fd < 0) {
        LoadResult got;
        if (exists) {
            got.file = FileId{named.st_dev, named.st_ino, true};
            got.seen = named;
            got.error = openError != 0 ? openError : EIO;
        }
        return got;
    }
    errno = 0;
    LoadResult got = readOpenFileStart(file.fd, buffer, capacity);
    got.opened = true;
    got.file = FileId{st.st_dev, st.st_ino, true};
    got.seen = st;
    if (!got.whole && got.length < capacity)
        got.error = errno != 0 ? errno : EIO;
    return got;
}

namespace {

// What the staged route of a save did.
enum class Replaced {
    done,              // the new file stands under the name
    failed,            // a write or the rename failed; the old file is as it was
    wouldLoseIdentity, // it cannot keep the old file's identity: rewrite that in place
};

// A write-open that could meet a FIFO uses O_NONBLOCK; this makes the
// writes after it plain blocking ones again (a terminal may be slow).
// False when the flags cannot be read or set: they are left as they were.
bool clearNonBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    return flags != -1 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != -1;
}

bool writeBoth(int fd, std::string_view head, std::string_view tail) {
    return writeAll(fd, head.data(), head.size()) && writeAll(fd, tail.data(), tail.size());
}

mode_t currentUmask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// Gives the new file the old file's owner, group and mode, or a new file's
// mode. False when the owner or group cannot be kept.
bool copyIdentity(int fd, const struct stat *old, bool &modeSet) {
    modeSet = false;
    if (old == nullptr) {
        modeSet = fchmod(fd, 0666 & ~currentUmask()) == 0;
        return true;
    }
    if ((old->st_uid != geteuid() || old->st_gid != getegid()) &&
        fchown(fd, old->st_uid, old->st_gid) != 0)
        return false;
    // After the owner: a change of owner clears the set-id bits.
    modeSet = fchmod(fd, old->st_mode & 07777) == 0;
    return true;
}

// The old file named by target, as a path that needs no room beyond its
// own name: through the descriptor of its directory.
void procPathOf(const Target &target, char *out, size_t capacity) {
    std::snprintf(out, capacity, "/proc/self/fd/%d/%s", target.dir.fd, target.name);
}

bool isNoAttributeSupport(int error) {
    return error == ENOTSUP || error == ENOSYS;
}

// Names in a list that listxattr returned (each ends in a NUL).
bool listHolds(const char *list, ssize_t size, const char *name) {
    for (const char *at = list; at < list + size; at += std::strlen(at) + 1)
        if (std::strcmp(at, name) == 0)
            return true;
    return false;
}

constexpr size_t attributeListCapacity = 64 * 1024; // the kernel's own limit
constexpr size_t attributeValueCapacity = 64 * 1024;

// Gives the new file exactly the old file's extended attributes, its ACL
// among them: each copied across, and each the new file got from the
// directory (an inherited default ACL) that the old one lacked removed.
// False when one cannot be read, set or removed.
bool copyExtendedAttributes(const Target &target, int newFd) {
    char oldPath[pathCapacity + nameCapacity + 32];
    procPathOf(target, oldPath, sizeof oldPath);
    std::unique_ptr<char[]> oldList(new char[attributeListCapacity]);
    ssize_t oldSize = llistxattr(oldPath, oldList.get(), attributeListCapacity);
    if (oldSize < 0 && !isNoAttributeSupport(errno))
        return false;
    oldSize = std::max<ssize_t>(oldSize, 0);
    std::unique_ptr<char[]> value(new char[attributeValueCapacity]);
    for (const char *name = oldList.get(); name < oldList.get() + oldSize;
         name += std::strlen(name) + 1) {
        const ssize_t length = lgetxattr(oldPath, name, value.get(), attributeValueCapacity);
        if (length < 0 || fsetxattr(newFd, name, value.get(), static_cast<size_t>(length), 0) != 0)
            return false;
    }
    std::unique_ptr<char[]> newList(new char[attributeListCapacity]);
    const ssize_t newSize = flistxattr(newFd, newList.get(), attributeListCapacity);
    if (newSize < 0)
        return isNoAttributeSupport(errno) && oldSize == 0;
    for (const char *name = newList.get(); name < newList.get() + newSize;
         name += std::strlen(name) + 1) {
        if (!listHolds(oldList.get(), oldSize, name) && fremovexattr(newFd, name) != 0)
            return false;
    }
    return true;
}

// Writes a new file in the target's directory and renames it over the
// target; old is the target's status, or null for a name that does not
// exist yet.
Replaced replaceViaTemp(const Target &target, std::string_view head, std::string_view tail,
                        const struct stat *old) {
    StagedFile staged;
    if (!createStaged(staged, target.dir.fd, 0600)) {
        // A directory closed to us: the old file can still be rewritten.
        const bool closed = errno == EACCES || errno == EPERM || errno == EROFS;
        return old != nullptr && closed ? Replaced::wouldLoseIdentity : Replaced::failed;
    }
    if (!writeBoth(staged.file.fd, head, tail))
        return Replaced::failed;
    // After the bytes: a write may clear set-id bits and file capabilities.
    bool modeSet = false;
    if (!copyIdentity(staged.file.fd, old, modeSet) ||
        (old != nullptr && !copyExtendedAttributes(target, staged.file.fd)))
        return Replaced::wouldLoseIdentity;
    if (!modeSet || fsync(staged.file.fd) != 0 || !renameStagedOver(staged, target.name))
        return Replaced::failed;
    // Make the rename itself durable; the file is in place either way.
    const FdHandle dirFd(openat(target.dir.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.fd >= 0)
        fsync(dirFd.fd);
    return Replaced::done;
}

constexpr int recoveryNames = 1000; // .save, then .save.1 to .save.999

// Writes head and tail into a new file in dirFd named base, or base plus
// ".N" for the first N whose name is free, flushed to the disk when synced;
// its name goes to made. False when the directory refuses the file or a
// write fails; nothing is left behind then.
bool writeNewRecoveryFile(int dirFd, const char *base, std::string_view head, std::string_view tail,
                          bool synced, char *made) {
    for (int n = 0; n < recoveryNames; ++n) {
        char name[nameCapacity];
        const int len = n == 0 ? std::snprintf(name, sizeof name, "%s", base)
                               : std::snprintf(name, sizeof name, "%s.%d", base, n);
        if (len < 0 || len >= static_cast<int>(sizeof name)) {
            errno = ENAMETOOLONG;
            return false;
        }
        FdHandle file(
            openat(dirFd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (file.fd < 0 && errno == EEXIST)
            continue;
        if (file.fd < 0)
            return false;
        if (writeBoth(file.fd, head, tail) && (!synced || fsync(file.fd) == 0) &&
            closeChecked(file)) {
            std::memcpy(made, name, static_cast<size_t>(len) + 1);
            return true;
        }
        const int error = errno;
        unlinkat(dirFd, name, 0);
        errno = error;
        return false;
    }
    errno = EEXIST; // every name taken
    return false;
}

// Says in why, when given, what errno tells of a place that took no file.
void noteWhyNot(char *why, size_t size) {
    if (why != nullptr)
        std::snprintf(why, size, "%s", std::strerror(errno));
}

// The recovery file of the file that made names (its directory held, or
// none), beside it where that directory takes it, else in the home
// directory, reached under the protected-links rule; made then names the
// recovery file itself. where, when given, learns whether the home
// directory took it and why each place refused.
bool placeRecoveryFile(Target &made, std::string_view head, std::string_view tail, bool synced,
                       RecoveryPlace *where = nullptr, bool *inHome = nullptr) {
    char base[nameCapacity];
    if (made.dir.fd >= 0) {
        if (std::snprintf(base, sizeof base, "%s.save", made.name) >= static_cast<int>(sizeof base))
            errno = ENAMETOOLONG;
        else if (writeNewRecoveryFile(made.dir.fd, base, head, tail, synced, made.name))
            return true;
        noteWhyNot(where != nullptr ? where->besideWhy : nullptr, sizeof where->besideWhy);
    }
    const char *home = std::getenv("HOME");
    char homeFile[pathCapacity];
    if (home == nullptr || home[0] == '\0') {
        if (where != nullptr)
            std::snprintf(where->homeWhy, sizeof where->homeWhy, "HOME is not set");
        return false;
    }
    errno = ENAMETOOLONG;
    if (joinPath(homeFile, pathCapacity, home, "/dirpad.save") &&
        openParent(AT_FDCWD, homeFile, made, LinkRule::guarded) &&
        writeNewRecoveryFile(made.dir.fd, "dirpad.save", head, tail, synced, made.name)) {
        if (inHome != nullptr)
            *inHome = true;
        return true;
    }
    noteWhyNot(where != nullptr ? where->homeWhy : nullptr, sizeof where->homeWhy);
    return false;
}

// Keeps the new text, flushed, in a recovery file for target before the
// file is rewritten in place; where it went goes to journal. False when no
// place takes it.
bool writeJournal(const Target &target, std::string_view head, std::string_view tail,
                  Target &journal) {
    journal.dir = FdHandle(fcntl(target.dir.fd, F_DUPFD_CLOEXEC, 0));
    std::memcpy(journal.name, target.name, sizeof journal.name);
    return placeRecoveryFile(journal, head, tail, true);
}

void removeJournal(const Target &journal) {
    unlinkat(journal.dir.fd, journal.name, 0);
}

// Rewrites the file that old describes through its own inode.
bool writeInPlace(const Target &target, std::string_view head, std::string_view tail,
                  const struct stat &old) {
    // Non-blocking open: if a FIFO took the name meanwhile, this cannot hang.
    FdHandle file(openat(target.dir.fd, target.name,
                         O_WRONLY | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (file.fd < 0 || fstat(file.fd, &st) != 0 || !isSameFile(st, old) ||
        !clearNonBlocking(file.fd))
        return false;
    const bool regular = S_ISREG(st.st_mode);
    const off_t length = static_cast<off_t>(head.size() + tail.size());
    // A rewrite cut part-way leaves neither text in the file: the new one
    // is first kept whole in a recovery file, removed once the file holds
    // it. Where no place takes that file the rewrite goes ahead unguarded;
    // a device has no old text to lose.
    Target journal;
    const bool journalled = regular && writeJournal(target, head, tail, journal);
    // The room for the new text is taken before the first byte changes (its
    // whole length, as holes inside the old length need blocks too), so a
    // full disk refuses the save and leaves the file as it was: a reservation
    // that fails part-way may have kept blocks and raised the size, which
    // the cut back to the old size undoes. Where the file system cannot
    // reserve, the save goes ahead unguarded.
    if (regular && length > 0 && fallocate(file.fd, 0, 0, length) != 0 && errno != EOPNOTSUPP &&
        errno != ENOSYS) {
        const int error = errno;
        (void)!ftruncate(file.fd, st.st_size);
        if (journalled)
            removeJournal(journal); // refused before any write: the file is as it was
        errno = error;
        return false;
    }
    // Overwrite, then cut: never an empty file between the two. A device
    // has nothing to flush; a regular file must reach the disk.
    if (!writeBoth(file.fd, head, tail) || (regular && ftruncate(file.fd, length) != 0) ||
        (regular && fsync(file.fd) != 0) || !closeChecked(file))
        return false; // the journal, if any, keeps the text
    if (journalled)
        removeJournal(journal);
    return true;
}

// True when the file may be opened for writing as it stands. The temp-file
// route writes through the directory, so without this it would replace a
// file that its owner made read-only.
bool isWritableFile(const Target &target) {
    const FdHandle file(openat(target.dir.fd, target.name,
                               O_WRONLY | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    return file.fd >= 0;
}

// True for the one file a save must not replace.
bool isForbiddenFile(const struct stat &st, const FileId &forbidden) {
    return forbidden.known && st.st_dev == forbidden.device && st.st_ino == forbidden.inode;
}

// Notes why a save did not happen, where the caller asks; always false.
bool refuse(SaveFailure *why, SaveRefusal refusal, int error = 0, mode_t type = 0) {
    if (why != nullptr)
        *why =
            SaveFailure{refusal, error != 0 || refusal != SaveRefusal::system ? error : EIO, type};
    return false;
}

// A failed call's errno noted as the reason; true passes through.
bool noteErrno(bool saved, SaveFailure *why) {
    return saved || refuse(why, SaveRefusal::system, errno);
}

} // namespace

bool saveFileSafely(const char *path, std::string_view head, std::string_view tail,
                    const FileId &forbidden, SaveFailure *why) {
    Target target;
    if (path[0] == '\0')
        return refuse(why, SaveRefusal::system, ENOENT);
    // A name ending in "/" has no last part to write: it names a directory,
    // refused for what it is (only looked at, so its links may be followed).
    if (path[std::strlen(path) - 1] == '/') {
        struct stat st {};
        if (stat(path, &st) != 0)
            return refuse(why, SaveRefusal::system, errno);
        return S_ISDIR(st.st_mode) ? refuse(why, SaveRefusal::directory)
                                   : refuse(why, SaveRefusal::system, ENOTDIR);
    }
    // A walk that stops without a failed call was stopped by the links rule.
    errno = 0;
    if (!resolveTarget(path, target))
        return errno != 0 ? refuse(why, SaveRefusal::system, errno)
                          : refuse(why, SaveRefusal::linkRule);
    struct stat st {};
    if (fstatat(target.dir.fd, target.name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT)
            return refuse(why, SaveRefusal::system, errno);
        return noteErrno(replaceViaTemp(target, head, tail, nullptr) == Replaced::done, why);
    }
    if (isForbiddenFile(st, forbidden))
        return refuse(why, SaveRefusal::keptFile);
    if (S_ISCHR(st.st_mode))
        return noteErrno(writeInPlace(target, head, tail, st), why);
    if (S_ISDIR(st.st_mode))
        return refuse(why, SaveRefusal::directory);
    if (!S_ISREG(st.st_mode))
        return refuse(why, SaveRefusal::special, 0, st.st_mode & S_IFMT);
    if (st.st_nlink > 1)
        return noteErrno(writeInPlace(target, head, tail, st), why);
    if (!isWritableFile(target))
        return refuse(why, SaveRefusal::system, errno);
    switch (replaceViaTemp(target, head, tail, &st)) {
    case Replaced::done: return true;
    case Replaced::failed: return refuse(why, SaveRefusal::system, errno);
    case Replaced::wouldLoseIdentity: return noteErrno(writeInPlace(target, head, tail, st), why);
    }
    return false;
}

bool writeRecoveryFile(const char *path, std::string_view text, RecoveryPlace *where) {
    Target made;
    // A walk that stops without a failed call was stopped by the links rule.
    errno = 0;
    if (!openParent(AT_FDCWD, path, made, LinkRule::guarded)) {
        made = Target{};
        if (where != nullptr)
            std::snprintf(where->besideWhy, sizeof where->besideWhy, "%s",
                          errno != 0 ? std::strerror(errno) : "a link on its way is not followed");
    }
    bool inHome = false;
    if (!placeRecoveryFile(made, text, "", false, where, &inHome))
        return false;
    if (where == nullptr)
        return true;
    // Named as a user would find it: the file's directory, or HOME.
    const char *slash = std::strrchr(path, '/');
    const char *home = std::getenv("HOME");
    if (inHome)
        std::snprintf(where->path, sizeof where->path, "%s/%s", home, made.name);
    else if (slash == nullptr)
        std::snprintf(where->path, sizeof where->path, "%s", made.name);
    else
        std::snprintf(where->path, sizeof where->path, "%.*s/%s", static_cast<int>(slash - path),
                      path, made.name);
    return true;
}

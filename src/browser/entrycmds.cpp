// The browser's entry keys: trash, delete for ever, undo of the latest
// trash move, rename and a new directory. The file work is the files
// folder's; here are the questions, the prompts, the notices and the
// listing read again afterwards, the highlight kept on its row or put on
// the new name.

#include "browser/entrycmds.h"

#include <curses.h>
#include <fcntl.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "browser/keptlisting.h"
#include "browser/listing.h"
#include "files/entryid.h"
#include "files/entryops.h"
#include "files/fdhandle.h"
#include "files/paths.h"
#include "files/trash.h"
#include "terminal/keys.h"
#include "terminal/notice.h"
#include "terminal/prompt.h"

namespace {

// The highlighted entry's name and what the listing saw it name; false
// where there is none to act on, or where the name no longer names what
// was listed (which is then said, and the listing read again).
bool takeHighlighted(Browser &b, std::string &name, EntryId &seen) {
    if (isFileMode(b) || !isSlotFilled(b, b.selectedRow))
        return false;
    const size_t row = static_cast<size_t>(b.selectedRow);
    name = b.fileList[row];
    if (!isEntryName(name.c_str()) || !isHighlightAsListed(b))
        return false;
    seen = b.pageIds[row];
    return true;
}

// The directory shown, a descriptor of its own (the listing's may be
// replaced by a read at a new size while a question waits): the one the
// listing holds open, else the path opened now (a directory it could not read).
FdHandle shownDirectory(const Browser &b) {
    if (b.listing.dir.fd >= 0)
        return FdHandle(fcntl(b.listing.dir.fd, F_DUPFD_CLOEXEC, 0));
    return FdHandle(open(b.currentPath, O_PATH | O_DIRECTORY | O_CLOEXEC));
}

bool isReadOnlyHere(int dirfd) {
    struct statvfs fs {};
    return fstatvfs(dirfd, &fs) == 0 && (fs.f_flag & ST_RDONLY) != 0;
}

// Reads the listing again after a change: the page from where it was, the
// highlight on the same row (on the last name where fewer remain), or on
// name where one is given and listed.
void rereadAfterChange(Browser &b, const std::string &name) {
    reloadKeepingPlace(b);
    if (!name.empty() && highlightName(b, name))
        return;
    // An entry gone from the last page's end: the page steps back to it.
    while (b.listOffset > 0 && !isSlotFilled(b, 0)) {
        b.listOffset = --b.scrollSteps;
        loadListingPage(b, b.listOffset, pageLimit(b));
    }
    while (b.selectedRow > 0 && !isSlotFilled(b, b.selectedRow))
        --b.selectedRow;
}

// Asks text on the notice row until a key answers: only "y" is yes; Esc,
// Ctrl-C and every other key are no. A new size keeps the question.
bool askYesNo(Browser &b, const char *text) {
    raw(); // Ctrl-C arrives as a key that answers no, as in a prompt
    showNotice(NoticeKind::plain, text);
    for (;;) {
        stageBoth(b);
        doupdate();
        const SignalHandling was = setSignalHandling(SignalHandling::held);
        const int key = readCommandKey(b.frameWin);
        setSignalHandling(was);
        if (key == keyGone)
            b.inputGone = true;
        if (key == keyGone || isSignalCaught())
            return false;
        if (key != keyResize) {
            clearNotice();
            return key == 'y';
        }
        if (!followTerminalSize(b, true))
            return false;
        showNotice(NoticeKind::plain, text);
    }
}

void noteChanged(Browser &b, const std::string &name) {
    showNoticef(NoticeKind::error, "%s changed since it was listed", name.c_str());
    reloadKeepingPlace(b);
}

// The entry removed for ever, its outcome told, the listing read again.
void deleteForEver(Browser &b, int dirfd, const std::string &name, const EntryId &seen) {
    int error = 0;
    switch (deleteEntry(dirfd, name.c_str(), seen, &error)) {
    case EntryOutcome::done: showNoticef(NoticeKind::plain, "deleted %s", name.c_str()); break;
    case EntryOutcome::changed: noteChanged(b, name); return;
    case EntryOutcome::exists:
    case EntryOutcome::notName:
    case EntryOutcome::cannotGuard:
    case EntryOutcome::failed:
        showNoticef(NoticeKind::error, "cannot delete %s: %s", name.c_str(), std::strerror(error));
        break;
    }
    rereadAfterChange(b, "");
}

void moveToTrash(Browser &b, int dirfd, const std::string &name, const EntryId &seen,
                 TrashSpot &spot) {
    int error = 0;
    TrashedEntry moved;
    const TrashOutcome outcome =
        trashEntry(dirfd, b.currentPath, name.c_str(), seen, spot, &moved, &error);
    if (outcome != TrashOutcome::trashed)
        removeMadeDirs(spot);
    switch (outcome) {
    case TrashOutcome::trashed:
        b.lastTrashed = std::move(moved);
        b.lastTrashedDir = b.currentPath;
        showNoticef(NoticeKind::plain, "%s moved to the trash (u puts it back)", name.c_str());
        break;
    case TrashOutcome::changed: noteChanged(b, name); return;
    case TrashOutcome::failed:
        showNoticef(NoticeKind::error, "cannot trash %s: %s", name.c_str(), std::strerror(error));
        break;
    }
    rereadAfterChange(b, "");
}

// Tells why a name typed into a prompt cannot be an entry's; false for none.
bool refuseName(const char *name) {
    if (isEntryName(name))
        return false;
    if (name[0] == '\0')
        showNotice(NoticeKind::error, "no name given");
    else if (std::strchr(name, '/') != nullptr)
        showNoticef(NoticeKind::error, "%s: a name cannot hold \"/\"", name);
    else
        showNoticef(NoticeKind::error, "\"%s\" cannot be a name here", name);
    return true;
}

// Asks prompt with the field filled with text; false when it was cancelled
// (or the program ends), else the answer in answer.
bool askName(Browser &b, BrowserPrompt prompt, const char *text, std::string &answer) {
    PromptField field;
    fillField(field, text);
    if (!askOverScreen(b, prompt, field))
        return false;
    answer = field.text.get();
    return true;
}

} // namespace

void trashHighlighted(Browser &b) {
    std::string name;
    EntryId seen;
    if (!takeHighlighted(b, name, seen))
        return;
    const FdHandle dir = shownDirectory(b);
    if (dir.fd < 0) {
        showNoticef(NoticeKind::error, "cannot trash %s: %s", name.c_str(), std::strerror(errno));
        return;
    }
    TrashSpot spot;
    char question[pathCapacity + 64];
    switch (findTrash(dir.fd, spot)) {
    case TrashPlace::readOnly:
        showNoticef(NoticeKind::error, "cannot delete %s: %s", name.c_str(), std::strerror(EROFS));
        return;
    case TrashPlace::noTrash:
        removeMadeDirs(spot); // made on the way, of a trash that cannot be used
        std::snprintf(question, sizeof question, "No trash here: delete %s for ever? (y/n)",
                      name.c_str());
        if (askYesNo(b, question))
            deleteForEver(b, dir.fd, name, seen);
        return;
    case TrashPlace::found:
        std::snprintf(question, sizeof question, "Trash %s? (y/n)", name.c_str());
        if (askYesNo(b, question))
            moveToTrash(b, dir.fd, name, seen, spot);
        else
            removeMadeDirs(spot); // answered no: as it was before the question
        return;
    }
}

void deleteHighlighted(Browser &b) {
    std::string name;
    EntryId seen;
    if (!takeHighlighted(b, name, seen))
        return;
    const FdHandle dir = shownDirectory(b);
    if (dir.fd < 0 || isReadOnlyHere(dir.fd)) {
        showNoticef(NoticeKind::error, "cannot delete %s: %s", name.c_str(),
                    std::strerror(dir.fd < 0 ? errno : EROFS));
        return;
    }
    char question[pathCapacity + 64];
    std::snprintf(question, sizeof question, "Delete %s for ever? (y/n)", name.c_str());
    if (askYesNo(b, question))
        deleteForEver(b, dir.fd, name, seen);
}

void restoreTrashedHere(Browser &b) {
    if (isFileMode(b))
        return;
    TrashedEntry &moved = b.lastTrashed;
    if (!moved.held || b.lastTrashedDir != b.currentPath) {
        showNotice(NoticeKind::error, "nothing moved to the trash from here to put back");
        return;
    }
    const std::string name = moved.name;
    int error = 0;
    switch (restoreTrashed(moved, &error)) {
    case EntryOutcome::done:
        showNoticef(NoticeKind::plain, "%s put back from the trash", name.c_str());
        rereadAfterChange(b, name);
        return;
    case EntryOutcome::exists:
        showNoticef(NoticeKind::error, "%s exists here", name.c_str());
        break;
    case EntryOutcome::cannotGuard:
    case EntryOutcome::changed:
    case EntryOutcome::notName:
    case EntryOutcome::failed:
        showNoticef(NoticeKind::error, "cannot put %s back: %s", name.c_str(),
                    std::strerror(error));
        break;
    }
    rereadAfterChange(b, "");
}

void renameHighlighted(Browser &b) {
    std::string name;
    EntryId seen;
    if (!takeHighlighted(b, name, seen))
        return;
    std::string to;
    if (!askName(b, BrowserPrompt::rename, name.c_str(), to) || to == name ||
        refuseName(to.c_str()))
        return;
    // Taken after the prompt: a new size meanwhile may have read the listing again.
    const FdHandle dir = shownDirectory(b);
    int error = 0;
    switch (renameEntry(dir.fd, name.c_str(), to.c_str(), seen, &error)) {
    case EntryOutcome::done:
        showNoticef(NoticeKind::plain, "renamed %s to %s", name.c_str(), to.c_str());
        rereadAfterChange(b, to);
        return;
    case EntryOutcome::exists: showNoticef(NoticeKind::error, "%s exists here", to.c_str()); break;
    case EntryOutcome::changed: noteChanged(b, name); return;
    case EntryOutcome::cannotGuard:
        showNoticef(NoticeKind::error,
                    "cannot rename %s: no rename here that never replaces a file", name.c_str());
        break;
    case EntryOutcome::notName:
    case EntryOutcome::failed:
        showNoticef(NoticeKind::error, "cannot rename %s: %s", name.c_str(), std::strerror(error));
        break;
    }
    rereadAfterChange(b, name); // the highlight stays on the name not renamed
}

void makeDirectoryHere(Browser &b) {
    if (isFileMode(b))
        return;
    std::string name;
    if (!askName(b, BrowserPrompt::newDirectory, cancelMarker, name) || refuseName(name.c_str()))
        return;
    holdListing(b, false);
    const FdHandle dir = shownDirectory(b);
    int error = 0;
    switch (makeDirectory(dir.fd, name.c_str(), &error)) {
    case EntryOutcome::done:
        showNoticef(NoticeKind::plain, "made the directory %s", name.c_str());
        rereadAfterChange(b, name);
        return;
    case EntryOutcome::exists:
        showNoticef(NoticeKind::error, "%s exists here", name.c_str());
        break;
    case EntryOutcome::changed:
    case EntryOutcome::notName:
    case EntryOutcome::cannotGuard:
    case EntryOutcome::failed:
        showNoticef(NoticeKind::error, "cannot make %s: %s", name.c_str(), std::strerror(error));
        break;
    }
    rereadAfterChange(b, "");
}

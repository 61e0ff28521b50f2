// The editor's file side: loading the text and what the load left out,
// and Ctrl-S, which asks for a name, asks again before replacing a file and
// tells how the save went.

#include "editor/editsave.h"

#include <curses.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "editor/state.h"
#include "files/save.h"
#include "terminal/display.h"
#include "terminal/keys.h"
#include "terminal/notice.h"
#include "terminal/prompt.h"

namespace {

// True when two looks at a file saw it as the same: the same file, with
// the same size and the same modification and change times.
bool isSameState(const struct stat &a, const struct stat &b) {
    return isSameFile(a, b) && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
           a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Notes the question a save asked about name, as the file stands now, so
// that the next Ctrl-S offers it and saves only while it stays so.
void askAgain(Editor &ed, const char *name, const struct stat &seen, const char *question) {
    ed.askedPath = name;
    ed.askedExists = true;
    ed.askedSeen = seen;
    showNoticef(NoticeKind::error, question, noticeName(name));
}

// True when the text may be written to name now, where stat found now
// (exists) or nothing. A save over a file that changed on disk since it was
// loaded, or over another existing file, asks first: the notice says so,
// and only a second Ctrl-S to the same name, with the file still as the
// notice saw it, goes ahead.
bool isSaveConfirmed(Editor &ed, const char *name, bool exists, const struct stat &now) {
    const bool asked = !ed.askedPath.empty() && ed.askedPath == name;
    ed.askedPath.clear();
    if (asked && ed.askedExists == exists && (!exists || isSameState(now, ed.askedSeen)))
        return true;
    // A new name, and what the save refuses or writes in place anyway.
    if (!exists || !S_ISREG(now.st_mode))
        return true;
    const bool isLoaded = ed.loadedKnown && isSameFile(now, ed.loadedSeen);
    if (!isLoaded) {
        askAgain(ed, name, now, "%s exists: Ctrl-S again replaces it");
        return false;
    }
    // A file never saved over is refused by the save, with its reason.
    if (ed.forbiddenFile.known || isSameState(now, ed.loadedSeen))
        return true;
    askAgain(ed, name, now,
             "%s changed: Ctrl-S again saves over it; it changed on disk since loaded");
    return false;
}

// Why a save refused or failed, in the notice's words.
void noteSaveFailure(const Editor &ed, const char *name, const SaveFailure &why) {
    const char *shown = noticeName(name);
    switch (why.refusal) {
    case SaveRefusal::none:
    case SaveRefusal::system:
        showNoticef(NoticeKind::error, "cannot save %s: %s", shown, std::strerror(why.error));
        break;
    case SaveRefusal::linkRule:
        showNoticef(NoticeKind::error,
                    "cannot save %s: a link on its way; symbolic links are not followed here",
                    shown);
        break;
    case SaveRefusal::directory:
        showNoticef(NoticeKind::error, "cannot save %s: it is a directory", shown);
        break;
    case SaveRefusal::special:
        showNoticef(NoticeKind::error, "cannot save %s: it is a %s", shown,
                    why.type == S_IFIFO    ? "FIFO"
                    : why.type == S_IFSOCK ? "socket"
                                           : "block device");
        break;
    case SaveRefusal::keptFile:
        switch (ed.heldWhy) {
        case HeldShort::tooLong:
            showNoticef(NoticeKind::error, "cannot save %s: only partly loaded", shown);
            break;
        case HeldShort::nulByte:
            showNoticef(NoticeKind::error, "cannot save %s: it holds a NUL byte", shown);
            break;
        case HeldShort::whole:
        case HeldShort::unreadable:
            showNoticef(NoticeKind::error, "cannot save %s: not read whole; %s", shown,
                        std::strerror(ed.heldError != 0 ? ed.heldError : EIO));
            break;
        }
        break;
    }
}

// The bytes a save writes: the text and the newline added when it lacks one.
long long savedLength(const Editor &ed) {
    const bool endsLine = ed.textSize > 0 && ed.textBuffer[ed.textSize - 1] == '\n';
    return ed.textSize + (endsLine ? 0 : 1);
}

// After Ctrl-O: the saved file stands for the loaded one from now on, for
// the two-step checks, the recovery file and the question on leaving.
void keepSavedAsLoaded(Editor &ed, const char *name) {
    ed.savedPath = name;
    ed.path = ed.savedPath.c_str();
    ed.loadedText.assign(ed.textBuffer.get(), static_cast<size_t>(ed.textSize));
    struct stat seen {};
    ed.loadedKnown = stat(name, &seen) == 0 && S_ISREG(seen.st_mode);
    ed.loadedSeen = seen;
}

} // namespace

const char *offeredSaveName(const Editor &ed) {
    return ed.askedPath.empty() ? ed.path : ed.askedPath.c_str();
}

SaveEnd saveToChosenName(Editor &ed, PromptField &field, SaveMode mode) {
    switch (askSaveLoc(ed.editWidth, ed.editHeight, field)) {
    case PromptEnd::confirmed: break;
    case PromptEnd::resized: return SaveEnd::resized;
    case PromptEnd::windowLost: return SaveEnd::windowLost;
    case PromptEnd::cancelled:
    case PromptEnd::completing: // only "Go to:" completes
        return SaveEnd::notSaved;
    }
    const char *name = field.text.get();
    struct stat now {};
    const bool exists = stat(name, &now) == 0;
    // Gone since it was loaded: saved again under the name it had.
    const bool wasDeleted = ed.loadedKnown && !exists && std::strcmp(name, ed.path) == 0;
    if (!isSaveConfirmed(ed, name, exists, now))
        return SaveEnd::notSaved;
    // A signal stops the save short of its rename (the old file stays
    // whole); the key read then ends the run with the text kept.
    SaveFailure why;
    const SignalHandling was = setSignalHandling(SignalHandling::stopsFileWork);
    const bool saved = saveText(ed.textBuffer.get(), name, ed.forbiddenFile, &why);
    setSignalHandling(was);
    if (!saved) {
        if (why.refusal != SaveRefusal::none && !isSignalCaught())
            noteSaveFailure(ed, name, why);
        return SaveEnd::notSaved;
    }
    if (wasDeleted)
        showNoticef(NoticeKind::plain,
                    "saved %s again, %lld bytes; it was deleted since it was opened",
                    noticeName(name), savedLength(ed));
    else
        showNoticef(NoticeKind::plain, "saved %s, %lld bytes", noticeName(name), savedLength(ed));
    if (wmove(stdscr, statusLine, 1) != ERR)
        drawFitted(stdscr, name, std::strlen(name), ed.screenWidth - 1);
    if (mode == SaveMode::stay)
        keepSavedAsLoaded(ed, name);
    return SaveEnd::saved;
}

void noteLoad(const Editor &ed) {
    const char *name = noticeName(ed.path);
    switch (ed.heldWhy) {
    case HeldShort::whole: break;
    case HeldShort::tooLong:
        showNoticef(NoticeKind::error,
                    "%s: saving over it is refused; only its first %d bytes are shown", name,
                    textCapacity - 1);
        break;
    case HeldShort::nulByte:
        showNoticef(NoticeKind::error,
                    "%s: saving over it is refused; only the %d bytes before its NUL byte "
                    "are shown",
                    name, ed.textSize);
        break;
    case HeldShort::unreadable:
        showNoticef(NoticeKind::error, "cannot read %s: %s; saving over it is refused", name,
                    std::strerror(ed.heldError != 0 ? ed.heldError : EIO));
        break;
    }
}

bool loadText(Editor &ed, const char *path) {
    char *text = ed.textBuffer.get();
    const LoadResult got = readFileStart(path, text, textCapacity - 1);
    bool whole = got.whole;
    bool hadNul = false;
    // A NUL ends the text; what follows it is cleared so the tail stays NUL.
    if (void *nul = std::memchr(text, '\0', static_cast<size_t>(got.length))) {
        char *end = static_cast<char *>(nul);
        std::memset(end, 0, static_cast<size_t>(text + got.length - end));
        whole = false;
        hadNul = true;
    }
    // Also a file that exists but could not be opened: saving over it
    // would lose what was never read.
    if (got.file.known && !whole) {
        ed.forbiddenFile = got.file;
        ed.heldError = got.error;
        if (hadNul)
            ed.heldWhy = HeldShort::nulByte;
        else if (!got.opened || got.error != 0)
            ed.heldWhy = HeldShort::unreadable;
        else
            ed.heldWhy = HeldShort::tooLong;
    }
    ed.loadedKnown = got.file.known;
    ed.loadedSeen = got.seen;
    noteTextSize(ed);
    return got.opened;
}

bool saveText(const char *buffer, const char *path, const FileId &forbidden, SaveFailure *why) {
    const std::string_view text(buffer, std::strlen(buffer));
    const bool endsLine = !text.empty() && text.back() == '\n';
    return saveFileSafely(path, text, endsLine ? "" : "\n", forbidden, why);
}

// The browser's find and help: the "Find:" prompt and the finds it starts
// in the listing or the viewer, their ends told, and the help box of the
// mode over the screen.

#include <curses.h>

#include <string>
#include <string_view>

#include "browser/find.h"
#include "browser/listfind.h"
#include "browser/listing.h"
#include "files/search.h"
#include "terminal/helpbox.h"
#include "terminal/keys.h"
#include "terminal/notice.h"
#include "terminal/prompt.h"
#include "terminal/screensize.h"
#include "viewer/viewer.h"

namespace {

// What a find came to: the bell before any pattern, the bell and
// "Not found: PATTERN" when nothing matched.
void tellFindEnd(Browser &b, FindEnd end) {
    switch (end) {
    case FindEnd::noPattern: beep(); break;
    case FindEnd::notFound:
        beep();
        showNoticef(NoticeKind::plain, "Not found: %s", lastPattern().c_str());
        break;
    case FindEnd::quit: b.lastKey = keyQuit; break;
    case FindEnd::found:
    case FindEnd::stopped: break;
    }
}

// The "Find:" prompt (the viewer's "Find backwards:" for "?"): true with
// the last pattern set for a pattern typed or an empty Enter after an
// earlier one, which *again tells; false when cancelled or empty.
bool askFindText(Browser &b, bool forward, bool *again) {
    PromptField field;
    fillField(field, cancelMarker);
    if (!askOverScreen(b, forward ? BrowserPrompt::find : BrowserPrompt::findBack, field))
        return false;
    *again = field.length == 0;
    if (field.length > 0)
        lastPattern().assign(field.text.get(), static_cast<size_t>(field.length));
    return !lastPattern().empty();
}

// "/" (and "?" in the viewer): the prompt, then the find it asks for.
void findFromPrompt(Browser &b, bool forward) {
    bool again = false;
    if (!askFindText(b, forward, &again))
        return;
    tellFindEnd(b, isFileMode(b) ? viewerFind(b.viewer, viewPane(b), forward, again)
                                 : findInListing(b, true));
}

} // namespace

// F1 (and ? in the listing): the help box of the mode; then the screen
// as it was, or repainted at a new size.
void showHelp(Browser &b, HelpKeys keys) {
    int top = 0;
    HelpEnd end = HelpEnd::closed;
    // The key's clearing of the notice goes out with the box, not after it.
    stageBoth(b);
    while ((end = showHelpBox(keys, b.frameWin, top)) == HelpEnd::resized) {
        // The box goes again over the screen as the pass would draw it.
        repaintScreen(b);
        if (b.windowLost)
            return;
        if (isFileMode(b) && b.viewer.fileShown)
            drawViewer(b.viewer, viewPane(b));
        stageBoth(b);
    }
    if (end == HelpEnd::gone) {
        b.inputGone = true;
        return;
    }
    if (!isSizeUnchanged(b.screenHeight, b.screenWidth))
        repaintScreen(b);
    else
        restageScreen(b);
}

// Home, End, "/", "?", "g", "G", "n", "N" and "F": the viewer's in file
// mode, the listing's otherwise ("F" is the viewer's alone).
void handleFindKey(Browser &b, int key) {
    if (isFileMode(b)) {
        // Ctrl-C stops a count or a search as Esc does, even as a signal.
        const HeldSignalHandling interruptStops(SignalHandling::stopsFileWork);
        if (key != '/' && key != '?')
            tellFindEnd(b, viewerReachKey(b.viewer, viewPane(b), key));
        else if (b.viewer.fileShown)
            findFromPrompt(b, key == '/');
        return;
    }
    switch (key) {
    case keyHome: goToFirstEntry(b); break;
    case keyEnd: goToLastEntry(b); break;
    case '/': findFromPrompt(b, true); break;
    case 'n': tellFindEnd(b, findInListing(b, true)); break;
    case 'N': tellFindEnd(b, findInListing(b, false)); break;
    case '?': showHelp(b, HelpKeys::browser); break;
    default: break;
    }
}

void handleGoToKey(Browser &b) {
    if (!isFileMode(b) || !b.viewer.fileShown)
        return;
    const HeldSignalHandling interruptStops(SignalHandling::stopsFileWork);
    PromptField field;
    fillField(field, cancelMarker);
    if (!askOverScreen(b, BrowserPrompt::goToLine, field) || field.length == 0)
        return;
    tellFindEnd(b,
                viewerGoTo(b.viewer, viewPane(b),
                           std::string_view(field.text.get(), static_cast<size_t>(field.length))));
}

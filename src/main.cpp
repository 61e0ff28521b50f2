// dirpad's start: the options it takes, the usage and version texts they
// print, then the browser's run and the exit status.

#include <clocale>
#include <cstdio>
#include <cstring>

#include "browser/browser.h"
#include "terminal/display.h"

namespace {

constexpr const char *stdoutLostText = "dirpad: cannot write to standard output\n";

// What the options ask for.
enum class Options {
    run,        // browse the start path
    done,       // the help or version text was printed: end
    usageError, // an unknown option, said on standard error
};

constexpr const char *usageText =
    "Usage: dirpad [PATH]\n"
    "       dirpad -- PATH\n"
    "       dirpad --help | -h | --version\n"
    "\n"
    "A directory browser joined to a small text editor. Lists PATH (default /),\n"
    "or asks whether to edit or view it when it names a file.\n"
    "\n"
    "Browser:  Up/Down move, Page Up/Page Down scroll, Home/End first/last entry,\n"
    "          Enter/Right open, Left go up, / find a name (n/N next/previous),\n"
    "          Ctrl-L go to a path (Tab completes), . hide or show the names\n"
    "          that begin with \".\", s order by directory/name/time/size, i show\n"
    "          sizes and times, Ctrl-D next colour theme, Ctrl-N new file,\n"
    "          Ctrl-P copy the highlighted file, Ctrl-V paste it here,\n"
    "          Delete/F8 to the trash, Shift-Delete/D delete for ever, u put\n"
    "          the latest trashed back, F2/r rename, F7/+ new directory, F1 or ?\n"
    "          help, q or Ctrl-C quit. What the listing shows unlike the\n"
    "          directory's own order with every name is noted on the path line.\n"
    "Viewer:   Up/Down one line, Page Up/Page Down a page, Home/g first line,\n"
    "          End/G last page, / or ? find forwards/backwards (n/N again),\n"
    "          Ctrl-L go to a line or N% of the file, F follow the file as it\n"
    "          grows, Esc/Ctrl-C stop a long count or search, Left back, F1 help,\n"
    "          q or Ctrl-C quit. At the edit/view question Esc or Left goes back.\n"
    "Editor:   arrows (Up/Down keep the column), Home start of the row, End\n"
    "          end of the line, Ctrl-Home/Ctrl-End start/end of the text, Enter,\n"
    "          Backspace, Delete (joins lines), Page Up/Page Down scroll a row,\n"
    "          Ctrl-Z/Ctrl-Y undo/redo, Shift-arrows select, Ctrl-^ mark (Esc\n"
    "          drops it), Ctrl-K cut (the line when nothing is selected),\n"
    "          Ctrl-T/Alt-6 copy, Ctrl-U paste, Ctrl-F find (empty: again),\n"
    "          Ctrl-R replace every match, Ctrl-L go to a line ($: the last),\n"
    "          Ctrl-S save (asks for the name) and leave, Ctrl-O save and stay,\n"
    "          Ctrl-C quit (a second Ctrl-C when the text is unsaved), Ctrl-Q\n"
    "          type the next key as it is, F1 help; Insert and the other\n"
    "          function keys type nothing.\n"
    "Prompt:   type the text, DEL or Backspace erases, Enter confirms,\n"
    "          Ctrl-C or Esc cancels; Tab completes in Go to. A find text with\n"
    "          no capital letter matches either case.\n"
    "\n"
    "The screen follows the terminal's size. The terminal must be at least 40\n"
    "columns by 13 rows; while it is smaller, a notice asks for that size and\n"
    "keys wait (q still quits from the browser and the viewer).\n"
    "When the terminal hangs up or dirpad is told to end while editing, changed\n"
    "text is kept in FILE.save (or ~/dirpad.save).\n";

// Reads the options of the first argument; sets *pathArg to the start path
// (nullptr for none). "--help", "-h" and "--version" print their text to
// standard output.
Options readOptions(int argc, char **argv, const char **pathArg) {
    *pathArg = nullptr;
    if (argc < 2)
        return Options::run;
    const char *first = argv[1];
    if (std::strcmp(first, "--help") == 0 || std::strcmp(first, "-h") == 0) {
        std::fputs(usageText, stdout);
        return Options::done;
    }
    if (std::strcmp(first, "--version") == 0) {
        std::printf("dirpad %s\n", DIRPAD_VERSION);
        return Options::done;
    }
    if (std::strcmp(first, "--") == 0) {
        *pathArg = argc > 2 ? argv[2] : nullptr;
        return Options::run;
    }
    if (first[0] == '-' && first[1] != '\0') {
        std::fputs("dirpad: unknown option '", stderr);
        writeEscaped(stderr, first);
        std::fputs("'; see 'dirpad --help'\n", stderr);
        return Options::usageError;
    }
    *pathArg = first;
    return Options::run;
}

// True when all that was written to stdout got there, so that help or
// version text lost to a full disk is not taken for a success.
bool isStdoutFlushed() {
    return std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
}

} // namespace

int main(int argc, char **argv) {
    // Before any message: an argument echoed on standard error is shown in
    // the locale's characters, and so is every name on the screen.
    std::setlocale(LC_CTYPE, "");
    const char *pathArg = nullptr;
    switch (readOptions(argc, argv, &pathArg)) {
    case Options::done:
        if (isStdoutFlushed())
            return 0;
        std::fputs(stdoutLostText, stderr);
        return 1;
    case Options::usageError: return 2;
    case Options::run: break;
    }
    return browse(pathArg);
}

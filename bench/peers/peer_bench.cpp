// dirpad against its peers in the same run, each in its own 80x24
// pseudo-terminal: CPU time, bytes to the terminal and write calls per key
// for the viewer (against less), the editor (against nano and vim) and the
// listing's scroll step; medians of 5 batches of keys. DIRPAD_BENCH_BINARY
// names another dirpad to measure (an older build, say); DIRPAD_BENCH_DEEP_MB
// how deep the deep viewer figures are taken (100 when unset).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "benchfiles.h"
#include "harness.h"
#include "peerterm.h"

namespace {

using peers::Cost;
using peers::PeerTerm;

constexpr int batches = 5;
constexpr int viewLineBytes = 60;
constexpr int dirpadPage = 12;         // lines a viewer Page Down goes at 80x24
constexpr long long longLine = 100000; // bytes of each line of the long-line file

const std::string lessPath = "/usr/bin/less";
const std::string nanoPath = "/usr/bin/nano";
const std::string vimPath = "/usr/bin/vim";

std::string dirpad() {
    const char *p = std::getenv("DIRPAD_BENCH_BINARY");
    return p != nullptr && p[0] != '\0' ? p : e2e::dirpadPath();
}

long long deepBytes() {
    const char *p = std::getenv("DIRPAD_BENCH_DEEP_MB");
    return (p != nullptr ? std::atoll(p) : 100) * bench::mebibyte;
}

// Lines of exactly length bytes, newline included: a number, then letters.
bool writeLines(const std::string &path, long long size, long long length) {
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    std::string line(static_cast<size_t>(length), 'x');
    for (long long i = 0; i < length - 1; ++i)
        line[static_cast<size_t>(i)] = static_cast<char>('a' + i % 26);
    line.back() = '\n';
    bool ok = true;
    for (long long n = 0, at = 0; ok && at < size; ++n, at += length) {
        char head[24];
        const int h = std::snprintf(head, sizeof head, "%012lld ", n);
        line.replace(0, static_cast<size_t>(h), head);
        const size_t put = static_cast<size_t>(std::min(length, size - at));
        ok = std::fwrite(line.data(), 1, put, f) == put;
    }
    return std::fclose(f) == 0 && ok;
}

// Lines of 0 to 68 random letters, as the editor benchmark has them.
int writeText(const std::string &path, long long size) {
    std::mt19937 random(42);
    std::string text;
    int lines = 0;
    while (static_cast<long long>(text.size()) < size - 70) {
        const int length = static_cast<int>(random() % 69);
        for (int i = 0; i < length; ++i)
            text.push_back(static_cast<char>('a' + random() % 26));
        text.push_back('\n');
        ++lines;
    }
    std::FILE *f = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return lines;
}

// The median of each figure over the batches.
Cost medianOf(const std::vector<Cost> &costs) {
    std::vector<double> cpu, bytes, writes;
    for (const Cost &c : costs) {
        cpu.push_back(c.cpuMicros);
        bytes.push_back(c.bytes);
        writes.push_back(c.writes);
    }
    return Cost{bench::median(cpu), bench::median(bytes), bench::median(writes)};
}

Cost batchesOf(PeerTerm &t, std::string_view key, int perBatch) {
    std::vector<Cost> costs;
    for (int b = 0; b < batches; ++b)
        costs.push_back(t.measure(key, perBatch));
    return medianOf(costs);
}

// A pair of keys, each pair counted as two keys.
Cost pairsOf(PeerTerm &t, const std::string &pair, int perBatch) {
    Cost c = batchesOf(t, pair, perBatch);
    return Cost{c.cpuMicros / 2, c.bytes / 2, c.writes / 2};
}

// Presses key many times, a block at a time, to get deep into a file.
void pressAhead(PeerTerm &t, std::string_view key, long long times) {
    constexpr long long block = 2048;
    std::string keys;
    for (long long done = 0; done < times; done += block) {
        keys.clear();
        for (long long i = 0; i < std::min(block, times - done); ++i)
            keys += key;
        t.send(keys);
    }
}

void row(const char *what, const Cost &c) {
    std::printf("  %-40s %9.1f us %8.1f bytes %6.2f writes per key\n", what, c.cpuMicros, c.bytes,
                c.writes);
}

void ratio(const char *what, double mine, double peer, double target) {
    const double r = peer > 0 ? mine / peer : 0;
    std::printf("  %-40s %.2fx (target <= %.2fx): %s\n", what, r, target,
                r <= target ? "met" : "MISSED");
}

void viewer(const std::string &base) {
    const std::string file = base + "/dirpad-peer-200MB.txt";
    writeLines(file, 200 * 1000 * 1000LL, viewLineBytes);
    bench::readThrough(file);
    std::printf("viewer, Page Down in a 200 MB file of %d-byte lines:\n", viewLineBytes);
    Cost mineTop, lessTop, mineDeep, lessDeep, mineEnd, lessEnd, mineProc, lessProc;
    {
        PeerTerm t({dirpad(), file});
        t.send("v");
        mineTop = batchesOf(t, peers::pageDown, 100);
        pressAhead(t, peers::pageDown, deepBytes() / (dirpadPage * viewLineBytes));
        mineDeep = batchesOf(t, peers::pageDown, 100);
        t.send(peers::end);
        mineEnd = batchesOf(t, peers::pageDown, 100);
    }
    {
        PeerTerm t({lessPath, "+G", file});
        lessEnd = batchesOf(t, peers::pageDown, 100);
    }
    // A file whose size says nothing, read again from its start at each key.
    {
        PeerTerm t({dirpad(), "/proc/self/smaps"});
        t.send("v");
        mineProc = batchesOf(t, peers::pageDown, 20);
    }
    {
        PeerTerm t({lessPath, "/proc/self/smaps"});
        lessProc = batchesOf(t, peers::pageDown, 20);
    }
    {
        PeerTerm t({lessPath, file});
        lessTop = batchesOf(t, peers::pageDown, 100);
    }
    {
        const long long line = deepBytes() / viewLineBytes;
        PeerTerm t({lessPath, "+" + std::to_string(line) + "g", file});
        lessDeep = batchesOf(t, peers::pageDown, 100);
    }
    row("dirpad, near the top", mineTop);
    row("less, near the top", lessTop);
    char deep[64];
    std::snprintf(deep, sizeof deep, "%lld MB deep", deepBytes() / bench::mebibyte);
    row((std::string("dirpad, ") + deep).c_str(), mineDeep);
    row((std::string("less, ") + deep).c_str(), lessDeep);
    ratio("CPU near the top, to less", mineTop.cpuMicros, lessTop.cpuMicros, 0.8);
    ratio("bytes near the top, to less", mineTop.bytes, lessTop.bytes, 1);
    ratio("CPU deep, to less", mineDeep.cpuMicros, lessDeep.cpuMicros, 0.8);
    ratio("bytes deep, to less", mineDeep.bytes, lessDeep.bytes, 1);
    row("dirpad, at the end", mineEnd);
    row("less, at the end", lessEnd);
    ratio("CPU at the end, to less", mineEnd.cpuMicros, lessEnd.cpuMicros, 0.8);
    row("dirpad, /proc/self/smaps", mineProc);
    row("less, /proc/self/smaps", lessProc);
    ratio("CPU on /proc/self/smaps, to less", mineProc.cpuMicros, lessProc.cpuMicros, 1.5);
    unlink(file.c_str());
}

void viewerAtDepth(const std::string &base) {
    const std::string shortLines = base + "/dirpad-peer-1GiB-60.txt";
    const std::string longLines = base + "/dirpad-peer-1GiB-100k.txt";
    const std::string sparse = base + "/dirpad-peer-2GiB-sparse";
    writeLines(shortLines, bench::gibibyte, viewLineBytes);
    writeLines(longLines, bench::gibibyte, longLine);
    const int fd = open(sparse.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ftruncate(fd, 2 * bench::gibibyte) != 0)
        std::perror("sparse file");
    close(fd);
    bench::readThrough(shortLines);
    bench::readThrough(longLines);
    Cost top, deep, hole;
    {
        PeerTerm t({dirpad(), shortLines});
        t.send("v");
        top = batchesOf(t, peers::pageDown, 40);
    }
    {
        PeerTerm t({dirpad(), longLines});
        t.send("v");
        pressAhead(t, peers::pageDown, 96 * bench::mebibyte / (dirpadPage * longLine));
        deep = batchesOf(t, peers::pageDown, 4);
    }
    {
        PeerTerm t({dirpad(), sparse});
        t.send("v");
        t.send(peers::down); // the first key may read the whole file
        std::vector<Cost> costs;
        for (int b = 0; b < batches; ++b)
            costs.push_back(t.measure(peers::down, 1));
        hole = medianOf(costs);
    }
    std::printf("viewer, Page Down in 1 GiB files:\n");
    row("near the top, 60-byte lines", top);
    row("96 MB deep, 100,000-byte lines", deep);
    ratio("96 MB deep to near the top", deep.cpuMicros, top.cpuMicros, 1.5);
    std::printf("viewer, Down at the top of a 2 GiB sparse file, from the second key:\n");
    row("dirpad", hole);
    std::printf("  %-40s %.2f ms (target < 10 ms): %s\n", "CPU per key", hole.cpuMicros / 1000,
                hole.cpuMicros < 10000 ? "met" : "MISSED");
    unlink(shortLines.c_str());
    unlink(longLines.c_str());
    unlink(sparse.c_str());
}

// The three editors on one text, from the place start leaves them at.
struct EditorRun {
    Cost dirpad, nano, vim;
};

EditorRun typing(const std::string &file, int dirpadDowns, const std::string &line,
                 int dirpadPages) {
    const std::string pair = "x\x7f"; // a letter, then Backspace
    EditorRun r;
    {
        PeerTerm t({dirpad(), file});
        t.send("e");
        for (int i = 0; i < dirpadDowns; ++i)
            t.send(peers::down);
        pressAhead(t, peers::pageDown, dirpadPages);
        r.dirpad = pairsOf(t, pair, 50);
    }
    {
        PeerTerm t({nanoPath, "-I", "+" + line, file});
        r.nano = pairsOf(t, pair, 50);
    }
    {
        PeerTerm t({vimPath, "-u", "NONE", "-i", "NONE", "-n", "-N", "+" + line, file});
        t.send("i");
        r.vim = pairsOf(t, pair, 50);
    }
    return r;
}

void editor(const std::string &base) {
    const std::string big = base + "/dirpad-peer-1MiB.txt";
    const std::string small = base + "/dirpad-peer-100KiB.txt";
    const int lines = writeText(big, bench::mebibyte - 200);
    writeText(small, 100 * 1024);
    std::printf("editor, typing (a letter and Backspace, per key):\n");
    const EditorRun at6 = typing(big, 5, "6", 0);
    const EditorRun small6 = typing(small, 5, "6", 0);
    const EditorRun end = typing(big, 0, "999999", lines - 8);
    row("dirpad, line 6 of 1 MiB", at6.dirpad);
    row("nano, line 6 of 1 MiB", at6.nano);
    row("vim, line 6 of 1 MiB", at6.vim);
    row("dirpad, line 6 of 100 KiB", small6.dirpad);
    row("nano, line 6 of 100 KiB", small6.nano);
    row("dirpad, end of 1 MiB", end.dirpad);
    row("nano, end of 1 MiB", end.nano);
    row("vim, end of 1 MiB", end.vim);
    // At line 6 the move of the text after the cursor is the floor.
    ratio("line 6 of 1 MiB, to nano", at6.dirpad.cpuMicros, at6.nano.cpuMicros, 2.5);
    ratio("line 6 of 100 KiB, to nano", small6.dirpad.cpuMicros, small6.nano.cpuMicros, 1.25);
    ratio("end of 1 MiB, to nano", end.dirpad.cpuMicros, end.nano.cpuMicros, 1);
    Cost mineTop, vimTop, mineEnd, vimEnd;
    const std::string pages = std::string(peers::pageUp) + std::string(peers::pageDown);
    {
        PeerTerm t({dirpad(), big});
        t.send("e");
        mineTop = batchesOf(t, peers::pageDown, 100);
        pressAhead(t, peers::pageDown, lines - 8 - batches * 100);
        mineEnd = pairsOf(t, pages, 50);
    }
    {
        PeerTerm t({vimPath, "-u", "NONE", "-i", "NONE", "-n", "-N", big});
        vimTop = batchesOf(t, peers::pageDown, 20);
    }
    {
        PeerTerm t({vimPath, "-u", "NONE", "-i", "NONE", "-n", "-N", "+999999", big});
        vimEnd = pairsOf(t, pages, 50);
    }
    std::printf("editor, Page Down near the top; Page Up and Down at the end (per key):\n");
    row("dirpad, near the top", mineTop);
    row("vim, near the top", vimTop);
    row("dirpad, at the end", mineEnd);
    row("vim, at the end", vimEnd);
    ratio("near the top, to vim", mineTop.cpuMicros, vimTop.cpuMicros, 0.5);
    ratio("at the end, to vim", mineEnd.cpuMicros, vimEnd.cpuMicros, 0.7);
    unlink(big.c_str());
    unlink(small.c_str());
}

// One line of size letters and its newline.
void writeOneLine(const std::string &path, long long size) {
    std::string text(static_cast<size_t>(size), 'a');
    for (long long i = 0; i < size; ++i)
        text[static_cast<size_t>(i)] = static_cast<char>('a' + i % 26);
    text.push_back('\n');
    std::FILE *f = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

// Typing near the start of a single line of a megabyte.
void singleLine(const std::string &base) {
    const std::string file = base + "/dirpad-peer-line.txt";
    writeOneLine(file, bench::mebibyte - 300);
    const std::string pair = "x\x7f";
    Cost mine, nano;
    {
        PeerTerm t({dirpad(), file});
        t.send("e");
        for (int i = 0; i < 5; ++i)
            t.send(peers::right);
        mine = pairsOf(t, pair, 50);
    }
    {
        PeerTerm t({nanoPath, "-I", "+1,6", file});
        nano = pairsOf(t, pair, 50);
    }
    std::printf("editor, typing near the start of a single 1 MiB line (per key):\n");
    row("dirpad", mine);
    row("nano", nano);
    ratio("to nano", mine.cpuMicros, nano.cpuMicros, 2);
    unlink(file.c_str());
}

// Lines of 60 bytes, newline included, of size bytes in all.
std::string pasteText(long long size) {
    std::string text;
    for (long long n = 0; static_cast<long long>(text.size()) < size; ++n) {
        char number[24];
        std::snprintf(number, sizeof number, "%08lld", n % 100000000);
        text += number;
        text += std::string(51, 'p') + "\n";
    }
    text.resize(static_cast<size_t>(size));
    return text;
}

// CPU time and wall time from one write of the text into the empty editor
// until the program has read it all and is idle again.
struct PasteCost {
    double cpuMs = 0;
    double wallMs = 0;
};

PasteCost pasteInto(PeerTerm &t, const std::string &text) {
    const long long cpu0 = bench::cpuNanos(t.pid());
    const auto wall0 = std::chrono::steady_clock::now();
    t.send(text);
    const auto wall = std::chrono::steady_clock::now() - wall0;
    return PasteCost{static_cast<double>(bench::cpuNanos(t.pid()) - cpu0) / 1e6,
                     std::chrono::duration<double, std::milli>(wall).count()};
}

// The saved text's size after a paste into an empty editor: the whole text,
// every newline kept (Enter on the last row scrolls), up to the capacity.
long long pastedBytes(PeerTerm &t, const std::string &saved) {
    t.send("\x13"); // Ctrl-S, then the name offered
    t.send("\r");
    struct stat st {};
    return stat(saved.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// A fresh editor on a new file, the text pasted into it, then saved.
PasteCost pasteDirpad(const std::string &file, const std::string &text, long long *saved) {
    unlink(file.c_str());
    PeerTerm t({dirpad(), file});
    t.send("e");
    const PasteCost c = pasteInto(t, text);
    *saved = pastedBytes(t, file);
    return c;
}

// nano's paste is measured at 16 KiB only: its time grows faster than the
// text (here 128 KiB ran for minutes).
void paste(const std::string &base) {
    const std::string file = base + "/dirpad-peer-paste.txt";
    std::printf("editor, one write of 60-byte lines into an empty editor:\n");
    const std::string small = pasteText(16 * 1024);
    long long keptSmall = 0, kept1 = 0, kept3 = 0;
    const PasteCost mineSmall = pasteDirpad(file, small, &keptSmall);
    const PasteCost mine1 = pasteDirpad(file, pasteText(bench::mebibyte), &kept1);
    const PasteCost mine3 = pasteDirpad(file, pasteText(3 * 1000 * 1000), &kept3);
    PasteCost nanoSmall;
    {
        unlink(file.c_str());
        PeerTerm t({nanoPath, "-I", file});
        nanoSmall = pasteInto(t, small);
    }
    const auto line = [](const char *what, const PasteCost &c, long long saved) {
        std::printf("  %-40s %9.1f CPU ms %9.1f ms", what, c.cpuMs, c.wallMs);
        if (saved >= 0)
            std::printf(", %lld bytes saved", saved);
        std::printf("\n");
    };
    line("dirpad, 16 KiB", mineSmall, keptSmall);
    line("nano, 16 KiB", nanoSmall, -1);
    line("dirpad, 1 MiB", mine1, kept1);
    line("dirpad, 3 MB", mine3, kept3);
    ratio("16 KiB, time to nano", mineSmall.wallMs, nanoSmall.wallMs, 1);
    std::printf("  %-40s %.2f s (target <= 2 s): %s\n", "1 MiB, time", mine1.wallMs / 1000,
                mine1.wallMs <= 2000 ? "met" : "MISSED");
    // 1 MiB is one byte past the capacity: all but its last byte, and the
    // newline a save adds to a text that lacks one.
    std::printf("  %-40s %lld of %lld bytes: %s\n", "1 MiB, whole text kept", kept1,
                bench::mebibyte, kept1 == bench::mebibyte ? "met" : "MISSED");
    const bool full = kept3 >= 1048575;
    std::printf("  %-40s %.2f s (target <= 3 s), text %s: %s\n", "3 MB, time", mine3.wallMs / 1000,
                full ? "full" : "not full", mine3.wallMs <= 3000 && full ? "met" : "MISSED");
    unlink(file.c_str());
}

// CPU milliseconds the program spends on bytes sent in one write, until
// it has read them all and is idle again.
double cpuMsOf(PeerTerm &t, const std::string &bytes) {
    const long long cpu0 = bench::cpuNanos(t.pid());
    t.send(bytes);
    return static_cast<double>(bench::cpuNanos(t.pid()) - cpu0) / 1e6;
}

// Peak resident memory of the process, in KiB, from /proc.
long long peakKiB(pid_t pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/status";
    std::FILE *f = std::fopen(path.c_str(), "r");
    if (f == nullptr)
        return -1;
    char line[256];
    long long kib = -1;
    while (std::fgets(line, sizeof line, f) != nullptr)
        if (std::sscanf(line, "VmHWM: %lld kB", &kib) == 1)
            break;
    std::fclose(f);
    return kib;
}

double medianMs(std::vector<double> ms) {
    return bench::median(ms);
}

// True when the peer is installed; without it its figures are skipped.
bool hasPeer(const std::string &path) {
    if (access(path.c_str(), X_OK) == 0)
        return true;
    std::printf("  %s is not installed: its figures and ratios are skipped\n", path.c_str());
    return false;
}

// What an xterm sends in the keypad mode that both editors set.
constexpr std::string_view ctrlEnd = "\x1b[1;5F";
constexpr std::string_view ctrlHome = "\x1b[1;5H";
constexpr std::string_view appDown = "\x1bOB";
constexpr std::string_view appRight = "\x1bOC";

// Undo and redo against the paste they undo; single-key undos and a find
// to the end against nano; the peak memory of an editor run with nothing
// to undo, against DIRPAD_BENCH_OLD_BINARY when it names a build to
// compare with.
void undo(const std::string &base) {
    const std::string big = base + "/dirpad-peer-undo-1MiB.txt";
    writeText(big, bench::mebibyte - 200);
    std::printf("editor, a paste of the whole 1 MiB text (Ctrl-U), its undo and its redo:\n");
    std::vector<double> pastes, undos, redos;
    {
        PeerTerm t({dirpad(), big});
        t.send("e");
        // The mark, the text's end, a cut: the whole text is the cut text.
        t.send("\x1e");
        t.send(ctrlEnd);
        t.send("\x0b");
        for (int b = 0; b < batches; ++b) {
            pastes.push_back(cpuMsOf(t, "\x15"));
            undos.push_back(cpuMsOf(t, "\x1a"));
            redos.push_back(cpuMsOf(t, "\x19"));
            t.send("\x1a");
        }
    }
    const double paste = medianMs(pastes);
    std::printf("  %-40s %9.2f CPU ms\n", "dirpad, paste", paste);
    std::printf("  %-40s %9.2f CPU ms\n", "dirpad, undo", medianMs(undos));
    std::printf("  %-40s %9.2f CPU ms\n", "dirpad, redo", medianMs(redos));
    ratio("undo, to the paste", medianMs(undos), paste, 1);
    ratio("redo, to the paste", medianMs(redos), paste, 1);

    // A letter, then Right: each letter a change of its own, in both; the
    // text leaves room for them.
    constexpr int changes = 10000;
    writeText(big, bench::mebibyte - 2 * changes);
    std::string typing;
    for (int i = 0; i < changes; ++i)
        typing += "x" + std::string(appRight);
    const auto undoAll = [&](PeerTerm &t, const std::string &undoKey) {
        for (int done = 0; done < changes; done += 1000) {
            std::string block;
            for (int i = done; i < std::min(changes, done + 1000); ++i)
                block += typing.substr(static_cast<size_t>(i) * 4, 4);
            t.send(block);
        }
        std::string undoing;
        for (int i = 0; i < changes; ++i)
            undoing += undoKey;
        return cpuMsOf(t, undoing);
    };
    double mineUndos = 0;
    double nanoUndos = 0;
    {
        PeerTerm t({dirpad(), big});
        t.send("e");
        for (int i = 0; i < 5; ++i)
            t.send(appDown);
        mineUndos = undoAll(t, "\x1a");
    }
    std::printf("editor, 10,000 single-key undos at line 6 of 1 MiB (all sent at once):\n");
    std::printf("  %-40s %9.1f CPU ms\n", "dirpad", mineUndos);
    if (hasPeer(nanoPath)) {
        PeerTerm t({nanoPath, "-I", "+6", big});
        nanoUndos = undoAll(t, "\x1bu"); // M-U
        std::printf("  %-40s %9.1f CPU ms\n", "nano", nanoUndos);
        ratio("to nano", mineUndos, nanoUndos, 1);
    }

    // A find from the top to the one match, on the last line.
    writeText(big, bench::mebibyte - 200);
    std::FILE *f = std::fopen(big.c_str(), "ab");
    std::fputs("zqfindme\n", f);
    std::fclose(f);
    std::vector<double> mineFinds;
    std::vector<double> nanoFinds;
    {
        PeerTerm t({dirpad(), big});
        t.send("e");
        for (int b = 0; b < batches; ++b) {
            mineFinds.push_back(cpuMsOf(t, "\x06zqfindme\r"));
            t.send(ctrlHome); // from the top again
        }
    }
    std::printf("editor, a find from the top to a match on the last line of 1 MiB:\n");
    std::printf("  %-40s %9.2f CPU ms\n", "dirpad", medianMs(mineFinds));
    if (hasPeer(nanoPath)) {
        PeerTerm t({nanoPath, "-I", big});
        for (int b = 0; b < batches; ++b) {
            nanoFinds.push_back(cpuMsOf(t, "\x17zqfindme\r"));
            t.send("\x1b\\"); // M-\: the top again
        }
        std::printf("  %-40s %9.2f CPU ms\n", "nano", medianMs(nanoFinds));
        ratio("to nano", medianMs(mineFinds), medianMs(nanoFinds), 1);
    }

    // Peak memory: the editor open on the text, nothing changed.
    // The median of 5 runs: the peak moves by a page or two between runs.
    const auto peakOf = [&](const std::string &binary) {
        std::vector<double> peaks;
        for (int b = 0; b < batches; ++b) {
            PeerTerm t({binary, big});
            t.send("e");
            t.send(appDown);
            peaks.push_back(static_cast<double>(peakKiB(t.pid())));
        }
        return static_cast<long long>(bench::median(peaks));
    };
    const long long mine = peakOf(dirpad());
    std::printf("editor, peak memory open on 1 MiB with an empty history:\n");
    std::printf("  %-40s %9lld KiB\n", "dirpad", mine);
    const char *old = std::getenv("DIRPAD_BENCH_OLD_BINARY");
    if (old != nullptr && old[0] != '\0') {
        const long long before = peakOf(old);
        std::printf("  %-40s %9lld KiB\n", "the build compared with", before);
        ratio("to it", static_cast<double>(mine), static_cast<double>(before), 1.01);
    }
    unlink(big.c_str());
}

void listing(const std::string &base) {
    const std::string dir = base + "/dirpad-peer-100k";
    mkdir(dir.c_str(), 0700);
    for (int i = 0; i < 100000; ++i) {
        const std::string name = dir + "/entry" + std::to_string(i);
        close(open(name.c_str(), O_WRONLY | O_CREAT, 0600));
    }
    Cost step;
    {
        PeerTerm t({dirpad(), dir});
        step = batchesOf(t, peers::pageDown, 100);
    }
    std::printf("listing, a scroll step (Page Down) among 100,000 entries:\n");
    row("dirpad", step);
    std::printf("  %-40s %.2f (target: 1), %.0f bytes (target <= 318): %s\n", "writes, bytes",
                step.writes, step.bytes, step.writes <= 1 && step.bytes <= 318 ? "met" : "MISSED");
    std::string cleanup = "rm -rf '" + dir + "'";
    if (std::system(cleanup.c_str()) != 0)
        std::perror("cleanup");
}

} // namespace

int main(int argc, char **argv) {
    const std::string base = bench::benchBase();
    if (bench::freeBytes(base) < 3 * bench::gibibyte) {
        std::printf("needs 3 GiB free in %s\n", base.c_str());
        return 0;
    }
    const std::string only = argc > 1 ? argv[1] : "";
    std::printf("dirpad: %s\n", dirpad().c_str());
    if (only.empty() || only == "viewer")
        viewer(base);
    if (only.empty() || only == "depth")
        viewerAtDepth(base);
    if (only.empty() || only == "editor")
        editor(base);
    if (only.empty() || only == "line")
        singleLine(base);
    if (only.empty() || only == "paste")
        paste(base);
    if (only.empty() || only == "listing")
        listing(base);
    if (only.empty() || only == "undo")
        undo(base);
    return 0;
}

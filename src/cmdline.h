// The command line: the options dirpad takes, and the usage and version
// texts they print.
#pragma once

// What the options ask for.
enum class Options {
    run,        // browse the start path
    done,       // the help or version text was printed: end
    usageError, // an unknown option, said on standard error
};

// Reads the options of the first argument; sets *pathArg to the start path
// (nullptr for none). "--help", "-h" and "--version" print their text to
// standard output.
Options readOptions(int argc, char **argv, const char **pathArg);

// True when all that was written to stdout got there, so that help or
// version text lost to a full disk is not taken for a success.
bool isStdoutFlushed();

// Helpers for whole-program tests: a temporary fixture tree and a run of
// build/twn with a given environment, key script and arguments.
#pragma once

#include <string>
#include <vector>

// A temporary directory, removed with everything in it when the object
// goes away.
struct TempTree {
    TempTree();
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;
    std::string path; // host path, no trailing slash
    // Writes a file (creating parent directories) and returns its host path.
    std::string write(const std::string& rel, const std::string& contents) const;
    std::string mkdir(const std::string& rel) const;
    std::string read(const std::string& rel) const;
    bool exists(const std::string& rel) const;
    // Names (relative, sorted) of every entry below path, directories with
    // a trailing "/".
    std::vector<std::string> list() const;
};

struct TwnRun {
    int exit_code = -1;                // -1 when killed by a signal or timed out
    int term_signal = 0;               // the signal that ended the program, 0 when it exited
    std::string out;                   // standard output
    std::string err;                   // standard error
    std::vector<std::string> screens;  // @screen dumps (25 lines each, joined by '\n')
    std::vector<std::string> attrs;    // @attr dumps
    std::vector<std::string> statuses; // @status dumps (the line under the screen)
};

struct TwnOptions {
    std::vector<std::string> args; // command-line arguments
    std::vector<std::string> env;  // extra NAME=VALUE (TWNDRIVES, TWNDISK, ...)
    std::string script;            // key script for standard input
    std::string cwd;               // host working directory ("" = current)
    std::string program;           // host path of the program to run ("" = build/twn)
    int timeout_seconds = 60;
    // When not 0: standard input stays open after the script, and once the
    // program waits reading its keys from it (it reads the key script at
    // its first key read) it gets this signal; then its standard input is
    // closed. Tests of the signal handling use it.
    int signal_when_reading_keys = 0;
    // When not 0: the file size limit (RLIMIT_FSIZE) of the run, in bytes,
    // which makes every file behave as on a full disk beyond it.
    unsigned long file_size_limit = 0;
};

// Runs build/twn headless (TWN_HEADLESS=1, TWN_SCREEN set to a temporary
// file whose dumps are split into screens and attrs).
TwnRun run_twn(const TwnOptions& opt);

// Path of the built program.
std::string twn_binary();

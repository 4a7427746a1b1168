// The critical-error and Ctrl-Break handling that both programs link.
//
// On DOS these are interrupt-time handlers. Here the DOS layer reports a
// disk or device error by setting the registered critical-error flag and
// failing the call (the "fail" answer), and interrupt keys never end the
// program (the layer ignores SIGINT and SIGQUIT). The handlers below keep
// the DOS decision rules so that the layer and the tests share them.
#pragma once

#include <cstdint>

// Answers a critical-error handler can give DOS.
enum : int {
    CRITICAL_IGNORE = 0,
    CRITICAL_RETRY = 1,
    CRITICAL_ABORT = 2,
    CRITICAL_FAIL = 3,
    CRITICAL_RETURN_ERROR = -1, // return to the program with error -1 for the call
};

// Bit of the allowed-actions byte that says "fail" is allowed.
constexpr uint8_t CRITICAL_ALLOW_FAIL = 0x08;

// Turns DOS Ctrl-Break checking off, installs the Ctrl-Break handler and
// the critical-error handler, and registers flag as the critical-error
// flag that the DOS layer sets on every critical error.
void install_critical_handlers(int16_t* flag);

// Called for a disk or device error: sets the registered flag and returns
// the answer: CRITICAL_FAIL under DOS 3.1 or later (or a later major
// version whose allowed actions include "fail"), otherwise
// CRITICAL_RETURN_ERROR. Never asks the user, never aborts.
int critical_error_handler(uint16_t dos_version, uint8_t allowed_actions);

// Ctrl-Break: always "continue" (returns 1); it never stops the program.
int ctrl_break_handler();

// The flag registered with the DOS layer, by install_critical_handlers or
// dos_set_critical_flag (nullptr before).
int16_t* critical_flag();
// Clears it; tells whether it is set (no flag: nothing to clear, never set).
void critical_flag_clear();
bool critical_flag_set();

// Every DOS operation that can meet a disk error runs inside one of these:
// it clears the critical-error flag when made (and on restart, before the
// next operation), and hit() tells whether an operation since then met a
// critical error. The flag itself stays set for the callers that read it.
class CriticalErrorWatch {
  public:
    CriticalErrorWatch() { critical_flag_clear(); }
    CriticalErrorWatch(const CriticalErrorWatch&) = delete;
    CriticalErrorWatch& operator=(const CriticalErrorWatch&) = delete;

    bool hit() const { return critical_flag_set(); }
    void restart() { critical_flag_clear(); }
};

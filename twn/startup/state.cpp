/*
 * Defines the one program state, starting from the defaults in ProgramState.
 */
#include "twn/startup/state.h"

ProgramState g_state;

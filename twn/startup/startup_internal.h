// Shared between the files of the start-up module only.
#pragma once

// Set while the program shuts down: the screen is gone, so logging a drive
// no longer refreshes the Selected Disk fields.
extern bool g_quiet_log;

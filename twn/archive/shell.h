// The DOS shell and the results browser, both resting on the program
// runner.
#pragma once

// S: the command interpreter with the temporary files protected; ends the
// program with 255 when they cannot be restored afterwards.
void shell_to_dos();
// Browses a text file five lines at a time. 0 after Esc, -1 no path or the
// file cannot be opened, -2 the file is empty.
int show_results(const char* path, const char* text);

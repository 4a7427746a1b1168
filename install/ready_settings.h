// The settings file the distribution ships: archive definitions for the
// archivers of a Debian host and diff as the text compare program, so a
// new TWN works with archives at once. Programs are named bare ("7Z"):
// TWN looks for them along the PATH at every start and switches off a
// definition whose programs are not all found.
#pragma once

// Fills g_archive_definitions and g_compare_definition with the ready
// settings (every unused byte zero, so the file is the same in every build).
void make_ready_settings();

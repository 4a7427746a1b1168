// The PC reading a key from the terminal backend by name instead of its
// backend record: its layer check must not link.
#include "platform/pc/pc.h"
#include "platform/term/term.h"

void upward_call() {
    term_read_key();
}

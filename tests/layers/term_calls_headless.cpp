// One backend using the other: the terminal backend links only the PC and
// the host DOS view, so its layer check must not link.
#include "platform/headless/headless.h"
#include "platform/term/term.h"

void upward_call() {
    headless_set_script("");
}

// A module of the store's layer that reaches up into the command loop: its
// layer check must not link.
#include "twn/store/store.h"
#include "twn/ui/ui.h"

void upward_call() {
    reset_scan_data();
    command_loop();
}

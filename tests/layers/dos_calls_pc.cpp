// The host DOS view handing the screen over by calling the PC above it:
// its layer check must not link.
#include "platform/dos/dos.h"
#include "platform/pc/pc.h"

void upward_call() {
    pc_suspend();
}

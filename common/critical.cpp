#include "common/critical.h"

#include "platform/dos/dos.h"

namespace {
int16_t g_own_flag = 0;
} // namespace

void install_critical_handlers(int16_t* flag) {
    // The layer already ignores the interrupt keys and reports critical
    // errors through this flag; registering it is the whole installation.
    dos_set_critical_flag(flag ? flag : &g_own_flag);
}

int critical_error_handler(uint16_t dos_version, uint8_t allowed_actions) {
    if (int16_t* flag = critical_flag()) *flag = 1;
    const int major = dos_version >> 8;
    const int minor = dos_version & 0xFF;
    const bool fail_allowed =
        (major == 3 && minor >= 1) || (major > 3 && (allowed_actions & CRITICAL_ALLOW_FAIL));
    return fail_allowed ? CRITICAL_FAIL : CRITICAL_RETURN_ERROR;
}

int ctrl_break_handler() {
    return 1;
}

int16_t* critical_flag() {
    return dos_critical_flag();
}

void critical_flag_clear() {
    if (int16_t* flag = critical_flag()) *flag = 0;
}

bool critical_flag_set() {
    const int16_t* flag = critical_flag();
    return flag && *flag != 0;
}

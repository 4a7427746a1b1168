// The critical-error answer rule and the Ctrl-Break answer.
#include <gtest/gtest.h>

#include "common/critical.h"

namespace {

TEST(CriticalError, AnswerByDosVersionAndAllowedActions) {
    struct Case {
        uint16_t version;
        uint8_t allowed;
        int answer;
    } cases[] = {
        {0x0200, 0x08, CRITICAL_RETURN_ERROR}, // DOS 2 knows no "fail"
        {0x0300, 0x08, CRITICAL_RETURN_ERROR}, // nor does DOS 3.0
        {0x0301, 0x00, CRITICAL_FAIL},         // 3.1 and later 3.x: always fail
        {0x031E, 0x00, CRITICAL_FAIL},
        {0x0500, 0x08, CRITICAL_FAIL}, // later versions: when fail is allowed
        {0x0500, 0x07, CRITICAL_RETURN_ERROR},
    };
    int16_t flag = 0;
    install_critical_handlers(&flag);
    EXPECT_EQ(critical_flag(), &flag);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        flag = 0;
        EXPECT_EQ(critical_error_handler(c.version, c.allowed), c.answer);
        EXPECT_EQ(flag, 1); // always set, never a question
    }
}

TEST(CtrlBreak, AlwaysContinues) {
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ctrl_break_handler(), 1);
}

} // namespace

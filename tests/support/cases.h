// Tables of cases: for_each_case runs a check on every case of a table
// inside a trace naming the case (its place in the table and the printed
// input), so a failure says which case failed.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>

// input is what names a case: a pointer to a member of the case or a
// callable taking the case; its value is printed with the test library's
// printer.
template <typename Table, typename Input, typename Check>
void for_each_case(const Table& cases, Input input, Check check) {
    std::size_t index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE("case " + std::to_string(index++) + ": " +
                     ::testing::PrintToString(std::invoke(input, c)));
        check(c);
    }
}

// Tables of cases: for_each_case runs a check on every case of a table
// inside a trace naming the case (its place in the table and the printed
// input), so a failure says which case failed.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

// A case's input as text: strings quoted, a null string as (null), anything
// else as the test library prints it.
template <typename T> std::string case_text(const T& value) {
    if constexpr (std::is_pointer_v<T> && std::is_convertible_v<T, std::string_view>) {
        if (value == nullptr) return "(null)";
        return ::testing::PrintToString(std::string(value));
    } else {
        return ::testing::PrintToString(value);
    }
}

// input is what names a case: a pointer to a member of the case or a
// callable taking the case; its value is printed by case_text.
template <typename Table, typename Input, typename Check>
void for_each_case(const Table& cases, Input input, Check check) {
    std::size_t index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE("case " + std::to_string(index++) + ": " + case_text(std::invoke(input, c)));
        check(c);
    }
}

#pragma once

#include <gtest/gtest.h>

#include <QString>

#include <string>

// Parameterised cases are named after their own label, so a failure says which
// case failed. Labels are free text; test names may only hold [A-Za-z0-9_].
std::string caseName(const std::string& label);
inline std::string caseName(const char* label)
{
    return caseName(std::string(label ? label : ""));
}
inline std::string caseName(const QString& label)
{
    return caseName(label.toStdString());
}

// Name generator for a table whose rows carry a label member:
//   INSTANTIATE_TEST_SUITE_P(Kinds, KindTest, ValuesIn(kCases), NamedBy<&KindCase::label>());
// Labels must stay distinct after sanitising (gtest rejects duplicate names).
template <auto Member>
struct NamedBy {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const
    {
        return caseName(info.param.*Member);
    }
};

// Same, with the row's index always appended (for tables whose labels repeat).
template <auto Member>
struct NamedByWithIndex {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const
    {
        return caseName(info.param.*Member) + "_" + std::to_string(info.index);
    }
};

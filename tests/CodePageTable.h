// Tables of cases that each name their code page, run as one test per code
// page, so that a code page this system lacks is skipped, saying so, while
// the others still run.
#pragma once

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <string>
#include <vector>

namespace verbalint::test {

// The fixture for a table whose rows (of type Row, with members name and
// codePage) AllRows gives; Rows() are those of the code page under test.
template <typename Row, std::vector<Row> (*AllRows)()>
class CodePageTable : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        const std::string missing = MissingCodePage(GetParam());
        if (!missing.empty()) GTEST_SKIP() << missing;
    }

    std::vector<Row> Rows() const
    {
        std::vector<Row> rows;
        for (Row& row : AllRows()) {
            if (std::string(row.codePage) == GetParam()) rows.push_back(std::move(row));
        }
        return rows;
    }
};

// A test's name for a code page: its letters and digits.
inline std::string CodePageTestName(const testing::TestParamInfo<const char*>& info)
{
    std::string name;
    for (const char* p = info.param; *p != '\0'; ++p) {
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
    }
    return name;
}

// A row in a code page the table is not run in would never run.
template <typename Row, std::size_t N>
void ExpectEveryRowInACodePageRun(const std::vector<Row>& rows, const char* const (&codePages)[N])
{
    for (const Row& row : rows) {
        EXPECT_TRUE(std::any_of(std::begin(codePages), std::end(codePages),
                                [&](const char* cp) { return std::string(cp) == row.codePage; }))
            << row.name << ": " << row.codePage;
    }
}

}  // namespace verbalint::test

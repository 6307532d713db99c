#pragma once

#include <QString>
#include <gtest/gtest.h>

namespace lyr::test {

// The PostgreSQL server of the test run (LYR_TEST_PG, a libpq connection
// string); scripts/test starts a throw-away one. Empty when there is none.
QString postgresTestServer();

// True when the machine has said that it has no PostgreSQL server
// (LYR_TEST_NO_POSTGRES=1). scripts/test never says so.
bool postgresOptedOut();

// What a test says when it finds no server.
inline constexpr const char *kPostgresMissing =
    "no PostgreSQL test server: LYR_TEST_PG is not set (scripts/test starts one; on a machine "
    "without the server set LYR_TEST_NO_POSTGRES=1 to skip these tests)";

} // namespace lyr::test

// In a test (or its SetUp) that needs the PostgreSQL server and has none: the
// test fails, so that a run without the server cannot pass as tested. Only
// where the machine opted out (LYR_TEST_NO_POSTGRES=1) is it skipped.
#define LYR_WITHOUT_POSTGRES_SERVER()                                                              \
    do {                                                                                           \
        if (::lyr::test::postgresOptedOut())                                                       \
            GTEST_SKIP() << ::lyr::test::kPostgresMissing;                                         \
        FAIL() << ::lyr::test::kPostgresMissing;                                                   \
    } while (false)

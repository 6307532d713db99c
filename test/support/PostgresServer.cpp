/*
 * Reads the two environment variables that say whether a PostgreSQL test server exists.
 */
#include "PostgresServer.h"

namespace lyr::test {

QString postgresTestServer()
{
    return qEnvironmentVariable("LYR_TEST_PG");
}

bool postgresOptedOut()
{
    return qEnvironmentVariable("LYR_TEST_NO_POSTGRES") == QLatin1String("1");
}

} // namespace lyr::test

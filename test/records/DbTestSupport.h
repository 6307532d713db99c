#pragma once

#include "TestHome.h"
#include "records/Database.h"
#include "records/Exam.h"
#include "records/Patient.h"

#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

namespace lyr::test {

// The throw-away PostgreSQL server of the test run (env LYR_TEST_PG); empty
// when there is none.
QString postgresServer();
// A database of its own on that server for this test process, created on
// first use and dropped when the process ends; its connection string.
QString postgresTestDatabase();
// Empties every table of the PostgreSQL test database (the schema stays).
void resetPostgresTables();

// The location ("sqlite:PATH" or "postgresql:CONNINFO") of an empty test
// database on the engine: the SQLite file given, or the PostgreSQL test
// database with its tables emptied. Empty when the engine has no test server.
QString emptyTestDatabase(DatabaseEngine engine, const QString &sqliteFile);

// A test run on each engine, with an empty database of its own; skipped on
// PostgreSQL when there is no test server.
class EngineTest : public ::testing::TestWithParam<DatabaseEngine>
{
protected:
    void SetUp() override;
    // The database opened as a workstation of the user, with the lease.
    std::unique_ptr<Database> open(const QString &user = QStringLiteral("anna"),
                                   int leaseMs = 30000);

    QString m_location;
    TestHome m_home;
};

// "SQLite" or "PostgreSQL", the suffix of a test's name.
std::string engineName(const ::testing::TestParamInfo<DatabaseEngine> &info);

// A patient stored on the database (a date of birth when birthDays is not 0).
std::unique_ptr<Patient> storePatient(Database &db, const QString &lastName,
                                      const QString &firstName = {}, int birthDays = 0);
// An audiogram of the patient stored on the database: one threshold at
// 1000 Hz on the right ear at the level.
std::unique_ptr<AudiogramExam> storeAudiogram(Database &db, int patientId, int level = 30);
// The stored record of an exam as the table holds it; empty when there is none.
QByteArray storedRecord(Database &db, int examId);

// Runs a program and reads its standard output line by line.
class Worker
{
public:
    explicit Worker(const QStringList &arguments);
    ~Worker(); // kills the program if it still runs
    Worker(const Worker &) = delete;
    Worker &operator=(const Worker &) = delete;

    // The next line of output; empty when the program ended or the time ran out.
    QString readLine(int timeoutMs = 30000);
    // Writes to the program's standard input.
    void write(const QByteArray &bytes);
    void kill();                      // SIGKILL, then reaps it
    int wait(int timeoutMs = 120000); // exit status, -1 on time-out or crash
    qint64 pid() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

QString workerPath();

} // namespace lyr::test

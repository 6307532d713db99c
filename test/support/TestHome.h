#pragma once

#include <QString>
#include <QTemporaryDir>

namespace lyr::test {

// Gives a test its own settings and data folders, so that nothing touches the
// user's real store or database. The folders vanish with the object.
class TestHome
{
public:
    TestHome();
    ~TestHome();
    TestHome(const TestHome &) = delete;
    TestHome &operator=(const TestHome &) = delete;

    QString path() const { return m_dir.path(); }
    QString configHome() const;
    QString dataHome() const;

private:
    QTemporaryDir m_dir;
    QByteArray m_oldConfig;
    QByteArray m_oldData;
};

// Path of a built program that ctest passes in through the environment
// (LYR_SIM, LYR_ADMIN, LYR_APP); empty when the variable is unset.
QString toolPath(const char *variable);

// The source tree, for fixtures kept beside the tests.
QString sourceDir();

} // namespace lyr::test

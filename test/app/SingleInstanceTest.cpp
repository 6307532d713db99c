/*
 * Tests SingleInstance, which guards one running copy per server name through a local socket. The
 * first object to claim a name listens on it. A later claim on the same name fails and instead
 * sends the listener a raise request, which may carry an activation token, a hand-over file, or
 * both. The tests also cover a socket file left behind without a listener, and the default name
 * derived from the user and the settings profile.
 */
#include "app/SingleInstance.h"

#include "TestHome.h"

#include <QDir>
#include <QSignalSpy>
#include <QUuid>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace lyr;

namespace {

QString uniqueName()
{
    // A fresh random name per test keeps parallel or repeated runs from meeting each other's
    // sockets.
    return QStringLiteral("lyr-test-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

TEST(SingleInstance, SecondClaimAsksTheFirstToComeToTheFront)
{
    const QString name = uniqueName();
    SingleInstance first(name);
    ASSERT_TRUE(first.claim());
    EXPECT_TRUE(first.isListening());
    QSignalSpy raised(&first, &SingleInstance::raiseRequested);

    SingleInstance second(name);
    EXPECT_FALSE(second.claim());
    EXPECT_FALSE(second.isListening());
    // The signal may already have arrived during second.claim(); QSignalSpy::wait only waits for a
    // new emission, so the count is checked first.
    ASSERT_TRUE(raised.count() > 0 || raised.wait(5000));
    EXPECT_EQ(first.raiseRequests(), 1);
}

TEST(SingleInstance, ActivationTokenIsPassedOn)
{
    const QString name = uniqueName();
    SingleInstance first(name);
    ASSERT_TRUE(first.claim());
    QSignalSpy raised(&first, &SingleInstance::raiseRequested);
    // Set before the second instance is built and cleared right after its claim, so the token must
    // be picked up no later than claim().
    qputenv("XDG_ACTIVATION_TOKEN", "token-123");
    SingleInstance second(name);
    EXPECT_FALSE(second.claim());
    qunsetenv("XDG_ACTIVATION_TOKEN");
    ASSERT_TRUE(raised.count() > 0 || raised.wait(5000));
    EXPECT_EQ(raised.at(0).at(0).toByteArray(), QByteArray("token-123"));
}

TEST(SingleInstance, AHandOverFileIsPassedOnWithItsWholePath)
{
    const QString name = uniqueName();
    SingleInstance first(name);
    ASSERT_TRUE(first.claim());
    QSignalSpy raised(&first, &SingleInstance::raiseRequested);
    QSignalSpy handedOver(&first, &SingleInstance::handOverRequested);
    // A name with blanks, umlauts and a line break stays one request.
    const QString file = QStringLiteral("Praxis Übergabe\npatient.gdt");
    SingleInstance second(name);
    second.setHandOverFile(file);
    EXPECT_FALSE(second.claim());
    ASSERT_TRUE(handedOver.count() > 0 || handedOver.wait(5000));
    EXPECT_EQ(raised.count(), 1);
    ASSERT_EQ(handedOver.count(), 1);
    // The relative name is resolved against the current directory, and the whole name is passed
    // on, blanks and line break included.
    EXPECT_EQ(handedOver.at(0).at(0).toString(), QDir::current().absoluteFilePath(file));

    // Without a file only the front is asked for.
    SingleInstance third(name);
    EXPECT_FALSE(third.claim());
    ASSERT_TRUE(raised.count() > 1 || raised.wait(5000));
    // Lets any late handOverRequested be delivered, so the count of 1 really shows that no file
    // was sent.
    QCoreApplication::processEvents();
    EXPECT_EQ(handedOver.count(), 1);
}

TEST(SingleInstance, SocketLeftByACrashedInstanceIsTakenOver)
{
    const QString name = uniqueName();
    // A bound socket without a listener is what a killed instance leaves.
    const QByteArray path = QFile::encodeName(SingleInstance::socketPath(name));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // Strictly less, because the zero-initialised address must keep a terminating NUL after the
    // copied path.
    ASSERT_LT(size_t(path.size()), sizeof(address.sun_path));
    memcpy(address.sun_path, path.constData(), size_t(path.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    ::close(fd);
    // Closing the descriptor leaves the socket file in place with nobody listening; claim() must
    // still succeed on it.
    ASSERT_TRUE(QFile::exists(QString::fromLocal8Bit(path)));

    SingleInstance instance(name);
    EXPECT_TRUE(instance.claim());
    EXPECT_TRUE(instance.isListening());
}

TEST(SingleInstance, NameIsPerUserAndPerSettingsProfile)
{
    QString a;
    {
        test::TestHome home;
        a = SingleInstance::defaultServerName();
        EXPECT_EQ(SingleInstance::defaultServerName(), a);
    }
    test::TestHome other;
    const QString b = SingleInstance::defaultServerName();
    // The default name has the shape kInstanceName, dash, numeric user id, dash, then a part that
    // differs between profiles.
    EXPECT_TRUE(a.startsWith(SingleInstance::kInstanceName + QStringLiteral("-") +
                             QString::number(::getuid()) + QStringLiteral("-")));
    EXPECT_NE(a, b);
}

} // namespace

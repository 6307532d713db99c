#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace lyr {

// Keeps one running workstation per user and settings profile. The first
// process listens on a local socket; a later start finds it there, asks it to
// come to the front and ends without showing anything.
//
// The socket carries the user id and a digest of the settings file in its
// name: sockets live in a folder shared by all users, and a demo or test
// profile must not be taken for the user's running workstation.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    // The one text that names the guard.
    static inline const QString kInstanceName = QStringLiteral("ZIR Quelmar Lyr 2.0");

    explicit SingleInstance(const QString &serverName = defaultServerName(),
                            QObject *parent = nullptr);
    ~SingleInstance() override;

    // kInstanceName + "-" + uid + "-" + digest of the settings file path.
    static QString defaultServerName();
    QString serverName() const { return m_serverName; }

    // True when this is the first instance (it now listens; a listener that
    // cannot be set up is ignored and the instance runs all the same). False
    // when another instance runs: it has been asked to come to the front.
    bool claim();

    bool isListening() const;
    int raiseRequests() const { return m_raiseRequests; }

Q_SIGNALS:
    // Another start asked this instance to come to the front. The token is
    // the desktop's activation token of the other start, if it had one.
    void raiseRequested(const QByteArray &activationToken);

private:
    bool askRunningInstance();
    void acceptConnections();

    QString m_serverName;
    QLocalServer *m_server = nullptr;
    int m_raiseRequests = 0;
};

} // namespace lyr

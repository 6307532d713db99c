#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>
#include <vector>

class QSocketNotifier;

namespace lyr {

// Keeps one running workstation per user and settings profile. The first
// process listens on a Unix socket; a later start finds it there, asks it to
// come to the front and ends without showing anything.
//
// The socket lives in the user's runtime folder ($XDG_RUNTIME_DIR), or in the
// temporary folder where there is none. Its name carries the user id and a
// digest of the settings file, so a demo or test profile is not taken for the
// user's running workstation. The socket is the user's alone (mode 0600), and
// each side checks that the other runs as the same user before it believes it.
//
// raiseRunningInstance() and claim() need no application object: a second
// start ends before it loads the window system. The first instance serves
// requests once the application's event loop exists (serve()).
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
    // Where the socket of a server name lies: the name itself when it is an
    // absolute path, else in the runtime or temporary folder.
    static QString socketPath(const QString &serverName);

    // True when another instance runs: it has been asked to come to the
    // front. Needs no application object, so a second start can end at once.
    bool raiseRunningInstance();
    // True when this is the first instance (it now listens; a listener that
    // cannot be set up is ignored and the instance runs all the same). False
    // when another instance runs: it has been asked to come to the front.
    // Serves at once when an application object exists.
    bool claim();
    // Starts answering other starts; needs the application object.
    void serve();

    // A practice software's hand-over file this start was given ("lyr --gdt
    // FILE"): a running instance is asked to take it as well. A relative
    // path is made absolute here, where it was given.
    void setHandOverFile(const QString &file);

    bool isListening() const { return m_listener >= 0; }
    int raiseRequests() const { return m_raiseRequests; }

Q_SIGNALS:
    // Another start asked this instance to come to the front. The token is
    // the desktop's activation token of the other start, if it had one.
    void raiseRequested(const QByteArray &activationToken);
    // Another start was given a hand-over file (an absolute path) and asks
    // this instance to take it.
    void handOverRequested(const QString &file);

private:
    struct Connection;
    enum class Answer { Running, NotRunning, Stale };
    Answer askRunningInstance() const;
    bool listen();
    void acceptConnections();
    void readConnection(Connection *connection);
    void dropConnection(Connection *connection);

    QString m_serverName;
    QString m_socketPath;
    int m_listener = -1;
    QSocketNotifier *m_listenerNotifier = nullptr;
    std::vector<std::unique_ptr<Connection>> m_connections;
    int m_raiseRequests = 0;
    QByteArray m_handOverFile; // percent-encoded, for the request
};

} // namespace lyr

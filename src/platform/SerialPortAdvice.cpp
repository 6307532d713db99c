/*
 * Turns a failed attempt to open a serial port into a German sentence the user can act on.
 * serialPortOpenProblem and serialPortPermissionProblem first try the port with SerialPort::open
 * in openError, then hand the error number to serialPortFailureText, which picks the message by
 * that number. For EACCES and EPERM, permissionText finds the group that grants access through
 * serialPortGroup. It then tells a user whom the group database lists, but whose process lacks the
 * group, from a user who is not listed at all. Only stat and the password and group databases are
 * read; nothing on the system is changed.
 */
#include "SerialPortAdvice.h"

#include "LyrError.h"
#include "MessageFormat.h"
#include "SerialPort.h"

#include <QByteArray>
#include <cerrno>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace lyr {

namespace {

const QString kDialout = QStringLiteral("dialout");

// The effective user's name comes from the password database, then from $USER, and last the
// numeric uid, so the message always names someone.
QString userName()
{
    if (const passwd *user = ::getpwuid(::geteuid()))
        return QString::fromLocal8Bit(user->pw_name);
    const QString fromEnvironment = qEnvironmentVariable("USER");
    return fromEnvironment.isEmpty() ? QString::number(::geteuid()) : fromEnvironment;
}

// True when the process runs with the group: a user added to it only takes it
// on at the next login.
bool processHasGroup(gid_t group)
{
    // The effective group is checked on its own because POSIX leaves it open whether getgroups
    // includes it.
    if (::getegid() == group)
        return true;
    // The first call, with size 0, asks only for the count; a count of zero or a failure means
    // there are no supplementary groups to search.
    const int count = ::getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    // If this second call fails it answers -1 and the loop does not run, so the answer is false.
    const int got = ::getgroups(count, groups.data());
    for (int i = 0; i < got; ++i)
        if (groups[size_t(i)] == group)
            return true;
    return false;
}

// True when the group database lists the user in the group.
bool userIsListedIn(const QString &user, const QString &groupName)
{
    const QByteArray name = groupName.toLocal8Bit();
    const group *entry = ::getgrnam(name.constData());
    if (!entry)
        return false;
    // The primary group in the password entry counts as membership, because gr_mem lists only the
    // supplementary members.
    if (const passwd *account = ::getpwnam(user.toLocal8Bit().constData()))
        if (account->pw_gid == entry->gr_gid)
            return true;
    for (char **member = entry->gr_mem; member && *member; ++member)
        if (QString::fromLocal8Bit(*member) == user)
            return true;
    return false;
}

QString permissionText(const QString &path)
{
    const QString user = userName();
    const QString groupName = serialPortGroup(path);
    const QByteArray nativeGroup = groupName.toLocal8Bit();
    const group *entry = ::getgrnam(nativeGroup.constData());
    // The hint to log in again is given only when the group exists, the database lists the user
    // and the running process still lacks the group; every other case, including a group that
    // getgrnam cannot find, gets the usermod advice.
    if (entry && userIsListedIn(user, groupName) && !processHasGroup(entry->gr_gid)) {
        return formatMessage(
            QStringLiteral("Keine Berechtigung für den seriellen Port %s. Der Benutzer „%s“ "
                           "wurde in die Gruppe „%s“ aufgenommen, das wird aber erst nach einer "
                           "neuen Anmeldung wirksam: bitte ab- und wieder anmelden."),
            {path, user, groupName});
    }
    return formatMessage(
        QStringLiteral("Keine Berechtigung für den seriellen Port %s: Der Benutzer „%s“ gehört "
                       "nicht zur Gruppe „%s“, deren Mitglieder serielle Ports öffnen dürfen. "
                       "Ein Administrator nimmt ihn mit dem Befehl\n"
                       "    usermod -aG %s %s\n"
                       "in die Gruppe auf; danach muss sich der Benutzer neu anmelden."),
        {path, user, groupName, groupName, user});
}

// Opens the port as the link does and closes it again; the system's error
// number, or 0 when it opens.
int openError(const QString &portName)
{
    // An empty port name counts as opening, so both problem functions answer empty for it.
    if (portName.isEmpty())
        return 0;
    try {
        SerialPort port;
        port.open(portName);
        return 0; // closed again by the destructor
    } catch (const OSError &error) {
        return error.errorNumber();
    }
}

} // namespace

// The device's own group is used only when it may both read and write and is not gid 0; e.g. a
// device with mode 0660 and group uucp yields "uucp", while one with mode 0600 or any failing stat
// yields "dialout".
QString serialPortGroup(const QString &devicePath)
{
    struct stat info = {};
    const QByteArray native = devicePath.toLocal8Bit();
    if (::stat(native.constData(), &info) == 0 && (info.st_mode & S_IRGRP) &&
        (info.st_mode & S_IWGRP) && info.st_gid != 0) {
        if (const group *entry = ::getgrgid(info.st_gid))
            return QString::fromLocal8Bit(entry->gr_name);
    }
    return kDialout;
}

QString serialPortFailureText(const QString &portName, int errorNumber)
{
    // devicePath maps the name as SerialPort::open does, so "COM1" is reported as /dev/ttyS0.
    const QString path = SerialPort::devicePath(portName);
    switch (errorNumber) {
    case EACCES:
    case EPERM:
        return permissionText(path);
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return formatMessage(QStringLiteral("Den seriellen Port %s gibt es nicht. Ist das "
                                            "Audiometer (oder sein USB-Adapter) angeschlossen "
                                            "und der Port in der Konfiguration richtig gewählt?"),
                             {path});
    case EBUSY:
        return formatMessage(QStringLiteral("Der serielle Port %s wird schon von einem anderen "
                                            "Programm benutzt."),
                             {path});
    // SerialPort reports a hang-up during a read or write as EIO, so this text speaks of a lost
    // connection rather than of opening.
    case EIO:
        return formatMessage(QStringLiteral("Der serielle Port %s antwortet nicht mehr: die "
                                            "Verbindung zum Audiometer ist getrennt worden."),
                             {path});
    default:
        return formatMessage(QStringLiteral("Der serielle Port %s lässt sich nicht öffnen."),
                             {path});
    }
}

QString serialPortOpenProblem(const QString &portName)
{
    const int error = openError(portName);
    return error == 0 ? QString() : serialPortFailureText(portName, error);
}

QString serialPortPermissionProblem(const QString &portName)
{
    const int error = openError(portName);
    // Only permission errors produce text; a port that is missing or busy answers empty here.
    return error == EACCES || error == EPERM ? serialPortFailureText(portName, error) : QString();
}

} // namespace lyr

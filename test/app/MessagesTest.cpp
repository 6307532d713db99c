/*
 * Checks the German text layer the user sees: how formatMessage fills placeholders, the captions
 * and buttons of message dialogs, the split into a German sentence and technical details that
 * errorText makes for link, device, system and domain errors, and the advice shown when a serial
 * port will not open. The dialog tests register a handler with whenModal before calling
 * showMessage or showError. That handler records what the box shows and clicks a button, so the
 * call can return without a user. The table-driven tests loop over arrays of cases and stream the
 * failing pattern or errno with each expectation. One test needs Qt's German translation files
 * installed on the system.
 */
#include "GuiTestUtil.h"
#include "app/ErrorDisplay.h"
#include "app/LyrApplication.h"
#include "link/ASyncErrors.h"
#include "link/EAudiometer.h"
#include "platform/LyrError.h"
#include "platform/MessageFormat.h"
#include "platform/SerialPortAdvice.h"
#include "platform/ui/MessageDialog.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTranslator>
#include <cerrno>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

using namespace lyr;
using lyr::test::whenModal;

namespace {

// The cases pin down one left-to-right pass: "%%" collapses to one percent sign only in the
// pattern, so "100%% von %s" gives "100% von a". An argument "%2%%" stays as it is, and an unknown
// "%x" or a trailing lone "%" is left alone.
TEST(MessageFormat, FillsInOnePassFromLeftToRight)
{
    struct Case
    {
        const char *pattern;
        QStringList arguments;
        const char *expected;
    };
    const Case cases[] = {
        {"%s, %s", {QStringLiteral("Müller"), QStringLiteral("Anna")}, "Müller, Anna"},
        // What an argument holds is never filled in again.
        {"%s, %s", {QStringLiteral("Name %1 %s"), QStringLiteral("x")}, "Name %1 %s, x"},
        {"Port %s antwortet nicht.", {QStringLiteral("%2%%")}, "Port %2%% antwortet nicht."},
        {"%d  ", {QStringLiteral("250")}, "250  "},
        {"100%% von %s", {QStringLiteral("a")}, "100% von a"},
        // Missing arguments leave the placeholder; surplus ones are dropped.
        {"%s und %s", {QStringLiteral("eins")}, "eins und %s"},
        {"ohne", {QStringLiteral("x")}, "ohne"},
        {"%x bleibt, %", {}, "%x bleibt, %"},
    };
    // The pattern is streamed with each failure so the failing row of the table can be found.
    for (const Case &c : cases)
        EXPECT_EQ(formatMessage(QString::fromUtf8(c.pattern), c.arguments).toStdString(),
                  c.expected)
            << c.pattern;
}

// Each MessageType maps to its own German caption, and for a Confirmation the caption is the
// dialog's window title.
TEST(MessageDialog, CaptionsAndButtonsAreGerman)
{
    EXPECT_EQ(messageCaption(MessageType::Warning), QStringLiteral("Warnung"));
    EXPECT_EQ(messageCaption(MessageType::Error), QStringLiteral("Fehler"));
    EXPECT_EQ(messageCaption(MessageType::Information), QStringLiteral("Information"));
    EXPECT_EQ(messageCaption(MessageType::Confirmation), QStringLiteral("Bestätigen"));

    QString caption;
    QStringList buttons;
    QString details;
    // The handler answers the dialog by clicking No, and the test expects showMessage to return
    // exactly that button.
    whenModal([&](QWidget *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        ASSERT_TRUE(box);
        caption = box->windowTitle();
        for (QAbstractButton *b : box->buttons())
            buttons << b->text();
        details = box->informativeText();
        box->button(QMessageBox::No)->click();
    });
    Message question;
    question.type = MessageType::Confirmation;
    question.text = QStringLiteral("Untersuchung speichern?");
    // Markup is put into details on purpose: the last expectation requires informativeText to keep
    // the tags verbatim.
    question.details = QStringLiteral("<b>kein Markup</b>");
    question.buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    EXPECT_EQ(showMessage(nullptr, question), QMessageBox::No);
    EXPECT_EQ(caption, QStringLiteral("Bestätigen"));
    // Qt's standard Yes and No buttons carry an "&" mnemonic, so they are matched with it, while
    // "Abbrechen" is matched without one. The joined button list is printed on failure.
    EXPECT_TRUE(buttons.contains(QStringLiteral("&Ja"))) << buttons.join(',').toStdString();
    EXPECT_TRUE(buttons.contains(QStringLiteral("&Nein")));
    EXPECT_TRUE(buttons.contains(QStringLiteral("Abbrechen")));
    EXPECT_EQ(details, QStringLiteral("<b>kein Markup</b>"));
}

TEST(MessageDialog, QtsOwnButtonsSpeakGermanWithTheTranslation)
{
    // The translation is installed into the running qApp; if that returns false, the test stops
    // here with a hint about the missing package.
    ASSERT_TRUE(installQtGermanTranslation(qApp))
        << "qt6-translations-l10n is not installed (scripts/setup installs it)";
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Yes |
                         QDialogButtonBox::No);
    // Mnemonic ampersands are stripped so the check does not depend on which letter the
    // translation marks.
    const auto text = [&](QDialogButtonBox::StandardButton which) {
        return box.button(which)->text().remove(QLatin1Char('&'));
    };
    EXPECT_EQ(text(QDialogButtonBox::Cancel), QStringLiteral("Abbrechen"));
    EXPECT_EQ(text(QDialogButtonBox::Yes), QStringLiteral("Ja"));
    EXPECT_EQ(text(QDialogButtonBox::No), QStringLiteral("Nein"));
}

TEST(ErrorDisplay, DeviceErrorsGetAGermanSentenceWithTheTechnicalTextBeside)
{
    // For link errors, details is "Meldung: " followed by the link's own English message, as in
    // "Meldung: Timeout in GetByte".
    const ErrorText link = errorText(getByteTimeOut());
    EXPECT_TRUE(link.text.startsWith(QStringLiteral("Die Verbindung zum Audiometer")));
    EXPECT_EQ(link.details, QStringLiteral("Meldung: Timeout in GetByte"));

    const ErrorText device = errorText(EAudiometer(QStringLiteral("9000 is an invalid frequency")));
    EXPECT_TRUE(device.text.startsWith(QStringLiteral("Das Audiometer")));
    EXPECT_TRUE(device.details.endsWith(QStringLiteral("9000 is an invalid frequency")));

    // A failed system call with EACCES must name its operation ("Rename x") in details; the errno
    // wording itself is not checked.
    const ErrorText system = errorText(OSError::fromErrno(QStringLiteral("Rename x"), EACCES));
    EXPECT_TRUE(system.text.startsWith(QStringLiteral("Das Betriebssystem")));
    EXPECT_TRUE(system.details.contains(QStringLiteral("Rename x")));

    // The domain's own German texts are shown as they are.
    const ErrorText own = errorText(LyrError(QStringLiteral("Der Datensatz ist gesperrt.")));
    EXPECT_EQ(own.text, QStringLiteral("Der Datensatz ist gesperrt."));
    // A domain error already has German text, so it is shown unchanged and gets no technical
    // details at all.
    EXPECT_TRUE(own.details.isEmpty());
}

TEST(ErrorDisplay, ShownInTheApplicationsCaptionWithBothTexts)
{
    QString caption;
    QString text;
    QString details;
    whenModal([&](QWidget *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        ASSERT_TRUE(box);
        caption = box->windowTitle();
        text = box->text();
        details = box->informativeText();
        box->button(QMessageBox::Ok)->click();
    });
    // With a null parent, the box must still carry kApplicationTitle as its window title, not a
    // caption of the message type.
    showError(nullptr, resyncNotPossible());
    EXPECT_EQ(caption, kApplicationTitle);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Die Verbindung zum Audiometer")));
    EXPECT_EQ(details, QStringLiteral("Meldung: Resync not possible"));
}

// Returns the login name of the effective user from the passwd database, or an empty string if
// that user has no entry. In that case the usermod expectation only checks the bare command
// prefix.
QString thisUser()
{
    const passwd *user = ::getpwuid(::geteuid());
    return user ? QString::fromLocal8Bit(user->pw_name) : QString();
}

TEST(SerialPortAdvice, EachFailureOfOpeningIsSaidInGerman)
{
    struct Case
    {
        int error;
        const char *contains;
    };
    // The bare name "ttyUSB7" is expected to appear as "/dev/ttyUSB7". Permission errors, missing
    // devices, a busy port and a lost connection (EIO) each get their own sentence, and EINVAL
    // gets the "cannot be opened" wording.
    const Case cases[] = {
        {EACCES, "Keine Berechtigung für den seriellen Port /dev/ttyUSB7"},
        {EPERM, "Keine Berechtigung"},
        {ENOENT, "Den seriellen Port /dev/ttyUSB7 gibt es nicht"},
        {ENODEV, "gibt es nicht"},
        {EBUSY, "wird schon von einem anderen Programm benutzt"},
        {EIO, "Verbindung zum Audiometer ist getrennt"},
        {EINVAL, "lässt sich nicht öffnen"},
    };
    // The text is computed a second time only for the failure message, so a mismatch shows the
    // whole sentence.
    for (const Case &c : cases)
        EXPECT_TRUE(serialPortFailureText(QStringLiteral("ttyUSB7"), c.error)
                        .contains(QString::fromUtf8(c.contains)))
            << c.error << ": "
            << serialPortFailureText(QStringLiteral("ttyUSB7"), c.error).toStdString();
}

TEST(SerialPortAdvice, NotPermittedNamesTheGroupAndTheCommand)
{
    // A port that does not exist is guarded by the usual group.
    const QString text = serialPortFailureText(QStringLiteral("ttyUSB7"), EACCES);
    // /dev/ttyUSB7 need not exist on the test machine; serialPortGroup must still answer
    // "dialout", and the text must quote that group in German quotation marks.
    EXPECT_EQ(serialPortGroup(QStringLiteral("/dev/ttyUSB7")), QStringLiteral("dialout"));
    EXPECT_TRUE(text.contains(QStringLiteral("„dialout“"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("usermod -aG dialout ") + thisUser()))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("neu anmelden")));
}

TEST(SerialPortAdvice, APortThatOpensHasNoProblem)
{
    // An empty port name reports no problem. /dev/ptmx exists and any user may open it, so it
    // stands in as a port that opens.
    EXPECT_TRUE(serialPortOpenProblem(QString()).isEmpty());
    EXPECT_TRUE(serialPortOpenProblem(QStringLiteral("/dev/ptmx")).isEmpty());
    EXPECT_TRUE(serialPortOpenProblem(QStringLiteral("/nonexistent/ttyUSB9"))
                    .contains(QStringLiteral("gibt es nicht")));
    // Only a port this user may not open is a matter of permission.
    EXPECT_TRUE(serialPortPermissionProblem(QStringLiteral("/dev/ptmx")).isEmpty());
    // A missing path is reported by serialPortOpenProblem but not as a permission problem.
    EXPECT_TRUE(serialPortPermissionProblem(QStringLiteral("/nonexistent/ttyUSB9")).isEmpty());
}

} // namespace

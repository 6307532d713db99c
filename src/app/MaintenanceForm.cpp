/*
 * Shows the audiometer's service record in a fixed-size dialog that only displays it. Each time
 * stamp goes through maintenanceTimeText, the technician's name is cut to 31 characters, and a
 * mailto link opens the mail program.
 */
#include "MaintenanceForm.h"

#include "platform/OleDate.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace lyr {

QString maintenanceTimeText(double days)
{
    // Only the time of day of the converted stamp is formatted, on a 24-hour clock with a fixed
    // German locale: 45000.75 days is shown as 18:00:00.
    return QLocale(QLocale::German, QLocale::Germany)
        .toString(oledate::toDateTime(days).time(), QStringLiteral("HH:mm:ss"));
}

MaintenanceForm::MaintenanceForm(const MaintenanceInfo &info, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("Wartungsinformationen"));

    m_last = new QLabel(
        QStringLiteral("Letzte Wartung: %1").arg(maintenanceTimeText(info.lastMaintenance)), this);
    m_next = new QLabel(
        QStringLiteral("NächsteWartung: %1").arg(maintenanceTimeText(info.nextMaintenance)), this);
    m_commissioning = new QLabel(
        QStringLiteral("Inbetriebnahme: %1").arg(maintenanceTimeText(info.commissioning)), this);
    m_by = new QLabel(
        QStringLiteral("Wartung durchgeführt von: %1").arg(info.maintainedBy.left(31)), this);

    auto *contact = new QLabel(QStringLiteral("Kundendienst:"), this);
    auto *mail = new QLabel(
        QStringLiteral("<a href=\"mailto:%1\">%1</a>").arg(kServiceMail.toHtmlEscaped()), this);
    mail->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // Activating the link hands the mailto URL to the desktop, which opens the user's mail client.
    connect(mail, &QLabel::linkActivated, this,
            [](const QString &link) { QDesktopServices::openUrl(QUrl(link)); });
    auto *web = new QLabel(kServiceWeb, this);
    // Disabled, so the address is shown greyed out.
    web->setEnabled(false);

    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_last);
    layout->addWidget(m_next);
    layout->addWidget(m_commissioning);
    layout->addWidget(m_by);
    layout->addSpacing(12);
    layout->addWidget(contact);
    layout->addWidget(mail);
    layout->addWidget(web);
    layout->addSpacing(8);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Modal; the record is only shown, never changed, and the exec result is returned.
int editMaintenanceInfo(const MaintenanceInfo &info, QWidget *parent)
{
    MaintenanceForm form(info, parent);
    return form.exec();
}

} // namespace lyr

#pragma once

#include <QDialog>
#include <QString>

class QLabel;

namespace lyr {

// What the audiometer's service record says: three time stamps (days since
// 1899-12-30) and who did the last maintenance (at most 31 characters).
struct MaintenanceInfo
{
    double lastMaintenance = 0;
    double nextMaintenance = 0;
    double commissioning = 0;
    QString maintainedBy;
};

// "Wartungsinformationen": the audiometer's service record and the service
// contact.
class MaintenanceForm : public QDialog
{
    Q_OBJECT
public:
    explicit MaintenanceForm(const MaintenanceInfo &info, QWidget *parent = nullptr);

    static inline const QString kServiceMail = QStringLiteral("service@quelmar.example");
    static inline const QString kServiceWeb = QStringLiteral("www.quelmar.example");

    QLabel *lastLabel() const { return m_last; }
    QLabel *nextLabel() const { return m_next; }
    QLabel *commissioningLabel() const { return m_commissioning; }
    QLabel *maintainedByLabel() const { return m_by; }

private:
    QLabel *m_last = nullptr;
    QLabel *m_next = nullptr;
    QLabel *m_commissioning = nullptr;
    QLabel *m_by = nullptr;
};

// A time stamp in the workstation's time format ("hh:mm:ss").
QString maintenanceTimeText(double days);

int editMaintenanceInfo(const MaintenanceInfo &info, QWidget *parent);

} // namespace lyr

#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;

namespace lyr {

class SettingsStore;

// The site of installation printed on every report.
struct OwnerInfo
{
    static constexpr int kName1Length = 40;
    static constexpr int kName2Length = 30;
    static constexpr int kStreetLength = 35;
    static constexpr int kCityLength = 30;

    QString name1; // practice
    QString name2; // responsible physician
    QString street;
    QString city;

    // Each field cut to its length.
    OwnerInfo truncated() const;
    bool operator==(const OwnerInfo &) const = default;
};

// "\OwnerInfo": a missing value reads as empty, a value of another type
// empties all four.
OwnerInfo loadOwnerInfo(SettingsStore &store);
void saveOwnerInfo(SettingsStore &store, const OwnerInfo &info);

// "Aufstellungsort": the four lines of the site.
class OwnerInfoForm : public QDialog
{
    Q_OBJECT
public:
    explicit OwnerInfoForm(const OwnerInfo &info, QWidget *parent = nullptr);

    OwnerInfo info() const;
    QLineEdit *name1Edit() const { return m_name1; }
    QLineEdit *name2Edit() const { return m_name2; }
    QLineEdit *streetEdit() const { return m_street; }
    QLineEdit *cityEdit() const { return m_city; }

private:
    QLineEdit *m_name1 = nullptr;
    QLineEdit *m_name2 = nullptr;
    QLineEdit *m_street = nullptr;
    QLineEdit *m_city = nullptr;
};

// On OK the four texts are copied back into `info`, each cut to its length.
int editOwnerInfo(OwnerInfo &info, QWidget *parent);

} // namespace lyr

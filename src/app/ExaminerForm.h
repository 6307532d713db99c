#pragma once

#include <QDialog>
#include <QStringList>

class QComboBox;
class QPushButton;

namespace lyr {

class SettingsStore;

// The remembered examiner names under "\ExaminerName", most recent first.
// Names that are empty or missing are skipped; a count that is not an integer
// reads as an empty list.
QStringList loadExaminerNames(SettingsStore &store);
// Writes the count and "EN1".."ENn"; values beyond n stay and are ignored.
void storeExaminerNames(SettingsStore &store, const QStringList &names);
// The list after OK: the chosen entry (selected >= 0) leaves its place and the
// name goes to the front.
QStringList examinerNamesAfterOk(QStringList entries, int selected, const QString &name);

// "Prüfer": choose or type the name of the responsible examiner.
class ExaminerForm : public QDialog
{
    Q_OBJECT
public:
    explicit ExaminerForm(const QStringList &names, QWidget *parent = nullptr);

    static constexpr int kMaxNameLength = 30;

    QComboBox *nameBox() const { return m_names; }
    QPushButton *deleteButton() const { return m_delete; }
    // Index of the entry picked from the list, -1 once the text was typed.
    int selectedIndex() const { return m_selected; }
    QString name() const;
    QStringList entries() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void deleteSelected();

    QComboBox *m_names = nullptr;
    QPushButton *m_delete = nullptr;
    int m_selected = -1;
};

// Runs the examiner dialog on the stored list. On OK the name is returned
// through `name` and the list is stored again.
int editExaminer(QString &name, SettingsStore &store, QWidget *parent);

} // namespace lyr

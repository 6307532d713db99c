#pragma once

#include <QDialog>

class QButtonGroup;

namespace lyr {

// "Untersuchung zuordnen": asks what becomes of results measured while no
// patient is current. Its only button is OK; closing it otherwise means
// "nicht gespeichert werden".
class ExamOwnershipForm : public QDialog
{
    Q_OBJECT
public:
    explicit ExamOwnershipForm(QWidget *parent = nullptr);

    // 0 a new patient, 1 a patient already entered, 2 not stored.
    int choice() const;

private:
    QButtonGroup *m_choices = nullptr;
};

// Shows the dialog; the radio index chosen with OK, else 2.
int askExamOwnership(QWidget *parent);

} // namespace lyr

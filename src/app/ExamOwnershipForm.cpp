/*
 * Builds a modal dialog whose three radio buttons carry the button-group ids 0, 1 and 2, which are
 * also the answer. askExamOwnership() shows the dialog centred on its parent. The constructor
 * preselects id 2, so an unchanged OK still gives a defined answer. choice() reads the checked id,
 * and askExamOwnership() falls back to 2 whenever exec() ends without acceptance.
 */
#include "ExamOwnershipForm.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace lyr {

ExamOwnershipForm::ExamOwnershipForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ExamOwnershipForm"));
    setWindowTitle(QStringLiteral("Untersuchung zuordnen"));
    auto *layout = new QVBoxLayout(this);
    auto *text = new QLabel(QStringLiteral("Um die Untersuchung in der Datenbank speichern zu "
                                           "können, muß die Untersuchung einem Probanden "
                                           "zugeordnet werden."),
                            this);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto *group = new QGroupBox(QStringLiteral("Die Untersuchung soll"), this);
    auto *groupLayout = new QVBoxLayout(group);
    m_choices = new QButtonGroup(this);
    const QString items[] = {QStringLiteral("einem neuen Probanden zugeordnet werden"),
                             QStringLiteral("einem bereits erfassten Probanden zugeordnet werden"),
                             QStringLiteral("nicht gespeichert werden")};
    // The loop index is both the button-group id and the object-name suffix, so
    // "rbChoice0".."rbChoice2" match ids 0..2 in the order of the texts above.
    for (int i = 0; i < 3; ++i) {
        auto *item = new QRadioButton(items[i], group);
        item->setObjectName(QStringLiteral("rbChoice%1").arg(i));
        m_choices->addButton(item, i);
        groupLayout->addWidget(item);
    }
    // A QButtonGroup is exclusive by default, so after this preselection one button stays checked
    // and checkedId() has no unchecked case to report.
    m_choices->button(2)->setChecked(true);
    layout->addWidget(group);
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

int ExamOwnershipForm::choice() const
{
    return m_choices->checkedId();
}

int askExamOwnership(QWidget *parent)
{
    ExamOwnershipForm form(parent);
    if (parent) {
        form.adjustSize();
        // adjustSize() first gives the dialog its final size. A 300x200 dialog over a frame
        // centred at (500,400) then has its top-left at about (350,300).
        form.move(parent->frameGeometry().center() - form.rect().center());
    }
    // Escape and the window's close button reject the dialog; that maps to 2, the same as choosing
    // "nicht gespeichert werden".
    return form.exec() == QDialog::Accepted ? form.choice() : 2;
}

} // namespace lyr

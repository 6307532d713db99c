/*
 * Keeps a most-recent-first list of examiner names in the settings store and lets the user pick,
 * type or delete one in a dialog. editExaminer() loads the list and runs ExaminerForm. On OK it
 * reorders the combo box's remaining entries with examinerNamesAfterOk() and writes them back. The
 * dialog keeps in m_selected either the list index the text came from or -1 for typed text,
 * because that index decides which entry moves to the front.
 */
#include "ExaminerForm.h"

#include "platform/SettingsStore.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace lyr {

namespace {
const QString kKey = kRegistryRoot + QStringLiteral("\\ExaminerName");
const QString kCount = QStringLiteral("hiExaminerNameCount");

// Numbering is 1-based: number 1 gives "EN1".
QString valueName(int number)
{
    return QStringLiteral("EN") + QString::number(number);
}
} // namespace

QStringList loadExaminerNames(SettingsStore &store)
{
    DefaultedRegistry registry(store);
    QStringList names;
    // A missing key gives an empty list rather than a failure.
    if (!registry.openKeyReadOnly(kKey))
        return names;
    const int count = registry.readIntegerDef(kCount, 0);
    for (int i = 1; i <= count; ++i) {
        // Gaps are skipped. With a count of 3 where only EN1 and EN3 exist, the result holds two
        // names.
        if (!registry.valueExists(valueName(i)))
            continue;
        const QString name = registry.readStringDef(valueName(i), QString());
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

void storeExaminerNames(SettingsStore &store, const QStringList &names)
{
    Registry registry(store);
    registry.openKey(kKey, true);
    // Entries above the new count are left in the store but never read, since loading stops at the
    // count.
    registry.writeInteger(kCount, int(names.size()));
    for (int i = 0; i < names.size(); ++i)
        registry.writeString(valueName(i + 1), names[i]);
}

QStringList examinerNamesAfterOk(QStringList entries, int selected, const QString &name)
{
    // An index of -1 or out of range removes nothing. Entries {A,B,C} with selected 1 and name "B"
    // give {B,A,C}; selected -1 with "D" gives {D,A,B,C}. A typed name equal to a stored one ends
    // up twice.
    if (selected >= 0 && selected < entries.size())
        entries.removeAt(selected);
    entries.prepend(name);
    return entries;
}

ExaminerForm::ExaminerForm(const QStringList &names, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("Prüfer"));

    m_names = new QComboBox(this);
    m_names->setEditable(true);
    // The combo box never adds typed text to the list itself; only examinerNamesAfterOk() adds the
    // name.
    m_names->setInsertPolicy(QComboBox::NoInsert);
    m_names->setDuplicatesEnabled(true); // Enter must not pick a stored name for a typed one
    m_names->setCompleter(nullptr);      // a typed name is never completed to a stored one
    m_names->setMinimumContentsLength(kMaxNameLength);
    m_names->lineEdit()->setMaxLength(kMaxNameLength);
    m_names->addItems(names);
    if (!names.isEmpty()) {
        // The first stored name is preselected with index 0, so OK without changes keeps it at the
        // front.
        m_names->setCurrentIndex(0);
        m_selected = 0;
    } else {
        m_names->setEditText(QString());
    }
    // activated is sent only for a user's pick from the list.
    connect(m_names, &QComboBox::activated, this, [this](int index) { m_selected = index; });
    // textEdited is sent only for user typing, not for setEditText(), so deleteSelected() resets
    // the index itself.
    connect(m_names->lineEdit(), &QLineEdit::textEdited, this, [this] { m_selected = -1; });
    // Enter confirms the dialog; the combo box would otherwise look the text
    // up in the list and take a typed name for the stored entry.
    m_names->lineEdit()->installEventFilter(this);

    auto *label = new QLabel(QStringLiteral("&Name:"), this);
    label->setBuddy(m_names);

    m_delete = new QPushButton(QStringLiteral("Löschen"), this);
    // Not auto-default, so Enter never triggers a delete.
    m_delete->setAutoDefault(false);
    connect(m_delete, &QPushButton::clicked, this, &ExaminerForm::deleteSelected);
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto *cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(m_names, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_delete);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

bool ExaminerForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_names->lineEdit() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Accepting here keeps the typed text as the name instead of letting the combo box
            // switch to a matching list item.
            accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

QString ExaminerForm::name() const
{
    return m_names->currentText();
}

QStringList ExaminerForm::entries() const
{
    QStringList result;
    for (int i = 0; i < m_names->count(); ++i)
        result << m_names->itemText(i);
    return result;
}

void ExaminerForm::deleteSelected()
{
    // Deleting needs an entry picked from the list; after typing, nothing is removed but the text
    // is still cleared.
    if (m_selected >= 0 && m_selected < m_names->count())
        m_names->removeItem(m_selected);
    // Cleared so that a second click does not remove the entry that moved into the same index.
    m_selected = -1;
    m_names->setEditText(QString());
}

int editExaminer(QString &name, SettingsStore &store, QWidget *parent)
{
    ExaminerForm form(loadExaminerNames(store), parent);
    const int result = form.exec();
    if (result == QDialog::Accepted) {
        name = form.name();
        // An empty name is stored as well; loadExaminerNames() skips it on the next load.
        storeExaminerNames(store, examinerNamesAfterOk(form.entries(), form.selectedIndex(), name));
    }
    // On Cancel neither the name nor the stored list changes.
    return result;
}

} // namespace lyr

/*
 * Shows a window with a tree on the left and a list on the right. The tree holds patients from a
 * typed name on, each with its exams; the list shows either those patients or one patient's exams,
 * in one of four view styles. fillTree queries the database and copies each patient's and exam's
 * fields into item data. showPatients and showExams then build the list from that tree data alone,
 * so the list is only as fresh as the last fill. The commands (load, edit, delete, export, drag)
 * act on the selected row's record number, through hooks or record objects, and most refill the
 * tree afterwards. Column widths are kept per list kind across switches and are written to the
 * user settings with the window geometry on close.
 */
#include "DatabaseExplorerForm.h"

#include "gdt/GdtExport.h"
#include "gdt/GdtFile.h"
#include "platform/LyrError.h"
#include "platform/MessageFormat.h"
#include "platform/OleDate.h"
#include "platform/SettingsStore.h"
#include "platform/ui/MessageDialog.h"
#include "records/Database.h"
#include "records/DatabaseErrors.h"
#include "records/Exam.h"
#include "records/ExamRecord.h"
#include "records/Patient.h"
#include "records/PatientText.h"
#include "records/RecordDrag.h"
#include "records/ui/ExplorerIcons.h"
#include "records/ui/Notice.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCollator>
#include <QDrag>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <QtEndian>
#include <algorithm>
#include <cstdlib>

namespace lyr {

namespace {

// This cap is passed to listByName on every fill, so the tree holds at most this many patients.
constexpr int kMaximumPatients = 20;
// Typing waits this long before the tree is filled: one fill per word, not
// one per key.
constexpr int kTypingMs = 200;

// Values carried by tree and list items.
enum Role {
    KindRole = Qt::UserRole + 1, // 0 root, 1 patient, 2 exam
    NumberRole,
    ExamTypeRole,
    PatientRole, // an exam's patient
    // The value sortList compares is a QString (by collator), a QStringList (element by element),
    // or anything else as a double.
    SortRole,
};

// saveState and restoreState keep geometry, view style, splitter width and both column-width lists
// under this key.
const QString kStateKey = kRegistryRoot + QStringLiteral("\\DBExplState");

const QString kConfirmDelete =
    QStringLiteral("Gelöschte Datensätze können nicht wiederhergestellt werden.\r\nWollen Sie den "
                   "Datensatz dennoch löschen?");
const QString kEditRefusedOther =
    QStringLiteral("Eine Änderung der persönlichen Daten dieses Probanden\r\nist zur Zeit nicht "
                   "möglich, da sie im Moment an einem anderen\r\nArbeitsplatz von %s eingesehen "
                   "werden");
const QString kDeleteRefusedOwn =
    QStringLiteral("Solange Sie Untersuchungen dieses Probanden einsehen,\r\nist ein Löschen der "
                   "persönlichen Daten nicht möglich.");
const QString kEditRefusedOwn =
    QStringLiteral("Solange Sie Untersuchungen dieses Probanden einsehen,\r\nist eine Änderung der "
                   "persönlichen Daten nicht möglich.");

// A picture of -1 leaves the item without an icon. Kind and number are what the commands and
// selection code read back.
QStandardItem *item(const QString &text, int kind, int number, int picture = -1)
{
    auto *i = new QStandardItem(text);
    if (picture >= 0)
        i->setIcon(explorericons::icon(picture));
    i->setEditable(false);
    i->setData(kind, KindRole);
    i->setData(number, NumberRole);
    return i;
}

// Built once on first use and shared by every sort comparison; German rules, case ignored.
QCollator &germanCollator()
{
    static QCollator collator = [] {
        QCollator c{QLocale(QLocale::German, QLocale::Germany)};
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator;
}

int sexPicture(bool male)
{
    return male ? explorericons::MalePatient : explorericons::FemalePatient;
}

// Column widths as stored: little-endian 32-bit numbers.
QByteArray columnBytes(const QList<int> &widths)
{
    QByteArray bytes(widths.size() * 4, '\0');
    for (qsizetype i = 0; i < widths.size(); ++i)
        qToLittleEndian<qint32>(widths.at(i), bytes.data() + i * 4);
    return bytes;
}

// Passes -2 for each column as the default data and raises any stored value below -2 to -2. The
// result always has count entries, which applyColumns reads as: -2 header hint, -1 content hint,
// otherwise pixels.
QList<int> readColumns(const DefaultedRegistry &r, const QString &name, int count)
{
    std::vector<qint32> defaults(size_t(count), qToLittleEndian<qint32>(-2));
    std::vector<qint32> stored = defaults;
    r.readBinaryDataDef(name, stored.data(), defaults.data(), count * 4);
    QList<int> widths;
    for (qint32 w : stored)
        widths << std::max(-2, int(qFromLittleEndian(w)));
    return widths;
}

} // namespace

// The four speech exam types share one file. Any other type gives an empty name, which
// exportSelected treats as nothing to write.
QString ExplorerSettings::resultFileName(int examType) const
{
    switch (examType) {
    case etAudiogram:
        return audiogramFile;
    case etFowler:
        return fowlerFile;
    case etFixedBekesy:
        return fixedBekesyFile;
    case etFreiburg:
    case etMarburg:
    case etMainz:
    case etGoettingen:
        return speechFile;
    default:
        return {};
    }
}

// ", " follows the street only when there is one: ("", "12345", "Town") gives "12345 Town".
QString DatabaseExplorerForm::addressText(const QString &street, const QString &zip,
                                          const QString &city)
{
    return street + (street.isEmpty() ? QString() : QStringLiteral(", ")) + zip +
           QStringLiteral(" ") + city;
}

// The window is deleted when closed. Its state is restored before the first fill, which starts at
// "A".
DatabaseExplorerForm::DatabaseExplorerForm(Database &database, ExplorerHooks hooks, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_db(database)
    , m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("DataBaseExplorerForm"));
    setWindowTitle(QStringLiteral("Lyr Datenbank Explorer"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(656, 440);

    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    auto *nameLabel = new QLabel(QStringLiteral("&Nachname:"), this);
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("PatientNameEdit"));
    nameLabel->setBuddy(m_name);
    top->addWidget(nameLabel);
    top->addWidget(m_name, 1);
    m_editButton = new QToolButton(this);
    m_editButton->setObjectName(QStringLiteral("EditPatientSpeedButton"));
    m_editButton->setText(QStringLiteral("Ändern"));
    m_editButton->setToolTip(QStringLiteral("Daten ändern"));
    m_editButton->setEnabled(false);
    top->addWidget(m_editButton);
    // The button index doubles as the ViewStyle value, so this order has to match the enum, which
    // restoreState and saveState store as an integer.
    const char *styleNames[] = {"IconViewSpeedButton", "SmallIconViewSpeedButton",
                                "ListViewSpeedButton", "DetailViewSpeedButton"};
    const char *styleHints[] = {"grosse Icons", "kleine Icons", "Liste", "Details"};
    for (int i = 0; i < 4; ++i) {
        auto *b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(styleNames[i]));
        b->setText(QString::fromUtf8(styleHints[i]));
        b->setToolTip(QString::fromUtf8(styleHints[i]));
        b->setCheckable(true);
        b->setAutoExclusive(true);
        connect(b, &QToolButton::clicked, this, [this, i] { setViewStyle(ViewStyle(i)); });
        top->addWidget(b);
        m_styleButtons[i] = b;
    }
    m_styleButtons[0]->setChecked(true);
    layout->addLayout(top);

    m_splitter = new QSplitter(this);
    auto *left = new QWidget(m_splitter);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(new QLabel(QStringLiteral("Probanden"), left));
    m_tree = new QStandardItemModel(this);
    m_treeView = new QTreeView(left);
    m_treeView->setObjectName(QStringLiteral("TreeView"));
    m_treeView->setHeaderHidden(true);
    m_treeView->setRootIsDecorated(false);
    m_treeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_treeView->setModel(m_tree);
    leftLayout->addWidget(m_treeView);
    auto *right = new QWidget(m_splitter);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    m_listHeader = new QLabel(right);
    m_listHeader->setObjectName(QStringLiteral("ListHeader"));
    rightLayout->addWidget(m_listHeader);
    m_list = new QStandardItemModel(this);
    m_list->setSortRole(SortRole);
    auto *views = new QStackedWidget(right);
    m_icons = new QListView(views);
    m_details = new QTreeView(views);
    m_details->setRootIsDecorated(false);
    m_details->setSortingEnabled(false);
    // Columns keep the widths they are given; none takes the rest.
    m_details->header()->setStretchLastSection(false);
    m_details->header()->setSectionsClickable(true);
    m_details->header()->setSortIndicatorShown(true);
    connect(m_details->header(), &QHeaderView::sectionClicked, this,
            &DatabaseExplorerForm::sortList);
    m_icons->setMovement(QListView::Static);
    for (QAbstractItemView *v :
         {static_cast<QAbstractItemView *>(m_icons), static_cast<QAbstractItemView *>(m_details)}) {
        v->setModel(m_list);
        v->setEditTriggers(QAbstractItemView::NoEditTriggers);
        v->setSelectionMode(QAbstractItemView::SingleSelection);
        v->setSelectionBehavior(QAbstractItemView::SelectRows);
        // The built-in drag is off because eventFilter starts its own drag, carrying the selected
        // record.
        v->setDragEnabled(false); // drags start here, carrying a record
        v->setContextMenuPolicy(Qt::CustomContextMenu);
        // The view is filtered for the Delete key, and its viewport for the mouse press and move
        // that start a drag.
        v->viewport()->installEventFilter(this);
        v->installEventFilter(this);
        connect(v, &QAbstractItemView::doubleClicked, this, [this] { defaultAction(); });
        connect(v, &QWidget::customContextMenuRequested, this,
                &DatabaseExplorerForm::showContextMenu);
        views->addWidget(v);
    }
    // Both views get the handler because either one may be the visible one. Editing is offered
    // only for a selected row in the patient list.
    connect(m_icons->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        m_editButton->setEnabled(m_mode == ViewMode::Patients && selectedNumber() != -1);
    });
    connect(m_details->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        m_editButton->setEnabled(m_mode == ViewMode::Patients && selectedNumber() != -1);
    });
    rightLayout->addWidget(views);
    m_splitter->setStretchFactor(1, 1);
    layout->addWidget(m_splitter, 1);

    auto *status = new QStatusBar(this);
    for (int i = 0; i < 2; ++i) {
        m_panels[i] = new QLabel(status);
        m_panels[i]->setObjectName(QStringLiteral("ExplorerPanel%1").arg(i));
        m_panels[i]->setMinimumWidth(i == 0 ? 170 : 50);
        status->addWidget(m_panels[i], i);
    }
    layout->addWidget(status);

    m_typing = new QTimer(this);
    m_typing->setSingleShot(true);
    m_typing->setInterval(kTypingMs);
    // An empty name field leaves the tree as it was.
    connect(m_typing, &QTimer::timeout, this, [this] {
        if (!m_name->text().isEmpty())
            fillTree(m_name->text());
    });
    // Each keystroke restarts the single-shot timer, so the fill runs only after kTypingMs without
    // typing.
    connect(m_name, &QLineEdit::textChanged, m_typing, qOverload<>(&QTimer::start));
    connect(m_editButton, &QToolButton::clicked, this, &DatabaseExplorerForm::editSelectedPatient);
    // Tree selection drives the list: a patient node or an exam node shows that patient's exams,
    // and the root shows the patients.
    connect(m_treeView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                const int kind = current.data(KindRole).toInt();
                if (kind == 1)
                    showExams(current.data(NumberRole).toInt());
                else if (kind == 2)
                    showExams(current.data(PatientRole).toInt());
                else
                    showPatients();
            });
    applyViewStyle(LargeIcons);
    restoreState();
    fillTree(QStringLiteral("A"));
}

DatabaseExplorerForm::~DatabaseExplorerForm() = default;

// Details uses the tree view; the other three styles share the list view in different modes.
QAbstractItemView *DatabaseExplorerForm::listView() const
{
    return m_style == Details ? static_cast<QAbstractItemView *>(m_details)
                              : static_cast<QAbstractItemView *>(m_icons);
}

void DatabaseExplorerForm::setViewStyle(ViewStyle style)
{
    applyViewStyle(style);
    // Choosing Details by button resets each column to its header hint. applyViewStyle alone, as
    // restoreState calls it, keeps the remembered widths.
    if (style == Details)
        applyColumns(QList<int>(m_list->columnCount(), -2));
}

void DatabaseExplorerForm::applyViewStyle(ViewStyle style)
{
    m_style = style;
    m_styleButtons[style]->setChecked(true);
    m_icons->setObjectName(QString());
    m_details->setObjectName(QString());
    // Only the visible view carries the drag source name, so a drop target that checks the name
    // sees the view in use.
    listView()->setObjectName(RecordDrag::kSourceName);
    auto *stack = static_cast<QStackedWidget *>(m_icons->parentWidget());
    stack->setCurrentWidget(listView());
    switch (style) {
    case LargeIcons:
        m_icons->setViewMode(QListView::IconMode);
        m_icons->setIconSize(QSize(32, 32));
        break;
    case SmallIcons:
        m_icons->setViewMode(QListView::IconMode);
        m_icons->setIconSize(QSize(16, 16));
        break;
    case List:
        m_icons->setViewMode(QListView::ListMode);
        m_icons->setIconSize(QSize(16, 16));
        break;
    case Details:
        break;
    }
    // Applied again after the mode change, so items cannot be moved around inside the icon view.
    m_icons->setMovement(QListView::Static);
}

// Searches the root's children linearly. It returns null when the tree is empty or the patient is
// not among the patients shown.
QStandardItem *DatabaseExplorerForm::patientNode(int patient) const
{
    QStandardItem *root = m_tree->item(0);
    if (!root)
        return nullptr;
    for (int r = 0; r < root->rowCount(); ++r)
        if (root->child(r)->data(NumberRole).toInt() == patient)
            return root->child(r);
    return nullptr;
}

// "Meier,Hans" gives last name "Meier" and first name "Hans". Text without a comma is all last
// name, and any space after the comma is kept in the first name.
void DatabaseExplorerForm::fillTree(const QString &text)
{
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    const QString last = comma < 0 ? text : text.left(comma);
    const QString first = comma < 0 ? QString() : text.mid(comma + 1);
    // The new tree is built aside: a failure on the way keeps the old one.
    auto root = std::unique_ptr<QStandardItem>(
        item(QStringLiteral("Probanden ab ") + last, 0, -1, explorericons::Root));
    // listByName starts from the nearest key, so the tree holds up to kMaximumPatients names in
    // order from there, not only exact matches.
    const auto patients = m_db.patients().listByName(last, first, kMaximumPatients);
    int exams = 0;
    for (const auto &p : patients) {
        QStandardItem *node =
            item(formatMessage(QStringLiteral("%s %s"), {p->LastName, p->FirstName}), 1, p->ID,
                 sexPicture(p->SexMale));
        node->setData(p->SexMale, Qt::UserRole + 20);
        node->setData(p->LastName, Qt::UserRole + 21);
        node->setData(p->FirstName, Qt::UserRole + 22);
        node->setData(p->HasDateOfBirth ? QVariant(p->DateOfBirth) : QVariant(), Qt::UserRole + 23);
        node->setData(p->Street, Qt::UserRole + 24);
        node->setData(p->ZipCode, Qt::UserRole + 25);
        node->setData(p->City, Qt::UserRole + 26);
        // Each patient costs one further query for its exam headers.
        for (const auto &e : p->listExams()) {
            QStandardItem *examNode =
                item(formatMessage(QStringLiteral("%s %s"),
                                   {examTypeName(e->ExamType),
                                    patienttext::formatDateTime(oledate::toDateTime(e->Creation),
                                                                QStringLiteral("d.mm yyyy"))}),
                     2, e->ID, explorericons::indexOfExamType(e->ExamType));
            examNode->setData(int(e->ExamType), ExamTypeRole);
            examNode->setData(p->ID, PatientRole);
            // The creation time stays a day count, so showExams can both format it and sort by it.
            examNode->setData(e->Creation, Qt::UserRole + 30);
            examNode->setData(e->Examiner, Qt::UserRole + 31);
            examNode->setData(e->Comment, Qt::UserRole + 32);
            node->appendRow(examNode);
            ++exams;
        }
        root->appendRow(node);
    }
    // The status totals are the patient record count and the record count of the adapter for
    // etAudiogram; without that adapter the exam total stays 0.
    const int patientCount = m_db.patients().recordCount();
    int examCount = 0;
    if (ExamStatementAdapter *a = m_db.examAdapter(etAudiogram))
        examCount = a->recordCount();
    const int shownPatients = root->rowCount();
    // The old tree is cleared only now, after every query has succeeded.
    m_tree->clear();
    m_tree->appendRow(root.release());
    m_treeView->expand(m_tree->index(0, 0));
    m_panels[0]->setText(
        QStringLiteral("%1 von %2 Probanden").arg(shownPatients).arg(patientCount));
    m_panels[1]->setText(QStringLiteral("%1 von %2 Untersuchungen").arg(exams).arg(examCount));
    // The list follows the new tree: the same patient's exams if the patient
    // is still there, else the patients.
    if (m_mode == ViewMode::Exams && patientNode(m_examsOf))
        showExams(m_examsOf);
    else
        showPatients();
    Q_EMIT filled();
}

// Builds the list from the tree's node data without touching the database. rememberColumns runs
// before clear so the widths of the list being replaced are kept.
void DatabaseExplorerForm::showPatients()
{
    m_mode = ViewMode::Patients;
    m_examsOf = -1;
    m_listHeader->setText(QStringLiteral("Probanden"));
    rememberColumns();
    m_list->clear();
    m_list->setHorizontalHeaderLabels(
        {QStringLiteral("Name"), QStringLiteral("Geburtsdatum"), QStringLiteral("Adresse")});
    QStandardItem *root = m_tree->item(0);
    for (int r = 0; root && r < root->rowCount(); ++r) {
        const QStandardItem *node = root->child(r);
        const int id = node->data(NumberRole).toInt();
        const QString last = node->data(Qt::UserRole + 21).toString();
        const QString first = node->data(Qt::UserRole + 22).toString();
        const QVariant birth = node->data(Qt::UserRole + 23);
        const QString street = node->data(Qt::UserRole + 24).toString();
        const QString zip = node->data(Qt::UserRole + 25).toString();
        const QString city = node->data(Qt::UserRole + 26).toString();
        QStandardItem *name = item(formatMessage(QStringLiteral("%s, %s"), {last, first}), 1, id,
                                   sexPicture(node->data(Qt::UserRole + 20).toBool()));
        // Sort values: the name by its text, birth by day count, and the address by city, then
        // zip, then street.
        name->setData(name->text(), SortRole);
        QStandardItem *date = item(
            birth.isValid()
                ? patienttext::formatDateTime(QDateTime(oledate::toDate(birth.toDouble()), QTime()),
                                              QStringLiteral("d.mmmm yyyy"))
                : QString(),
            1, id);
        // An unknown birth date sorts as -1e9, before every real date in ascending order.
        date->setData(birth.isValid() ? birth.toDouble() : -1e9, SortRole);
        QStandardItem *address = item(addressText(street, zip, city), 1, id);
        address->setData(QStringList{city, zip, street}, SortRole);
        m_list->appendRow({name, date, address});
    }
    applyColumns(m_patientCols);
    m_columns = Columns::Patients;
    // m_sortColumn is 1-based and its sign gives the direction: 1 is the first column ascending.
    // sortList(-1) applies it without toggling.
    m_sortColumn = 1;
    sortList(-1);
    m_editButton->setEnabled(false);
}

void DatabaseExplorerForm::showExams(int patient)
{
    // A patient no longer in the tree falls back to the patient list.
    const QStandardItem *node = patientNode(patient);
    if (!node) {
        showPatients();
        return;
    }
    m_mode = ViewMode::Exams;
    m_examsOf = patient;
    const QVariant birth = node->data(Qt::UserRole + 23);
    m_listHeader->setText(formatMessage(
        QStringLiteral("Untersuchungen von %s %s  %s  %s %s"),
        {node->data(Qt::UserRole + 22).toString(), node->data(Qt::UserRole + 21).toString(),
         birth.isValid() ? patienttext::formatDate(oledate::toDate(birth.toDouble())) : QString(),
         node->data(Qt::UserRole + 24).toString(), node->data(Qt::UserRole + 26).toString()}));
    rememberColumns();
    m_list->clear();
    QStringList columns{QStringLiteral("Name"), QStringLiteral("Typ"), QStringLiteral("Datum"),
                        QStringLiteral("Prüfer")};
    // The comment column is optional; applyColumns stops at the shorter of the column count and
    // the widths list.
    if (m_commentColumn)
        columns << QStringLiteral("Kommentar");
    m_list->setHorizontalHeaderLabels(columns);
    for (int r = 0; r < node->rowCount(); ++r) {
        const QStandardItem *e = node->child(r);
        const int id = e->data(NumberRole).toInt();
        const int type = e->data(ExamTypeRole).toInt();
        const QDateTime created = oledate::toDateTime(e->data(Qt::UserRole + 30).toDouble());
        QStandardItem *name = item(
            formatMessage(QStringLiteral("%s %s"),
                          {examTypeName(type),
                           patienttext::formatDateTime(created, QStringLiteral("dd.mm.yyyy"))}),
            2, id, explorericons::indexOfExamType(type));
        name->setData(name->text(), SortRole);
        QStandardItem *typeItem = item(examTypeName(type), 2, id);
        typeItem->setData(typeItem->text(), SortRole);
        QStandardItem *date =
            item(patienttext::formatDateTime(created, QStringLiteral("d.mmm.yyyy hh:nn")), 2, id);
        // The date column sorts by the raw day count, not by the formatted text.
        date->setData(e->data(Qt::UserRole + 30), SortRole);
        QStandardItem *examiner = item(e->data(Qt::UserRole + 31).toString(), 2, id);
        examiner->setData(examiner->text(), SortRole);
        QList<QStandardItem *> row{name, typeItem, date, examiner};
        if (m_commentColumn) {
            QStandardItem *comment = item(e->data(Qt::UserRole + 32).toString(), 2, id);
            comment->setData(comment->text(), SortRole);
            row << comment;
        }
        // Every cell carries the exam type, so selectedExamType works whichever cell is current.
        for (QStandardItem *i : row)
            i->setData(type, ExamTypeRole);
        m_list->appendRow(row);
    }
    applyColumns(m_examCols);
    m_columns = Columns::Exams;
    m_sortColumn = 1;
    sortList(-1);
    m_editButton->setEnabled(false);
}

// Only the exam list depends on the setting, and it is rebuilt at once if it is showing.
void DatabaseExplorerForm::setCommentColumn(bool on)
{
    if (on == m_commentColumn)
        return;
    m_commentColumn = on;
    if (m_mode == ViewMode::Exams)
        showExams(m_examsOf);
}

// Copies the Details header widths into the list of the kind now shown. When neither kind has been
// shown yet, nothing is copied.
void DatabaseExplorerForm::rememberColumns()
{
    QList<int> *widths = m_columns == Columns::Patients ? &m_patientCols
                         : m_columns == Columns::Exams  ? &m_examCols
                                                        : nullptr;
    if (!widths)
        return;
    for (int c = 0; c < m_list->columnCount() && c < widths->size(); ++c)
        (*widths)[c] = m_details->header()->sectionSize(c);
}

// Each width picks the size: -1 sizes to the content, -2 or less takes the header hint, and
// anything else is pixels.
void DatabaseExplorerForm::applyColumns(const QList<int> &widths)
{
    QHeaderView *header = m_details->header();
    for (int c = 0; c < m_list->columnCount() && c < widths.size(); ++c) {
        const int w = widths.at(c);
        header->resizeSection(
            c, w == -1   ? static_cast<QAbstractItemView *>(m_details)->sizeHintForColumn(c)
               : w <= -2 ? header->sectionSizeHint(c)
                         : w);
    }
}

// rememberColumns runs first so the result includes the widths now on screen.
QList<int> DatabaseExplorerForm::patientColumnWidths()
{
    rememberColumns();
    return m_patientCols;
}

QList<int> DatabaseExplorerForm::examColumnWidths()
{
    rememberColumns();
    return m_examCols;
}

// Example: with m_sortColumn 2, a click on index 1 gives -2 (the same column, descending), while a
// click on index 0 gives 1 (ascending).
void DatabaseExplorerForm::sortList(int clickedColumn)
{
    if (clickedColumn >= 0) {
        // A click on the sort column flips the order; another column sorts
        // ascending.
        m_sortColumn =
            std::abs(m_sortColumn) == clickedColumn + 1 ? -m_sortColumn : clickedColumn + 1;
    }
    const int column = std::abs(m_sortColumn) - 1;
    const bool descending = m_sortColumn < 0;
    // Rows are taken out, ordered by their sort values and put back.
    QList<QList<QStandardItem *>> rows;
    // takeRow removes the items without deleting them; they are appended again in sorted order.
    while (m_list->rowCount() > 0)
        rows.append(m_list->takeRow(0));
    const auto less = [column](const QList<QStandardItem *> &a, const QList<QStandardItem *> &b) {
        const QVariant x = a.at(column)->data(SortRole);
        const QVariant y = b.at(column)->data(SortRole);
        // Lists are compared element by element; an equal common prefix counts as equal.
        if (x.typeId() == QMetaType::QStringList) {
            const QStringList xs = x.toStringList();
            const QStringList ys = y.toStringList();
            for (qsizetype i = 0; i < xs.size() && i < ys.size(); ++i)
                if (const int c = germanCollator().compare(xs.at(i), ys.at(i)); c != 0)
                    return c < 0;
            return false;
        }
        if (x.typeId() == QMetaType::QString)
            return germanCollator().compare(x.toString(), y.toString()) < 0;
        return x.toDouble() < y.toDouble();
    };
    // Descending swaps the arguments instead of negating the result, so tied rows keep their
    // previous order under stable_sort in both directions.
    std::stable_sort(rows.begin(), rows.end(), [&](const auto &a, const auto &b) {
        return descending ? less(b, a) : less(a, b);
    });
    for (const auto &row : rows)
        m_list->appendRow(row);
    m_details->header()->setSortIndicator(column,
                                          descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

// Returns -1 when there is no current row or it is not selected. Otherwise the number is a patient
// ID or an exam ID, depending on the mode.
int DatabaseExplorerForm::selectedNumber() const
{
    const QModelIndex i = listView()->currentIndex();
    return i.isValid() && listView()->selectionModel()->isSelected(i) ? i.data(NumberRole).toInt()
                                                                      : -1;
}

// Patient rows carry no exam type, so this gives 0 for them.
int DatabaseExplorerForm::selectedExamType() const
{
    return listView()->currentIndex().data(ExamTypeRole).toInt();
}

// Matches the record number in column 0 and selects the whole row; returns false when no row has
// it.
bool DatabaseExplorerForm::selectRow(int number)
{
    for (int r = 0; r < m_list->rowCount(); ++r) {
        if (m_list->item(r)->data(NumberRole).toInt() == number) {
            listView()->setCurrentIndex(m_list->index(r, 0));
            listView()->selectionModel()->select(m_list->index(r, 0),
                                                 QItemSelectionModel::ClearAndSelect |
                                                     QItemSelectionModel::Rows);
            return true;
        }
    }
    return false;
}

// --- commands -----------------------------------------------------------------------------

void DatabaseExplorerForm::defaultAction()
{
    if (m_mode == ViewMode::Patients)
        loadSelectedPatient();
    else
        openSelectedExam(false);
}

void DatabaseExplorerForm::loadSelectedPatient()
{
    const int id = selectedNumber();
    if (id != -1 && m_hooks.loadPatient)
        m_hooks.loadPatient(id);
}

// The hook receives the exam type as well as the ID, so it can create the right exam class.
void DatabaseExplorerForm::openSelectedExam(bool forComparison)
{
    const int id = selectedNumber();
    if (id == -1)
        return;
    const auto &hook = forComparison ? m_hooks.openComparisonExam : m_hooks.openExam;
    if (hook)
        hook(selectedExamType(), id);
}

void DatabaseExplorerForm::showSelectedPatientsExams()
{
    const int id = selectedNumber();
    // The explicit showExams also covers the case where the node was already current and no change
    // signal fires.
    if (QStandardItem *node = patientNode(id)) {
        m_treeView->setCurrentIndex(node->index());
        showExams(id);
    }
}

// Loads the patient, refuses when a lock exists, locks, lets the hook edit, stores, unlocks and
// refills.
void DatabaseExplorerForm::editSelectedPatient()
{
    const int id = selectedNumber();
    if (id == -1 || m_mode != ViewMode::Patients || !m_hooks.editPatient)
        return;
    Patient patient(&m_db.registry());
    patient.ID = id;
    patient.load();
    const LockInfo info = patient.getLockInfo();
    // An empty user name means this workstation holds the lock itself; otherwise the other user's
    // name is shown.
    if (info.Locked) {
        showNotice(this, MessageType::Information,
                   info.UserName.isEmpty() ? kEditRefusedOwn
                                           : formatMessage(kEditRefusedOther, {info.UserName}),
                   QStringLiteral("EditRefused"));
        return;
    }
    patient.lock();
    // Stored before the lock goes: nobody loads the patient in between.
    struct Unlock
    {
        Patient &p;
        ~Unlock() { p.unlock(); }
    } unlock{patient};
    // The hook gets a dialog position offset 48 px from the window and the import file path. False
    // means the edit was cancelled and nothing is stored.
    if (!m_hooks.editPatient(this, patient, frameGeometry().topLeft() + QPoint(48, 48),
                             m_settings.importPath + m_settings.patientFile))
        return;
    patient.update();
    fillTree(m_name->text().isEmpty() ? QStringLiteral("A") : m_name->text());
}

void DatabaseExplorerForm::deleteSelected()
{
    const int id = selectedNumber();
    if (id == -1)
        return;
    if (m_settings.deleteConfirmation) {
        Message m;
        m.type = MessageType::Confirmation;
        m.text = kConfirmDelete;
        m.buttons = QMessageBox::Yes | QMessageBox::No;
        // The confirmation defaults to No, so Enter does not delete.
        m.defaultButton = QMessageBox::No;
        m.objectName = QStringLiteral("ConfirmDelete");
        if (showMessage(this, m) != QMessageBox::Yes)
            return;
    }
    try {
        if (m_mode == ViewMode::Patients) {
            Patient p(&m_db.registry());
            p.ID = id;
            // The patient this workstation shows is not deleted under it.
            const LockInfo info = p.getLockInfo();
            // Only a lock held here is refused up front. An EPdxRecordLocked raised while deleting
            // is shown as a notice below.
            if (info.Locked && info.UserName.isEmpty()) {
                showNotice(this, MessageType::Information, kDeleteRefusedOwn,
                           QStringLiteral("DeleteRefused"));
                return;
            }
            p.deleteRecord();
        } else {
            // createExam uses the row's exam type so the record of the right class is deleted.
            std::unique_ptr<Exam> e = createExam(selectedExamType(), &m_db.registry());
            e->ID = id;
            e->deleteRecord();
        }
    } catch (const EPdxRecordLocked &refused) {
        showNotice(this, MessageType::Information, refused.message(),
                   QStringLiteral("DeleteRefused"));
        return;
    }
    fillTree(m_name->text().isEmpty() ? QStringLiteral("A") : m_name->text());
}

void DatabaseExplorerForm::exportSelected()
{
    const int id = selectedNumber();
    if (id == -1)
        return;
    // addTagToFilenames selects GDTFileTag::CheckValue over no tag.
    const GDTFileTag tag = m_settings.addTagToFilenames ? GDTFileTag::CheckValue : GDTFileTag::None;
    QString fileName;
    try {
        if (m_mode == ViewMode::Patients) {
            Patient p(&m_db.registry());
            p.ID = id;
            p.load();
            fileName = m_settings.patientFile;
            WriteGDTFile(m_settings.exportPath, fileName, PatientToGDT(p), tag);
        } else {
            std::unique_ptr<Exam> e = createExam(selectedExamType(), &m_db.registry());
            e->ID = id;
            e->load();
            fileName = m_settings.resultFileName(e->ExamType);
            const std::unique_ptr<Patient> patient = LoadExamPatient(*e);
            // An exam type without a result file gives no lines, so nothing is written, although
            // its patient is still loaded.
            const std::optional<GDTLines> lines =
                fileName.isEmpty() ? std::nullopt : ExamToGDT(*e, *patient);
            if (lines)
                WriteGDTFile(m_settings.exportPath, fileName, *lines, tag);
        }
    } catch (const OSError &error) {
        // fileName is whatever was set before the failure, so it can be empty.
        showNotice(this, MessageType::Error,
                   formatMessage(QStringLiteral("Die GDT-Datei %s kann im Exportpfad %s nicht "
                                                "geschrieben werden.\r\n%s"),
                                 {fileName, m_settings.exportPath, error.message()}),
                   QStringLiteral("ExportFailed"));
        return;
    }
    fillTree(m_name->text().isEmpty() ? QStringLiteral("A") : m_name->text());
}

void DatabaseExplorerForm::showContextMenu(const QPoint &at)
{
    const QModelIndex i = listView()->indexAt(at);
    // The menu appears only over a row that is selected, and it acts on that selection.
    if (!i.isValid() || !listView()->selectionModel()->isSelected(i))
        return;
    QMenu menu(this);
    menu.setObjectName(m_mode == ViewMode::Patients ? QStringLiteral("pmPatient")
                                                    : QStringLiteral("pmExam"));
    const auto add = [&](const QString &text, auto handler) {
        QAction *a = menu.addAction(text);
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    if (m_mode == ViewMode::Patients) {
        menu.setDefaultAction(
            add(QStringLiteral("Patient laden"), [this] { loadSelectedPatient(); }));
        add(QStringLiteral("Daten ändern"), [this] { editSelectedPatient(); });
        add(QStringLiteral("Untersuchungen anzeigen"), [this] { showSelectedPatientsExams(); });
        add(QStringLiteral("Patient löschen"), [this] { deleteSelected(); });
        menu.addSeparator();
        add(QStringLiteral("Patient als GDT exportieren"), [this] { exportSelected(); });
    } else {
        menu.setDefaultAction(
            add(QStringLiteral("Untersuchung ändern"), [this] { openSelectedExam(false); }));
        add(QStringLiteral("Untersuchung zum Vergleich laden"), [this] { openSelectedExam(true); });
        menu.addAction(QStringLiteral("Untersuchung drucken"))->setEnabled(false);
        add(QStringLiteral("Untersuchung löschen"), [this] { deleteSelected(); });
        menu.addSeparator();
        add(QStringLiteral("Untersuchung als GDT exportieren"), [this] { exportSelected(); });
    }
    menu.exec(listView()->viewport()->mapToGlobal(at));
}

void DatabaseExplorerForm::startDrag()
{
    const int id = selectedNumber();
    if (id == -1)
        return;
    RecordDrag record;
    // Patients carry exam type 0. The record goes into the mime data through RecordDrag, and the
    // drag only offers copying.
    record.kind = m_mode == ViewMode::Patients ? RecordDrag::Kind::Patient : RecordDrag::Kind::Exam;
    record.number = id;
    record.examType = m_mode == ViewMode::Exams ? selectedExamType() : 0;
    auto *mime = new QMimeData;
    record.write(*mime);
    auto *drag = new QDrag(listView());
    drag->setMimeData(mime);
    drag->exec(Qt::CopyAction);
}

bool DatabaseExplorerForm::eventFilter(QObject *watched, QEvent *event)
{
    QAbstractItemView *view = listView();
    // Delete is handled only on the visible view and is consumed there.
    if (watched == view && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        deleteSelected();
        return true;
    }
    if (watched == view->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            // The press point is kept so a move can be measured against it for the drag threshold.
            m_pressAt = static_cast<QMouseEvent *>(event)->position().toPoint();
        } else if (event->type() == QEvent::MouseMove &&
                   (static_cast<QMouseEvent *>(event)->buttons() & Qt::LeftButton) &&
                   (static_cast<QMouseEvent *>(event)->position().toPoint() - m_pressAt)
                           .manhattanLength() >= QApplication::startDragDistance() &&
                   selectedNumber() != -1) {
            startDrag();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// --- window state ---------------------------------------------------------------------------

void DatabaseExplorerForm::saveState()
{
    Registry r(SettingsStore::userStore());
    if (!r.openKey(kStateKey, true))
        return;
    r.beginUpdate();
    // normalGeometry is preferred so a maximized window stores its restored size.
    const QRect g = normalGeometry().isValid() ? normalGeometry() : geometry();
    r.writeInteger(QStringLiteral("Left"), g.x());
    r.writeInteger(QStringLiteral("Top"), g.y());
    r.writeInteger(QStringLiteral("Width"), g.width());
    r.writeInteger(QStringLiteral("Height"), g.height());
    // The state is stored as 1 for minimized, 2 for maximized and 0 otherwise.
    r.writeInteger(QStringLiteral("State"), isMinimized() ? 1 : isMaximized() ? 2 : 0);
    r.writeInteger(QStringLiteral("ViewStyle"), int(m_style));
    r.writeInteger(QStringLiteral("LeftPaneWidth"), m_splitter->sizes().value(0));
    r.writeBinaryData(QStringLiteral("PatientsCols"), columnBytes(patientColumnWidths()));
    r.writeBinaryData(QStringLiteral("ExamsCols"), columnBytes(examColumnWidths()));
    r.commitUpdate();
}

void DatabaseExplorerForm::restoreState()
{
    DefaultedRegistry r(SettingsStore::userStore());
    if (!r.openKeyReadOnly(kStateKey))
        return;
    const int left = r.readIntegerDef(QStringLiteral("Left"), 0);
    const int top = r.readIntegerDef(QStringLiteral("Top"), 0);
    const int width = r.readIntegerDef(QStringLiteral("Width"), 0);
    const int height = r.readIntegerDef(QStringLiteral("Height"), 0);
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QSize size = screen ? screen->geometry().size() : QSize(1024, 768);
    // Geometry is taken only when the top-left lies strictly inside the primary screen size and
    // both sides exceed 10. Example: left 0 is rejected and the constructor's size stays.
    if (left > 0 && left < size.width() && top > 0 && top < size.height() && width > 10 &&
        height > 10)
        setGeometry(left, top, width, height);
    const int style = r.readIntegerDef(QStringLiteral("ViewStyle"), 0);
    // Stored 0, or any value outside 1–3, gives LargeIcons.
    applyViewStyle(style >= 1 && style <= 3 ? ViewStyle(style) : LargeIcons);
    m_patientCols = readColumns(r, QStringLiteral("PatientsCols"), 3);
    // Five exam widths cover the optional comment column as well.
    m_examCols = readColumns(r, QStringLiteral("ExamsCols"), 5);
    const int tree = r.readIntegerDef(QStringLiteral("LeftPaneWidth"), 0);
    // The stored tree width is used only when it is positive and narrower than the window.
    if (tree > 0 && tree < this->width())
        m_splitter->setSizes({tree, this->width() - tree});
}

void DatabaseExplorerForm::closeEvent(QCloseEvent *event)
{
    try {
        // A failed save is logged and the window still closes.
        saveState();
    } catch (const std::exception &error) {
        qWarning("Explorer state not saved: %s", error.what());
    }
    QWidget::closeEvent(event);
}

} // namespace lyr

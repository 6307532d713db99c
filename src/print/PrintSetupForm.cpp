/*
 * Runs the print setup dialog, which edits a private copy of the given setup one page at a time.
 * Each page has two halves, each with a print-type list, a miniature from pagePreview and a check
 * list of the printer's options. Changing pages first writes the shown lists back into the working
 * copy with commitPage, then fills them from the new page through showPage, showSlot and
 * printTypeChanged. OK commits and packs the working copy; "Übernehmen" commits and packs a second
 * copy meant for the stored default. executePrintSetup copies the two back into the caller's
 * setups once the dialog closes.
 */
#include "PrintSetupForm.h"

#include "print/ExamPrinters.h"
#include "print/PagePreview.h"
#include "print/PrintSetup.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace lyr {

namespace {

// This is the highest page the spin box offers, so the working copy is padded to at most 200
// entries.
constexpr int kMaxPage = 100;

} // namespace

// examTypes is a bit set in which bit n stands for exam type n; it only greys the list items and
// never disables them.
PrintSetupForm::PrintSetupForm(uint32_t examTypes, const PrintSetup &setup, QPrinter *printer,
                               QWidget *parent)
    : QDialog(parent)
    , m_examTypes(examTypes)
    , m_printer(printer)
    , m_working(std::make_unique<PrintSetup>())
{
    setObjectName(QStringLiteral("PrintSetupForm"));
    setWindowTitle(QStringLiteral("Drucken"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowContextHelpButtonHint |
                   Qt::WindowCloseButtonHint);
    // The dialog edits its own copy, so Cancel leaves the caller's setup as it was.
    setup.copyTo(*m_working);

    auto *group = new QGroupBox(QStringLiteral(" Auswahl der Untersuchungen "), this);
    group->setObjectName(QStringLiteral("gbPrintSetup"));
    auto *grid = new QGridLayout(group);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(2);
    const char *halves[2] = {"Top", "Bottom"};
    auto *pictures = new QVBoxLayout;
    pictures->setSpacing(0);
    grid->addLayout(pictures, 0, 0, 8, 1, Qt::AlignTop);
    for (int h = 0; h < 2; ++h) {
        auto *image = new QLabel(group);
        image->setObjectName(QStringLiteral("img%1Preview").arg(QLatin1String(halves[h])));
        image->setFixedSize(kPreviewWidth, kPreviewHeight);
        m_previews[size_t(h)] = image;

        auto *types = new QComboBox(group);
        types->setObjectName(QStringLiteral("cmb%1PrintType").arg(QLatin1String(halves[h])));
        // Item t is print type t, so currentIndex serves as the print type throughout the form.
        for (int t = 0; t < kPrintTypeCount; ++t) {
            types->addItem(printTypeName(t));
            // A grey item can still be chosen; only its text colour changes.
            if (isGrey(t))
                types->setItemData(t, palette().color(QPalette::Disabled, QPalette::Text),
                                   Qt::ForegroundRole);
        }
        types->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        m_types[size_t(h)] = types;

        auto *options = new QListWidget(group);
        options->setObjectName(
            QStringLiteral("clb%1PrintVisibility").arg(QLatin1String(halves[h])));
        // Room for the longest option and five of them, without scrolling
        // sideways: DejaVu is wider than the fonts the dialog was drawn for.
        options->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        options->setMinimumWidth(
            options->fontMetrics().horizontalAdvance(QStringLiteral("Vertäubung Knochenleitung")) +
            48);
        options->setFixedHeight(5 * options->fontMetrics().height() + 8);
        m_options[size_t(h)] = options;

        auto *data = new QLabel(QStringLiteral("Daten"), group);
        data->setBuddy(types);
        auto *view = new QLabel(QStringLiteral("Darstellung"), group);
        view->setBuddy(options);

        // Each half: list and options beside the miniatures, which join
        // into one page on the left.
        const int row = 4 * h;
        pictures->addWidget(image);
        grid->addWidget(data, row, 1);
        grid->addWidget(types, row + 1, 1);
        grid->addWidget(view, row + 2, 1);
        grid->addWidget(options, row + 3, 1);

        // activated fires only when the user picks an item, so byUser is true here; changes made
        // in code go through showSlot instead.
        connect(types, &QComboBox::activated, this, [this, h] { printTypeChanged(h, true); });
        // Checking an option marks the setup as changed, except while printTypeChanged refills the
        // list with m_filling set.
        connect(options, &QListWidget::itemChanged, this, [this] {
            if (!m_filling)
                m_btnUseAsDefault->setEnabled(true);
        });
    }
    pictures->addStretch();

    // The page number is reached only by its arrows, one page at a time.
    m_page = new QSpinBox(group);
    m_page->setObjectName(QStringLiteral("edtPageNo"));
    m_page->setRange(1, kMaxPage);
    m_page->setWrapping(false);
    if (auto *edit = m_page->findChild<QLineEdit *>())
        edit->setReadOnly(true);
    auto *pageLabel = new QLabel(QStringLiteral("Seite:"), group);
    pageLabel->setBuddy(m_page);
    auto *pageRow = new QHBoxLayout;
    pageRow->addWidget(pageLabel);
    pageRow->addWidget(m_page);
    pageRow->addStretch();
    grid->addLayout(pageRow, 8, 0, 1, 2);
    // Order matters: the lists still show the old page, so they are committed to m_shownPage
    // before it moves on and the new page is loaded.
    connect(m_page, &QSpinBox::valueChanged, this, [this](int page) {
        commitPage(m_shownPage);
        m_shownPage = page;
        showPage(page);
    });

    m_btnOK = new QPushButton(QStringLiteral("OK"), this);
    m_btnOK->setObjectName(QStringLiteral("btnOK"));
    m_btnOK->setDefault(true);
    m_btnCancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    m_btnCancel->setObjectName(QStringLiteral("btnCancel"));
    m_btnPrinterSetup = new QPushButton(QStringLiteral("Drucker Setup..."), this);
    m_btnPrinterSetup->setObjectName(QStringLiteral("btnPrinterSetup"));
    m_btnPrinterSetup->setEnabled(m_printer != nullptr);
    m_btnUseAsDefault = new QPushButton(QStringLiteral("Übernehmen"), this);
    m_btnUseAsDefault->setObjectName(QStringLiteral("btnUseAsDefault"));
    connect(m_btnOK, &QPushButton::clicked, this, &PrintSetupForm::accept);
    connect(m_btnCancel, &QPushButton::clicked, this, &PrintSetupForm::reject);
    connect(m_btnPrinterSetup, &QPushButton::clicked, this, &PrintSetupForm::printerSetupClick);
    connect(m_btnUseAsDefault, &QPushButton::clicked, this, &PrintSetupForm::useAsDefaultClick);

    auto *buttons = new QVBoxLayout;
    buttons->addWidget(m_btnOK);
    buttons->addWidget(m_btnCancel);
    buttons->addSpacing(12);
    buttons->addWidget(m_btnPrinterSetup);
    buttons->addWidget(m_btnUseAsDefault);
    buttons->addStretch();
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(group, 1);
    layout->addLayout(buttons);
    // At least the size the dialog was designed with, larger where the
    // texts need it; the user does not resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    showPage(1);
    // Filling page 1 above may have created printers in the working copy, but "Übernehmen" starts
    // disabled until the user changes something.
    m_btnUseAsDefault->setEnabled(false);
}

PrintSetupForm::~PrintSetupForm() = default;

int PrintSetupForm::page() const
{
    return m_page->value();
}

bool PrintSetupForm::isGrey(int printType) const
{
    if (printType <= 0 || printType >= kPrintTypeCount)
        return false; // "[leer]" is always available
    const int examType = examTypeOfPrintType(printType);
    // Exam type n tests bit n; exam type 6, for example, needs the value 64 set in examTypes.
    return (m_examTypes & (1u << examType)) == 0;
}

void PrintSetupForm::showPage(int page)
{
    // Every page before it exists, so that a printer set on this page lands
    // at its own index, however the page was reached.
    m_working->padTo(2 * page);
    showSlot(0);
    showSlot(1);
}

void PrintSetupForm::showSlot(int half)
{
    // This reads the entry at m_shownPage, not at the page passed to showPage, so m_shownPage must
    // already be set, as the spin box handler does.
    const ExamPrinter *printer = m_working->printer(indexOf(half, m_shownPage));
    QComboBox *list = m_types[size_t(half)];
    {
        // A change made here is not the user's: it must not enable "Übernehmen".
        const QSignalBlocker block(list);
        // A null printer, at an index past the setup, is shown as "[leer]".
        list->setCurrentIndex(printer ? printer->printType() : 0);
    }
    // With byUser false, printTypeChanged makes the entry match the list and refills the options
    // without marking a change.
    printTypeChanged(half, false);
}

void PrintSetupForm::printTypeChanged(int half, bool byUser)
{
    const int type = m_types[size_t(half)]->currentIndex();
    m_previews[size_t(half)]->setPixmap(
        QPixmap::fromImage(pagePreview(type, half == 0 ? PreviewHalf::Upper : PreviewHalf::Lower)));
    // If the list's type differs from the stored printer's, the entry is replaced by a new printer
    // with every option on, and the old options are lost.
    const int index = indexOf(half, m_shownPage);
    // padTo keeps the entry at its own index, because setPrinter would append when the index is
    // past the end.
    m_working->padTo(index + 1);
    ExamPrinter *printer = m_working->printer(index);
    if (!printer || printer->printType() != type) {
        m_working->setPrinter(index, createPrinter(type));
        printer = m_working->printer(index);
    }

    QListWidget *options = m_options[size_t(half)];
    // m_filling stops the itemChanged handler from enabling "Übernehmen" while items are added and
    // checked.
    m_filling = true;
    options->clear();
    // "[leer]" and a missing printer get a disabled, empty option list.
    const bool any = printer && type != ptEmpty;
    options->setEnabled(any);
    if (any) {
        for (int j = 0; j < printer->visibilityCount(); ++j) {
            auto *item = new QListWidgetItem(printer->visibilityName(j), options);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
            item->setCheckState(printer->visible(j) ? Qt::Checked : Qt::Unchecked);
        }
    }
    m_filling = false;
    if (byUser)
        m_btnUseAsDefault->setEnabled(true);
}

// Writes the two halves on screen into the given page of the working copy: the type from each
// list, then each option from its item's check state.
void PrintSetupForm::commitPage(int page)
{
    for (int half = 0; half < 2; ++half) {
        const int type = m_types[size_t(half)]->currentIndex();
        const int index = indexOf(half, page);
        m_working->padTo(index + 1);
        ExamPrinter *printer = m_working->printer(index);
        if (!printer || printer->printType() != type) {
            m_working->setPrinter(index, createPrinter(type));
            printer = m_working->printer(index);
        }
        if (!printer)
            continue;
        QListWidget *options = m_options[size_t(half)];
        // Bounded by the list's item count as well, so options beyond the shown items keep their
        // value, as with the empty list of "[leer]".
        for (int j = 0; j < printer->visibilityCount() && j < options->count(); ++j)
            printer->setVisible(j, options->item(j)->checkState() == Qt::Checked);
    }
}

void PrintSetupForm::accept()
{
    // The shown page is committed before packing, because its lists may hold changes not yet
    // written back.
    commitPage(m_shownPage);
    // pack removes pages that are wholly empty, so the pages after one of them move up by one.
    m_working->pack();
    QDialog::accept();
}

void PrintSetupForm::useAsDefaultClick()
{
    // The default copy is created the first time this runs; before that m_accepted is null.
    if (!m_accepted)
        m_accepted = std::make_unique<PrintSetup>();
    commitPage(m_shownPage);
    m_working->copyTo(*m_accepted);
    // Only the copy is packed, so the pages shown in the dialog keep their numbers while it stays
    // open.
    m_accepted->pack();
    m_btnUseAsDefault->setEnabled(false);
}

void PrintSetupForm::printerSetupClick()
{
    if (!m_printer)
        return;
    // Edits the QPrinter the caller passed in; the dialog's result is not used here.
    QPrintDialog dialog(m_printer, this);
    dialog.setWindowTitle(QStringLiteral("Drucker Setup"));
    dialog.exec();
}

// Runs the dialog modally. setup is overwritten only on OK, while stored is overwritten whenever
// "Übernehmen" was pressed, even if the dialog was then cancelled. Returns the QDialog result
// code.
int executePrintSetup(uint32_t examTypes, PrintSetup &setup, PrintSetup &stored, QPrinter *printer,
                      QWidget *parent)
{
    PrintSetupForm form(examTypes, setup, printer, parent);
    const int result = form.exec();
    if (result == QDialog::Accepted)
        form.workingCopy().copyTo(setup);
    if (const PrintSetup *accepted = form.acceptedCopy())
        accepted->copyTo(stored);
    return result;
}

} // namespace lyr

/*
 * Implements the test window: each override appends a short entry to a static log shared by all
 * instances, and g_instances counts the windows alive, so tests can follow both the order of calls
 * and creation and destruction. The constructor builds an edit line and a scheme menu whose items
 * log their names when triggered. Two items share Ctrl+2, and the first item's Ctrl+1 is also on
 * the own action, so two actions carry each of these keys. showExam and storeExam pass the exam
 * number and date through the base class, and m_changed decides what storeExam reports.
 */
#include "RecordingForm.h"

#include "link/Audiometer.h"
#include "records/Exam.h"
#include "settings/Configuration.h"

#include <QAction>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace lyr::test {

namespace {
int g_instances = 0;
}

QStringList &RecordingForm::log()
{
    // A function-local static, made on first use; it outlives every window, so a test can read the
    // "destroy" entry after the window is gone.
    static QStringList entries;
    return entries;
}

int RecordingForm::instances()
{
    return g_instances;
}

RecordingForm::RecordingForm(QWidget *owner)
    : AudioForm(owner)
{
    ++g_instances;
    log() << QStringLiteral("create");
    m_edit = new QLineEdit(this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_edit);
    layout->addStretch(1);

    m_schemeMenu = new QMenu(this);
    const QStringList names{QStringLiteral("Standard"), QStringLiteral("Vertäubt"),
                            QStringLiteral("Doppelt")};
    const QStringList keys{QStringLiteral("Ctrl+1"), QStringLiteral("Ctrl+2"),
                           QStringLiteral("Ctrl+2")};
    for (int i = 0; i < names.size(); ++i) {
        QAction *item = m_schemeMenu->addAction(names[i]);
        item->setShortcut(QKeySequence(keys[i]));
        // The name is captured by value, and this is the context object, so the connection ends
        // when the form is destroyed.
        connect(item, &QAction::triggered, this,
                [name = names[i]] { log() << QStringLiteral("scheme %1").arg(name); });
        m_schemeActions << item;
    }
    m_ownAction = new QAction(QStringLiteral("Mikrofon"), this);
    m_ownAction->setShortcuts({QKeySequence(Qt::Key_F5), QKeySequence(QStringLiteral("Ctrl+1"))});
    connect(m_ownAction, &QAction::triggered, this, [] { log() << QStringLiteral("own action"); });
}

RecordingForm::~RecordingForm()
{
    --g_instances;
    log() << QStringLiteral("destroy");
}

void RecordingForm::setAudiometer(Audiometer *audiometer)
{
    log() << QStringLiteral("setAudiometer");
    // The field is set first, then the audiometer is put on table frequencies and reset.
    setAudiometerField(audiometer);
    audiometer->setMode(Audiometer::ModeTable);
    audiometer->reset();
}

void RecordingForm::attachSchemeButton(QToolButton *button)
{
    log() << QStringLiteral("attachSchemeButton");
    button->setMenu(m_schemeMenu);
    // Counts clicks on the button itself; choosing a menu item is logged by the item instead.
    connect(button, &QToolButton::clicked, this, [this] { ++m_schemeClicks; });
}

void RecordingForm::attachTestModeButton(QToolButton *button)
{
    log() << QStringLiteral("attachTestModeButton");
    button->setEnabled(false);
}

ExamClass RecordingForm::examClass() const
{
    return &newExamOf<AudiogramExam>;
}

uint8_t RecordingForm::examType() const
{
    log() << QStringLiteral("examType");
    return etAudiogram;
}

void RecordingForm::showExam(Exam *exam)
{
    log() << (exam ? QStringLiteral("showExam %1").arg(exam->ID) : QStringLiteral("showExam none"));
    // Without an exam the number becomes -1 and the date 0, while showComparisonExam uses 0 for no
    // exam.
    setExamNumber(exam ? exam->ID : -1);
    setExamDate(exam ? exam->Creation : 0);
    // Cleared here, so a change counts only from the exam just shown until the next store.
    m_changed = false;
}

void RecordingForm::storeExam(Exam &exam)
{
    log() << QStringLiteral("storeExam");
    // A reference dynamic_cast throws std::bad_cast when the exam is not an AudiogramExam.
    auto &audiogram = dynamic_cast<AudiogramExam &>(exam);
    QByteArray block = audiogram.getData();
    if (m_changed) // a threshold in the first list of the right ear
        block[audiogram::entryOffset(0, 0, 0) + 8] = 1;
    audiogram.setData(block);
    // The number and date are the ones showExam set, and Modified mirrors m_changed.
    exam.ID = examNumber();
    exam.Creation = examDate();
    exam.Modified = m_changed;
}

ExamPrinterPtr RecordingForm::createExamPrinter()
{
    return noExamPrinter();
}

void RecordingForm::showComparisonExam(Exam *exam)
{
    log() << (exam ? QStringLiteral("showComparisonExam %1").arg(exam->ID)
                   : QStringLiteral("showComparisonExam none"));
    setComparisonExamNumber(exam ? exam->ID : 0);
}

void RecordingForm::setExamLists(ExamList *, ExamList *)
{
    log() << QStringLiteral("setExamLists");
}

void RecordingForm::applyConfiguration(const Configuration &configuration)
{
    log() << QStringLiteral("applyConfiguration");
    setEquippedPhones(configuration.EquippedPhones);
}

void RecordingForm::formActivate(QObject *sender)
{
    log() << QStringLiteral("activate %1").arg(sender ? sender->metaObject()->className() : "none");
}

void RecordingForm::formDeactivate(QObject *sender)
{
    log()
        << QStringLiteral("deactivate %1").arg(sender ? sender->metaObject()->className() : "none");
}

} // namespace lyr::test

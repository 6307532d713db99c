#include "LyrMainForm.h"

#include "AboutBox.h"
#include "EarlyDeviceUpload.h"
#include "ErrorDisplay.h"
#include "ExaminerForm.h"
#include "MainWindowState.h"
#include "MaintenanceForm.h"
#include "PatientHandOver.h"
#include "Pictures.h"
#include "SizingRule.h"
#include "StartupLog.h"
#include "link/ASyncErrors.h"
#include "link/Audiometer.h"
#include "link/CalibrationData.h"
#include "link/CommThread.h"
#include "link/EAudiometer.h"
#include "platform/Assert.h"
#include "platform/Autoplay.h"
#include "platform/MessageFormat.h"
#include "platform/OleDate.h"
#include "platform/SerialPortAdvice.h"
#include "platform/SettingsStore.h"
#include "platform/ui/MessageDialog.h"
#include "print/PrintSetup.h"
#include "records/Database.h"
#include "records/Exam.h"
#include "records/ExamList.h"
#include "settings/Configuration.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPrinter>
#include <QScopeGuard>
#include <QScreen>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace lyr {

namespace {

// Time after the last size change of a drag before the window is brought
// back to 4:3; window managers do not let a client change the dragged frame.
constexpr int kSizingSettleMs = 250;
// Time after the start before the autoplay switch is looked at.
constexpr int kAutoPlayDelayMs = 500;

const QString kRetryQuestion =
    QStringLiteral("Audiometer an Port %s antwortet nicht.\r\nVerbindungsaufbau wiederholen?");

} // namespace

LyrMainForm::LyrMainForm(const WorkstationParts &parts, QWidget *parent)
    : QMainWindow(parent)
    , m_parts(parts)
    , m_store(SettingsStore::userStore())
{
    setObjectName(QStringLiteral("LyrMainForm"));
    setWindowTitle(kCaption);
    setWindowIcon(QIcon(pictures::programIcon(32)));
    setMinimumSize(kMainWindowMinWidth, kMainWindowMinHeight);
    setAcceptDrops(true);

    // The test window fills the room between tool bar and status bar.
    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("ClientArea"));
    auto *clientLayout = new QVBoxLayout(m_client);
    clientLayout->setContentsMargins(0, 0, 0, 0);
    clientLayout->setSpacing(0);
    setCentralWidget(m_client);
    m_configuration = std::make_unique<Configuration>();
    createMenus();
    createToolBar();
    createStatusBar();

    m_sizingTimer = new QTimer(this);
    m_sizingTimer->setSingleShot(true);
    m_sizingTimer->setInterval(kSizingSettleMs);
    connect(m_sizingTimer, &QTimer::timeout, this, &LyrMainForm::applySizingRule);

    // Inserting a word-list CD must not start the desktop's CD player. Asking
    // the desktop takes a few helper programs: they run beside the workstation
    // once its window is up, not in the way of the start.
    m_autoPlayTimer = new QTimer(this);
    m_autoPlayTimer->setSingleShot(true);
    m_autoPlayTimer->setInterval(kAutoPlayDelayMs);
    connect(m_autoPlayTimer, &QTimer::timeout, this, [this] {
        m_autoPlaySwitch = std::async(std::launch::async, [] {
            RestoreAudioCDAutoPlay();
            if (!IsAudioCDAutoPlay())
                return false;
            SetAudioCDAutoPlay(false);
            return true;
        });
    });
    m_autoPlayTimer->start();
    restoreWindowState();
    m_configuration->load();
    action(m_configuration->PrintSelectedExams ? QStringLiteral("miPrintSelectedExams")
                                               : QStringLiteral("miPrintActiveExam"))
        ->setChecked(true);
    loadOwnerInfo();
    connectOutputCommands();
    connectBookkeeping();
    loadPrintOptions();

    m_currentPatient = -1;
    m_currentExams = std::make_unique<ExamList>();
    m_comparisonExams = std::make_unique<ExamList>();

    const QString port =
        m_configuration->NoAudiometer ? QString() : m_configuration->SerialPortName;
    m_audiometer = std::make_unique<Audiometer>();
    qCDebug(lyrStartup, "  configuration loaded after %lld ms", startupElapsedMs());
    // A failure from here on is shown, and the window is there all the same.
    guarded(nullptr, [&] {
        connectAudiometer(port);
        qCDebug(lyrStartup, "  audiometer connected after %lld ms", startupElapsedMs());
        if (m_parts.audiogramForm)
            switchTest(m_parts.audiogramForm);
        else
            qWarning("No audiogram window in this build: the workstation starts without a test");
        qCDebug(lyrStartup, "  test window shown after %lld ms", startupElapsedMs());
    });

    // Application-wide: activation, hints and keys of the whole window.
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                // Keys let go while another program had the focus are not
                // seen here: the stand-in buttons start from what is down now.
                const Qt::KeyboardModifiers mods = state == Qt::ApplicationActive
                                                       ? QGuiApplication::queryKeyboardModifiers()
                                                       : Qt::NoModifier;
                CommThread::setKeyboardState(mods & Qt::ShiftModifier, mods & Qt::ControlModifier);
                if (state == Qt::ApplicationActive)
                    formActivate(qApp);
                else
                    formDeactivate();
            });
    qApp->installEventFilter(this);
}

LyrMainForm::~LyrMainForm()
{
    qApp->removeEventFilter(this);
    shutdown();
}

// --- connection to the audiometer --------------------------------------------

bool LyrMainForm::askRetry(const QString &port, const QString &reason)
{
    Message question;
    question.type = MessageType::Error;
    question.text = formatMessage(kRetryQuestion, {port});
    question.details = reason;
    question.buttons = QMessageBox::Yes | QMessageBox::No;
    question.defaultButton = QMessageBox::Yes;
    question.objectName = QStringLiteral("RetryQuestion");
    // The log keeps what the user was asked, for the service.
    qWarning("Asking: %s %s", qUtf8Printable(question.text.simplified()),
             qUtf8Printable(reason.simplified()));
    hideSplashScreens();
    return showMessage(isVisible() ? this : nullptr, question) == QMessageBox::Yes;
}

void LyrMainForm::connectAudiometer(QString port)
{
    if (!m_audiometer->portName().isEmpty())
        m_audiometer->setPort(QString());
    for (;;) {
        QString reason;
        try {
            // The first attempt at start-up may have begun before the window.
            if (!earlydeviceupload::take(port)) {
                UploadOffsets(port);
                UploadCalibration(port);
            }
            m_audiometer->setPort(port);
            break;
        } catch (const EAudiometer &error) {
            // A port that cannot be opened (busy, missing, not permitted) is
            // told apart from a device that does not answer.
            const QString problem = serialPortOpenProblem(port);
            reason = (problem.isEmpty() ? QString() : problem + QStringLiteral("\n\n")) +
                     QStringLiteral("Meldung: ") + error.message();
        } catch (const OSError &error) {
            reason = serialPortFailureText(port, error.errorNumber()) +
                     QStringLiteral("\n\nMeldung des Systems: ") + error.message();
        }
        if (!askRetry(port, reason)) {
            port.clear();
            UploadOffsets(port);
            m_audiometer->setPort(port);
            break;
        }
    }
    m_audiometer->setOnError(
        [this](BasicAudiometer *, const LyrError &error) { audiometerError(error); });
}

void LyrMainForm::audiometerError(const LyrError &error)
{
    if (!isLinkFailure(error) || m_shutDown) {
        qWarning("Audiometer link: %s", error.what());
        return;
    }
    // The link hands its failure over while its thread waits; the question
    // and the reconnection run once that hand-over is done.
    const QString message = error.message();
    QTimer::singleShot(
        0, this, [this, message] { guarded(this, [&] { reconnectAfterLinkFailure(message); }); });
}

void LyrMainForm::reconnectAfterLinkFailure(const QString &message)
{
    if (m_shutDown || m_reconnecting)
        return;
    qWarning("Audiometer link failed: %s", qPrintable(message));
    m_reconnecting = true;
    const auto done = qScopeGuard([this] { m_reconnecting = false; });
    if (m_testForm)
        m_testForm->formDeactivate(this);
    connectAudiometer(m_audiometer->portName());
    if (m_testForm)
        m_testForm->setAudiometer(m_audiometer.get());
}

// --- test windows ------------------------------------------------------------

void LyrMainForm::switchTest(AudioFormClass formClass)
{
    LYR_ASSERT(formClass, return );
    if (m_testForm) {
        collectExam();
        if (m_testForm->metaObject() == formClass) {
            refreshTestForm();
            return;
        }
        for (QToolButton *button : {m_tbtnSignalScheme, m_tbtnProperties}) {
            button->setMenu(nullptr);
            disconnect(button, &QToolButton::clicked, nullptr, nullptr);
        }
        AudioForm *old = m_testForm;
        m_testForm = nullptr;
        old->close();
        delete old;
    }

    AudioForm *form = createAudioForm(formClass);
    LYR_ASSERT(form, return );
    form->createEmbedded(this);
    m_testForm = form;
    form->setAudiometer(m_audiometer.get());
    form->applyConfiguration(*m_configuration);
    form->attachSchemeButton(m_tbtnSignalScheme);
    form->attachTestModeButton(m_tbtnProperties);
    form->setDragHandlers([this](QDropEvent *e) { dragOverTestForm(e); },
                          [this](QDropEvent *e) { dropOnTestForm(e); });
    form->show();
    form->setFocus();
    refreshTestForm();
    Q_EMIT testFormCreated(form);
}

void LyrMainForm::refreshTestForm()
{
    LYR_ASSERT(m_testForm, return );
    const int type = m_testForm->examType();
    m_testForm->showExam(m_currentExams->findByType(type));
    Exam *comparison = m_comparisonExams->findByType(type);
    m_testForm->showComparisonExam(comparison);
    m_testForm->setExamLists(m_currentExams.get(), m_comparisonExams.get());
    if (comparison) {
        const QLocale german(QLocale::German, QLocale::Germany);
        m_panels[2]->setText(
            formatMessage(QStringLiteral("Vergleichsdaten vom %s"),
                          {german.toString(oledate::toDateTime(comparison->Creation),
                                           QStringLiteral("d.MMMM yyyy hh:mm"))}));
    } else {
        m_panels[2]->setText(QStringLiteral("keine Vergleichsdaten"));
    }
}

void LyrMainForm::collectExam()
{
    LYR_ASSERT(m_testForm, return );
    std::unique_ptr<Exam> exam = shownExam();
    LYR_ASSERT(exam, return );
    if (!exam->Modified)
        return;
    if (m_database)
        exam->setRegistry(&m_database->registry());
    m_currentExams->add(std::move(exam));
}

std::unique_ptr<Exam> LyrMainForm::shownExam() const
{
    std::unique_ptr<Exam> exam = m_testForm->examClass()();
    if (!exam)
        return nullptr;
    m_testForm->storeExam(*exam);
    if (exam->Modified) {
        const double time = now();
        exam->Modification = time;
        if (exam->ID == -1)
            exam->Creation = time;
        exam->Examiner = m_examinerName;
        exam->setPatientID(m_currentPatient);
    }
    return exam;
}

// --- menu handlers -----------------------------------------------------------

void LyrMainForm::miExitClick()
{
    close();
}

void LyrMainForm::miConfigurationClick()
{
    guarded(this, [&] {
        if (!m_parts.configurationDialog ||
            !m_parts.configurationDialog(this, *m_configuration, m_audiometer.get()))
            return;
        m_configuration->save();
        configurationChanged();
    });
}

void LyrMainForm::miExaminerClick()
{
    guarded(this, [&] {
        QString name = m_examinerName;
        if (editExaminer(name, m_store, this) == QDialog::Accepted) {
            m_examinerName = name;
            m_panels[1]->setText(name);
        }
    });
}

void LyrMainForm::miOwnerInfoClick()
{
    guarded(this, [&] {
        if (editOwnerInfo(m_ownerInfo, this) == QDialog::Accepted)
            saveOwnerInfo();
    });
}

void LyrMainForm::miMaintenanceClick()
{
    guarded(this, [&] { editMaintenanceInfo(MaintenanceInfo{}, this); });
}

void LyrMainForm::miAboutLyrClick()
{
    guarded(this, [&] {
        AboutBox box(this);
        box.exec();
    });
}

// --- stored state ------------------------------------------------------------

void LyrMainForm::restoreWindowState()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QSize screenSize = screen ? screen->geometry().size() : QSize(1024, 768);
    RestoredBounds bounds = RestoredBounds::Ignored;
    const MainWindowState design{kDesignLeft, kDesignTop, kDesignWidth, kDesignHeight, 0};
    const MainWindowState state = restoreMainWindowState(m_store, design, screenSize, &bounds);
    const MainWindowState &applied = bounds == RestoredBounds::Applied ? state : design;
    m_applyingSizing = true;
    setGeometry(applied.left, applied.top, applied.width, applied.height);
    m_applyingSizing = false;
    m_settledGeometry = EdgeRect::fromQRect(geometry());
    // A window closed while minimised starts minimised, as it was left.
    switch (state.state) {
    case 1:
        setWindowState(Qt::WindowMinimized);
        break;
    case 2:
        setWindowState(Qt::WindowMaximized);
        break;
    default:
        setWindowState(Qt::WindowNoState);
        break;
    }
}

void LyrMainForm::saveWindowState()
{
    const QRect normal = normalGeometry().isValid() ? normalGeometry() : geometry();
    const Qt::WindowStates states = windowState();
    const int state = states & Qt::WindowMinimized ? 1 : states & Qt::WindowMaximized ? 2 : 0;
    saveMainWindowState(m_store, {normal.x(), normal.y(), normal.width(), normal.height(), state});
}

void LyrMainForm::loadOwnerInfo()
{
    m_ownerInfo = lyr::loadOwnerInfo(m_store);
}

void LyrMainForm::saveOwnerInfo()
{
    lyr::saveOwnerInfo(m_store, m_ownerInfo);
}

void LyrMainForm::loadPrintOptions()
{
    m_printOptions = printSetupStore::loadPrintOptions(m_store);
}

// --- closing -----------------------------------------------------------------

void LyrMainForm::closeQuery()
{
    // Only a user closing the window is asked about results without
    // patient; the end of the session or a signal must not wait for an answer.
    closeQueryBookkeeping(!property(kClosingUnasked).toBool());
}

void LyrMainForm::closeEvent(QCloseEvent *event)
{
    if (!m_shutDown) {
        guarded(this, [&] { closeQuery(); });
        guarded(this, [&] { shutdown(); });
    }
    event->accept();
}

void LyrMainForm::shutdown()
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    // The explorer's records go before the database does; it is closed
    // first, so it keeps its window state as when the user closes it.
    for (QWidget *explorer : findChildren<QWidget *>(QStringLiteral("DataBaseExplorerForm"))) {
        explorer->close();
        delete explorer;
    }
    m_sizingTimer->stop();
    m_autoPlayTimer->stop();
    // A failure reported while the last commands go out must not reach a
    // test window that is gone.
    if (m_audiometer)
        m_audiometer->setOnError({});
    if (m_testForm) {
        for (QToolButton *button : {m_tbtnSignalScheme, m_tbtnProperties}) {
            button->setMenu(nullptr);
            disconnect(button, &QToolButton::clicked, nullptr, nullptr);
        }
        delete m_testForm.data();
    }
    // Ends remote operation; the queued commands and the "3" still go out.
    m_audiometer.reset();
    m_printSetup.reset();
    m_currentExams.reset();
    m_comparisonExams.reset();
    try {
        saveWindowState();
    } catch (const std::exception &error) {
        qWarning("Window state not saved: %s", error.what());
    }
    if (autoPlayWasOn())
        SetAudioCDAutoPlay(true);
}

bool LyrMainForm::autoPlayWasOn() const
{
    if (m_autoPlaySwitch.valid()) {
        try {
            m_autoPlayWasOn = m_autoPlaySwitch.get();
        } catch (const std::exception &error) {
            qWarning("Autoplay switch: %s", error.what());
            m_autoPlayWasOn = false;
        }
    }
    return m_autoPlayWasOn;
}

} // namespace lyr

/*
 * Test fixture that drives an audiogram form against a device simulator. open() starts the
 * simulator with a state log, sets up the device tables, the audiometer model and the form, then
 * installs a ShortcutRouter and waits until the link is idle. Mouse, key and wheel helpers aim at
 * pixel positions that at() and labelAt() compute from frequency and level with the same diagram
 * properties the widgets use. device(), waitDevice() and history() re-read the simulator's
 * JSON-lines state log to check what the device was told. Every link error is collected, and
 * TearDown expects that list to be empty.
 */
#include "MeasuringWindow.h"

#include "EventWait.h"
#include "link/CalibrationData.h"
#include "link/CommandQueue.h"
#include "link/ConnectorOffsets.h"
#include "platform/LyrError.h"
#include "platform/SettingsStore.h"
#include "tone/DiagramProperties.h"
#include "tone/HiAudiogramForm.h"
#include "tone/LyrAudiogramWidget.h"
#include "tone/SignalSchemeRegistry.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMenu>
#include <QTest>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

namespace lyr::test {

// --- shortcut routing ----------------------------------------------------------------

ShortcutRouter::ShortcutRouter(AudiogramForm *form, QToolButton *schemeButton)
    : m_form(form)
    , m_schemeButton(schemeButton)
{
    // Installed on the whole application, so key events for any child of the form's window are
    // seen before that widget handles them.
    qApp->installEventFilter(this);
}

// Only key and shortcut-override events for widgets in the form's window are handled; everything
// else passes through untouched.
bool ShortcutRouter::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != m_form->window())
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    const int combination = key->keyCombination().toCombined();
    // Accepting a ShortcutOverride makes Qt deliver the key as a key press instead of running a
    // shortcut; the combination is remembered so that press and release are swallowed afterwards.
    if (type == QEvent::ShortcutOverride) {
        bool used = false;
        if (QMenu *schemes = m_schemeButton->menu()) {
            const QKeySequence sequence(key->keyCombination());
            // At most one scheme action fires: the first enabled action whose shortcuts contain
            // the sequence.
            for (QAction *item : schemes->actions())
                if (!used && item->isEnabled() && item->shortcuts().contains(sequence)) {
                    item->trigger();
                    used = true;
                }
        }
        // Short-circuit: the form is not asked once a scheme action has already taken the key.
        used = used || m_form->isShortCut(key);
        if (used) {
            key->accept();
            m_swallow = combination;
        }
        return used;
    }
    // m_swallow of 0 means nothing is pending; presses of the remembered combination, including
    // auto-repeats, are eaten until its release clears it.
    if (m_swallow && combination == m_swallow) {
        if (type == QEvent::KeyRelease)
            m_swallow = 0;
        return true;
    }
    return false;
}

// --- the window ------------------------------------------------------------------------

QString MeasuringWindow::stateLogPath() const
{
    return sim.folder() + QStringLiteral("/state.jsonl");
}

// ASSERT_TRUE here returns only from open(), so the caller has to check for a fatal failure before
// going on.
void MeasuringWindow::open(const Options &options)
{
    QStringList arguments{QStringLiteral("--state-log"), stateLogPath()};
    if (options.fast)
        arguments << QStringLiteral("--fast");
    // An empty patient is passed as "none"; otherwise the bytes are written to a file in the
    // simulator folder and its path is passed.
    if (options.patient.isEmpty()) {
        arguments << QStringLiteral("--patient") << QStringLiteral("none");
    } else {
        const QString file = sim.folder() + QStringLiteral("/patient.json");
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(options.patient);
        out.close();
        arguments << QStringLiteral("--patient") << file;
    }
    ASSERT_TRUE(sim.start(arguments));
    // The device's tables: its offsets are the built-in ones; the
    // calibration is read from it where free frequencies need it (a busy
    // machine may make a read time out: tried three times).
    setCurrentConnectorOffsets(ConnectorOffsets::builtIn());
    if (options.freeFrequencies) {
        bool read = false;
        for (int attempt = 0; attempt < 3 && !read; ++attempt) {
            try {
                UploadCalibration(sim.portPath(), CalibrationSource::Device);
                read = true;
            } catch (const LyrError &error) {
                qWarning("Calibration not read: %s", qPrintable(error.message()));
            }
        }
        ASSERT_TRUE(read);
    }
    // Link errors are only logged and collected here; TearDown turns any of them into a test
    // failure.
    model.setOnError([this](BasicAudiometer *, const LyrError &error) {
        const QString text =
            QString::fromLatin1(error.className()) + QStringLiteral(": ") + error.message();
        qWarning("Link failure: %s", qPrintable(text));
        linkErrors << text;
    });
    model.setPort(sim.portPath());
    configuration.EquippedPhones = 0x03FE;
    configuration.SignalLevelStep = 5;
    configuration.MaskingLevelStep = 5;
    configuration.VUValues[3] = {1700, 1650};

    if (options.high)
        form = std::make_unique<HiAudiogramForm>();
    else
        form = std::make_unique<AudiogramForm>();
    form->resize(options.size);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    // Both diagrams' pointer positions start at 1000 Hz and 50, the same point wheel() uses.
    for (int side = 0; side < 2; ++side)
        m_pointer[side] = at(side, 1000, 50);
    form->setAudiometer(&model);
    form->applyConfiguration(configuration);
    form->attachSchemeButton(&schemeButton);
    form->attachTestModeButton(&testButton);
    form->showExam(nullptr);
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->formActivate(form.get());
    form->setFocus();
    router = std::make_unique<ShortcutRouter>(form.get(), &schemeButton);
    ASSERT_TRUE(sim.waitForEvent(QStringLiteral("start")));
    settle();
}

// Success needs three things after a new attempt: a further "start" event in the simulator log,
// then either an empty command queue or a new link error, and finally no new link error.
bool MeasuringWindow::reconnect()
{
    // As often as an examiner would answer the question to try again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // Counts taken before the attempt, so only events and errors from this attempt are judged.
        const int starts = int(sim.log(QStringLiteral("start")).size());
        const qsizetype failures = linkErrors.size();
        form->formDeactivate(form.get());
        QTest::qWait(500);
        try {
            model.setPort(sim.portPath());
            form->setAudiometer(&model);
        } catch (const std::exception &error) {
            qWarning("Reconnection failed: %s", error.what());
            // A throwing attempt skips the wait and goes on to the next one; after five failures
            // the result is false.
            continue;
        }
        form->formActivate(form.get());
        form->setFocus();
        // waitUntil also stops on a new error, so the last test separates a drained queue from a
        // failed link.
        if (sim.waitForEvent(QStringLiteral("start"), starts + 1) && waitUntil([&] {
                return linkErrors.size() > failures || CommandQueue::instance().count() == 0;
            }) &&
            linkErrors.size() == failures)
            return true;
    }
    return false;
}

void MeasuringWindow::settle()
{
    // The examiner's first click comes long after the window is set up; the
    // link has sent all by then.
    ASSERT_TRUE(waitUntil([] { return CommandQueue::instance().count() == 0; }));
    // A short extra wait after the queue empties, for events still being handled.
    QTest::qWait(20);
}

void MeasuringWindow::TearDown()
{
    // Checked on every test, so a link failure fails even a test whose own checks passed.
    EXPECT_EQ(linkErrors, QStringList());
    // The simulator's logs of a failed test, for a look (LYR_KEEP_SIM_LOGS=folder).
    const QString keep = qEnvironmentVariable("LYR_KEEP_SIM_LOGS");
    if (HasFailure() && !keep.isEmpty()) {
        QDir().mkpath(keep);
        for (const QString &path : {sim.logPath(), stateLogPath()})
            QFile::copy(path, QDir(keep).filePath(QFileInfo(path).fileName()));
    }
    // The router holds a raw pointer to the form, so it is destroyed first.
    router.reset();
    form.reset();
    model.setMode(BasicAudiometer::ModeOff);
}

AudiogramSignalScheme MeasuringWindow::scheme(Transducer signal, Transducer masking,
                                              SignalMode mode, MaskingMode maskingMode)
{
    AudiogramSignalScheme s;
    s.signalPhone = signal;
    s.signalType = stSine;
    s.maskingPhone = masking;
    s.maskingSignalType = stNarrowBand14;
    s.signalMode = uint8_t(mode);
    s.maskingMode = uint8_t(maskingMode);
    return s;
}

// Qt::Key_0 + digit maps digits 0–9 to Ctrl+0 … Ctrl+9; a digit outside that range would give some
// other key.
void MeasuringWindow::storeScheme(const QString &name, const AudiogramSignalScheme &s, int digit,
                                  bool current)
{
    const AudiogramSignalSchemeRegistry registry;
    registry.writeScheme(name, s);
    registry.writeShortcut(
        name, QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key(Qt::Key_0 + digit))));
    if (current)
        registry.writeCurrentName(name);
}

AudiogramSettings MeasuringWindow::keySettings()
{
    AudiogramSettings s;
    // The key fields below are stored as the numbers written; the comments give their meaning.
    s.MaxAutomaticLevel = 80;
    s.UnheardMaskingVisible = true;
    s.SignalUpShortCut = 0x28;          // Down: softer
    s.SignalDownShortCut = 0x26;        // Up: louder
    s.SignalLeftShortCut = 0x25;        // Left
    s.SignalRightShortCut = 0x27;       // Right
    s.SignalActivateShortCut = 0x20;    // Space
    s.SignalInterruptShortCut = 0x0D;   // Return
    s.SignalDeactivateShortCut = 0x1B;  // Escape
    s.MaskingUpShortCut = 0x22;         // Page Down: masking softer
    s.MaskingDownShortCut = 0x21;       // Page Up: masking louder
    s.NoMaskingShortCut = 0x78;         // F9
    s.ManualMaskingShortCut = 0x79;     // F10
    s.DistancedMaskingShortCut = 0x7A;  // F11
    s.CalculatedMaskingShortCut = 0x7B; // F12
    s.SwapSidesShortCut = 0x4053;       // Ctrl+S
    s.VoiceOverShortCut = 0x4056;       // Ctrl+V
    s.SignalModeShortCut = 0x404D;      // Ctrl+M
    s.PMToggleShortCut = 0x4050;        // Ctrl+P
    s.FMToggleShortCut = 0x4046;        // Ctrl+F
    return s;
}

void MeasuringWindow::storeSettings(const AudiogramSettings &settings)
{
    Registry registry;
    writeAudiogramSettings(registry, settings);
}

LyrAudiogram &MeasuringWindow::diagram(int side) const
{
    return form->diagram(side)->audiogram();
}

// --- geometry -------------------------------------------------------------------------------

QPoint MeasuringWindow::at(int side, int frequency, int level) const
{
    const QRect area = form->diagram(side)->rect();
    std::unique_ptr<AudiogramProperties> p;
    if (dynamic_cast<LyrHiAudiogramWidget *>(form->diagram(side)))
        p = std::make_unique<HiAudiogramProperties>();
    else
        p = std::make_unique<NormAudiogramProperties>();
    p->setRect(EdgeRect::fromQRect(area));
    SnapGuard exact(p->frequencyConverter(), false);
    return {p->xToPixel(frequency), p->yToPixel(level)};
}

QPoint MeasuringWindow::labelAt(int side, int level) const
{
    // Always uses the normal diagram's properties; the point lies 10 pixels left of the plot area,
    // at the level's row.
    const QRect area = form->diagram(side)->rect();
    NormAudiogramProperties p;
    p.setRect(EdgeRect::fromQRect(area));
    return {p.plotRect().left - 10, p.yToPixel(level)};
}

// --- input -------------------------------------------------------------------------------

void MeasuringWindow::move(int side, QPoint p)
{
    // side & 1 keeps the index within the two pointer slots; the diagram itself is looked up with
    // the unmasked side.
    m_pointer[side & 1] = p;
    QTest::mouseMove(form->diagram(side), p);
}

void MeasuringWindow::press(int side, Qt::MouseButton button, QPoint p)
{
    QTest::mousePress(form->diagram(side), button, Qt::NoModifier, p);
}

void MeasuringWindow::release(int side, Qt::MouseButton button, QPoint p)
{
    QTest::mouseRelease(form->diagram(side), button, Qt::NoModifier, p);
}

void MeasuringWindow::click(int side, Qt::MouseButton button, QPoint p)
{
    // Moving first keeps the stored pointer and the widget's hover state in step with the click.
    move(side, p);
    QTest::mouseClick(form->diagram(side), button, Qt::NoModifier, p);
}

void MeasuringWindow::key(int qtKey, Qt::KeyboardModifiers modifiers)
{
    // Falls back to the form when no widget has focus, so keys still reach the window.
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : form.get();
    QTest::keyClick(target, Qt::Key(qtKey), modifiers);
}

void MeasuringWindow::wheel(int side, QPoint angleDelta)
{
    QWidget *target = form->diagram(side);
    const QPointF position = at(side, 1000, 50);
    // The wheel always acts at the point of 1000 Hz and 50, whatever the stored pointer is.
    QWheelEvent event(position, target->mapToGlobal(position), QPoint(), angleDelta, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // As from the window system: an event the diagram does not take goes on
    // to the window.
    QSpontaneKeyEvent::setSpontaneous(&event);
    // Sent through notify directly; with the spontaneous flag, an event the diagram ignores
    // propagates to its parents as real input would.
    qApp->notify(target, &event);
}

// --- the device -----------------------------------------------------------------------------

namespace {

// A log that can't be opened gives an empty list; a line that is not valid JSON becomes an empty
// object and matches no field.
QList<QJsonObject> stateLines(const QString &path)
{
    QList<QJsonObject> lines;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (!line.isEmpty())
            lines << QJsonDocument::fromJson(line).object();
    return lines;
}

// A negative channel matches only lines whose channel is explicitly null; a missing channel reads
// as -1 and matches no channel of 0 or more.
bool sameChannel(const QJsonObject &line, int channel)
{
    const QJsonValue c = line.value(QStringLiteral("channel"));
    return channel < 0 ? c.isNull() : c.toInt(-1) == channel;
}

} // namespace

// The log is re-read on every call and the last matching line wins; with no match the value stays
// undefined.
QJsonValue MeasuringWindow::device(int channel, const QString &field) const
{
    QJsonValue value;
    for (const QJsonObject &line : stateLines(stateLogPath()))
        if (sameChannel(line, channel) && line.value(QStringLiteral("field")) == field)
            value = line.value(QStringLiteral("value"));
    return value;
}

bool MeasuringWindow::waitDevice(int channel, const QString &field, const QJsonValue &value,
                                 int timeoutMs) const
{
    return waitUntil([&] { return device(channel, field) == value; }, timeoutMs);
}

// Each change carries the last hearingLevel seen on the same channel up to that line; when field
// is "hearingLevel" itself, both values are the same because the level is updated first.
QList<MeasuringWindow::Change> MeasuringWindow::history(int channel, const QString &field) const
{
    QList<Change> changes;
    QJsonValue hearingLevel;
    for (const QJsonObject &line : stateLines(stateLogPath())) {
        if (!sameChannel(line, channel))
            continue;
        if (line.value(QStringLiteral("field")) == QStringLiteral("hearingLevel"))
            hearingLevel = line.value(QStringLiteral("value"));
        if (line.value(QStringLiteral("field")) == field)
            changes << Change{line.value(QStringLiteral("value")), hearingLevel};
    }
    return changes;
}

} // namespace lyr::test

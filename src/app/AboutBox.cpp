/*
 * Builds the fixed-size about dialog from labels placed at pixel positions and runs its hidden
 * scrolling line. An application-wide event filter feeds Alt+letter presses in this window to the
 * key sequence; once it is unlocked, a double click on the picture picks one hidden text and
 * starts it. A single-shot timer then drives tick, which shows the next frame, plays a click and
 * rearms itself until the line is finished, then hides the label and resets the keys.
 */
#include "AboutBox.h"

#include "Pictures.h"
#include "VersionInfo.h"
#include "platform/cdaudio/SoundOutput.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QTimer>

namespace lyr {

namespace {

// Sizes are in pixels rather than points, so each text's size matches the fixed pixel geometry of
// its label.
QFont pixelFont(const QString &family, int pixels, bool bold)
{
    QFont font(family);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

} // namespace

AboutBox::AboutBox(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("Über Lyr KX40"));
    setFixedSize(kClientWidth, kClientHeight);

    m_picture = new QLabel(this);
    m_picture->setPixmap(pictures::programIcon(32));
    m_picture->setGeometry(12, 12, 32, 32);
    // With this filter eventFilter sees the picture's double clicks.
    m_picture->installEventFilter(this);

    auto *maker = new QLabel(QStringLiteral("Quelmar"), this);
    maker->setFont(pixelFont(QStringLiteral("DejaVu Sans"), 21, true));
    maker->setGeometry(56, 14, 218, 28);

    auto *product = new QLabel(QStringLiteral("Lyr KX40"), this);
    product->setFont(pixelFont(QStringLiteral("DejaVu Sans"), 35, true));
    product->setGeometry(12, 52, 262, 46);

    m_version = new QLabel(versionLine(), this);
    m_version->setGeometry(14, 100, 260, 20);

    auto *logo = new QLabel(this);
    logo->setPixmap(pictures::logo(150, 36));
    logo->setGeometry(12, 126, 150, 36);

    m_hidden = new QLabel(this);
    m_hidden->setFont(pixelFont(QStringLiteral("DejaVu Sans Mono"), 13, false));
    m_hidden->setGeometry(12, 172, 180, 20);
    m_hidden->hide();

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setDefault(true);
    m_ok->setGeometry(194, 168, 80, 28);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);

    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &AboutBox::tick);

    // The scrolling line clicks along when the machine has a sound output.
    SoundOutputModule *output = soundOutputModule();
    // Checked once here; playTick does nothing when this is false.
    m_waveDevice = output && output->hasOutput();

    // Alt+letter keys are taken before any control or mnemonic sees them.
    qApp->installEventFilter(this);

    // Centres on the parent's screen, or on the primary screen without a parent; rect() already
    // has the fixed size.
    if (const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

AboutBox::~AboutBox()
{
    // Undoes the application-wide filter installed in the constructor.
    qApp->removeEventFilter(this);
}

bool AboutBox::scrolling() const
{
    // The label stays visible until tick finds the line finished, so this also holds between
    // frames while no timer runs.
    return m_timer->isActive() || m_hidden->isVisible();
}

bool AboutBox::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses aimed at a widget of this dialog count; the keypad flag is masked off so
    // that only a plain Alt remains.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        static_cast<QWidget *>(watched)->window() == this) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const auto mods = key->modifiers() & ~Qt::KeypadModifier;
        if (mods == Qt::AltModifier && key->key() >= Qt::Key_A && key->key() <= Qt::Key_Z)
            return m_keys.feed(key->key());
    }
    if (watched == m_picture && event->type() == QEvent::MouseButtonDblClick) {
        if (m_keys.unlocked() && !scrolling())
            startScrolling();
        // Double clicks on the picture are always consumed, even when they start nothing.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void AboutBox::startScrolling()
{
    // bounded(n) yields 0..n-1, so number runs from 1 to kHiddenTextCount.
    const int number = 1 + int(QRandomGenerator::global()->bounded(kHiddenTextCount));
    m_line.start(hiddenText(number));
    m_hidden->setText(QString());
    m_hidden->show();
    // The first frame is shown at once rather than after a delay.
    tick();
}

void AboutBox::tick()
{
    if (m_line.finished()) {
        m_hidden->hide();
        m_timer->stop();
        m_keys.reset();
        return;
    }
    m_hidden->setText(m_line.nextFrame());
    playTick();
    // bounded(150) gives 0..149, so the next frame comes after 70 to 219 ms.
    m_timer->start(70 + int(QRandomGenerator::global()->bounded(150)));
}

void AboutBox::playTick()
{
    if (!m_waveDevice)
        return;
    // Values 60..149 of 0..149 pick the first sound, so about 60% of ticks use it and the rest use
    // the second.
    const bool first = QRandomGenerator::global()->bounded(150) >= 60;
    std::unique_ptr<SoundEffect> &effect = first ? m_wave1 : m_wave2;
    // Each effect is created on first use and kept for the following ticks.
    if (!effect)
        effect =
            soundOutputModule()->effect(first ? QUrl(QStringLiteral("qrc:/lyr/sounds/wave1.wav"))
                                              : QUrl(QStringLiteral("qrc:/lyr/sounds/wave2.wav")));
    effect->play();
}

} // namespace lyr

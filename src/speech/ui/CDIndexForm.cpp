/*
 * Implements the CD window: a tool window that holds one CDIndexControl, filling it with no
 * margins, built on either the given device or the configured one. Its geometry is read from the
 * settings store when it is built and written back when it is destroyed. Key presses, including
 * Tab and Backtab, are first offered to the handler the test window installs.
 */
#include "CDIndexForm.h"

#include "CDIndexControl.h"
#include "platform/SettingsStore.h"
#include "platform/cdaudio/CdAudioDevice.h"
#include "speech/CDData.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>

namespace lyr {

namespace {

QString stateKey()
{
    return kRegistryRoot + QStringLiteral("\\CDIndexWndState");
}

// Window placement is skipped whenever the platform plugin's name starts with "wayland".
bool placesWindows()
{
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace

CDIndexForm::CDIndexForm(QWidget *owner, std::unique_ptr<CdAudioDevice> device)
    : QWidget(owner,
              Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_control(device ? new CDIndexControl(std::move(device), this) : new CDIndexControl(this))
{
    setObjectName(QStringLiteral("CDIndexForm"));
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    resize(kInitialWidth, kInitialHeight);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_control);
    restoreState();
}

CDIndexForm::~CDIndexForm()
{
    // Saving runs in a destructor, so a failure is only logged and no exception leaves it.
    try {
        saveState();
    } catch (const std::exception &error) {
        qWarning("CD window: %s", error.what());
    }
}

void CDIndexForm::setCDData(std::unique_ptr<CDData> data)
{
    setWindowTitle(data ? data->title : QString());
    m_control->setCDData(std::move(data));
}

void CDIndexForm::keyPressEvent(QKeyEvent *event)
{
    // Keys the handler does not use, and every key when no handler is set, fall through to
    // QWidget's default handling.
    if (m_keyHandler && m_keyHandler(event)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool CDIndexForm::event(QEvent *event)
{
    // Arrow keys and Tab are the test window's too, not a way through the
    // buttons.
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Tab and Backtab reach keyPressEvent before QWidget::event can use them to move the
        // focus; returning true ends their handling.
        if (event->type() == QEvent::KeyPress &&
            (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)) {
            keyPressEvent(key);
            return true;
        }
    }
    return QWidget::event(event);
}

void CDIndexForm::restoreState()
{
    DefaultedRegistry registry;
    if (!registry.openKeyReadOnly(stateKey()))
        return;
    // All four values must exist as DWORDs; the first one that is missing or of another type
    // abandons the restore, leaving the initial size.
    int values[4];
    const char *names[] = {"Left", "Top", "Width", "Height"};
    for (int i = 0; i < 4; ++i) {
        const std::optional<RegistryValue> v = registry.value(QLatin1String(names[i]));
        if (!v || v->type != RegistryType::Dword)
            return;
        values[i] = int(v->dword);
    }
    const auto [left, top, w, h] = values;
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    // The window must end inside the primary screen's width and height, taken as 1024×768 when
    // there is no screen; negative positions pass. Example: left 900 with width 200 on a 1024-wide
    // screen fails, because 1100 exceeds 1024.
    const bool onScreen = left + w < area.width() && left < area.width() &&
                          top + h < area.height() && top < area.height();
    if (!onScreen)
        return;
    // A stored size below the minimum is raised to it.
    resize(std::max(w, kMinimumWidth), std::max(h, kMinimumHeight));
    if (placesWindows())
        move(left, top);
}

void CDIndexForm::saveState() const
{
    Registry registry;
    if (!registry.openKey(stateKey(), true))
        return;
    const QRect frame = geometry();
    // The four values are written within one update, between beginUpdate and commitUpdate.
    registry.beginUpdate();
    registry.writeInteger(QStringLiteral("Left"), frame.x());
    registry.writeInteger(QStringLiteral("Top"), frame.y());
    registry.writeInteger(QStringLiteral("Width"), frame.width());
    registry.writeInteger(QStringLiteral("Height"), frame.height());
    registry.commitUpdate();
}

} // namespace lyr

/*
 * Builds the CD control's widgets and keeps them in step with its CDIndexTransport. The
 * constructor opens the device, creates the transport strip and a scroll area holding one
 * checkable CDIndexButton per item, then wires the transport's signals to the slots that redraw
 * them. A track change rebuilds the item buttons only when the track differs from the one they
 * were built for, then refreshes every button's checked state and score; an item change refreshes
 * one button. Placement comes from the free function layoutCDItems and is reapplied whenever the
 * control's or the item area's width changes.
 */
#include "CDIndexControl.h"

#include "platform/cdaudio/CdAudioDevice.h"

#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <algorithm>

namespace lyr {

namespace {

// The glyphs of the transport buttons, drawn for the size of the buttons.
QIcon transportIcon(CDIndexControl::Transport which)
{
    // The icon is drawn on a transparent 16×16 pixmap; every coordinate below is in that grid,
    // with the shapes spanning y 3 to 13.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x20, 0x20, 0x20));
    // Fills a triangle between x = left and x = right, with its base from y 3 to 13 and its apex
    // at y 8 on the side it points to.
    const auto triangle = [&p](qreal left, qreal right, bool pointsRight) {
        QPainterPath path;
        if (pointsRight) {
            path.moveTo(left, 3);
            path.lineTo(right, 8);
            path.lineTo(left, 13);
        } else {
            path.moveTo(right, 3);
            path.lineTo(left, 8);
            path.lineTo(right, 13);
        }
        path.closeSubpath();
        p.drawPath(path);
    };
    switch (which) {
    case CDIndexControl::Pause:
        p.drawRect(QRectF(4, 3, 3, 10));
        p.drawRect(QRectF(9, 3, 3, 10));
        break;
    case CDIndexControl::Stop:
        p.drawRect(QRectF(4, 4, 8, 8));
        break;
    case CDIndexControl::Play:
        triangle(5, 12, true);
        break;
    // A bar at the left edge followed by two left-pointing triangles, x 4–9 and 9–14; Next mirrors
    // this with its bar at x 12–14.
    case CDIndexControl::Previous:
        p.drawRect(QRectF(2, 3, 2, 10));
        triangle(4, 9, false);
        triangle(9, 14, false);
        break;
    case CDIndexControl::Next:
        triangle(2, 7, true);
        triangle(7, 12, true);
        p.drawRect(QRectF(12, 3, 2, 10));
        break;
    }
    return QIcon(pixmap);
}

} // namespace

// --- CDIndexButton ------------------------------------------------------------------

CDIndexButton::CDIndexButton(QWidget *parent)
    : QToolButton(parent)
{
    // Checkable so a pressed item button stays down; clicked(bool) then carries the new state,
    // which CDIndexControl::itemClicked reads.
    setCheckable(true);
    // Keys belong to the test window: the buttons never take the focus.
    setFocusPolicy(Qt::NoFocus);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
}

// A negative score is black, zero is red and any positive score is green; for example, a score of
// 2 draws the caption green.
QColor CDIndexButton::captionColour(int score)
{
    if (score < 0)
        return QColor(0x00, 0x00, 0x00);
    return score == 0 ? QColor(0xFF, 0x00, 0x00) : QColor(0x00, 0x80, 0x00);
}

void CDIndexButton::setScore(int score)
{
    // An unchanged score causes no repaint, so refreshing every button after a track change
    // repaints only those whose score moved.
    if (m_score == score)
        return;
    m_score = score;
    update();
}

void CDIndexButton::paintEvent(QPaintEvent *)
{
    // Styles differ in whether they honour a button's text colour; the
    // caption is therefore drawn here over the style's empty button.
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    // The caption is taken out of the option so the style draws only the frame and checked state;
    // the text is then drawn centred in the score's colour.
    const QString caption = option.text;
    option.text.clear();
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
    painter.setPen(captionColour(m_score));
    painter.drawText(rect(), Qt::AlignCenter, caption);
}

// --- layout --------------------------------------------------------------------------

CDItemLayout layoutCDItems(int count, int captionWidth, int captionHeight, int areaWidth,
                           int controlWidth, bool dichotic)
{
    // Each cell is c pixels wide: the widest caption plus 16, then stretched to fill the area,
    // with buttons c - 8 wide. Example: captionWidth 40 and areaWidth 300, not dichotic, give c =
    // 56 and columns = 284 / 56 = 5; with count 3, columns becomes 3 and c = 284 / 3 = 94, so the
    // buttons are 86 wide.
    CDItemLayout layout;
    int c = captionWidth + 16;
    // Dichotic lists always get two columns; otherwise as many cells fit as the area less its
    // 16-pixel margin allows, and max(c, 1) guards the divisor.
    int columns = dichotic ? 2 : (areaWidth - 16) / std::max(c, 1);
    // With zero columns (an area narrower than one cell), c keeps its natural width; otherwise
    // columns are capped at the item count and c is widened so the columns fill the area.
    if (columns != 0) {
        columns = std::min(columns, std::max(count, 1));
        // A negative column count, which arises when the area is narrower than its margin, also
        // leaves c unchanged.
        if (columns > 0)
            c = std::max((areaWidth - 16) / columns, 1);
    }
    // Rows are at least 20 pixels; buttons are r + 4 high and rows advance by r + 12.
    const int r = std::max(captionHeight, 20);
    int x = 8;
    int y = 8;
    for (int i = 0; i < count; ++i) {
        // Wrapping is tested against controlWidth, not the area, and never on a row's first cell,
        // so every row holds at least one button even if it is too wide.
        if (x > 8 && x + c - 8 > controlWidth - 8) {
            y += r + 12;
            x = 8;
        }
        const QRect button(x, y, c - 8, r + 4);
        layout.buttons.push_back(button);
        // The extent grows to the farthest right and bottom edges plus 8; with count 0 it stays
        // default-constructed, and the caller widens it to 1×1.
        layout.extent = layout.extent.expandedTo(
            QSize(button.x() + button.width() + 8, button.y() + button.height() + 8));
        x += c;
    }
    return layout;
}

// --- CDIndexControl -------------------------------------------------------------------

CDIndexControl::CDIndexControl(QWidget *parent)
    : CDIndexControl(CdAudioDevice::createConfigured(), parent)
{}

// m_transport is built from m_device.get(), which relies on m_device being declared before it;
// m_items is created without a parent and handed to the scroll area below.
CDIndexControl::CDIndexControl(std::unique_ptr<CdAudioDevice> device, QWidget *parent)
    : QGroupBox(parent)
    , m_device(std::move(device))
    , m_transport(new CDIndexTransport(m_device.get(), this))
    , m_strip(new QWidget(this))
    , m_scroll(new QScrollArea(this))
    , m_items(new QWidget)
{
    setObjectName(QStringLiteral("CDIndexControl"));
    // The device is opened here and closed in the destructor, so it stays open for the control's
    // whole lifetime.
    m_device->open();
    m_strip->setObjectName(QStringLiteral("TransportPanel"));
    createTransport();
    m_scroll->setObjectName(QStringLiteral("ItemArea"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Not widget-resizable: layoutButtons sizes m_items to the layout's extent itself, and the
    // area scrolls when that exceeds the viewport.
    m_scroll->setWidgetResizable(false);
    m_scroll->setWidget(m_items);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    // The item area learns its width only when it is laid out itself, which
    // on the first showing of an embedded control comes after the control's
    // own resize: the buttons follow it.
    m_scroll->viewport()->installEventFilter(this);

    // When the transport needs a CD inserted it asks through this callback, and the answer comes
    // from a modal message box.
    m_transport->setAskForCd([this](const QString &title) { return askForCd(title); });
    connect(m_transport, &CDIndexTransport::trackChanged, this, [this] {
        const CDTrack *track = m_transport->currentTrack();
        setTitle(track ? track->name : QString());
        // Buttons are rebuilt only for a different track pointer; either way, showItem(-1) then
        // refreshes every button's state and score.
        if (track != m_buttonsTrack)
            rebuildButtons();
        showItem(-1);
    });
    connect(m_transport, &CDIndexTransport::itemChanged, this, &CDIndexControl::showItem);
    connect(m_transport, &CDIndexTransport::stateChanged, this, &CDIndexControl::showState);
    // Scrolls the newly started item's button into view with an 8-pixel margin; an index with no
    // button is ignored.
    connect(m_transport, &CDIndexTransport::itemStarted, this, [this] {
        const int current = m_transport->currentItem();
        if (CDIndexButton *button = itemButton(current))
            m_scroll->ensureWidgetVisible(button, 8, 8);
    });
    // Sets the transport buttons' enabled states for the transport's initial state.
    showState();
}

CDIndexControl::~CDIndexControl()
{
    // The transport goes first: it listens to the device.
    delete m_transport;
    // Deleting it explicitly, rather than leaving it to the QObject child cleanup that runs after
    // this body, ends the transport before the device is closed on the next line.
    m_transport = nullptr;
    m_device->close();
}

void CDIndexControl::createTransport()
{
    // Table of the five transport buttons; each Transport value is both the button's index in
    // m_transportButtons and the factor for its x position.
    const struct
    {
        Transport which;
        const char *name;
        const char *hint;
    } buttons[] = {
        {Pause, "sbtnPause", "Pause"},       {Stop, "sbtnStop", "Stop"},
        {Play, "sbtnPlay", "Abspielen"},     {Previous, "sbtnPrevious", "vorherige Liste"},
        {Next, "sbtnNext", "nächste Liste"},
    };
    for (const auto &b : buttons) {
        auto *button = new QToolButton(m_strip);
        button->setObjectName(QLatin1String(b.name));
        button->setToolTip(QString::fromUtf8(b.hint));
        button->setIcon(transportIcon(b.which));
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        // Buttons are 32 wide at a 40-pixel pitch from x 8: Pause at 8, Stop at 48, Play at 88,
        // Previous at 128 and Next at 168.
        button->setGeometry(8 + 40 * b.which, 4, 32, 24);
        m_transportButtons[b.which] = button;
    }
    // Clicks go straight to the transport; showState alone decides which of these buttons are
    // enabled.
    connect(m_transportButtons[Pause], &QToolButton::clicked, m_transport,
            &CDIndexTransport::pause);
    connect(m_transportButtons[Stop], &QToolButton::clicked, m_transport, &CDIndexTransport::stop);
    connect(m_transportButtons[Play], &QToolButton::clicked, m_transport, &CDIndexTransport::play);
    connect(m_transportButtons[Previous], &QToolButton::clicked, m_transport,
            &CDIndexTransport::previousTrack);
    connect(m_transportButtons[Next], &QToolButton::clicked, m_transport,
            &CDIndexTransport::nextTrack);
}

CDIndexTransport::CdAnswer CDIndexControl::askForCd(const QString &title)
{
    // A modal box over the control's window; Ok and Ignore map to the transport's answers, and any
    // other way of closing it counts as Cancel.
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Computeraudiometriesystem"),
                    QStringLiteral("Bite legen sie für diesen Test die CD\n%1 ein").arg(title),
                    QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Ignore, window());
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    box.button(QMessageBox::Ignore)->setText(QStringLiteral("Ignorieren"));
    switch (box.exec()) {
    case QMessageBox::Ok:
        return CDIndexTransport::CdAnswer::Ok;
    case QMessageBox::Ignore:
        return CDIndexTransport::CdAnswer::Ignore;
    default:
        return CDIndexTransport::CdAnswer::Cancel;
    }
}

QWidget *CDIndexControl::itemArea() const
{
    return m_scroll;
}

CDIndexButton *CDIndexControl::itemButton(int index) const
{
    // Returns null for any index outside the current buttons, including -1.
    return index >= 0 && index < int(m_itemButtons.size()) ? m_itemButtons[size_t(index)] : nullptr;
}

void CDIndexControl::rebuildButtons()
{
    // The old buttons are deleted outright, so pointers obtained from itemButton become invalid
    // after a rebuild.
    for (CDIndexButton *button : m_itemButtons)
        delete button;
    m_itemButtons.clear();
    // Records which track these buttons belong to, so the trackChanged handler can skip a rebuild
    // for the same track.
    m_buttonsTrack = m_transport->currentTrack();
    const std::vector<CDItem> &items = m_transport->items();
    for (size_t i = 0; i < items.size(); ++i) {
        auto *button = new CDIndexButton(m_items);
        button->setText(items[i].caption);
        const int index = int(i);
        // Each button passes its own index and its new checked state to itemClicked.
        connect(button, &QToolButton::clicked, this,
                [this, index](bool down) { itemClicked(index, down); });
        m_itemButtons.push_back(button);
    }
    layoutButtons();
}

void CDIndexControl::layoutButtons()
{
    // Hidden while they move, and the area does not follow them meanwhile.
    m_items->setUpdatesEnabled(false);
    // w and h collect the largest caption's width and height, each measured in its button's own
    // font; with no buttons both stay 0.
    int w = 0;
    int h = 0;
    for (CDIndexButton *button : m_itemButtons) {
        button->hide();
        const QFontMetrics fm(button->font());
        w = std::max(w, fm.horizontalAdvance(button->text()));
        h = std::max(h, fm.height());
    }
    const CDTrack *track = m_transport->currentTrack();
    const bool dichotic = track && track->trackType == CDTrackType::trDichotic;
    // The viewport width sets the columns and the control's own width sets the wrapping, as
    // layoutCDItems expects.
    const CDItemLayout layout = layoutCDItems(int(m_itemButtons.size()), w, h,
                                              m_scroll->viewport()->width(), width(), dichotic);
    for (size_t i = 0; i < m_itemButtons.size(); ++i)
        m_itemButtons[i]->setGeometry(layout.buttons[i]);
    // Never sized below 1×1, which also covers an empty list whose extent is invalid.
    m_items->resize(layout.extent.expandedTo(QSize(1, 1)));
    for (CDIndexButton *button : m_itemButtons)
        button->show();
    m_items->setUpdatesEnabled(true);
}

// Copies the transport's down flag and score onto one button, or onto all of them when index is
// negative; an index beyond either the buttons or the items is skipped.
void CDIndexControl::showItem(int index)
{
    const std::vector<CDItem> &items = m_transport->items();
    const auto show = [&](size_t i) {
        if (i >= m_itemButtons.size() || i >= items.size())
            return;
        CDIndexButton *button = m_itemButtons[i];
        // Signals are blocked so that the programmatic setChecked emits no toggled signal.
        const QSignalBlocker block(button);
        button->setChecked(items[i].down);
        button->setScore(items[i].score);
    };
    if (index >= 0) {
        show(size_t(index));
        return;
    }
    for (size_t i = 0; i < items.size(); ++i)
        show(i);
}

void CDIndexControl::showState()
{
    // While playing, the item area and Play are disabled and Pause is enabled; Stop is enabled
    // unless the transport is stopped; Previous and Next are enabled only when it is stopped. In
    // any other state, Play and Stop are enabled and Pause, Previous and Next are disabled.
    const CDTransportState state = m_transport->state();
    const bool playing = state == CDTransportState::Playing;
    const bool stopped = state == CDTransportState::Stopped;
    m_scroll->setEnabled(!playing);
    m_transportButtons[Pause]->setEnabled(playing);
    m_transportButtons[Stop]->setEnabled(!stopped);
    m_transportButtons[Play]->setEnabled(!playing);
    m_transportButtons[Previous]->setEnabled(stopped);
    m_transportButtons[Next]->setEnabled(stopped);
}

void CDIndexControl::itemClicked(int index, bool down)
{
    // Raising a button does nothing; the transport decides what stays down.
    if (down)
        m_transport->clickItem(index);
    // Always re-syncs the button from the transport, so a button the transport still counts as
    // down is set down again, and a press it did not take is raised.
    showItem(index);
}

bool CDIndexControl::eventFilter(QObject *watched, QEvent *event)
{
    // Only width changes of the viewport trigger a relayout, since the layout depends only on
    // widths; the event is still passed on.
    if (event->type() == QEvent::Resize && watched == m_scroll->viewport()) {
        const auto *resize = static_cast<QResizeEvent *>(event);
        if (resize->size().width() != resize->oldSize().width())
            layoutButtons();
    }
    return QGroupBox::eventFilter(watched, event);
}

void CDIndexControl::resizeEvent(QResizeEvent *event)
{
    // The strip takes the top kStripHeight pixels of the contents rect and the scroll area takes
    // the rest, never with a negative height; the buttons are then relaid because wrapping follows
    // the control's width.
    QGroupBox::resizeEvent(event);
    const QRect inner = contentsRect();
    m_strip->setGeometry(inner.x(), inner.y(), inner.width(), kStripHeight);
    m_scroll->setGeometry(inner.x(), inner.y() + kStripHeight, inner.width(),
                          std::max(0, inner.height() - kStripHeight));
    layoutButtons();
}

} // namespace lyr

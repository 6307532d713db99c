/*
 * Builds the Fowler properties dialog around a copy of the settings. It makes seven key edits, one
 * per stored control key, grouped into a reference box and a comparison box with mouse pictures,
 * plus a slider for the cut-off level, all on one tab page. Leaving a key edit runs
 * checkDuplicate, which puts off its warning with a zero-delay timer. settings() reads the widgets
 * back into a copy of the held settings, and accept records the dialog position first. The
 * constructor places the dialog at the stored position or centers it.
 */
#include "FowlerPropertiesForm.h"

#include "tone/VirtualKeyEdit.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace lyr {

namespace {

// A mouse seen from above with one of its three buttons dark: 0 left,
// 1 middle, 2 right.
QPixmap mousePicture(int button)
{
    // 28 by 40 pixels on a transparent background, so only the rounded body shows on the label.
    QPixmap picture(28, 40);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF body(2, 2, 24, 36);
    QPainterPath outline;
    outline.addRoundedRect(body, 11, 11);
    painter.fillPath(outline, Qt::white);
    painter.save();
    // The clip keeps the dark button inside the rounded corners; save and restore drop it before
    // the outline is stroked.
    painter.setClipPath(outline);
    const double third = body.width() / 3;
    // Each button is a third of the 24-pixel body (8 pixels) wide and 14 high: button 2 starts at
    // x = 2 + 2 * 8 = 18.
    painter.fillRect(QRectF(body.left() + button * third, body.top(), third, 14), Qt::darkGray);
    painter.restore();
    painter.setPen(QPen(Qt::black, 1.2));
    painter.drawPath(outline);
    // The line at y 16 is the lower edge of the buttons; the two upright lines split the top into
    // three.
    painter.drawLine(QPointF(body.left(), 16), QPointF(body.right(), 16));
    painter.drawLine(QPointF(body.left() + third, body.top()), QPointF(body.left() + third, 16));
    painter.drawLine(QPointF(body.left() + 2 * third, body.top()),
                     QPointF(body.left() + 2 * third, 16));
    return picture;
}

} // namespace

FowlerPropertiesForm::FowlerPropertiesForm(const FowlerSettings &settings, QWidget *parent)
    : QDialog(parent)
    , m_settings(settings)
    , m_pages(new QTabWidget(this))
    , m_tbrMaxAutomaticLevel(new QSlider(Qt::Horizontal))
    , m_lblMaxAutomaticLevel(new QLabel)
{
    setObjectName(QStringLiteral("FowlerPropertiesForm"));
    setWindowTitle(QStringLiteral("Fowler Eigenschaften"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, true);

    // names and keys follow Field order, so index i in both arrays belongs to the same field.
    const char *names[kFieldCount] = {"hkSignalUp",        "hkSignalDown",       "hkSignalActivate",
                                      "hkSignalInterrupt", "hkSignalDeactivate", "hkMaskingUp",
                                      "hkMaskingDown"};
    const uint16_t keys[kFieldCount] = {
        settings.keys.signalUp,        settings.keys.signalDown,       settings.keys.signalActivate,
        settings.keys.signalInterrupt, settings.keys.signalDeactivate, settings.keys.maskingUp,
        settings.keys.maskingDown};
    for (int i = 0; i < kFieldCount; ++i) {
        auto *edit = new VirtualKeyEdit;
        edit->setObjectName(QLatin1String(names[i]));
        edit->setKey(keys[i]);
        // Each edit reports with its own index, captured by value, so the check looks at the field
        // just left.
        connect(edit, &VirtualKeyEdit::left, this, [this, i] { checkDuplicate(Field(i)); });
        m_keys[size_t(i)] = edit;
    }

    auto labelled = [](const QString &text, QWidget *field) {
        auto *column = new QVBoxLayout;
        auto *label = new QLabel(text);
        label->setBuddy(field);
        column->addWidget(label);
        column->addWidget(field);
        return column;
    };
    auto *reference = new QGroupBox(QStringLiteral(" &Referenz "));
    auto *referenceRow = new QHBoxLayout(reference);
    referenceRow->addLayout(labelled(QStringLiteral("Pegel -"), m_keys[fMaskingUp]));
    referenceRow->addLayout(labelled(QStringLiteral("Pegel +"), m_keys[fMaskingDown]));

    auto *comparison = new QGroupBox(QStringLiteral(" &Vergleichspegel "));
    auto *comparisonGrid = new QGridLayout(comparison);
    comparisonGrid->addLayout(labelled(QStringLiteral("Pegel -"), m_keys[fSignalUp]), 0, 0);
    comparisonGrid->addLayout(labelled(QStringLiteral("Pegel +"), m_keys[fSignalDown]), 0, 1);
    const struct
    {
        Field field;
        const char *caption;
    } buttons[3] = {{fSignalActivate, "Aktivieren"},
                    {fSignalInterrupt, "Unterbrechen"},
                    {fSignalDeactivate, "Deaktivieren"}};
    auto *mouseRow = new QHBoxLayout;
    // b picks both the dark button and the entry of buttons, so the left button's picture stands
    // above "Aktivieren".
    for (int b = 0; b < 3; ++b) {
        auto *column = new QVBoxLayout;
        auto *picture = new QLabel;
        picture->setPixmap(mousePicture(b));
        picture->setAlignment(Qt::AlignCenter);
        column->addWidget(picture);
        column->addLayout(
            labelled(QString::fromUtf8(buttons[b].caption), m_keys[buttons[b].field]));
        mouseRow->addLayout(column);
    }
    comparisonGrid->addLayout(mouseRow, 1, 0, 1, 2);

    auto *limit = new QGroupBox(QStringLiteral(" &Signalabschaltung bei  "));
    m_tbrMaxAutomaticLevel->setObjectName(QStringLiteral("tbrMaxAutomaticLevel"));
    m_tbrMaxAutomaticLevel->setRange(FowlerSettings::kMinAutomaticLevel,
                                     FowlerSettings::kMaxAutomaticLevel);
    m_tbrMaxAutomaticLevel->setPageStep(5);
    m_tbrMaxAutomaticLevel->setTickInterval(10);
    m_tbrMaxAutomaticLevel->setTickPosition(QSlider::TicksBelow);
    m_lblMaxAutomaticLevel->setObjectName(QStringLiteral("lblMaxAutomaticLevel"));
    m_lblMaxAutomaticLevel->setAlignment(Qt::AlignCenter);
    // The label follows every move of the slider.
    connect(m_tbrMaxAutomaticLevel, &QSlider::valueChanged, this, [this](int value) {
        m_lblMaxAutomaticLevel->setText(QStringLiteral("%1 dB").arg(value));
    });
    auto *limitGrid = new QGridLayout(limit);
    limitGrid->addWidget(new QLabel(QStringLiteral("50 dB")), 0, 0);
    limitGrid->addWidget(m_tbrMaxAutomaticLevel, 0, 1);
    limitGrid->addWidget(new QLabel(QStringLiteral("110 dB")), 0, 2);
    limitGrid->addWidget(m_lblMaxAutomaticLevel, 1, 1);
    // The track bar keeps a stored level within its range.
    m_tbrMaxAutomaticLevel->setValue(settings.maxAutomaticLevel);
    // The label is set from the slider's value, not the stored one. A clamped level shows as the
    // slider holds it, and setValue emits no valueChanged when the value is already there, e.g. a
    // stored 50 on a slider that starts at its minimum.
    m_lblMaxAutomaticLevel->setText(QStringLiteral("%1 dB").arg(m_tbrMaxAutomaticLevel->value()));

    auto *page = new QWidget;
    auto *pageColumn = new QVBoxLayout(page);
    auto *keyRow = new QHBoxLayout;
    keyRow->addWidget(reference, 1);
    keyRow->addWidget(comparison, 2);
    pageColumn->addLayout(keyRow);
    pageColumn->addWidget(limit);
    m_pages->addTab(page, QStringLiteral("Kontrolltasten"));

    auto *box = new QDialogButtonBox;
    QPushButton *ok = box->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    QPushButton *cancel = box->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *all = new QVBoxLayout(this);
    all->addWidget(m_pages);
    all->addWidget(box);
    // Sized first, so placeDialog tests with the final width.
    adjustSize();
    placeDialog();
}

FowlerPropertiesForm::~FowlerPropertiesForm() = default;

void FowlerPropertiesForm::placeDialog()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Without a primary screen a 1024 by 768 area is assumed.
    const QRect available = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    const int left = m_settings.left, top = m_settings.top;
    // The stored spot is kept when the left edge is not past the screen width, part of the dialog
    // lies right of x 0, and top is above 0 and not past the screen height. Otherwise the dialog
    // is centered. On 1920 by 1080, left -50 with width 300 passes, but top 0 fails.
    if (left <= available.width() && left + width() > 0 && top <= available.height() && top > 0)
        move(left, top);
    else
        move(available.center() - rect().center());
}

FowlerSettings FowlerPropertiesForm::settings() const
{
    // Starting from the held copy carries the page index and position through; only the level and
    // the seven keys come from the widgets.
    FowlerSettings s = m_settings;
    s.maxAutomaticLevel = m_tbrMaxAutomaticLevel->value();
    // Same order as Field, so m_keys[i] fills keys[i].
    uint16_t *keys[kFieldCount] = {&s.keys.signalUp,         &s.keys.signalDown,
                                   &s.keys.signalActivate,   &s.keys.signalInterrupt,
                                   &s.keys.signalDeactivate, &s.keys.maskingUp,
                                   &s.keys.maskingDown};
    for (int i = 0; i < kFieldCount; ++i)
        *keys[i] = m_keys[size_t(i)]->key();
    return s;
}

void FowlerPropertiesForm::accept()
{
    // The position reaches m_settings only on OK, so settings() returns it only then.
    m_settings.left = x();
    m_settings.top = y();
    QDialog::accept();
}

void FowlerPropertiesForm::checkDuplicate(Field field)
{
    const uint16_t key = m_keys[size_t(field)]->key();
    // A key of 0 is never questioned, and no new check starts while a warning is pending or has
    // just closed.
    if (m_checking || key == 0)
        return;
    bool duplicate = false;
    // The field is compared only with the other six.
    for (int i = 0; i < kFieldCount; ++i)
        duplicate = duplicate || (i != field && m_keys[size_t(i)]->key() == key);
    if (!duplicate)
        return;
    // Asked once the focus has settled: a box opened while the focus moves
    // would move it again.
    m_checking = true;
    QTimer::singleShot(0, this, [this, field] {
        // The dialog may have closed before the timer fires; then the flag is reset and nothing is
        // asked.
        if (!isVisible()) {
            m_checking = false;
            return;
        }
        const QMessageBox::StandardButton answer =
            QMessageBox::warning(this, QStringLiteral("Warnung"), duplicateMessage(),
                                 QMessageBox::Ok | QMessageBox::Ignore, QMessageBox::Ok);
        // Ok sends the focus back to the field with the repeated key; Ignore keeps the key and
        // lets the focus go on.
        if (answer == QMessageBox::Ok)
            m_keys[size_t(field)]->setFocus();
        // The field the focus came back from is not questioned for that.
        QTimer::singleShot(0, this, [this] { m_checking = false; });
    });
}

} // namespace lyr

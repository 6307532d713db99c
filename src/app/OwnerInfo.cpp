/*
 * Keeps the installation site in four settings strings and edits it in a dialog. Lengths are
 * enforced three times: loading cuts what was stored, the line edits refuse longer input, and
 * reading the dialog cuts again. So every OwnerInfo leaving these functions fits its field
 * lengths.
 */
#include "OwnerInfo.h"

#include "platform/SettingsStore.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace lyr {

namespace {
const QString kKey = kRegistryRoot + QStringLiteral("\\OwnerInfo");
const QString kName1 = QStringLiteral("Name1");
const QString kName2 = QStringLiteral("Name2");
const QString kStreet = QStringLiteral("Street");
const QString kCity = QStringLiteral("City");
} // namespace

OwnerInfo OwnerInfo::truncated() const
{
    // left keeps the first n characters and returns the whole string when it is shorter, so empty
    // fields stay empty.
    return {name1.left(kName1Length), name2.left(kName2Length), street.left(kStreetLength),
            city.left(kCityLength)};
}

OwnerInfo loadOwnerInfo(SettingsStore &store)
{
    Registry registry(store);
    registry.openKey(kKey, true);
    OwnerInfo info;
    QString *fields[] = {&info.name1, &info.name2, &info.street, &info.city};
    const QString names[] = {kName1, kName2, kStreet, kCity};
    for (int i = 0; i < 4; ++i) {
        const std::optional<RegistryValue> value = registry.value(names[i]);
        if (!value)
            continue;
        // A value of any other type also drops the fields already read: the function returns all
        // four empty.
        if (value->type != RegistryType::String && value->type != RegistryType::ExpandString)
            return {};
        *fields[i] = value->string;
    }
    // Stored values longer than the limits are cut here.
    return info.truncated();
}

void saveOwnerInfo(SettingsStore &store, const OwnerInfo &info)
{
    Registry registry(store);
    registry.openKey(kKey, true);
    registry.writeString(kName1, info.name1);
    registry.writeString(kName2, info.name2);
    registry.writeString(kStreet, info.street);
    registry.writeString(kCity, info.city);
}

OwnerInfoForm::OwnerInfoForm(const OwnerInfo &info, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowContextHelpButtonHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("Aufstellungsort"));

    const auto makeEdit = [this](const QString &text, int length) {
        auto *edit = new QLineEdit(this);
        edit->setMaxLength(length);
        edit->setText(text.left(length));
        // Wide enough for the whole limit, e.g. for the practice name 40 times the advance of 'n'
        // plus 12 pixels.
        edit->setMinimumWidth(fontMetrics().horizontalAdvance(QString(length, QLatin1Char('n'))) +
                              12);
        return edit;
    };
    m_name1 = makeEdit(info.name1, OwnerInfo::kName1Length);
    m_name2 = makeEdit(info.name2, OwnerInfo::kName2Length);
    m_street = makeEdit(info.street, OwnerInfo::kStreetLength);
    m_city = makeEdit(info.city, OwnerInfo::kCityLength);

    auto *form = new QFormLayout;
    // The ampersand marks the mnemonic. QFormLayout makes each text label the buddy of its edit,
    // so Alt with that letter focuses the field.
    form->addRow(QStringLiteral("&Praxis"), m_name1);
    form->addRow(QStringLiteral("verantwortlicher &Arzt"), m_name2);
    form->addRow(QStringLiteral("&Straße"), m_street);
    form->addRow(QStringLiteral("&Ort"), m_city);

    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto *cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    // Only OK is the default button, so Enter accepts the dialog from any field.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

OwnerInfo OwnerInfoForm::info() const
{
    // Cut again although the edits limit input, so the result obeys the lengths.
    return OwnerInfo{m_name1->text(), m_name2->text(), m_street->text(), m_city->text()}
        .truncated();
}

int editOwnerInfo(OwnerInfo &info, QWidget *parent)
{
    OwnerInfoForm form(info, parent);
    const int result = form.exec();
    if (result == QDialog::Accepted)
        info = form.info();
    return result;
}

} // namespace lyr

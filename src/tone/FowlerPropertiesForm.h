#pragma once

#include "tone/FowlerSettings.h"

#include <QDialog>
#include <array>

class QLabel;
class QSlider;
class QTabWidget;

namespace lyr {

class VirtualKeyEdit;

// The Fowler properties ("Fowler Eigenschaften"): the control keys of a
// comparison, for the reference level ("Pegel -", "Pegel +") and for the
// comparison level (its level keys and the keys standing in for the left,
// middle and right mouse button), and the level above which both tones are
// switched off (50 to 110 dB). A key given to two fields is questioned when
// a field is left. The dialog edits a copy of the settings; OK keeps it.
class FowlerPropertiesForm : public QDialog
{
    Q_OBJECT
public:
    // The fields in the order of the stored keys.
    enum Field {
        fSignalUp,
        fSignalDown,
        fSignalActivate,
        fSignalInterrupt,
        fSignalDeactivate,
        fMaskingUp,
        fMaskingDown,
        kFieldCount
    };

    explicit FowlerPropertiesForm(const FowlerSettings &settings, QWidget *parent = nullptr);
    ~FowlerPropertiesForm() override;

    // The settings shown, with the dialog's position (valid after OK).
    FowlerSettings settings() const;

    VirtualKeyEdit *keyEdit(Field field) const { return m_keys[size_t(field)]; }
    QSlider *tbrMaxAutomaticLevel() const { return m_tbrMaxAutomaticLevel; }
    QLabel *lblMaxAutomaticLevel() const { return m_lblMaxAutomaticLevel; }
    QTabWidget *pages() const { return m_pages; }

    void accept() override;

    static QString duplicateMessage()
    {
        return QStringLiteral("Dieser HotKey ist bereits belegt.");
    }

private:
    void checkDuplicate(Field field);
    void placeDialog();

    FowlerSettings m_settings;
    QTabWidget *m_pages;
    std::array<VirtualKeyEdit *, kFieldCount> m_keys{};
    QSlider *m_tbrMaxAutomaticLevel;
    QLabel *m_lblMaxAutomaticLevel;
    bool m_checking = false;
};

} // namespace lyr

#pragma once

#include "link/AudiometerTypes.h"

#include <QDialog>
#include <functional>
#include <memory>

class QComboBox;
class QPushButton;
class QVBoxLayout;

namespace lyr {

class HotKeyEdit;
class SignalScheme;
class SignalSchemeRegistry;

// Base of the signal-scheme dialogs ("Signal"): the scheme name with its
// hotkey and the buttons to save, delete, accept or cancel at the bottom; the
// test's own controls fill the area above. Closing with OK stores the
// settings shown as the current scheme, under "[unbenanntes Schema]" when they
// match no named scheme.
//
// A subclass builds its controls into testArea() and then calls initialise()
// at the end of its constructor.
class SignalSchemeForm : public QDialog
{
    Q_OBJECT
public:
    ~SignalSchemeForm() override;

    // The transducers the audiometer is fitted with, handed over by the test
    // window before the dialog is shown.
    virtual void setEquippedPhones(TransducerSet phones);
    TransducerSet equippedPhones() const { return m_equippedPhones; }
    // Empty when the settings shown may be set, else the message to show.
    virtual QString checkCombination() const = 0;
    // A new, all-zero scheme of the test.
    virtual std::unique_ptr<SignalScheme> schemeClass() const = 0;
    // The test's scheme store.
    virtual std::unique_ptr<SignalSchemeRegistry> registryClass() const = 0;
    virtual void showScheme(const SignalScheme &scheme) = 0;
    // The scheme the controls show.
    virtual std::unique_ptr<SignalScheme> createScheme() const = 0;

    QComboBox *cmbScheme() const { return m_cmbScheme; }
    HotKeyEdit *hkScheme() const { return m_hkScheme; }
    QPushButton *btnSaveScheme() const { return m_btnSaveScheme; }
    QPushButton *btnDeleteScheme() const { return m_btnDeleteScheme; }
    QPushButton *btnOK() const { return m_btnOK; }
    QPushButton *btnCancel() const { return m_btnCancel; }

    void accept() override; // only when checkCombination() is empty
    void done(int result) override;

protected:
    explicit SignalSchemeForm(QWidget *parent = nullptr);
    QWidget *testArea() const { return m_testArea; }
    // Shows the current scheme, fills the name list and restores the
    // dialog's position.
    void initialise();
    const SignalSchemeRegistry &registry() const { return *m_registry; }
    // An error message box with an OK button.
    void showError(const QString &message);

private:
    void guarded(const std::function<void()> &action);
    void cmbSchemeActivated(int index);
    void btnSaveSchemeClick();
    void btnDeleteSchemeClick();
    void reloadNames(const QString &text);
    void restorePosition();
    void savePosition();

    std::unique_ptr<SignalSchemeRegistry> m_registry;
    TransducerSet m_equippedPhones = 0;
    QWidget *m_testArea;
    QComboBox *m_cmbScheme;
    HotKeyEdit *m_hkScheme;
    QPushButton *m_btnSaveScheme;
    QPushButton *m_btnDeleteScheme;
    QPushButton *m_btnOK;
    QPushButton *m_btnCancel;
};

} // namespace lyr

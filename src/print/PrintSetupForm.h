#pragma once

#include <QDialog>
#include <array>
#include <cstdint>
#include <memory>

class QComboBox;
class QLabel;
class QListWidget;
class QPrinter;
class QPushButton;
class QSpinBox;

namespace lyr {

class PrintSetup;

/// The print setup dialog "Drucken": page by page, the print type and the
/// options of the upper and lower half, with a miniature of each half. It
/// edits a working copy of the setup it is given. OK commits the page shown,
/// packs the working copy and copies it back into that setup; "Übernehmen"
/// makes the current state the accepted copy, which the caller stores
/// whether the dialog ends with OK or not. "Drucker Setup..." opens the
/// system's printer dialog on the workstation's printer.
class PrintSetupForm : public QDialog
{
    Q_OBJECT
public:
    // examTypes: bit t set when the current exam list holds an exam of type t;
    // the print types of the other exam types are drawn grey (still
    // selectable). printer may be null (no printer dialog).
    PrintSetupForm(uint32_t examTypes, const PrintSetup &setup, QPrinter *printer,
                   QWidget *parent = nullptr);
    ~PrintSetupForm() override;

    // The packed working copy (after OK) and the accepted copy (null before
    // "Übernehmen").
    const PrintSetup &workingCopy() const { return *m_working; }
    const PrintSetup *acceptedCopy() const { return m_accepted.get(); }
    int page() const;

    QComboBox *printTypeList(int half) const { return m_types[size_t(half)]; }
    QListWidget *optionList(int half) const { return m_options[size_t(half)]; }
    QLabel *preview(int half) const { return m_previews[size_t(half)]; }
    QSpinBox *pageBox() const { return m_page; }
    QPushButton *useAsDefaultButton() const { return m_btnUseAsDefault; }
    QPushButton *okButton() const { return m_btnOK; }
    QPushButton *printerSetupButton() const { return m_btnPrinterSetup; }
    // Whether the print type is drawn grey.
    bool isGrey(int printType) const;

    void accept() override;

private:
    void showPage(int page);
    void showSlot(int half);
    // The list's print type changed, by the user or by showing a page.
    void printTypeChanged(int half, bool byUser);
    void commitPage(int page);
    void useAsDefaultClick();
    void printerSetupClick();
    int indexOf(int half, int page) const { return 2 * (page - 1) + half; }

    uint32_t m_examTypes;
    QPrinter *m_printer;
    std::unique_ptr<PrintSetup> m_working;
    std::unique_ptr<PrintSetup> m_accepted;
    std::array<QComboBox *, 2> m_types{};
    std::array<QListWidget *, 2> m_options{};
    std::array<QLabel *, 2> m_previews{};
    QSpinBox *m_page = nullptr;
    QPushButton *m_btnOK = nullptr;
    QPushButton *m_btnCancel = nullptr;
    QPushButton *m_btnPrinterSetup = nullptr;
    QPushButton *m_btnUseAsDefault = nullptr;
    int m_shownPage = 1;
    bool m_filling = false;
};

// Runs the dialog on a copy of the stored setup: `setup` is that copy and
// receives the result on OK; after "Übernehmen" the accepted copy replaces
// `stored`, whatever the result. Returns QDialog::Accepted or Rejected.
int executePrintSetup(uint32_t examTypes, PrintSetup &setup, PrintSetup &stored, QPrinter *printer,
                      QWidget *parent);

} // namespace lyr

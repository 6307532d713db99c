#pragma once

#include "link/AudiometerTypes.h"

#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

class QDropEvent;
class QKeyEvent;
class QMainWindow;
class QToolButton;

namespace lyr {

class Audiometer;
class Configuration;
class Exam;
class ExamList;
class ExamPrinter;

// Makes a new, empty exam of one class: what a test window produces.
using ExamClass = std::unique_ptr<Exam> (*)();
template <class T> std::unique_ptr<Exam> newExamOf()
{
    return std::make_unique<T>();
}

// A printer made for its caller. It carries its own deleter, so that the
// printer classes need not be known where test windows are handled.
using ExamPrinterPtr = std::unique_ptr<ExamPrinter, void (*)(ExamPrinter *)>;
inline ExamPrinterPtr noExamPrinter()
{
    return ExamPrinterPtr(nullptr, nullptr);
}
template <class T, class... Args> ExamPrinterPtr makeExamPrinter(Args &&...args)
{
    return ExamPrinterPtr(new T(std::forward<Args>(args)...),
                          [](ExamPrinter *printer) { delete static_cast<T *>(printer); });
}

class AudioForm;
// A kind of test window. A test window class declares
//     Q_INVOKABLE explicit XxxForm(QWidget *owner = nullptr);
// so that one can be made from its meta-object.
using AudioFormClass = const QMetaObject *;
// A new window of the class, free-standing until createEmbedded(); null when
// the class cannot be made.
AudioForm *createAudioForm(AudioFormClass formClass);

/// Base of every test window. The main window holds exactly one of them,
/// embedded in its client area, and talks to it only through the operations
/// below, called in this order after creation: setAudiometer,
/// applyConfiguration, attachSchemeButton, attachTestModeButton, then
/// showExam, showComparisonExam and setExamLists. Before the window is
/// replaced or an exam is saved, storeExam fills a fresh exam of examClass().
///
/// A test window never owns the audiometer, the configuration or the exam
/// lists it is given; it owns the exam it shows, its diagrams, its observers
/// and its drop-down menus. It drives the device only through the audiometer
/// model and sees the device's changes only through its observers.
class AudioForm : public QWidget
{
    Q_OBJECT
public:
    // A free-standing window ("AudioForm", 435 x 300, centred).
    explicit AudioForm(QWidget *owner = nullptr);
    ~AudioForm() override;

    // Lives in the host's client area from now on: without border, filling the
    // space between tool bar and status bar.
    void createEmbedded(QMainWindow *host);
    bool embedded() const { return m_embedded; }
    QMainWindow *hostForm() const { return m_hostForm; }

    // ID of the exam shown; -1 for one that is not stored yet.
    int32_t examNumber() const { return m_examNumber; }
    // Its creation time (days since 1899-12-30).
    double examDate() const { return m_examDate; }
    // ID of the exam shown as comparison data; 0 for none.
    int32_t comparisonExamNumber() const { return m_comparisonExamNumber; }
    Audiometer *audiometer() const { return m_audiometer; }
    TransducerSet equippedPhones() const { return m_equippedPhones; }

    // --- the operations, in their fixed order --------------------------------

    /// 1. Takes the audiometer: attaches every observer of the window, sets
    /// table frequencies (setMode(2)), resets the channels and applies the
    /// test's current signal scheme. Called again after the link was
    /// re-established: attaching again is harmless, the reset runs again.
    virtual void setAudiometer(Audiometer *audiometer) = 0;
    /// 2. Hangs the test's signal-scheme menu on the main window's
    /// "Signal/Vertäubung" button and makes a click open the scheme dialog.
    virtual void attachSchemeButton(QToolButton *button) = 0;
    /// 3. Hangs the test-mode menu and the properties dialog on the "Test"
    /// button, or disables the button when the test has neither.
    virtual void attachTestModeButton(QToolButton *button) = 0;
    /// 4. The class of exam this window produces.
    virtual ExamClass examClass() const = 0;
    /// 5. Its exam type number.
    virtual uint8_t examType() const = 0;
    /// 6. Shows a copy of the exam (a new empty one for null); the given exam
    /// stays the caller's (it may read its stored results on the way). Sets
    /// examNumber() and examDate().
    virtual void showExam(Exam *exam) = 0;
    /// 7. Copies the window's exam with its current results into `exam` (a
    /// fresh exam of examClass()), with ID = examNumber(), Creation =
    /// examDate() and Modified set when anything changed since showExam.
    virtual void storeExam(Exam &exam) = 0;
    /// 8. A printer for the window's exam with its current visibility options.
    virtual ExamPrinterPtr createExamPrinter() = 0;
    /// 9. Shows the exam as comparison data (null clears it); sets
    /// comparisonExamNumber(). Windows without comparison view ignore it.
    virtual void showComparisonExam(Exam *exam) = 0;
    /// 10. The patient's current and comparison exams, for windows that draw
    /// on other exams; others ignore them.
    virtual void setExamLists(ExamList *current, ExamList *comparison) = 0;
    /// 11. Takes over level steps, the fitted transducers and the microphone's
    /// VU values.
    virtual void applyConfiguration(const Configuration &configuration) = 0;

    // --- events the main window passes on --------------------------------------

    // The main window or the whole application became active or inactive. A
    // window must not keep a signal sounding while the system is in the
    // background.
    virtual void formActivate(QObject *sender);
    virtual void formDeactivate(QObject *sender);

    // A key the scheme menu did not take: the window's own shortcuts (its
    // actions). Returns true when the key was used. By default triggers the
    // first enabled action of the window whose shortcut is the key.
    virtual bool isShortCut(QKeyEvent *event);

    // Records dragged from the database explorer may be dropped anywhere on
    // the window; the main window handles them.
    using DragHandler = std::function<void(QDropEvent *event)>;
    void setDragHandlers(DragHandler dragOver, DragHandler dragDrop);

protected:
    void setExamNumber(int32_t id) { m_examNumber = id; }
    void setExamDate(double date) { m_examDate = date; }
    void setComparisonExamNumber(int32_t id) { m_comparisonExamNumber = id; }
    void setAudiometerField(Audiometer *audiometer) { m_audiometer = audiometer; }
    void setEquippedPhones(TransducerSet phones) { m_equippedPhones = phones; }

    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    bool m_embedded = false;
    QMainWindow *m_hostForm = nullptr;
    int32_t m_examNumber = -1;
    double m_examDate = 0;
    int32_t m_comparisonExamNumber = 0;
    Audiometer *m_audiometer = nullptr;
    TransducerSet m_equippedPhones = 0;
    DragHandler m_dragOver;
    DragHandler m_dragDrop;
};

} // namespace lyr

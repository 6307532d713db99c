#pragma once

#include "tone/AudioForm.h"

#include <QStringList>

class QLineEdit;
class QMenu;

namespace lyr::test {

// A small but complete test window for the main window's tests: it drives the
// audiometer as every test window does (table frequencies, reset) and writes
// down every call the main window makes, in order, into a log shared by all
// instances.
class RecordingForm : public AudioForm
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit RecordingForm(QWidget *owner = nullptr);
    ~RecordingForm() override;

    static QStringList &log();
    static int instances();

    // The next storeExam reports results changed since showExam.
    void setChanged(bool changed) { m_changed = changed; }
    QLineEdit *edit() const { return m_edit; }
    QMenu *schemeMenu() const { return m_schemeMenu; }
    QAction *schemeAction(int i) const { return m_schemeActions.value(i); }
    QAction *ownAction() const { return m_ownAction; }
    int schemeClicks() const { return m_schemeClicks; }

    void setAudiometer(Audiometer *audiometer) override;
    void attachSchemeButton(QToolButton *button) override;
    void attachTestModeButton(QToolButton *button) override;
    ExamClass examClass() const override;
    uint8_t examType() const override;
    void showExam(Exam *exam) override;
    void storeExam(Exam &exam) override;
    ExamPrinterPtr createExamPrinter() override;
    void showComparisonExam(Exam *exam) override;
    void setExamLists(ExamList *current, ExamList *comparison) override;
    void applyConfiguration(const Configuration &configuration) override;
    void formActivate(QObject *sender) override;
    void formDeactivate(QObject *sender) override;

private:
    QLineEdit *m_edit = nullptr;
    QMenu *m_schemeMenu = nullptr;
    QList<QAction *> m_schemeActions;
    QAction *m_ownAction = nullptr;
    bool m_changed = false;
    int m_schemeClicks = 0;
};

// The same behaviour under another class: the high-frequency audiogram.
class OtherRecordingForm : public RecordingForm
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit OtherRecordingForm(QWidget *owner = nullptr)
        : RecordingForm(owner)
    {}
};

} // namespace lyr::test

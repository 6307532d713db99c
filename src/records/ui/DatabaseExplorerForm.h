#pragma once

#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QSplitter;
class QStandardItem;
class QStandardItemModel;
class QStatusBar;
class QTimer;
class QToolButton;
class QTreeView;
class QAbstractItemView;

namespace lyr {

class Database;
class Exam;
class Patient;

// What the explorer asks of the workstation: the routes of the main window
// and the patient entry dialog.
struct ExplorerHooks
{
    std::function<void(int patient)> loadPatient;
    std::function<void(int examType, int exam)> openExam;
    std::function<void(int examType, int exam)> openComparisonExam;
    // Runs the patient entry dialog ("Probandendaten ändern") with the GDT
    // file it may import.
    std::function<bool(QWidget *parent, Patient &patient, QPoint position,
                       const QString &gdtImportFile)>
        editPatient;
};

// What the explorer takes from the workstation's configuration. The main
// window hands it over when it opens the explorer and again after every
// change of the configuration.
struct ExplorerSettings
{
    bool deleteConfirmation = true;
    QString exportPath; // ends with "/" when not empty
    QString importPath; // ends with "/" when not empty
    bool addTagToFilenames = false;
    QString patientFile;
    QString audiogramFile;
    QString fowlerFile;
    QString fixedBekesyFile;
    QString speechFile;

    // The result file of an exam type; empty for types that are not exported.
    QString resultFileName(int examType) const;
    bool operator==(const ExplorerSettings &) const = default;
};

// The database explorer: a tree of patients from a typed name on, with their
// exams, and a list of the patients or of one patient's exams. The models
// hold copies of the records' values (numbers, texts, dates), never pointers
// to record objects, so refilling the tree can never leave an item pointing
// at a freed record; after every refill the list is rebuilt from the new
// tree. Records are handed to the main window by double-click, context menu
// or drag (as a RecordDrag from the list, whose object name is
// RecordDrag::kSourceName).
class DatabaseExplorerForm : public QWidget
{
    Q_OBJECT
public:
    enum class ViewMode { Patients, Exams };
    enum ViewStyle { LargeIcons = 0, SmallIcons = 1, List = 2, Details = 3 };

    DatabaseExplorerForm(Database &database, ExplorerHooks hooks, QWidget *parent = nullptr);
    ~DatabaseExplorerForm() override;

    // Refills the tree from the text "last name[,first name]".
    void fillTree(const QString &text);
    // Shows the list of the tree's patients, or the exams of one patient.
    void showPatients();
    void showExams(int patient);
    // The view buttons: details also fits every column to its header.
    void setViewStyle(ViewStyle style);
    ViewStyle viewStyle() const { return m_style; }
    void setSettings(const ExplorerSettings &settings) { m_settings = settings; }
    const ExplorerSettings &settings() const { return m_settings; }
    // Whether the exam list shows the exams' comments in a column of its own.
    void setCommentColumn(bool on);
    bool commentColumn() const { return m_commentColumn; }
    // Column widths of the patient and the exam list in pixels; -1 fits a
    // column to its contents, -2 to its header. The list shown answers its
    // live widths.
    QList<int> patientColumnWidths();
    QList<int> examColumnWidths();

    ViewMode viewMode() const { return m_mode; }
    QStandardItemModel *treeModel() const { return m_tree; }
    QStandardItemModel *listModel() const { return m_list; }
    QAbstractItemView *listView() const;
    QLineEdit *nameEdit() const { return m_name; }
    QLabel *statusPanel(int i) const { return m_panels[i]; }
    // The selected list row's record number (-1 for none), and its exam type.
    int selectedNumber() const;
    int selectedExamType() const;
    bool selectRow(int number);

    // Commands on the selected list item.
    void defaultAction();
    void loadSelectedPatient();
    void editSelectedPatient();
    void showSelectedPatientsExams();
    void deleteSelected();
    void exportSelected();
    void openSelectedExam(bool forComparison);

    // The address column: street, ", " after a street, ZIP code, " ", city.
    static QString addressText(const QString &street, const QString &zip, const QString &city);

    void saveState();
    void restoreState();

Q_SIGNALS:
    // After every refill of the tree.
    void filled();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyViewStyle(ViewStyle style);
    // The live widths of the list shown into the remembered ones, and back.
    void rememberColumns();
    void applyColumns(const QList<int> &widths);
    void showContextMenu(const QPoint &at);
    void startDrag();
    void sortList(int column);
    QStandardItem *patientNode(int patient) const;

    Database &m_db;
    ExplorerHooks m_hooks;
    ViewMode m_mode = ViewMode::Patients;
    int m_examsOf = -1;
    int m_sortColumn = 1; // column + 1, negative: descending
    ViewStyle m_style = LargeIcons;
    ExplorerSettings m_settings;
    bool m_commentColumn = false;
    QList<int> m_patientCols{-2, -2, -2};
    QList<int> m_examCols{-2, -2, -2, -2, -2};
    // Which list's columns the header holds now.
    enum class Columns { None, Patients, Exams } m_columns = Columns::None;
    QLineEdit *m_name = nullptr;
    QToolButton *m_editButton = nullptr;
    QToolButton *m_styleButtons[4] = {};
    QStandardItemModel *m_tree = nullptr;
    QStandardItemModel *m_list = nullptr;
    QTreeView *m_treeView = nullptr;
    QTreeView *m_details = nullptr;
    QListView *m_icons = nullptr;
    QLabel *m_listHeader = nullptr;
    QLabel *m_panels[2] = {};
    QSplitter *m_splitter = nullptr;
    QTimer *m_typing = nullptr;
    QPoint m_pressAt;
};

} // namespace lyr

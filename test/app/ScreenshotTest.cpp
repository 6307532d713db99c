/*
 * Shows dialogs and the main window, waits until each is exposed, and checks their layout. Labels
 * and buttons must show their whole text, the status panels must fit theirs, the test window must
 * fill the central area, and the patient button lamps must keep their width. save() writes a
 * picture of each checked window only when LYR_SCREENSHOT_DIR is set. The main window tests use a
 * TestHome and in-memory GSettings. One of them builds the window with RecordingForm as its
 * audiogram window.
 */
#include "RecordingForm.h"
#include "TestHome.h"
#include "app/AboutBox.h"
#include "app/ExaminerForm.h"
#include "app/LyrMainForm.h"
#include "app/MaintenanceForm.h"
#include "app/OwnerInfo.h"
#include "app/SplashForm.h"
#include "link/ui/PatButtonPanel.h"
#include "tone/AudiogramForm.h"
#include "tone/LyrAudiogramWidget.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QTest>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace lyr;

namespace {

// Pictures of the windows go to LYR_SCREENSHOT_DIR when it is set, so that a
// person can look at them; the checks below run either way.
void save(QWidget *widget, const QString &name)
{
    const QString dir = qEnvironmentVariable("LYR_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    EXPECT_TRUE(widget->grab().save(QDir(dir).filePath(name + QStringLiteral(".png"))));
}

// Every label and button shows its whole text in the room it has: DejaVu is
// wider than the fonts the dialogs were drawn for.
void expectNothingClipped(QWidget *window)
{
    for (QLabel *label : window->findChildren<QLabel *>()) {
        // Hidden and empty labels are skipped, and so is rich text, whose drawn width cannot be
        // measured from the raw text.
        if (!label->isVisible() || label->text().isEmpty() || Qt::mightBeRichText(label->text()))
            continue;
        // The mnemonic marker is not drawn: "&Datei" is measured as "Datei".
        const QString text = QString(label->text()).remove(QLatin1Char('&'));
        const int needed = label->fontMetrics().horizontalAdvance(text);
        EXPECT_LE(needed, label->contentsRect().width())
            << window->windowTitle().toStdString() << ": " << text.toStdString();
        EXPECT_LE(label->fontMetrics().height(), label->contentsRect().height())
            << text.toStdString();
        // mapTo gives the label's origin in window coordinates; subtracting pos turns the
        // parent-relative geometry into a window rectangle. A label at (10,5) in a box at (20,30)
        // is moved by (20,30).
        EXPECT_TRUE(window->rect().contains(
            label->geometry().translated(label->mapTo(window, QPoint(0, 0)) - label->pos())))
            << text.toStdString();
    }
    for (QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
        if (!button->isVisible() || button->text().isEmpty())
            continue;
        // A button narrower than its minimum size hint cuts its text.
        EXPECT_GE(button->width(), button->minimumSizeHint().width())
            << button->text().toStdString();
    }
}

TEST(Screenshots, AboutBoxShowsEverythingUnclipped)
{
    AboutBox box;
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    expectNothingClipped(&box);
    save(&box, QStringLiteral("about"));
}

TEST(Screenshots, SmallDialogsShowEverythingUnclipped)
{
    MaintenanceForm maintenance(MaintenanceInfo{});
    maintenance.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&maintenance));
    expectNothingClipped(&maintenance);
    save(&maintenance, QStringLiteral("maintenance"));

    // Long names with umlauts and ß make the widest texts these dialogs are likely to show.
    ExaminerForm examiner({QStringLiteral("Dr. med. Jürgen Weißenböck")});
    examiner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&examiner));
    expectNothingClipped(&examiner);
    save(&examiner, QStringLiteral("examiner"));

    OwnerInfoForm owner({QStringLiteral("HNO-Gemeinschaftspraxis am Münsterplatz"),
                         QStringLiteral("Dr. med. Özlem Groß-Äbelmann"),
                         QStringLiteral("Königin-Luise-Straße 117"),
                         QStringLiteral("Garmisch-Partenkirchen")});
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    expectNothingClipped(&owner);
    save(&owner, QStringLiteral("ownerinfo"));

    SplashForm splash;
    splash.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&splash));
    // The splash is only pictured; it is not checked for clipping.
    save(&splash, QStringLiteral("splash"));
}

TEST(Screenshots, MainWindowShowsItsPanelsAndMenus)
{
    test::TestHome home;
    qputenv("GSETTINGS_BACKEND", "memory");
    WorkstationParts parts;
    // The main window makes its audiogram window from this meta object, so the RecordingForm
    // stands in for it.
    parts.audiogramForm = &test::RecordingForm::staticMetaObject;
    LyrMainForm window(parts);
    window.setGeometry(40, 40, 800, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (int i = 0; i < 3; ++i) {
        QLabel *panel = window.statusPanel(i);
        EXPECT_LE(panel->fontMetrics().horizontalAdvance(panel->text()),
                  panel->contentsRect().width())
            << panel->text().toStdString();
    }
    save(&window, QStringLiteral("mainwindow"));
    for (QMenu *menu : window.menuBar()->findChildren<QMenu *>()) {
        // Menus without an object name are skipped; the name also forms the picture's file name.
        if (menu->objectName().isEmpty())
            continue;
        menu->popup(QPoint(0, 0));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        save(menu, QStringLiteral("menu-") + menu->objectName());
        // Hidden before the next menu pops up, so each picture shows one menu.
        menu->hide();
    }
}

TEST(Screenshots, MainWindowWithTheAudiogram)
{
    test::TestHome home;
    qputenv("GSETTINGS_BACKEND", "memory");
    LyrMainForm window;
    window.setGeometry(40, 40, 1024, 768);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(window.testForm());
    EXPECT_EQ(window.testForm()->geometry(), window.centralWidget()->rect())
        << "the test window fills the room between tool bar and status bar";
    save(&window, QStringLiteral("mainwindow-audiogram"));
}

TEST(Screenshots, PatientButtonLampsKeepTheirWidthInAWideWindow)
{
    test::TestHome home;
    qputenv("GSETTINGS_BACKEND", "memory");
    LyrMainForm window;
    // Sizes narrower, equal to and wider than 800 x 600 are tried on the same window, each reusing
    // the last one's layout.
    for (const QSize size : {QSize(800, 560), QSize(800, 600), QSize(1280, 600), QSize(580, 435)}) {
        window.setGeometry(QRect(QPoint(40, 40), size));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Lets the layout settle after the resize before the geometries are read.
        QCoreApplication::processEvents();
        auto *audiogram = qobject_cast<AudiogramForm *>(window.testForm());
        ASSERT_TRUE(audiogram);
        for (int side = 0; side < 2; ++side) {
            const QRect lamp = audiogram->patButtonPanel(side)->geometry();
            // The lamp keeps at least 10 pixels at every size and never overlaps its side's
            // diagram.
            EXPECT_GE(lamp.width(), 10) << size.width() << " x " << size.height();
            EXPECT_FALSE(lamp.intersects(audiogram->diagram(side)->geometry()));
        }
        save(&window, QStringLiteral("mainwindow-%1x%2").arg(size.width()).arg(size.height()));
    }
}

} // namespace

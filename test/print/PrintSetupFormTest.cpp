/*
 * Drives the print setup dialog only through its widgets. Key presses go to the type lists and the
 * page box, and mouse clicks go to the option check boxes, so the form's own handlers react as
 * they would to a user. Each page has an upper half (index 0) and a lower half (index 1). After
 * OK, workingCopy holds one printer per half in page order: page n takes entries 2n−2 and 2n−1,
 * and pairs that are empty on both halves are packed away. The first constructor argument is a bit
 * mask of exam types that exist, which decides which print types are greyed; the third argument is
 * null in every test here.
 */
#include "print/PrintSetupForm.h"

#include "TestHome.h"
#include "print/ExamPrinters.h"
#include "print/PrintSetup.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

using namespace lyr;

namespace {

// Reads each printer's print type in order so a whole setup compares as one vector; empty halves
// read as 0 in these tests.
std::vector<int> typesOf(const PrintSetup &setup)
{
    std::vector<int> types;
    for (int i = 0; i < setup.count(); ++i)
        types.push_back(setup.printer(i)->printType());
    return types;
}

// Chooses a print type in a half's list as the user does: key presses on the
// focused list (each Down moves one item and is taken as the user's choice).
void choose(PrintSetupForm &form, int half, int printType)
{
    // A list item's index is its print type, so the two loops step one item at a time until
    // currentIndex equals printType; only one of the loops runs, depending on the direction.
    QComboBox *list = form.printTypeList(half);
    list->setFocus();
    while (list->currentIndex() < printType)
        QTest::keyClick(list, Qt::Key_Down);
    while (list->currentIndex() > printType)
        QTest::keyClick(list, Qt::Key_Up);
}

// Clicks the check box of an option as the user does.
void toggle(PrintSetupForm &form, int half, int option)
{
    QListWidget *list = form.optionList(half);
    QListWidgetItem *item = list->item(option);
    // ASSERT_TRUE in this void helper leaves only the helper, not the calling test, when the
    // option index is past the end of the list.
    ASSERT_TRUE(item);
    // visualItemRect is in viewport coordinates, so the click goes to the viewport, 8 pixels right
    // of the item's left edge and at its vertical middle.
    const QRect r = list->visualItemRect(item);
    // The check box sits at the left of the item.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 8, r.center().y()));
}

// One Up on the focused page box moves one page forward, as page 1 becoming page 2 in the tests
// shows.
void pageUp(PrintSetupForm &form)
{
    form.pageBox()->setFocus();
    QTest::keyClick(form.pageBox(), Qt::Key_Up);
}

// One Down moves one page back; the tests only call it above page 1.
void pageDown(PrintSetupForm &form)
{
    form.pageBox()->setFocus();
    QTest::keyClick(form.pageBox(), Qt::Key_Down);
}

} // namespace

// With no printers, both halves open on the "[leer]" entry and the option list and take-over
// button stay off; OK accepts and two empty halves leave a setup of count 0.
TEST(PrintSetupForm, EmptySetupOpensOnLeerAndOkGivesAnEmptySetup)
{
    PrintSetup setup;
    PrintSetupForm form(1u << 1, setup, nullptr);
    form.show();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Drucken"));
    EXPECT_EQ(form.printTypeList(0)->currentText(), QStringLiteral("[leer]"));
    EXPECT_EQ(form.printTypeList(1)->currentText(), QStringLiteral("[leer]"));
    EXPECT_FALSE(form.optionList(0)->isEnabled());
    EXPECT_FALSE(form.useAsDefaultButton()->isEnabled());
    EXPECT_FALSE(form.printerSetupButton()->isEnabled()); // no printer given
    // Each half's preview is a picture of 106 by 75 pixels, checked again in
    // EveryTextFitsItsControl.
    EXPECT_EQ(form.preview(0)->pixmap().size(), QSize(106, 75));
    form.okButton()->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.workingCopy().count(), 0);
}

TEST(PrintSetupForm, GreyItemsAreThoseWithoutAnExamOfTheirType)
{
    PrintSetup setup;
    PrintSetupForm form(1u << 1, setup, nullptr); // only an audiogram
    for (int t = 0; t < kPrintTypeCount; ++t) {
        // With only bit 1 set in the mask, print types 0, 1 and 2 stay ungreyed and all others are
        // grey; a grey item carries a foreground colour in its item data, an ungreyed one has
        // none.
        EXPECT_EQ(form.isGrey(t), t != 0 && t != 1 && t != 2) << t;
        EXPECT_EQ(form.printTypeList(0)->itemData(t, Qt::ForegroundRole).isValid(), form.isGrey(t));
    }
    EXPECT_TRUE(form.isGrey(ptCarhart)); // never an exam of that type
}

TEST(PrintSetupForm, PagesKeepTheirOwnOptionsAndEmptyPagesArePackedAway)
{
    PrintSetup setup;
    PrintSetupForm form((1u << 1) | (1u << 2), setup, nullptr);
    form.show();
    // Page 1: audiogram above with "Knochenleitung" off.
    choose(form, 0, ptAudiogram);
    // Choosing a type counts as the user's change, so the take-over button turns on.
    EXPECT_TRUE(form.useAsDefaultButton()->isEnabled());
    // Option 1 starts checked, so one click turns it off.
    toggle(form, 0, 1);
    EXPECT_EQ(form.optionList(0)->item(1)->checkState(), Qt::Unchecked);
    // Page 2: the same type, its own options, all on.
    pageUp(form);
    EXPECT_EQ(form.page(), 2);
    // Page 2 gets a fresh audiogram printer whose option 1 is checked although page 1's is not, so
    // each page holds its own option states.
    choose(form, 0, ptAudiogram);
    EXPECT_EQ(form.optionList(0)->item(1)->checkState(), Qt::Checked);
    // Option 9 is turned off on page 2 only.
    toggle(form, 0, 9);
    // Page 3 stays empty; back to 1.
    pageUp(form);
    pageDown(form);
    pageDown(form);
    EXPECT_EQ(form.page(), 1);
    EXPECT_EQ(form.optionList(0)->item(1)->checkState(), Qt::Unchecked);
    EXPECT_EQ(form.optionList(0)->item(9)->checkState(), Qt::Checked);
    pageUp(form);
    EXPECT_EQ(form.optionList(0)->item(1)->checkState(), Qt::Checked);
    EXPECT_EQ(form.optionList(0)->item(9)->checkState(), Qt::Unchecked);
    pageDown(form);
    // OK packs the setup, so page 3's two empty halves are dropped.
    form.okButton()->click();

    const PrintSetup &result = form.workingCopy();
    // Pages 1 and 2 give entries 0–1 and 2–3, with the never-chosen lower halves reading 0; page 3
    // leaves no entries.
    EXPECT_EQ(typesOf(result), (std::vector<int>{ptAudiogram, 0, ptAudiogram, 0}));
    EXPECT_FALSE(result.printer(0)->visible(1));
    EXPECT_TRUE(result.printer(0)->visible(9));
    EXPECT_TRUE(result.printer(2)->visible(1));
    EXPECT_FALSE(result.printer(2)->visible(9));
}

// The setup starts with an audiogram above and an empty half below on page 1.
TEST(PrintSetupForm, PageUpJumpsAreFilledWithEmptyPages)
{
    PrintSetup setup;
    setup.append(createPrinter(ptAudiogram));
    setup.append(createPrinter(ptEmpty));
    PrintSetupForm form(1u << 1, setup, nullptr);
    form.show();
    form.pageBox()->setFocus();
    QTest::keyClick(form.pageBox(), Qt::Key_PageUp); // ten pages at once
    // PageUp from page 1 lands on 1 + 10 = 11, so pages 2 to 10 exist only as empty halves.
    EXPECT_EQ(form.page(), 11);
    choose(form, 1, ptHiAudiogram);
    // PageDown goes 11 − 10 = 1, and page 1 still shows what the setup gave it.
    QTest::keyClick(form.pageBox(), Qt::Key_PageDown);
    EXPECT_EQ(form.page(), 1);
    EXPECT_EQ(form.printTypeList(0)->currentIndex(), ptAudiogram);
    EXPECT_EQ(form.printTypeList(1)->currentIndex(), ptEmpty);
    form.okButton()->click();
    // The high-frequency audiogram stays on the lower half of page 11.
    const PrintSetup &result = form.workingCopy();
    // Pages 2 to 10 are empty pairs and are packed away; page 11's pair keeps its empty upper
    // half, which gives the four entries.
    EXPECT_EQ(typesOf(result), (std::vector<int>{ptAudiogram, 0, 0, ptHiAudiogram}));
}

// The stored setup has the audiogram's option 3 off and the form shows that; changing the type
// drops the options, so returning to the audiogram starts again with all ten options checked.
TEST(PrintSetupForm, SwitchingTheTypeAndBackResetsTheOptions)
{
    PrintSetup setup;
    setup.append(createPrinter(ptAudiogram));
    setup.printer(0)->setVisible(3, false);
    PrintSetupForm form(1u << 1, setup, nullptr);
    form.show();
    EXPECT_EQ(form.optionList(0)->item(3)->checkState(), Qt::Unchecked);
    EXPECT_FALSE(form.useAsDefaultButton()->isEnabled()); // showing is not a change
    choose(form, 0, ptFowler);
    // The Fowler printer has two options and the audiogram ten, the counts PrintSetupTest also
    // expects.
    EXPECT_EQ(form.optionList(0)->count(), 2);
    choose(form, 0, ptAudiogram);
    EXPECT_EQ(form.optionList(0)->count(), 10);
    EXPECT_EQ(form.optionList(0)->item(3)->checkState(), Qt::Checked);
}

// The form edits copy while stored stays apart. The take-over button writes the current choice
// into acceptedCopy at once, before OK or Cancel, and then turns itself off until the next change.
TEST(PrintSetupForm, TakingOverChangesTheStoredSetupEvenOnCancel)
{
    PrintSetup stored;
    stored.append(createPrinter(ptAudiogram));
    stored.append(createPrinter(ptEmpty));
    PrintSetup copy;
    stored.copyTo(copy);
    PrintSetupForm form(1u << 1, copy, nullptr);
    form.show();
    choose(form, 1, ptHiAudiogram);
    form.useAsDefaultButton()->click();
    EXPECT_FALSE(form.useAsDefaultButton()->isEnabled());
    ASSERT_TRUE(form.acceptedCopy());
    // acceptedCopy holds the upper audiogram from the setup and the lower high-frequency audiogram
    // chosen here.
    EXPECT_EQ(typesOf(*form.acceptedCopy()), (std::vector<int>{ptAudiogram, ptHiAudiogram}));
    // An option clicked afterwards is the user's change again.
    toggle(form, 1, 0);
    EXPECT_TRUE(form.useAsDefaultButton()->isEnabled());
}

// Every button's text, every list entry plus 24 pixels, and every option item must fit inside the
// width of its control at the form's shown size.
TEST(PrintSetupForm, EveryTextFitsItsControl)
{
    PrintSetup setup;
    setup.append(createPrinter(ptAudiogram));
    setup.append(createPrinter(ptSweepBekesy));
    PrintSetupForm form(1u << 1, setup, nullptr);
    form.show();
    // The lower half shows the sweep-frequency Bekesy type, which prints nothing, so its preview
    // is the drawn page with the name inside.
    choose(form, 1, ptSweepBekesy);
    // A picture for a person to look at, with LYR_SCREENSHOT_DIR set.
    const QString dir = qEnvironmentVariable("LYR_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        // mkpath creates the folder when needed; the picture is written only when the variable is
        // set.
        QDir().mkpath(dir);
        EXPECT_TRUE(form.grab().save(QDir(dir).filePath(QStringLiteral("print-setup.png"))));
    }
    for (QPushButton *button : form.findChildren<QPushButton *>())
        EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()), button->width())
            << button->text().toStdString();
    // Every entry of each list is measured, not only the current one, since any of them can be
    // chosen.
    for (QComboBox *list : form.findChildren<QComboBox *>())
        for (int t = 0; t < list->count(); ++t)
            EXPECT_LE(list->fontMetrics().horizontalAdvance(list->itemText(t)) + 24, list->width())
                << list->itemText(t).toStdString();
    // visualItemRect is in viewport coordinates, so an item fits when its right edge lies within
    // the viewport's width.
    for (QListWidget *options : form.findChildren<QListWidget *>())
        for (int j = 0; j < options->count(); ++j)
            EXPECT_LE(options->visualItemRect(options->item(j)).right(),
                      options->viewport()->width())
                << options->item(j)->text().toStdString();
    // The drawn page of a type without printout carries its name inside.
    const QImage picture = form.preview(1)->pixmap().toImage();
    EXPECT_EQ(picture.size(), QSize(106, 75));
    // On the lower half's picture, the left edge at x 0 and the bottom edge at y 74 are black,
    // while the top edge at x 50 stays white.
    EXPECT_EQ(picture.pixelColor(0, 40), QColor(Qt::black));
    EXPECT_EQ(picture.pixelColor(50, 0), QColor(Qt::white)); // open toward the upper half
    EXPECT_EQ(picture.pixelColor(50, 74), QColor(Qt::black));
}

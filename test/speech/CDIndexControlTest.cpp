// The CD control and its window on short virtual discs: sequences with their
// notices, pausing after each item, the CD check with a changer, a disc taken
// out in the middle of a list, scoring and the item results, dichotic items.

#include "speech/ui/CDIndexControl.h"

#include "EventWait.h"
#include "ShortDisc.h"
#include "TestHome.h"
#include "platform/SettingsStore.h"
#include "platform/cdaudio/SharedCdAudioDevice.h"
#include "speech/ui/CDIndexForm.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace lyr {
namespace {

using test::ShortList;

constexpr int kWait = 10000; // ms; only a bound for a hanging test

// Answers every message box with the button the test chooses, after running
// an action (inserting a disc, say); counts the boxes and keeps their texts.
class CdQuestionAnswerer
{
public:
    using Answer = std::function<QMessageBox::StandardButton(int box)>;
    // The 5 ms timer still fires while QMessageBox::exec runs its nested event loop. The
    // "answered" property keeps a box from being handled twice while its click is pending. The
    // answer gets the 1-based count of boxes so far and runs before the click, so an action such
    // as inserting a disc happens before the box closes. The click is queued with the box as
    // context, so it is dropped if the box is destroyed first.
    explicit CdQuestionAnswerer(Answer answer)
        : m_answer(std::move(answer))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            // A new box may take the place of the last one in memory.
            if (!box || box->property("answered").toBool())
                return;
            box->setProperty("answered", true);
            texts << box->text();
            const QMessageBox::StandardButton button = m_answer(int(texts.size()));
            QTimer::singleShot(0, box, [box, button] { box->button(button)->click(); });
        });
        m_timer.start(5);
    }
    // Texts of the answered boxes in the order they appeared; size() is the number of boxes seen.
    QStringList texts;

private:
    // Polling stops when the answerer goes out of scope, so its scope bounds which boxes it
    // answers.
    QTimer m_timer;
    Answer m_answer;
};

// SetUp writes two short discs into a changer directory under the test home, "right" from index
// 4711 and "wrong" from index 999, inserts the right one, and stores the changer path as CDDevice
// under the configuration key.
class CDIndexControlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        changer = QDir(home.path()).filePath(QStringLiteral("changer"));
        // Three tracks: a four-item word list on the right, a three-item syllable list on the
        // left, and a one-item noise track on both channels.
        index = test::shortIndex(
            QStringLiteral("4711"), QStringLiteral("Kurze Prüf-CD"),
            {ShortList{QStringLiteral("Zahlen Gruppe 1"),
                       CDTestType::ttWord,
                       CDTrackType::trTest,
                       CDChannel::ccRightChannel,
                       CDChannel::ccNone,
                       {QStringLiteral("98"), QStringLiteral("22"), QStringLiteral("17"),
                        QStringLiteral("61")}},
             ShortList{QStringLiteral("Einsilber Gruppe 1"),
                       CDTestType::ttSyllable,
                       CDTrackType::trTest,
                       CDChannel::ccLeftChannel,
                       CDChannel::ccNone,
                       {QStringLiteral("Haus"), QStringLiteral("Baum"), QStringLiteral("Ring")}},
             ShortList{QStringLiteral("Rauschen"),
                       CDTestType::ttNone,
                       CDTrackType::trNoise,
                       CDChannel::ccBothChannels,
                       CDChannel::ccNone,
                       {QStringLiteral("x")}}});
        test::writeShortDisc(*index, QDir(changer).filePath(QStringLiteral("right")));
        auto other = test::shortIndex(QStringLiteral("999"), QStringLiteral("Andere CD"),
                                      {ShortList{QStringLiteral("A"),
                                                 CDTestType::ttWord,
                                                 CDTrackType::trTest,
                                                 CDChannel::ccRightChannel,
                                                 CDChannel::ccNone,
                                                 {QStringLiteral("1")}}});
        test::writeShortDisc(*other, QDir(changer).filePath(QStringLiteral("wrong")));
        test::insertDisc(changer, QStringLiteral("right"));
        Registry registry;
        // An ASSERT failing in SetUp aborts the test before its body runs.
        ASSERT_TRUE(registry.openKey(kRegistryRoot + QStringLiteral("\\Configuration"), true));
        registry.writeString(QStringLiteral("CDDevice"), changer);
    }

    // setCDData takes ownership, so each control gets a fresh copy while index stays for the disc
    // files; the two must stay equal, because the tests expect the disc written from index to be
    // accepted as the right CD for this copy.
    std::unique_ptr<CDData> copyOfIndex() const
    {
        return test::shortIndex(
            QStringLiteral("4711"), QStringLiteral("Kurze Prüf-CD"),
            {ShortList{QStringLiteral("Zahlen Gruppe 1"),
                       CDTestType::ttWord,
                       CDTrackType::trTest,
                       CDChannel::ccRightChannel,
                       CDChannel::ccNone,
                       {QStringLiteral("98"), QStringLiteral("22"), QStringLiteral("17"),
                        QStringLiteral("61")}},
             ShortList{QStringLiteral("Einsilber Gruppe 1"),
                       CDTestType::ttSyllable,
                       CDTrackType::trTest,
                       CDChannel::ccLeftChannel,
                       CDChannel::ccNone,
                       {QStringLiteral("Haus"), QStringLiteral("Baum"), QStringLiteral("Ring")}},
             ShortList{QStringLiteral("Rauschen"),
                       CDTestType::ttNone,
                       CDTrackType::trNoise,
                       CDChannel::ccBothChannels,
                       CDChannel::ccNone,
                       {QStringLiteral("x")}}});
    }

    // The shared device behind a control, with its play log.
    static CdAudioDevice &disc(CDIndexControl &control)
    {
        // A dynamic_cast to a reference throws std::bad_cast if the control's device is not a
        // SharedCdAudioDevice.
        return dynamic_cast<SharedCdAudioDevice &>(control.device()).device();
    }

    // The plays that reached the disc, "from to notify".
    static QStringList plays(CdAudioDevice &device)
    {
        // Keeps only Play entries that succeeded, in toString form, so they can be compared with
        // itemPlay lines.
        QStringList lines;
        for (const CdPlayLogEntry &e : device.playLog())
            if (e.kind == CdPlayLogEntry::Kind::Play && e.result == CdResult::Ok)
                lines << e.toString();
        return lines;
    }
    static int noticeCount(CdAudioDevice &device, int flags)
    {
        // Counts Notice entries whose flags equal the given value exactly, not merely contain it.
        int n = 0;
        for (const CdPlayLogEntry &e : device.playLog())
            n += e.kind == CdPlayLogEntry::Kind::Notice && e.flags == flags ? 1 : 0;
        return n;
    }

    void click(CDIndexControl &control, CDIndexControl::Transport which)
    {
        // The ASSERT returns from this helper only, so clicking a disabled button is reported
        // while the calling test goes on.
        QToolButton *button = control.transportButton(which);
        ASSERT_TRUE(button->isEnabled()) << which;
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Fixture state: the test home, the changer directory path, and the index the disc files were
    // written from.
    test::TestHome home;
    QString changer;
    std::unique_ptr<CDData> index;
};

// Expected log line of an item play: start and end frames as Msf strings, " notify" when a notice
// is asked for, then "-> 0"; with notify false the line ends "<start> <end> -> 0".
QString itemPlay(const CDIndexEntry *e, bool notify)
{
    return QStringLiteral("play %1 %2%3 -> 0")
        .arg(Msf::fromFrames(e->startTime.totalFrames()).toString(),
             Msf::fromFrames(e->endTime.totalFrames()).toString(),
             notify ? QStringLiteral(" notify") : QString());
}

// Play runs the whole first list: four plays with notify, four successful notices. Afterwards
// every button is checked with score 0, i.e. presented but not credited.
TEST_F(CDIndexControlTest, ASequencePlaysItemAfterItemOnTheNotices)
{
    CDIndexControl control;
    control.resize(375, 250);
    control.show();
    control.setCDData(copyOfIndex());
    EXPECT_EQ(control.title(), QStringLiteral("Zahlen Gruppe 1"));
    ASSERT_EQ(control.itemButtonCount(), 4);
    CDIndexTransport &t = control.transport();

    QStringList events;
    QObject::connect(&t, &CDIndexTransport::itemStarted,
                     [&](const CDIndexEntry *e) { events << QStringLiteral("start ") + e->text; });
    QObject::connect(&t, &CDIndexTransport::itemEnded,
                     [&](const CDIndexEntry *e) { events << QStringLiteral("end ") + e->text; });
    disc(control).clearPlayLog();
    click(control, CDIndexControl::Play);
    EXPECT_EQ(t.state(), CDTransportState::Playing);
    // While it plays, only pause and stop are offered.
    EXPECT_FALSE(control.itemArea()->isEnabled());
    EXPECT_TRUE(control.transportButton(CDIndexControl::Pause)->isEnabled());
    EXPECT_TRUE(control.transportButton(CDIndexControl::Stop)->isEnabled());
    EXPECT_FALSE(control.transportButton(CDIndexControl::Play)->isEnabled());
    EXPECT_FALSE(control.transportButton(CDIndexControl::Next)->isEnabled());
    // Waits up to kWait for the list to finish on its own.
    ASSERT_TRUE(test::waitUntil([&] { return t.state() == CDTransportState::Stopped; }, kWait));

    const CDTrack *track = t.currentTrack();
    QStringList expected;
    for (int e = 0; e < 4; ++e)
        expected << itemPlay(track->entry(e), true);
    EXPECT_EQ(plays(disc(control)), expected);
    EXPECT_EQ(noticeCount(disc(control), CdNotifySuccessful), 4);
    // The next item starts before the end of the one before is announced,
    // and the end carries the item then current.
    EXPECT_EQ(events, (QStringList{"start 98", "start 22", "end 22", "start 17", "end 17",
                                   "start 61", "end 61", "end 61"}));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(t.items()[size_t(i)].score, 0);
        EXPECT_TRUE(control.itemButton(i)->isChecked());
        EXPECT_EQ(control.itemButton(i)->score(), 0);
    }
    // After a sequence the last item stays current and the item area is enabled again.
    EXPECT_EQ(t.currentItem(), 3);
    EXPECT_TRUE(control.itemArea()->isEnabled());
    EXPECT_TRUE(control.transportButton(CDIndexControl::Next)->isEnabled());
}

TEST_F(CDIndexControlTest, PauseAndStopLetTheSoundingItemEnd)
{
    CDIndexControl control;
    control.setCDData(copyOfIndex());
    CDIndexTransport &t = control.transport();
    disc(control).clearPlayLog();
    click(control, CDIndexControl::Play);
    click(control, CDIndexControl::Pause);
    EXPECT_EQ(t.state(), CDTransportState::Paused);
    EXPECT_FALSE(control.transportButton(CDIndexControl::Pause)->isEnabled());
    EXPECT_TRUE(control.transportButton(CDIndexControl::Play)->isEnabled());
    EXPECT_FALSE(control.transportButton(CDIndexControl::Previous)->isEnabled());
    EXPECT_TRUE(control.itemArea()->isEnabled());
    // The first item plays to its end; nothing follows and nothing is stopped.
    ASSERT_TRUE(
        test::waitUntil([&] { return noticeCount(disc(control), CdNotifySuccessful) == 1; }));
    // The pause gives any further play time to appear before checking that only the first item was
    // played.
    QTest::qWait(400);
    EXPECT_EQ(plays(disc(control)).size(), 1);
    for (const CdPlayLogEntry &e : disc(control).playLog())
        EXPECT_NE(e.kind, CdPlayLogEntry::Kind::Stop);

    // Play goes on with the second item; Stop then ends the list.
    click(control, CDIndexControl::Play);
    // Paused after item 0, so Play goes on with the next item instead of starting over.
    EXPECT_EQ(t.currentItem(), 1);
    click(control, CDIndexControl::Stop);
    EXPECT_EQ(t.state(), CDTransportState::Stopped);
    ASSERT_TRUE(
        test::waitUntil([&] { return noticeCount(disc(control), CdNotifySuccessful) == 2; }));
    QTest::qWait(400);
    EXPECT_EQ(plays(disc(control)).size(), 2);

    // From Stopped a list starts with its first item.
    click(control, CDIndexControl::Play);
    EXPECT_EQ(t.currentItem(), 0);
    t.stop();
}

TEST_F(CDIndexControlTest, StopAfterEachItemWaitsForResume)
{
    CDIndexControl control;
    control.setCDData(copyOfIndex());
    CDIndexTransport &t = control.transport();
    // Set on the transport directly; with it, each item ends in Paused and resumePlay moves on to
    // the next item.
    t.setStopAfterEachItem(true);
    QSignalSpy ended(&t, &CDIndexTransport::itemEnded);
    click(control, CDIndexControl::Play);
    for (int item = 0; item < 4; ++item) {
        ASSERT_TRUE(test::waitUntil([&] { return t.state() == CDTransportState::Paused; }, kWait))
            << item;
        // Paused with the next item not yet started.
        EXPECT_EQ(t.currentItem(), item);
        // itemEnded has fired once per finished item, including the one just ended.
        EXPECT_EQ(ended.count(), item + 1);
        t.resumePlay();
        EXPECT_EQ(t.state(), CDTransportState::Playing);
    }
    // After the last item the list begins again.
    EXPECT_EQ(t.currentItem(), 0);
    ASSERT_TRUE(test::waitUntil([&] { return t.state() == CDTransportState::Paused; }, kWait));
    // Resuming does nothing unless paused.
    t.stop();
    t.resumePlay();
    EXPECT_EQ(t.state(), CDTransportState::Stopped);
}

TEST_F(CDIndexControlTest, AWrongCdBringsTheQuestionUntilTheRightOneIsIn)
{
    // The answerer inserts the right disc while the second box is open, so exactly two identical
    // questions appear and then the first item plays.
    test::insertDisc(changer, QStringLiteral("wrong"));
    CDIndexControl control;
    control.setCDData(copyOfIndex());
    CDIndexTransport &t = control.transport();
    disc(control).clearPlayLog();
    CdQuestionAnswerer answerer([&](int box) {
        if (box == 2)
            test::insertDisc(changer, QStringLiteral("right"));
        return QMessageBox::Ok;
    });
    click(control, CDIndexControl::Play);
    EXPECT_EQ(answerer.texts,
              QStringList(2, QStringLiteral("Bite legen sie für diesen Test die CD\n"
                                            "Kurze Prüf-CD ein")));
    EXPECT_EQ(t.state(), CDTransportState::Playing);
    ASSERT_EQ(plays(disc(control)).size(), 1);
    t.stop();
}

TEST_F(CDIndexControlTest, CancelAndIgnore)
{
    test::insertDisc(changer, QStringLiteral("wrong"));
    CDIndexControl control;
    control.setCDData(copyOfIndex());
    CDIndexTransport &t = control.transport();
    disc(control).clearPlayLog();
    QMessageBox::StandardButton answer = QMessageBox::Cancel;
    CdQuestionAnswerer answerer([&](int) { return answer; });

    // Cancel: nothing changes.
    click(control, CDIndexControl::Play);
    EXPECT_EQ(answerer.texts.size(), 1);
    EXPECT_EQ(t.state(), CDTransportState::Stopped);

    // Ignore: no more questions, and still nothing plays from the wrong CD.
    answer = QMessageBox::Ignore;
    click(control, CDIndexControl::Play);
    EXPECT_EQ(answerer.texts.size(), 2);
    // After Ignore the transport stops asking, yet Play still plays nothing from the wrong disc.
    EXPECT_FALSE(t.askForCD());
    click(control, CDIndexControl::Play);
    EXPECT_EQ(answerer.texts.size(), 2);
    EXPECT_EQ(t.state(), CDTransportState::Stopped);

    // An item clicked for an external player becomes the current item.
    QSignalSpy started(&t, &CDIndexTransport::itemStarted);
    // Without the right disc, an item click still emits itemStarted and makes the item current,
    // but no play reaches the disc.
    QTest::mouseClick(control.itemButton(2), Qt::LeftButton);
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(t.currentItem(), 2);
    EXPECT_EQ(t.items()[2].score, 0);
    EXPECT_TRUE(plays(disc(control)).isEmpty());

    // With the right CD an item click plays it, without a notice.
    test::insertDisc(changer, QStringLiteral("right"));
    QTest::mouseClick(control.itemButton(1), Qt::LeftButton);
    // An item click plays only that item, so the logged line has no notify.
    EXPECT_EQ(plays(disc(control)), QStringList{itemPlay(t.currentTrack()->entry(1), false)});
    // Pressing a button that is down raises it and does nothing.
    QTest::mouseClick(control.itemButton(1), Qt::LeftButton);
    EXPECT_EQ(plays(disc(control)).size(), 1);
    EXPECT_EQ(started.count(), 2);
}

// The answer calls play() and clickItem() while the question is open; only one box appears and no
// item becomes current, so calls made during the question neither ask again nor take effect.
TEST_F(CDIndexControlTest, TheQuestionIsNeverAskedInsideItself)
{
    test::insertDisc(changer, QStringLiteral("wrong"));
    CDIndexControl control;
    control.setCDData(copyOfIndex());
    CDIndexTransport &t = control.transport();
    CdQuestionAnswerer answerer([&](int) {
        // What a notice arriving meanwhile would do in a test window.
        t.play();
        t.clickItem(1);
        return QMessageBox::Cancel;
    });
    click(control, CDIndexControl::Play);
    EXPECT_EQ(answerer.texts.size(), 1);
    EXPECT_EQ(t.currentItem(), -1);
}

TEST_F(CDIndexControlTest, ADiscTakenOutEndsTheSequence)
{
    CDIndexControl control;
    control.setCDData(copyOfIndex());
    CDIndexTransport &t = control.transport();
    QSignalSpy ended(&t, &CDIndexTransport::itemEnded);
    click(control, CDIndexControl::Play);
    // An empty name leaves the changer without a disc while the first item plays.
    test::insertDisc(changer, QString());
    ASSERT_TRUE(test::waitUntil([&] { return t.state() != CDTransportState::Playing; }, kWait));
    EXPECT_EQ(t.state(), CDTransportState::Stopped);
    EXPECT_EQ(t.currentItem(), 0);
    EXPECT_EQ(ended.count(), 2); // the first item's notice, then the failed play
    EXPECT_TRUE(control.transportButton(CDIndexControl::Play)->isEnabled());

    // With a test that pauses after each item it ends paused.
    test::insertDisc(changer, QStringLiteral("right"));
    // With stopAfterEachItem, losing the disc leaves the transport Paused instead of Stopped.
    t.setStopAfterEachItem(true);
    t.play();
    test::insertDisc(changer, QString());
    ASSERT_TRUE(test::waitUntil([&] { return t.state() == CDTransportState::Paused; }, kWait));
    // Going on without a disc asks for it.
    CdQuestionAnswerer answerer([](int) { return QMessageBox::Cancel; });
    t.resumePlay();
    EXPECT_EQ(answerer.texts.size(), 1);
    EXPECT_EQ(t.state(), CDTransportState::Paused);
}

// Score per button: −1 never presented, 0 presented, 1 credited. In itemResults a credited button
// i sets bit i + 1 and a presented, uncredited one sets bit 255 − i, at byte bit / 8, mask 1 <<
// bit % 8. Here buttons 0 and 2 give bits 1 and 3 (0x02 | 0x08 = 0x0A), and button 1 gives bit
// 254, i.e. byte 31, mask 0x40.
TEST_F(CDIndexControlTest, ScoringAndTheItemResults)
{
    CDIndexControl control;
    control.setCDData(copyOfIndex());
    CDIndexTransport &t = control.transport();
    // Without the disc question, clickItem works without the right disc being checked.
    t.setAskForCD(false);
    t.markCorrect(); // no current item: nothing
    EXPECT_EQ(t.markCount(), 0);

    t.clickItem(0);
    t.markCorrect();
    t.clickItem(1);
    t.clickItem(2);
    t.markCorrect();
    EXPECT_EQ(control.itemButton(0)->score(), 1);
    EXPECT_EQ(control.itemButton(1)->score(), 0);
    EXPECT_EQ(control.itemButton(3)->score(), -1);
    ItemResultSet expected{};
    expected[0] = 0x0A;       // elements 1 and 3
    expected[254 / 8] = 0x40; // element 254: position 2 presented, not credited
    EXPECT_EQ(t.itemResults(), expected);

    // A withdrawn credit turns the item red, not black; a second takes the
    // next credit back.
    t.undoMark();
    // Undo withdraws credits newest first: button 2's credit, then button 0's; a third undo leaves
    // the count at zero.
    EXPECT_EQ(t.items()[2].score, 0);
    EXPECT_EQ(t.markCount(), 1);
    t.undoMark();
    EXPECT_EQ(t.items()[0].score, 0);
    t.undoMark();
    EXPECT_EQ(t.markCount(), 0);

    // Resetting clears current item, credits and scores; it stops a list.
    t.setAskForCD(true);
    t.play();
    EXPECT_EQ(t.state(), CDTransportState::Playing);
    // Reset stops the running list, clears the current item and sets every score back to −1 with
    // all buttons raised.
    t.resetScores();
    EXPECT_EQ(t.state(), CDTransportState::Stopped);
    EXPECT_EQ(t.currentItem(), -1);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(t.items()[size_t(i)].score, -1);
        EXPECT_FALSE(control.itemButton(i)->isChecked());
    }
    EXPECT_EQ(t.itemResults(), ItemResultSet{});
}

TEST_F(CDIndexControlTest, ListsWrapAroundAndResetWhenShownAgain)
{
    CDIndexControl control;
    control.setCDData(copyOfIndex());
    CDIndexTransport &t = control.transport();
    QSignalSpy changed(&t, &CDIndexTransport::trackChanged);
    // The noise track is no list: two lists.
    ASSERT_EQ(t.cdData()->testTrackCount(), 2);
    QTest::mouseClick(control.transportButton(CDIndexControl::Previous), Qt::LeftButton);
    EXPECT_EQ(t.currentTestTrackIndex(), 1);
    EXPECT_EQ(control.title(), QStringLiteral("Einsilber Gruppe 1"));
    EXPECT_EQ(t.currentChannel(), CDChannel::ccLeftChannel);
    EXPECT_EQ(control.itemButtonCount(), 3);
    QTest::mouseClick(control.transportButton(CDIndexControl::Next), Qt::LeftButton);
    EXPECT_EQ(t.currentTestTrackIndex(), 0);
    EXPECT_EQ(changed.count(), 2);

    // Showing the list again resets it and tells the test window so.
    t.setAskForCD(false);
    t.clickItem(0);
    t.markCorrect();
    // Selecting the list already shown still emits trackChanged and clears its scores and credits;
    // an index past the two lists changes nothing.
    t.selectTestTrack(0);
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(t.items()[0].score, -1);
    EXPECT_EQ(t.markCount(), 0);
    t.selectTestTrack(2); // outside: ignored
    EXPECT_EQ(changed.count(), 3);
}

// Each "a#b" item gives two buttons with the halves as captions, side by side in one row; both
// buttons point to the same entry.
TEST_F(CDIndexControlTest, DichoticItemsGiveTwoButtons)
{
    auto dichotic =
        test::shortIndex(QStringLiteral("4711"), QStringLiteral("Dichotisch"),
                         {ShortList{QStringLiteral("Zahlen (kurze Pausen) Gruppe 1"),
                                    CDTestType::ttWord,
                                    CDTrackType::trDichotic,
                                    CDChannel::ccRightChannel,
                                    CDChannel::ccLeftChannel,
                                    {QStringLiteral("22#98"), QStringLiteral("17#61")}}});
    CDIndexControl control;
    control.resize(375, 250);
    control.show();
    control.setCDData(std::move(dichotic));
    ASSERT_EQ(control.itemButtonCount(), 4);
    EXPECT_EQ(control.itemButton(0)->text(), QStringLiteral("22"));
    EXPECT_EQ(control.itemButton(1)->text(), QStringLiteral("98"));
    EXPECT_EQ(control.itemButton(3)->text(), QStringLiteral("61"));
    // Two columns, the pair of an item side by side.
    EXPECT_EQ(control.itemButton(0)->y(), control.itemButton(1)->y());
    EXPECT_LT(control.itemButton(1)->y(), control.itemButton(2)->y());
    CDIndexTransport &t = control.transport();
    EXPECT_EQ(t.items()[1].entry, t.items()[0].entry);
    // Credits and results count by button.
    t.setAskForCD(false);
    t.clickItem(1);
    t.markCorrect();
    t.clickItem(2);
    ItemResultSet expected{};
    // Here credited button 1 gives bit 2 (0x04); presented button 2 gives bit 255 − 2 = 253, byte
    // 31, mask 1 << 5 = 0x20.
    expected[0] = 0x04;       // element 2
    expected[253 / 8] = 0x20; // element 253: position 3
    EXPECT_EQ(t.itemResults(), expected);
}

TEST(CDItemLayout, ColumnsRowsAndWidths)
{
    struct Case
    {
        int count, w, h, area, control;
        bool dichotic;
        std::vector<QRect> expected;
    };
    const Case cases[] = {
        // c = 30 + 16 = 46; (200 - 16) / 46 = 4 columns, widened to 184 / 4 = 46.
        {5,
         30,
         14,
         200,
         216,
         false,
         {QRect(8, 8, 38, 24), QRect(54, 8, 38, 24), QRect(100, 8, 38, 24), QRect(146, 8, 38, 24),
          QRect(8, 40, 38, 24)}},
        // Fewer items than columns: the columns widen to fill the area.
        {2, 30, 25, 200, 216, false, {QRect(8, 8, 84, 29), QRect(100, 8, 84, 29)}},
        // Dichotic lists always have two columns.
        {3,
         20,
         10,
         300,
         316,
         true,
         {QRect(8, 8, 134, 24), QRect(150, 8, 134, 24), QRect(8, 40, 134, 24)}},
        // No column fits: one button per row at the natural width.
        {2, 300, 10, 100, 116, false, {QRect(8, 8, 308, 24), QRect(8, 40, 308, 24)}},
    };
    // In every case a column is (area − 16) / columns wide, with the button 8 narrower at x = 8 +
    // column × width, and rows are 32 apart from y = 8. E.g. dichotic (300 − 16) / 2 = 142 gives
    // width 134 at x 8 and 150. When no column fits, the button takes w + 8 instead.
    for (const Case &c : cases) {
        const CDItemLayout layout = layoutCDItems(c.count, c.w, c.h, c.area, c.control, c.dichotic);
        EXPECT_EQ(layout.buttons, c.expected) << c.count << " " << c.w;
    }
}

// Score −1 draws the caption black, 0 red, and a positive score green; a large bold caption gives
// enough pixels that more than 20 of the exact colour must appear in the grabbed image.
TEST(CDIndexButton, CaptionColoursFollowTheScore)
{
    test::TestHome home;
    CDIndexButton button;
    button.setText(QStringLiteral("WWWW"));
    QFont font = button.font();
    font.setPixelSize(20);
    font.setBold(true);
    button.setFont(font);
    button.resize(120, 40);
    const struct
    {
        int score;
        QColor colour;
    } cases[] = {{-1, QColor(0, 0, 0)}, {0, QColor(255, 0, 0)}, {2, QColor(0, 128, 0)}};
    for (const auto &c : cases) {
        button.setScore(c.score);
        const QImage image = button.grab().toImage();
        int hits = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                hits += image.pixelColor(x, y) == c.colour ? 1 : 0;
        EXPECT_GT(hits, 20) << c.score;
    }
}

// Keys reach the owner's handler both from the form and from its item buttons.
TEST_F(CDIndexControlTest, TheWindowPassesKeysToItsOwnerAndKeepsItsPlace)
{
    QWidget owner;
    QList<int> keys;
    {
        CDIndexForm form(&owner);
        EXPECT_TRUE(form.windowFlags() & Qt::Tool);
        EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_EQ(form.size(), QSize(375, 280));
        EXPECT_EQ(form.minimumSize(), QSize(240, 148));
        form.setCDData(copyOfIndex());
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Kurze Prüf-CD"));
        form.setKeyHandler([&](QKeyEvent *e) {
            keys << e->key();
            return e->key() != Qt::Key_Escape;
        });
        form.show();
        QTest::keyClick(&form, Qt::Key_Right);
        QTest::keyClick(&form, Qt::Key_5);
        QTest::keyClick(form.control()->itemButton(0), Qt::Key_Delete);
        EXPECT_EQ(keys, (QList<int>{Qt::Key_Right, Qt::Key_5, Qt::Key_Delete}));
        form.resize(400, 300);
        form.move(30, 40);
    }
    // The next window opens where the last one was.
    CDIndexForm again(&owner);
    EXPECT_EQ(again.size(), QSize(400, 300));
    Registry registry;
    ASSERT_TRUE(registry.openKey(kRegistryRoot + QStringLiteral("\\CDIndexWndState"), false));
    EXPECT_EQ(registry.readInteger(QStringLiteral("Width")), 400);
    EXPECT_EQ(registry.readInteger(QStringLiteral("Left")), again.x());
}

} // namespace
} // namespace lyr

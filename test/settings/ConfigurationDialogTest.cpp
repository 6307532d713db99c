// The configuration dialog: filling from the record and copying back, the
// equipment rules, the CD index checks, the folder and file choosers, and the
// calibration page driving the simulated audiometer and a virtual disc.

#include "../app/GuiTestUtil.h"
#include "settings/ConfigurationDialog.h"

#include "EventWait.h"
#include "SimProcess.h"
#include "TestHome.h"
#include "link/Audiometer.h"
#include "link/CalibrationData.h"
#include "platform/SettingsStore.h"
#include "platform/cdaudio/CdAudioDevice.h"
#include "platform/cdaudio/VirtualDisc.h"
#include "speech/CDIndexFormat.h"
#include "speech/CDIndexLoader.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace lyr {
namespace {

using test::TestHome;
using test::whenModal;

QString boxText(QWidget *modal)
{
    // Any modal that is not a message box yields an empty string. An unexpected dialog then shows
    // up as an empty entry in the collected messages.
    auto *box = qobject_cast<QMessageBox *>(modal);
    return box ? box->text() : QString();
}

// Does what OK does without exec: it fills the form from the record and copies the pages back into
// a copy of that record. The form is then closed as accepted.
Configuration okWithoutChanges(const Configuration &start)
{
    ConfigurationForm form;
    form.fill(start);
    Configuration result = start;
    form.copyBack(result);
    form.done(QDialog::Accepted);
    return result;
}

TEST(ConfigurationDialog, AFreshRecordFillsEveryPage)
{
    TestHome home;
    // In a fresh TestHome, load finds no stored configuration, so the record holds its defaults.
    Configuration c;
    c.load();
    ConfigurationForm form;
    form.fill(c);

    EXPECT_EQ(form.windowTitle(), QStringLiteral("Konfiguration"));
    EXPECT_EQ(form.pages()->count(), 5);
    const QStringList titles = {QStringLiteral("Kalibrierung"), QStringLiteral("Datenbank"),
                                QStringLiteral("GDT"), QStringLiteral("Ausstattung"),
                                QStringLiteral("Verschiedenes")};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(form.pages()->tabText(i), titles[i]);
    EXPECT_EQ(form.pages()->currentIndex(), 4); // ActivePage 4

    EXPECT_TRUE(form.sourceButton(0)->isChecked());
    EXPECT_EQ(form.sourceButton(0)->text(), QStringLiteral("unbekannte CD"));
    EXPECT_FALSE(form.btnStartCDTrack()->isEnabled());
    // The slider spans 0 to 4095. Its single step of 41 is about one percent of that range, and
    // its page step and tick interval of 409 about ten percent.
    EXPECT_EQ(form.tbrRightVUMeter()->maximum(), 4095);
    EXPECT_EQ(form.tbrRightVUMeter()->singleStep(), 41);
    EXPECT_EQ(form.tbrRightVUMeter()->pageStep(), 409);
    EXPECT_EQ(form.tbrRightVUMeter()->tickInterval(), 409);
    // The label shows the slider value as a percentage of 4095, so 0 shows "0%".
    EXPECT_EQ(form.vuLabel(0)->text(), QStringLiteral("0%"));

    EXPECT_EQ(form.tbrUpdatePeriod()->value(), 1); // UpdatePeriod 1 shows "1 Tag"
    EXPECT_EQ(form.lblUpdatePeriod()->text(), QStringLiteral("1 Tag"));
    EXPECT_TRUE(form.cbOldExamForComparison()->isChecked());
    EXPECT_TRUE(form.cbDeleteConfirmation()->isChecked());
    EXPECT_TRUE(form.ownerResolutionButton(2)->isChecked());

    // The default export folder is the home folder with its separator already appended.
    EXPECT_EQ(form.edtGDTExportPath()->text(), QDir::homePath() + QLatin1Char('/'));
    EXPECT_EQ(form.gdtFilenameEdit(6)->text(), QStringLiteral("sprachaudiogramm.gdt"));

    // 0x00B4: air conduction 2, bone conduction, free field frontal.
    const bool expectedPhones[8] = {false, true, false, false, true, false, true, false};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(form.phoneBox(i)->isChecked(), expectedPhones[i]) << i;
    EXPECT_TRUE(form.cbUseCDDigital()->isChecked());
    // With NoAudiometer set, the port combo is disabled but still shows the stored port name.
    EXPECT_TRUE(form.cbNoAudiometer()->isChecked());
    EXPECT_FALSE(form.cmbSerialPort()->isEnabled());
    EXPECT_EQ(form.cmbSerialPort()->currentText(), QStringLiteral("COM2"));

    EXPECT_EQ(form.tbrSignalLevelStep()->value(), 5);
    EXPECT_EQ(form.levelStepLabel(0)->text(), QStringLiteral("5 dB"));
    EXPECT_EQ(form.levelStepLabel(1)->text(), QStringLiteral("5 dB"));
    // Rejected closes the form without copying anything back into c.
    form.done(QDialog::Rejected);
}

TEST(ConfigurationDialog, OkWithoutChangesKeepsTheRecordButTheUpdatePeriodPosition)
{
    TestHome home;
    Configuration c;
    c.load();
    // The defaults go through fill and copyBack unchanged, apart from the update period.
    const Configuration result = okWithoutChanges(c);
    // "1 Tag" stores 2: the only field that moves.
    EXPECT_EQ(result.UpdatePeriod, 2);
    Configuration expected = c;
    expected.UpdatePeriod = 2;
    // The whole record is compared, so any field that fill or copyBack loses or alters fails here.
    EXPECT_TRUE(result == expected);

    // Every field of another record survives as well.
    Configuration other = c;
    other.VUSource = 2;
    other.VUValues = {{{10, 20}, {30, 40}, {50, 60}, {70, 80}}};
    other.UpdatePeriod = 31;
    other.GDTExportPath = QStringLiteral("/srv/gdt/out/");
    other.GDTImportPath = QStringLiteral("/srv/gdt/in/");
    other.GDTAddTagToFilename = true;
    other.GDTDichoticFilename = QStringLiteral("dicho.gdt");
    other.GDTReturnResults = true;
    other.OldExamForComparison = false;
    other.DeleteConfirmation = false;
    other.OwnerResolution = 3;
    other.EquippedPhones = 0x03CE;
    other.NoAudiometer = false;
    other.SerialPortName = QStringLiteral("ttyUSB10");
    other.UseCDDigital = false;
    other.SignalLevelStep = 2;
    other.MaskingLevelStep = 1;
    other.ExternalPath = QStringLiteral("/opt/hoerfeld/hfs");
    other.ActivePage = 1;
    EXPECT_TRUE(okWithoutChanges(other) == other);
}

TEST(ConfigurationDialog, UpdatePeriodTakesTheFirstPositionThatCoversIt)
{
    TestHome home;
    struct Case
    {
        int stored, position, storedBack;
        const char *label;
    };
    // Positions store 2, 8, 31 and the two extremes. For example, 5 days lies past 1 day and
    // within 7, so it takes position 2, shows "7 Tage" and stores 8. A stored -3 still takes
    // position 1, because only -2147483647 means never. A stored 32 lies past 30 days and becomes
    // "always", stored as 2147483647.
    const Case cases[] = {
        {5, 2, 8, "7 Tage"},
        {-2147483647, 0, -2147483647, "Bearbeitung nie möglich"},
        {-3, 1, 2, "1 Tag"},
        {31, 3, 31, "30 Tage"},
        {32, 4, 2147483647, "Bearbeitung immer möglich"},
    };
    for (const Case &k : cases) {
        Configuration c;
        c.UpdatePeriod = k.stored;
        ConfigurationForm form;
        form.fill(c);
        // The stored value goes into the failure message, so a failing case can be identified.
        EXPECT_EQ(form.tbrUpdatePeriod()->value(), k.position) << k.stored;
        EXPECT_EQ(form.lblUpdatePeriod()->text(), QString::fromUtf8(k.label));
        form.copyBack(c);
        EXPECT_EQ(c.UpdatePeriod, k.storedBack);
        form.done(QDialog::Rejected);
    }
}

TEST(ConfigurationDialog, EquipmentBoxesGiveTheirBits)
{
    TestHome home;
    Configuration c;
    c.EquippedPhones = 0x0010; // one bone conductor
    ConfigurationForm form;
    form.fill(c);
    EXPECT_TRUE(form.phoneBox(4)->isChecked());
    // Copying back widens one bit to both bits the box stands for. The starting record is
    // therefore not what comes back.
    form.copyBack(c);
    EXPECT_EQ(c.EquippedPhones, 0x0030); // the box stands for both

    // Lateral and diffuse free field exclude each other.
    QCheckBox *lateral = form.phoneBox(ConfigurationForm::kFreeFieldLateral);
    QCheckBox *diffuse = form.phoneBox(ConfigurationForm::kFreeFieldDiffuse);
    EXPECT_TRUE(diffuse->isEnabled());
    // Checking one of the two free field modes disables the other, and unchecking it enables the
    // other again.
    lateral->click();
    EXPECT_FALSE(diffuse->isEnabled());
    lateral->click();
    EXPECT_TRUE(diffuse->isEnabled());
    diffuse->click();
    EXPECT_FALSE(lateral->isEnabled());

    // All boxes except lateral are checked, which leaves diffuse enabled and checkable.
    for (int i = 0; i < 8; ++i)
        form.phoneBox(i)->setChecked(i != ConfigurationForm::kFreeFieldLateral);
    form.copyBack(c);
    EXPECT_EQ(c.EquippedPhones, 0x0002 | 0x0004 | 0x0008 | 0x0200 | 0x0030 | 0x0080 | 0x0100);
    form.done(QDialog::Rejected);
}

TEST(ConfigurationDialog, SerialPortNamesAreTakenWholeAndTypedNamesStay)
{
    TestHome home;
    // The names include a path with slashes and a long by-id name, and each must come back
    // unchanged.
    for (const QString &name :
         {QStringLiteral("ttyUSB10"), QStringLiteral("/dev/pts/7"),
          QStringLiteral("/dev/serial/by-id/usb-Audiometer_KX40-if00-port0")}) {
        Configuration c;
        c.NoAudiometer = false;
        c.SerialPortName = name;
        ConfigurationForm form;
        form.fill(c);
        EXPECT_TRUE(form.cmbSerialPort()->isEnabled());
        EXPECT_EQ(form.cmbSerialPort()->currentText(), name);
        form.copyBack(c);
        EXPECT_EQ(c.SerialPortName, name);
        form.done(QDialog::Rejected);
    }

    Configuration c;
    c.NoAudiometer = false;
    ConfigurationForm form;
    form.fill(c);
    // The combo is editable, so a name typed by hand is kept even though no such port is listed.
    form.cmbSerialPort()->setEditText(QStringLiteral("ttyACM12"));
    // Disabling the combo through NoAudiometer keeps its text, and copyBack still stores the typed
    // name.
    form.cbNoAudiometer()->click();
    EXPECT_FALSE(form.cmbSerialPort()->isEnabled());
    form.copyBack(c);
    EXPECT_TRUE(c.NoAudiometer);
    EXPECT_EQ(c.SerialPortName, QStringLiteral("ttyACM12"));
    form.done(QDialog::Rejected);
}

TEST(ConfigurationDialog, GDTFoldersEndWithTheSeparatorAfterOK)
{
    TestHome home;
    Configuration c;
    ConfigurationForm form;
    form.fill(c);
    form.edtGDTExportPath()->setText(QStringLiteral("/srv/praxis/gdt"));
    form.edtGDTImportPath()->setText(QString());
    form.copyBack(c);
    // A folder typed without a trailing separator gets one on copyBack.
    EXPECT_EQ(c.GDTExportPath, QStringLiteral("/srv/praxis/gdt/"));
    // An empty folder stays empty rather than becoming a lone "/".
    EXPECT_EQ(c.GDTImportPath, QString());
    form.done(QDialog::Rejected);
}

TEST(ConfigurationDialog, EditConfigurationCopiesBackOnlyOnOK)
{
    TestHome home;
    Configuration c;
    c.load();
    const Configuration before = c;

    // The handler runs once editConfiguration's modal form appears. It moves the slider and
    // cancels, and the result is Rejected with c untouched.
    whenModal([](QWidget *modal) {
        auto *form = qobject_cast<ConfigurationForm *>(modal);
        ASSERT_NE(form, nullptr);
        form->tbrSignalLevelStep()->setValue(3);
        form->btnCancel()->click();
    });
    EXPECT_EQ(editConfiguration(c, nullptr), int(QDialog::Rejected));
    EXPECT_TRUE(c == before);

    whenModal([](QWidget *modal) {
        auto *form = qobject_cast<ConfigurationForm *>(modal);
        ASSERT_NE(form, nullptr);
        form->tbrSignalLevelStep()->setValue(3);
        form->pages()->setCurrentIndex(ConfigurationForm::pgGDT);
        form->btnOK()->click();
    });
    EXPECT_EQ(editConfiguration(c, nullptr), int(QDialog::Accepted));
    EXPECT_EQ(c.SignalLevelStep, 3);
    // ActivePage records the page showing when OK was pressed, here pgGDT at index 2.
    EXPECT_EQ(c.ActivePage, 2);
}

// A CD index file with one short noise track, standing in for a built-in one.
QString writeTestIndex(const QString &folder, const QString &fileName)
{
    CDData data;
    // The identity and title match the virtual disc that CalibrationPage builds, so a form holding
    // that disc finds this index for it.
    data.identity = QStringLiteral("12345678");
    data.title = QStringLiteral("Prüf-CD Kalibrierung");
    CDTrack &words = data.addTrack();
    words.name = QStringLiteral("Wörter");
    words.trackType = CDTrackType::trTest;
    words.testType = CDTestType::ttWord;
    words.signalChannel = CDChannel::ccRightChannel;
    words.startTime = CDTime::fromFrames(150);
    words.endTime = CDTime::fromFrames(300);
    CDIndexEntry &word = words.addEntry();
    word.text = QStringLiteral("Haus");
    word.startTime = CDTime::fromFrames(160);
    word.endTime = CDTime::fromFrames(200);
    CDTrack &noise = data.addTrack();
    noise.name = QStringLiteral("CCITT Rauschen");
    noise.trackType = CDTrackType::trNoise;
    noise.signalChannel = CDChannel::ccLeftChannel;
    noise.startTime = CDTime::fromFrames(300);
    noise.endTime = CDTime::fromFrames(340);
    CDIndexEntry &item = noise.addEntry();
    item.text = QStringLiteral("Rauschen");
    item.startTime = CDTime::fromFrames(302);
    // The entry spans 20 frames, from 302 to 322. CalibrationPage's noise clip covers the same
    // range.
    item.endTime = CDTime::fromFrames(322); // a quarter of a second
    data.updateTestTracks();
    const QString path = QDir(folder).filePath(fileName);
    QFile file(path);
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    // The QFile closes on return, so the bytes are written before the path is used.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(cdIndexBytes(data));
    return path;
}

TEST(ConfigurationDialog, CDIndexEditsTakeOnlyIndexFiles)
{
    TestHome home;
    const QString index = writeTestIndex(home.path(), QStringLiteral("FREIBURG.CDX"));
    const QString notIndex = QDir(home.path()).filePath(QStringLiteral("liste.txt"));
    QFile text(notIndex);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("Freiburger Einsilber, Liste 1\n");
    text.close();

    Configuration c;
    ConfigurationForm form;
    form.fill(c);
    form.pages()->setCurrentIndex(ConfigurationForm::pgMiscellaneous);
    // The check runs when focus leaves the edit, which needs an active window. The form is
    // therefore shown and awaited before any focus change.
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));

    QLineEdit *freiburg = form.cdIndexEdit(0);
    QLineEdit *mainz = form.cdIndexEdit(1);
    QStringList messages;
    freiburg->setFocus();
    freiburg->setText(notIndex);
    // Each message box shown is recorded and closed, so the focus change below does not stay
    // blocked in it.
    whenModal([&](QWidget *modal) {
        messages.append(boxText(modal));
        modal->close();
    });
    mainz->setFocus(); // leaving the edit checks it
    // The message box may appear only after the focus change has been processed, so the test waits
    // for it instead of checking at once.
    ASSERT_TRUE(test::waitUntil([&] { return !messages.isEmpty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(messages, QStringList({notIndex + QStringLiteral(" ist kein CD-Index.")}));
    // A rejected name is cleared from the edit.
    EXPECT_TRUE(freiburg->text().isEmpty());

    // An index file passes, whatever the case of its extension.
    freiburg->setFocus();
    freiburg->setText(index);
    mainz->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(freiburg->text(), index);
    // Still one message: the valid upper-case .CDX name raised no new box.
    EXPECT_EQ(messages.size(), 1);

    // Cancelling with a wrong name in the edit asks nothing.
    mainz->setFocus();
    mainz->setText(notIndex);
    // Cancel while the wrong name is still in the edit closes the form without running the check,
    // so no box appears.
    form.btnCancel()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(messages.size(), 1);
    EXPECT_FALSE(form.isVisible());
}

TEST(ConfigurationDialog, ChoosersStartAtTheFieldsAndFilterTheirFiles)
{
    TestHome home;
    const QString folder = QDir(home.path()).filePath(QStringLiteral("indexes"));
    QDir().mkpath(folder);
    const QString index = writeTestIndex(folder, QStringLiteral("MAINZ.CDX"));
    Configuration c;
    ConfigurationForm form;
    form.fill(c);
    // The edit names a file that does not exist. The chooser still starts in that file's folder.
    form.cdIndexEdit(1)->setText(QDir(folder).filePath(QStringLiteral("alt.cdx")));

    QStringList filters;
    QString startFolder;
    whenModal([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        ASSERT_NE(dialog, nullptr);
        filters = dialog->nameFilters();
        startFolder = dialog->directory().absolutePath();
        dialog->selectFile(index);
        // The chooser is accepted directly, which takes the selected index into the edit as a
        // click on its open button would.
        static_cast<QDialog *>(dialog)->accept(); // as the "Öffnen" button does
    });
    form.cdIndexSearchButton(1)->click();
    // The filter lists both cases of the extension, so upper-case index names show up as well.
    EXPECT_EQ(filters, QStringList({QStringLiteral("CD-Index (*.cdx *.CDX)")}));
    EXPECT_EQ(startFolder, folder);
    EXPECT_EQ(form.cdIndexEdit(1)->text(), index);

    // The GDT folders: a folder chooser, the choice ends with "/".
    const QString gdt = QDir(home.path()).filePath(QStringLiteral("gdt"));
    QDir().mkpath(gdt);
    // The import field holds the home path with a trailing "/", yet the chooser reports the folder
    // without it.
    form.edtGDTImportPath()->setText(home.path() + QLatin1Char('/'));
    bool foldersOnly = false;
    whenModal([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        ASSERT_NE(dialog, nullptr);
        foldersOnly = dialog->fileMode() == QFileDialog::Directory &&
                      dialog->testOption(QFileDialog::ShowDirsOnly);
        startFolder = dialog->directory().absolutePath();
        dialog->selectFile(gdt);
        static_cast<QDialog *>(dialog)->accept(); // as the "Öffnen" button does
    });
    form.findChild<QPushButton *>(QStringLiteral("btnGDTImportPath"))->click();
    EXPECT_TRUE(foldersOnly);
    EXPECT_EQ(startFolder, home.path());
    // The chosen folder comes back with the separator appended, as copyBack does for typed
    // folders.
    EXPECT_EQ(form.edtGDTImportPath()->text(), gdt + QLatin1Char('/'));

    // The hearing-field program: programs, i.e. files that may be run.
    QDir::Filters fileFilter;
    whenModal([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        ASSERT_NE(dialog, nullptr);
        fileFilter = dialog->filter();
        // Rejecting the chooser leaves the external path empty.
        dialog->reject();
    });
    form.findChild<QPushButton *>(QStringLiteral("btnExternalPath"))->click();
    EXPECT_TRUE(fileFilter.testFlag(QDir::Executable));
    EXPECT_TRUE(form.edtExternalPath()->text().isEmpty());
    form.done(QDialog::Rejected);
}

// Counts the plays of a virtual disc.
class CountingDevice : public CdAudioDevice
{
public:
    // Wraps a real device and forwards every call to it. It also records each play range, each
    // notification and each close, so the tests can count what the form did with the disc.
    explicit CountingDevice(std::unique_ptr<CdAudioDevice> inner)
        : m_inner(std::move(inner))
    {
        // Notifications are re-emitted from the wrapper, so the form, which only knows the
        // wrapper, still sees the inner device's ends and aborts. The wrapper is the connection's
        // context, so the connection ends when the wrapper is destroyed.
        connect(m_inner.get(), &CdAudioDevice::notified, this, [this](int flags) {
            notices.append(flags);
            Q_EMIT notified(flags);
        });
    }
    CdResult open() override { return m_inner->open(); }
    void close() override
    {
        ++closes;
        m_inner->close();
    }
    bool isOpen() const override { return m_inner->isOpen(); }
    QString identity() override { return m_inner->identity(); }
    CdResult play(const Msf &from, const Msf &to, CdNotify notify) override
    {
        plays.append({from, to});
        return m_inner->play(from, to, notify);
    }
    CdResult stop() override { return m_inner->stop(); }
    Msf position() override { return m_inner->position(); }
    bool isPlaying() const override { return m_inner->isPlaying(); }

    QList<QPair<Msf, Msf>> plays;
    QList<int> notices;
    int closes = 0;

private:
    std::unique_ptr<CdAudioDevice> m_inner;
};

// The calibration page against the simulated audiometer and a virtual disc
// whose identity the test index names.
class CalibrationPage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The sim must be running before the audiometer is pointed at its port. The test then
        // waits for its "start" event after the reset.
        ASSERT_TRUE(sim.start(
            {QStringLiteral("--fast"), QStringLiteral("--patient"), QStringLiteral("none")}));
        setCurrentConnectorOffsets(ConnectorOffsets::builtIn());
        audiometer.setPort(sim.portPath());
        audiometer.setMode(BasicAudiometer::ModeTable);
        audiometer.reset();
        ASSERT_TRUE(sim.waitForEvent(QStringLiteral("start")));

        // The test index is registered under CD_FREIBURG for the length of a test, and TearDown
        // clears it again, so later tests do not look for a removed file.
        SetCDIndexFile(QStringLiteral("CD_FREIBURG"),
                       writeTestIndex(home.path(), QStringLiteral("test.cdx")));
        disc = QDir(home.path()).filePath(QStringLiteral("disc"));
        VirtualDisc description;
        description.identity = QStringLiteral("12345678");
        description.title = QStringLiteral("Prüf-CD Kalibrierung");
        // The track starts at 150 and 300 frames match the index's two tracks. The noise clip
        // covers the index's noise entry, 302 to 322, on the left channel.
        description.tracks = {Msf::fromFrames(150), Msf::fromFrames(300)};
        description.leadOut = Msf::fromFrames(400);
        VirtualDiscClip noise;
        noise.kind = VirtualDiscClip::Kind::Noise;
        noise.channels = VirtualDiscClip::Channels::Left;
        noise.start = Msf::fromFrames(302);
        noise.end = Msf::fromFrames(322);
        noise.level = -20;
        description.clips = {noise};
        description.save(disc);

        // The CD was calibrated before: 3000 right, 2500 left.
        Registry registry;
        ASSERT_TRUE(
            registry.openKey(QStringLiteral("\\Software\\Quelmar\\LyrKX40\\2.0\\PSLevel"), true));
        registry.writeBinaryData(QStringLiteral("12345678"), QByteArray("\xB8\x0B\xC4\x09", 4));
    }
    void TearDown() override { SetCDIndexFile(QStringLiteral("CD_FREIBURG"), QString()); }

    CountingDevice *attachDisc(ConfigurationForm &form)
    {
        // The form takes ownership of the device. The raw pointer returned stays valid only while
        // the form lives.
        auto device = std::make_unique<CountingDevice>(CdAudioDevice::create(disc));
        CountingDevice *raw = device.get();
        form.setCdDevice(std::move(device));
        return raw;
    }

    QByteArray storedLevels()
    {
        Registry registry;
        registry.openKeyReadOnly(QStringLiteral("\\Software\\Quelmar\\LyrKX40\\2.0\\PSLevel"));
        return registry.readBinaryData(QStringLiteral("12345678"));
    }

    TestHome home;
    test::SimProcess sim;
    Audiometer audiometer;
    QString disc;
};

TEST_F(CalibrationPage, IdentifiesTheCDAndTakesItsInputLevels)
{
    Configuration c;
    c.VUSource = 0;
    ConfigurationForm form;
    form.setAudiometer(&audiometer);
    attachDisc(form);
    form.fill(c);

    // A held CD means the form matched the disc's identity with the registered index.
    ASSERT_NE(form.heldCD(), nullptr);
    EXPECT_EQ(form.sourceButton(0)->text(), QStringLiteral("Prüf-CD Kalibrierung"));
    EXPECT_TRUE(form.btnStartCDTrack()->isEnabled());
    EXPECT_EQ(form.tbrRightVUMeter()->value(), 3000);
    EXPECT_EQ(form.tbrLeftVUMeter()->value(), 2500);
    // The labels show the slider value as a percentage of 4095: 3000 gives 73.26, shown as 73%.
    EXPECT_EQ(form.vuLabel(0)->text(), QStringLiteral("73%")); // 73.26
    EXPECT_EQ(form.vuLabel(1)->text(), QStringLiteral("61%")); // 61.05
    // CD-ROM on the digital input: pre-selectors 1 and 2.
    EXPECT_EQ(audiometer.preselector(0), psCDROMRight);
    EXPECT_EQ(audiometer.preselector(1), psCDROMLeft);
    EXPECT_EQ(audiometer.vuValue(0), 3000);
    EXPECT_EQ(audiometer.vuValue(1), 2500);

    // Moving to the AUX input keeps the CD's levels and stops the CD.
    form.tbrRightVUMeter()->setValue(3100);
    form.sourceButton(2)->click();
    EXPECT_EQ(storedLevels(), QByteArray("\x1C\x0C\xC4\x09", 4)); // 3100, 2500
    EXPECT_FALSE(form.btnStartCDTrack()->isEnabled());
    EXPECT_EQ(audiometer.preselector(0), psAUXRight);
    EXPECT_EQ(audiometer.preselector(1), psAUXLeft);
    // The AUX input brings its own level, 2048 here, to both the slider and the audiometer.
    EXPECT_EQ(form.tbrRightVUMeter()->value(), 2048);
    EXPECT_EQ(audiometer.vuValue(0), 2048);

    // Without the digital input the CD comes in on the analogue CD input.
    form.cbUseCDDigital()->setChecked(false);
    form.sourceButton(0)->click();
    EXPECT_EQ(audiometer.preselector(0), psCDRight);
    EXPECT_EQ(audiometer.preselector(1), psCDLeft);
    // Coming back to the CD restores the 3100 stored a moment ago.
    EXPECT_EQ(form.tbrRightVUMeter()->value(), 3100);
    form.done(QDialog::Rejected);
}

TEST_F(CalibrationPage, CancellingKeepsTheRecordButNotTheDevicesSettings)
{
    Configuration c;
    c.load();
    const Configuration before = c;
    ConfigurationForm form;
    form.setAudiometer(&audiometer);
    attachDisc(form);
    form.fill(c);
    form.sourceButton(3)->click(); // microphone
    form.tbrLeftVUMeter()->setValue(1000);
    // Rejecting leaves the record alone, but the audiometer settings were already sent while the
    // page was used.
    form.done(QDialog::Rejected);

    EXPECT_TRUE(c == before);
    // The audiometer keeps what the page set, and the device received it.
    EXPECT_EQ(audiometer.preselector(0), psMicrophone);
    EXPECT_EQ(audiometer.vuValue(1), 1000);
    // Waits until the sim has seen these commands, because the audiometer sends them
    // asynchronously.
    EXPECT_TRUE(sim.waitForCommand(0x27));
    EXPECT_TRUE(sim.waitForLog([](const QJsonObject &l) {
        return test::SimProcess::isCommand(l, 0x28) && l[QStringLiteral("hi")].toInt() == 0xF3 &&
               l[QStringLiteral("lo")].toInt() == 0xE8; // channel 1, 1000
    }));
    // Closing kept the input levels of the CD (as they were) even so.
    EXPECT_EQ(storedLevels(), QByteArray("\xB8\x0B\xC4\x09", 4));
}

TEST_F(CalibrationPage, CalibrationNoisePlaysInALoopUntilTheDialogCloses)
{
    Configuration c;
    ConfigurationForm form;
    form.setAudiometer(&audiometer);
    CountingDevice *device = attachDisc(form);
    form.fill(c);
    ASSERT_TRUE(form.btnStartCDTrack()->isEnabled());

    // Starting plays the noise entry's range from the index, not the whole noise track.
    form.btnStartCDTrack()->click();
    ASSERT_EQ(device->plays.size(), 1);
    EXPECT_EQ(device->plays[0].first, Msf::fromFrames(302));
    EXPECT_EQ(device->plays[0].second, Msf::fromFrames(322));
    // The noise lies on the left CD channel: pre-selector 2 on both channels.
    EXPECT_EQ(audiometer.preselector(0), psCDROMLeft);
    EXPECT_EQ(audiometer.preselector(1), psCDROMLeft);

    // Each successful end starts it again.
    ASSERT_TRUE(test::waitUntil([&] { return device->plays.size() >= 3; }, 10000));

    // Another page silences it, and the aborted play is not started again.
    device->notices.clear();
    form.pages()->setCurrentIndex(ConfigurationForm::pgDatabase);
    // The count is taken right after the switch. Any later restart, such as one triggered by the
    // aborted play's notice, would show in the comparison below.
    const qsizetype plays = device->plays.size();
    EXPECT_FALSE(device->isPlaying());
    ASSERT_TRUE(test::waitUntil([&] { return device->notices.contains(CdNotifyAborted); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(device->plays.size(), plays);
    EXPECT_FALSE(device->isPlaying());

    form.btnStartCDTrack()->click();
    // Accepting closes the form while the noise may be playing again. The device must then be
    // stopped and closed exactly once.
    form.done(QDialog::Accepted);
    EXPECT_FALSE(device->isPlaying());
    EXPECT_EQ(device->closes, 1);
    // No slider moved, so closing stored the CD's levels as they were.
    EXPECT_EQ(storedLevels(), QByteArray("\xB8\x0B\xC4\x09", 4));
}

} // namespace
} // namespace lyr

namespace lyr {
namespace {

// Pictures of the pages go to LYR_SCREENSHOT_DIR when it is set, so that a
// person can look at them; the checks run either way.
void savePicture(QWidget *widget, const QString &name)
{
    // Without LYR_SCREENSHOT_DIR no picture is written, but the callers' checks still run.
    const QString dir = qEnvironmentVariable("LYR_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    EXPECT_TRUE(widget->grab().save(QDir(dir).filePath(name + QStringLiteral(".png"))));
}

// Every text of the page has the room it needs: DejaVu runs wider than the
// fonts the dialog was first drawn for.
void expectNothingClipped(QWidget *page, const QString &name)
{
    for (QLabel *label : page->findChildren<QLabel *>()) {
        if (!label->isVisible() || label->text().isEmpty())
            continue;
        // An ampersand only marks a shortcut and is not drawn, so it is removed before measuring.
        const QString text = QString(label->text()).remove(QLatin1Char('&'));
        // The text must fit within the label's contents rectangle, that is, the label's width
        // without margins.
        EXPECT_LE(label->fontMetrics().horizontalAdvance(text), label->contentsRect().width())
            << name.toStdString() << ": " << text.toStdString();
    }
    for (QAbstractButton *button : page->findChildren<QAbstractButton *>()) {
        if (!button->isVisible() || button->text().isEmpty())
            continue;
        // A button narrower than its minimum size hint would cut its text.
        EXPECT_GE(button->width(), button->minimumSizeHint().width())
            << name.toStdString() << ": " << button->text().toStdString();
    }
    for (QGroupBox *group : page->findChildren<QGroupBox *>()) {
        const QString title = QString(group->title()).remove(QLatin1Char('&'));
        // A group box needs its title plus 16 pixels within its width.
        EXPECT_LE(group->fontMetrics().horizontalAdvance(title) + 16, group->width())
            << name.toStdString() << ": " << title.toStdString();
    }
    for (QLineEdit *edit : page->findChildren<QLineEdit *>()) {
        if (!edit->isVisible() || edit->text().isEmpty())
            continue;
        // Only visible, filled edits are measured, so empty fields and fields on hidden parts
        // never fail.
        EXPECT_LE(edit->fontMetrics().horizontalAdvance(edit->text()), edit->width())
            << name.toStdString() << ": " << edit->text().toStdString();
    }
}

TEST(ConfigurationDialogPictures, EveryPageShowsItsTextsWhole)
{
    TestHome home;
    // The Freiburg CD in the drive, so the source shows its long title.
    const QString disc = QDir(home.path()).filePath(QStringLiteral("freiburg"));
    VirtualDisc description;
    description.identity = QStringLiteral("37147392");
    description.title = QStringLiteral("Freiburger Sprachverständnistest (Philips)");
    description.tracks = {Msf::fromFrames(150)};
    // A long lead-out makes the disc look like a full CD. Its long title is what the source button
    // must show whole.
    description.leadOut = Msf::fromFrames(200000);
    description.save(disc);

    Configuration c;
    c.load();
    c.NoAudiometer = false;
    c.SerialPortName = QStringLiteral("ttyUSB10");
    c.ExternalPath = QStringLiteral("/opt/hoerfeld/bin/hoerfeldskalierung");
    c.FreiburgPath = QStringLiteral("/srv/lyr/cdindex/FREIBURG.CDX");
    ConfigurationForm form;
    form.setCdDevice(CdAudioDevice::create(disc));
    form.fill(c);
    ASSERT_NE(form.heldCD(), nullptr);
    // The form is shown and awaited so that the layout has real geometry before anything is
    // measured.
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    // One name for each page, in tab order. The loop runs up to kPageCount, so this array must
    // have at least as many entries.
    const char *names[] = {"config-kalibrierung", "config-datenbank", "config-gdt",
                           "config-ausstattung", "config-verschiedenes"};
    for (int page = 0; page < ConfigurationForm::kPageCount; ++page) {
        form.pages()->setCurrentIndex(page);
        // Lets the layout settle after the page switch, before the widgets are measured and
        // grabbed.
        QCoreApplication::processEvents();
        const QString name = QString::fromLatin1(names[page]);
        expectNothingClipped(form.pages()->currentWidget(), name);
        const QString tab = form.pages()->tabText(page);
        // Each tab's title must fit within its tab's rectangle.
        EXPECT_LE(form.pages()->tabBar()->fontMetrics().horizontalAdvance(tab),
                  form.pages()->tabBar()->tabRect(page).width());
        savePicture(&form, name);
    }
    // The dialog fits on the smallest screen the workstation runs on.
    EXPECT_LE(form.frameGeometry().width(), 800);
    EXPECT_LE(form.frameGeometry().height(), 600);
    form.done(QDialog::Rejected);
}

} // namespace
} // namespace lyr

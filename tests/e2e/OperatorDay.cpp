#include "tests/e2e/OperatorDay.h"

#include "app/options/TOptionsForm.h"
#include "app/settings/ZqPathEdit.h"
#include "forms/TKeyboardForm.h"
#include "forms/TOverlayForm.h"
#include "forms/TQuantityForm.h"
#include "foundation/TFieldFile.h"
#include "media/ThumbnailFileStrip.h"
#include "media/ThumbnailModel.h"
#include "media/ThumbnailView.h"
#include "platform/capture/CaptureDevices.h"
#include "platform/capture/GstCaptureEngine.h"
#include "platform/capture/VideoView.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace orvanta::e2e {

namespace {

using capture::CaptureDevices;

// Generous bounds: the run must hold on a loaded machine.
constexpr int kShortWait = 5000;
constexpr int kLongWait = 20000;

template <class T> T* OptionControl(const char* name)
{
    T* w = OptionsForm->findChild<T*>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Steps a list with the arrow keys to the item, as a keyboard user does (the
// dialog reacts to the user's choice, not to a programmatic one).
void ChooseItem(QComboBox* combo, const QString& text)
{
    ASSERT_NE(combo, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return combo->findText(text) >= 0; }, kShortWait))
        << combo->objectName().toStdString() << " lacks " << text.toStdString();
    const int target = combo->findText(text);
    for (int guard = 0; combo->currentIndex() != target && guard < 200; ++guard)
        QTest::keyClick(combo, combo->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
    ASSERT_EQ(combo->currentText(), text);
}

void TypeInto(QLineEdit* edit, const QString& text)
{
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_EQ(edit->text(), text);
}

void TypeNumber(const char* name, int value)
{
    auto* spin = OptionControl<QSpinBox>(name);
    ASSERT_NE(spin, nullptr);
    spin->selectAll();
    QTest::keyClicks(spin, QString::number(value));
    QTest::keyClick(spin, Qt::Key_Return);
    ASSERT_EQ(spin->value(), value) << name;
}

// Share of pixels that are neither black nor the window's plain background.
double PictureShare(const QImage& image)
{
    if (image.isNull())
        return 0;
    const QImage small = image.scaled(64, 48).convertToFormat(QImage::Format_RGB32);
    int lit = 0;
    for (int y = 0; y < small.height(); ++y)
        for (int x = 0; x < small.width(); ++x)
            if (qGray(small.pixel(x, y)) > 24)
                ++lit;
    return double(lit) / (small.width() * small.height());
}

QAbstractButton* ButtonWithText(QWidget* container, const QString& text)
{
    for (QAbstractButton* b : container->findChildren<QAbstractButton*>())
        if (b->text().contains(text))
            return b;
    return nullptr;
}

void Click(QWidget* w)
{
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->isVisible()) << w->objectName().toStdString();
    ASSERT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

bool Exists(const QString& path)
{
    return QFileInfo::exists(path);
}

} // namespace

ProgramRun::ProgramRun()
{
    TMainFormSetup setup;
    fakes = ZqFakePlatform::install(setup.services);
    setup.services.clock = std::make_unique<ZqSteadyClock>();
    setup.services.screens = std::make_unique<ZqQtScreens>();
    fakes.clock = nullptr;
    fakes.screens = nullptr;
    setup.programFolder = ORVANTA_TEST_PROGRAM_DIR;
    setup.writeUpdaterRedirectFile = [](const std::string&, const std::string&) {};
    setup.arguments = QStringList();
    setup.makeCaptureEngine = [](QObject* parent) {
        auto* e = new capture::GstCaptureEngine(parent);
        e->setPlayerAudioOutput(false);
        return e;
    };
    m_form = std::make_unique<TMainForm>(std::move(setup));
    MainForm = m_form.get();
    OptionsForm = new TOptionsForm(MainForm);
    OverlayForm = new TOverlayForm();
    QuantityForm = new TQuantityForm();
    KeyboardForm = new TKeyboardForm();
    ApplyDpiFont();
    m_form->setWindowTitle(m_form->AppName);
    m_form->DoInitialize();
    m_form->FinishStartup();
    m_form->ShowAtStart();
}

ProgramRun::~ProgramRun()
{
    if (m_form && !m_form->IsClosed())
        m_form->ForceExit();
    delete KeyboardForm;
    KeyboardForm = nullptr;
    delete QuantityForm;
    QuantityForm = nullptr;
    delete OverlayForm;
    OverlayForm = nullptr;
    delete OptionsForm;
    OptionsForm = nullptr;
    m_form.reset();
    MainForm = nullptr;
}

OperatorDay::OperatorDay(const std::string& home)
    : m_home(home), m_media(QString::fromStdString(home) + QStringLiteral("/Media"))
{
}

OperatorDay::~OperatorDay() = default;

void OperatorDay::ClickTab(QWidget* page)
{
    QTabWidget* tabs = Form().PageControlMain;
    const int index = tabs->indexOf(page);
    ASSERT_GE(index, 0);
    QTabBar* bar = tabs->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return tabs->currentWidget() == page; }, kShortWait));
}

QStringList OperatorDay::MediaFiles() const
{
    QStringList files;
    QDirIterator it(m_media, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(m_media).relativeFilePath(it.next());
    files.sort();
    return files;
}

void OperatorDay::AwaitSavedRecording(const QString& file)
{
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Form().LastRecordingFile == file && !Form().IsRecording; }, kLongWait))
        << Form().StatusBarPanel0->text().toStdString();
    EXPECT_GT(QFileInfo(file).size(), 10000) << file.toStdString();
    EXPECT_TRUE(Exists(file + ".jpg")) << "thumbnail of " << file.toStdString();
    EXPECT_TRUE(Exists(file + ".dat")) << "data file of " << file.toStdString();
}

// 1. First start: the options dialog picks the test devices and the media
// folder; the live page shows the moving test pattern.
void OperatorDay::FirstStartPicksTheTestDevices()
{
    QDir().mkpath(m_media);
    m_run = std::make_unique<ProgramRun>();
    TMainForm& f = Form();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    EXPECT_EQ(f.screen(), QGuiApplication::screens().at(0));

    ASSERT_TRUE(f.MMenuView->actions().contains(f.MMenuItem_ViewOptions));
    f.MMenuItem_ViewOptions->trigger();
    ASSERT_TRUE(QTest::qWaitFor([] { return OptionsForm->isVisible(); }, kShortWait));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(OptionsForm));

    ASSERT_NO_FATAL_FAILURE(
        ChooseItem(OptionControl<QComboBox>("ComboBox_VideoDevice"), CaptureDevices::testPatternName()));
    ASSERT_NO_FATAL_FAILURE(ChooseItem(OptionControl<QComboBox>("ComboBox_VideoFormat"),
                                       QStringLiteral("320x240 I420 (30 fps)")));
    ASSERT_NO_FATAL_FAILURE(
        ChooseItem(OptionControl<QComboBox>("ComboBox_AudioDevice"), CaptureDevices::testToneName()));
    auto* mediaFolder = OptionsForm->findChild<ZqPathEdit*>(QStringLiteral("JamPathEdit_MediaDirectory"));
    ASSERT_NE(mediaFolder, nullptr);
    ASSERT_NO_FATAL_FAILURE(TypeInto(mediaFolder->LineEdit(), m_media));
    // A short timed recording: one second of warning, one of recording.
    ASSERT_NO_FATAL_FAILURE(TypeNumber("acNumberEditTimedRecordingPreWarningTime", 1));
    ASSERT_NO_FATAL_FAILURE(TypeNumber("acNumberEditTimedRecordingDuration", 1));
    ASSERT_NO_FATAL_FAILURE(TypeNumber("acNumberEditTimedRecordingPostBuffer", 300));
    ASSERT_NO_FATAL_FAILURE(TypeNumber("NumberEditTimeBurstIntervalMs", 200));
    // The snapshot hot key and an operator button for the timed recording.
    auto* hotkey = OptionControl<QKeySequenceEdit>("HotKey_ImageSnapshot");
    ASSERT_NE(hotkey, nullptr);
    hotkey->setFocus();
    QTest::keyClick(hotkey, Qt::Key_F9);
    ASSERT_EQ(hotkey->keySequence(), QKeySequence(Qt::Key_F9));
    auto* operatorLines = OptionControl<QPlainTextEdit>("MemoButtonConfigOperator");
    ASSERT_NE(operatorLines, nullptr);
    operatorLines->selectAll();
    QTest::keyClicks(operatorLines,
                     QStringLiteral("label=Timed Recording | action=Recording.Start | option.timed"));
    auto* showOperatorBar = OptionControl<QAbstractButton>("CheckBoxShowCustomOperatorButtons");
    ASSERT_NE(showOperatorBar, nullptr);
    if (!showOperatorBar->isChecked())
        showOperatorBar->click();
    orvanta::e2e::SaveWindowShots(QStringLiteral("1a-options"));

    ASSERT_NO_FATAL_FAILURE(Click(OptionsForm->ButtonAccept));
    ASSERT_TRUE(QTest::qWaitFor([] { return !OptionsForm->isVisible(); }, kShortWait));
    EXPECT_EQ(QString::fromStdString(f.TopMediaFolder).remove(QRegularExpression(QStringLiteral("/+$"))),
              m_media);

    ASSERT_NO_FATAL_FAILURE(ClickTab(f.TabSheetLiveVideo));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.PreviewConnected; }, kLongWait))
        << f.StatusBarPanel0->text().toStdString();
    EXPECT_TRUE(f.LabelLiveVideoHeader->text().startsWith(CaptureDevices::testPatternName()))
        << f.LabelLiveVideoHeader->text().toStdString();
    QWidget* view = f.VideoGrabber->videoWidget();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return view->isVisible() && PictureShare(view->grab().toImage()) > 0.5; }, kLongWait));
    const QImage first = view->grab().toImage();
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->grab().toImage() != first; }, kShortWait))
        << "the test pattern does not move";
    orvanta::e2e::SaveWindowShots(QStringLiteral("1b-live"));
}

// 2. A three-second clip from the record button, a timed recording from its
// operator button with its countdown, a snapshot from the hot key and a burst
// of three from its button.
void OperatorDay::RecordsClipsAndStills()
{
    TMainForm& f = Form();
    const QString startText = f.Button_RecordToggle->text();
    ASSERT_NO_FATAL_FAILURE(Click(f.Button_RecordToggle));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.IsRecording && !f.RecordingStarting; }, kLongWait))
        << f.StatusBarPanel0->text().toStdString();
    m_clip = QString::fromStdString(f.CurrentRecordingFile);
    EXPECT_NE(f.Button_RecordToggle->text(), startText);
    EXPECT_TRUE(f.LabelCaptureAlerts->text().contains(QStringLiteral("Recording"))) << "alert line";
    orvanta::e2e::SaveWindowShots(QStringLiteral("2a-recording"));
    // The clip's length is the point here, so this is a plain wait.
    QTest::qWait(3000);
    ASSERT_NO_FATAL_FAILURE(Click(f.Button_RecordToggle));
    ASSERT_NO_FATAL_FAILURE(AwaitSavedRecording(m_clip));
    EXPECT_EQ(f.Button_RecordToggle->text(), startText);

    // The saved clip is shown in the viewer; back to the live page.
    ASSERT_NO_FATAL_FAILURE(ClickTab(f.TabSheetLiveVideo));
    QAbstractButton* timed = ButtonWithText(f.PanelOperatorButtonsInner, QStringLiteral("Timed Recording"));
    ASSERT_NE(timed, nullptr) << "operator button";
    // The button's line may run the whole recording inside its click (its
    // waits pump events), so the countdown is watched from a timer.
    QStringList countdown;
    bool shot = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const QString alert = f.LabelCaptureAlerts->text();
        if (f.IsRecording && f.TimedRecording)
            m_timedClip = QString::fromStdString(f.CurrentRecordingFile);
        if (countdown.isEmpty() || countdown.back() != alert)
            countdown << alert;
        if (!shot && alert.contains(QRegularExpression(QStringLiteral("\\d")))) {
            shot = true;
            orvanta::e2e::SaveWindowShots(QStringLiteral("2b-countdown"));
        }
    });
    watch.start(20);
    ASSERT_NO_FATAL_FAILURE(Click(timed));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_timedClip.isEmpty(); }, kLongWait)) << "no timed recording";
    EXPECT_NE(m_timedClip, m_clip);
    ASSERT_NO_FATAL_FAILURE(AwaitSavedRecording(m_timedClip));
    watch.stop();
    // The countdown showed whole seconds while it ran.
    EXPECT_TRUE(shot) << countdown.join(QLatin1Char('|')).toStdString();
    TFieldFile data;
    ASSERT_TRUE(data.LoadFromFile((m_timedClip + ".dat").toStdString()));
    m_markStart = data.GetValueInt("mark.start", -1);
    m_markEnd = data.GetValueInt("mark.end", -1);
    EXPECT_GE(m_markStart, 0);
    // One second, with room for late timer ticks on a loaded machine.
    EXPECT_GE(m_markEnd - m_markStart, 800);
    EXPECT_LE(m_markEnd - m_markStart, 1800);

    // The snapshot hot key (registered from the options) takes a still.
    ASSERT_FALSE(m_run->fakes.hotkeys->registered.empty());
    const QString before = f.LastCapturedFile;
    bool pressed = false;
    for (int code : m_run->fakes.hotkeys->registered)
        pressed = pressed || (code != 0 && m_run->fakes.hotkeys->press(code));
    ASSERT_TRUE(pressed);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return f.LastCapturedFile != before && !f.SnapshotInProgress; }, kLongWait));
    m_snapshot = f.LastCapturedFile;
    EXPECT_TRUE(QImage(m_snapshot).width() > 0) << m_snapshot.toStdString();

    const QStringList filesBefore = MediaFiles();
    ASSERT_NO_FATAL_FAILURE(ClickTab(f.TabSheetLiveVideo));
    ASSERT_NO_FATAL_FAILURE(Click(f.Button_TakeSnapshotBurst));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.BurstRemaining == 0 && !f.SnapshotInProgress; }, kLongWait));
    for (const QString& file : MediaFiles())
        if (!filesBefore.contains(file) && file.endsWith(QStringLiteral(".jpg")))
            m_burst << QDir(m_media).filePath(file);
    ASSERT_EQ(m_burst.size(), 3) << m_burst.join(QLatin1Char(',')).toStdString();
    for (const QString& file : m_burst)
        EXPECT_GT(QImage(file).width(), 0) << file.toStdString();
    orvanta::e2e::SaveWindowShots(QStringLiteral("2c-stills"));
}

// 3. The new files are in the strip with their own pictures; the clip opens,
// gets its markers and plays between them.
void OperatorDay::BrowsesAndPlaysBetweenMarkers()
{
    TMainForm& f = Form();
    ASSERT_NO_FATAL_FAILURE(ClickTab(f.TabSheetMediaFileViewer));
    ThumbnailView* view = f.ImageEnMView;
    ThumbnailFileStrip* strip = f.GetFileStrip();
    const QStringList made = QStringList{m_clip, m_timedClip, m_snapshot} + m_burst;
    const auto rowOf = [&](const QString& file) {
        for (int i = 0; i < view->GetImageCount(); ++i)
            if (QString::fromStdString(strip->GetFileNameOfIndex(i)) == file)
                return i;
        return -1;
    };
    for (const QString& file : made) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return rowOf(file) >= 0; }, kLongWait))
            << file.toStdString() << " not in the strip of " << f.CurrentFolder;
        const int row = rowOf(file);
        const QString picture = view->GetImageFileName(row);
        EXPECT_NE(picture.toStdString(), f.VideoPlaceholderImage) << file.toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !view->NeedsPicture(row); }, kLongWait))
            << file.toStdString();
    }
    // The clip's item shows its own picture, not the placeholder's.
    const int clipRow = rowOf(m_clip);
    view->scrollTo(view->model()->index(clipRow, 0));
    const QRect item = view->visualRect(view->model()->index(clipRow, 0));
    EXPECT_GT(PictureShare(view->viewport()->grab(item).toImage()), 0.3);
    orvanta::e2e::SaveWindowShots(QStringLiteral("3a-strip"));

    // Select the clip with the mouse: the viewer opens it.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, item.center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QString::fromStdString(f.CurrentFile) == m_clip; }, kShortWait))
        << f.CurrentFile;
    ASSERT_NO_FATAL_FAILURE(Click(f.ButtonImageVideLoadPlay));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.PlayerIsOpen && f.PlayerFrameCount > 0; }, kLongWait))
        << f.StatusBarPanel0->text().toStdString();
    EXPECT_NEAR(f.PlayerDuration, 3.0, 1.0);
    // The marker fields live on a panel the form keeps hidden; the operator's
    // Set buttons take the player's frame.
    f.SpinEditStartFrame->setValue(20);
    f.SpinEditEndFrame->setValue(50);
    orvanta::e2e::SaveWindowShots(QStringLiteral("3b-player"));
    ASSERT_NO_FATAL_FAILURE(Click(f.ButtonMoviePlay));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return f.CurrentPlayerFrame >= 20 && f.CurrentPlayerFrame < 50; }, kLongWait))
        << f.CurrentPlayerFrame;
    // It stops at the end marker.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.CurrentPlayerFrame >= 45; }, kLongWait))
        << f.CurrentPlayerFrame;
    // Half a second more would take an unchecked player well past the marker.
    QTest::qWait(500);
    EXPECT_LE(f.CurrentPlayerFrame, 52);
    orvanta::e2e::SaveWindowShots(QStringLiteral("3c-played"));
}

void OperatorDay::SubjectWindowOnTheSecondScreen()
{
}

void OperatorDay::ToolsAndFileOperations()
{
}

void OperatorDay::ExitAndStartAgain()
{
    TMainForm& f = Form();
    ASSERT_TRUE(f.MMenuFile->actions().contains(f.MMenuItem_Exit));
    f.MMenuItem_Exit->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.IsClosed(); }, kLongWait));
    m_run.reset();
}

} // namespace orvanta::e2e

#include "tests/e2e/OperatorDay.h"

#include "app/buttons/TZqSubjectButtonBar.h"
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
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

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
    // The day is not about drives that do not answer: on a loaded machine a
    // slow sync (the notes before a rename) must not pass for one.
    m_form->NotesSaveWaitMs = 30000;
    m_form->Drives->SetBoundMs(30000);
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
    DeleteSecondaryForms();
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
    ASSERT_FALSE(file.isEmpty()) << "no take was named";
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Form().LastRecordingFile == file && !Form().IsRecording; }, kLongWait))
        << Form().StatusBarPanel0->text().toStdString();
    EXPECT_GT(QFileInfo(file).size(), 10000) << file.toStdString();
    EXPECT_TRUE(Exists(file + ".jpg")) << "thumbnail of " << file.toStdString();
    EXPECT_TRUE(Exists(file + ".dat")) << "data file of " << file.toStdString();
}

// 1. First start: the options dialog picks the test devices and the media
// folder; the live page shows the moving test pattern.
void OperatorDay::FirstStartPicksTheTestDevices(const QString& videoFormat)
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
    ASSERT_NO_FATAL_FAILURE(ChooseItem(OptionControl<QComboBox>("ComboBox_VideoFormat"), videoFormat));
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
    // The take records from the click on; its file is named once the drive has made it.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return f.IsRecording && !f.RecordingStarting && !f.CurrentRecordingFile.empty(); }, kLongWait))
        << f.StatusBarPanel0->text().toStdString();
    m_clip = QString::fromStdString(f.CurrentRecordingFile);
    EXPECT_NE(f.Button_RecordToggle->text(), startText);
    EXPECT_TRUE(f.LabelCaptureAlerts->text().contains(QStringLiteral("Recording"))) << "alert line";
    orvanta::e2e::SaveWindowShots(QStringLiteral("2a-recording"));
    // Stopped once it holds three seconds of video: on a busy machine its
    // first frames may come late.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.VideoGrabber->lastSampleTime() >= 3'000 * 10'000LL; }, kLongWait))
        << f.StatusBarPanel0->text().toStdString();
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
        // Any take from the click on is the timed one (the countdown below
        // shows it); its pre-roll alone can pass between two ticks.
        if (f.IsRecording && !f.CurrentRecordingFile.empty())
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
    // Between the markers (a slow poll may first see it already at the end).
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return f.CurrentPlayerFrame >= 20 && f.CurrentPlayerFrame <= 52; }, kLongWait))
        << f.CurrentPlayerFrame;
    // It stops at the end marker.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.CurrentPlayerFrame >= 45; }, kLongWait))
        << f.CurrentPlayerFrame;
    // Half a second more would take an unchecked player well past the marker.
    QTest::qWait(500);
    EXPECT_LE(f.CurrentPlayerFrame, 52);
    EXPECT_TRUE(f.LabelVideoFileInfo->text().startsWith(QStringLiteral("Duration: ")))
        << f.LabelVideoFileInfo->text().toStdString();
    orvanta::e2e::SaveWindowShots(QStringLiteral("3c-played"));
}

// 4. F1 shows the subject window on the second screen with the live picture
// and its buttons; its replay button plays the last clip there.
void OperatorDay::SubjectWindowOnTheSecondScreen()
{
    TMainForm& f = Form();
    ASSERT_NO_FATAL_FAILURE(ClickTab(f.TabSheetLiveVideo));
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    QTest::keyClick(&f, Qt::Key_F1);
    ASSERT_TRUE(QTest::qWaitFor([] { return OverlayForm->isVisible(); }, kShortWait));
    EXPECT_TRUE(f.IsSecondaryDisplayShown());
    QScreen* second = QGuiApplication::screens().at(1);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return OverlayForm->screen() == second && OverlayForm->geometry() == second->geometry(); },
        kShortWait))
        << "subject window not covering the second screen";
    // The live picture, as the second screen shows it.
    ASSERT_TRUE(QTest::qWaitFor([] { return OverlayForm->VidPanel->isVisible(); }, kShortWait));
    const auto panelPicture = [&] {
        const QRect panel(OverlayForm->VidPanel->mapTo(OverlayForm, QPoint(0, 0)),
                          OverlayForm->VidPanel->size());
        return second->grabWindow(0, panel.x(), panel.y(), panel.width(), panel.height()).toImage();
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return PictureShare(panelPicture()) > 0.5; }, kLongWait))
        << "no live picture on the subject window";
    m_subjectPanel = OverlayForm->VidPanel->geometry();
    // With a last clip the bar offers to record it again instead of a new one.
    QWidget* bar = OverlayForm->PanelInnerButtons;
    QAbstractButton* fresh = ButtonWithText(bar, QStringLiteral("Start New Recording"));
    QAbstractButton* again = ButtonWithText(bar, QStringLiteral("Erase and Re-record"));
    QAbstractButton* replay =
        ButtonWithText(OverlayForm->PanelInnerButtons, QStringLiteral("Preview Last Video"));
    ASSERT_NE(replay, nullptr);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(replay->isVisible() && again->isVisible());
    EXPECT_TRUE(fresh == nullptr || !fresh->isVisible());
    orvanta::e2e::SaveWindowShots(QStringLiteral("4a-subject"));

    // The replay's line runs inside the click's waits: watch it from a timer.
    QString replayed;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (f.OperatorPreviewActive && f.VideoGrabberSecondaryPlayer)
            replayed = f.VideoGrabberSecondaryPlayer->config().playerFileName;
    });
    watch.start(20);
    ASSERT_NO_FATAL_FAILURE(Click(replay));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !replayed.isEmpty(); }, kLongWait)) << "no replay";
    EXPECT_EQ(replayed, f.LastRecordingFile);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !f.OperatorPreviewActive; }, kLongWait)) << "replay never ended";
    watch.stop();
    // Back to the live picture afterwards.
    EXPECT_TRUE(QTest::qWaitFor([&] { return PictureShare(panelPicture()) > 0.5; }, kLongWait));
    orvanta::e2e::SaveWindowShots(QStringLiteral("4b-after-replay"));
}

namespace {

// While it lives, answers the first modal dialog that shows with answer and
// rejects any later one, so that an unexpected dialog fails the run instead
// of blocking it.
class DialogAnswerer {
public:
    explicit DialogAnswerer(std::function<void(QWidget*)> answer) : m_answer(std::move(answer))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (!dialog || !dialog->isVisible() || dialog == m_last)
                return;
            m_last = dialog;
            m_titles << dialog->windowTitle();
            if (m_titles.size() == 1)
                m_answer(dialog);
            else
                QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
        });
        m_timer.start(20);
    }
    // Titles of the dialogs seen, in order.
    const QStringList& Titles() const { return m_titles; }

private:
    std::function<void(QWidget*)> m_answer;
    QTimer m_timer;
    QPointer<QWidget> m_last;
    QStringList m_titles;
};

QStringList Companions(const QString& file)
{
    QStringList found;
    for (const char* extension : {".jpg", ".dat", ".txt"})
        if (QFileInfo::exists(file + QLatin1String(extension)))
            found << QLatin1String(extension);
    return found;
}

} // namespace

int OperatorDay::RowOf(const QString& file)
{
    for (int i = 0; i < Form().ImageEnMView->GetImageCount(); ++i)
        if (QString::fromStdString(Form().GetFileStrip()->GetFileNameOfIndex(i)) == file)
            return i;
    return -1;
}

void OperatorDay::ClickThumbnail(const QString& file, Qt::KeyboardModifiers modifiers)
{
    ThumbnailView* view = Form().ImageEnMView;
    ASSERT_TRUE(QTest::qWaitFor([&] { return RowOf(file) >= 0; }, kLongWait)) << file.toStdString();
    const QModelIndex index = view->model()->index(RowOf(file), 0);
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, view->visualRect(index).center());
    ASSERT_TRUE(view->IsSelected(RowOf(file))) << file.toStdString();
    // The window's delayed work (opening the selection, refreshing the strip)
    // is done before the operator's next key.
    TMainForm& f = Form();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !f.TimerDelayedSelection->isActive() && !f.TimerRefreshFilePanel->isActive(); },
        kShortWait));
    ASSERT_TRUE(view->IsSelected(RowOf(file))) << "selection lost: " << file.toStdString();
}

// 5. A shipped tool (it copies the files into "Copies" with cp) runs on two
// selected stills; a clip with notes is renamed, moved to "Storage" and
// another one trashed, each time with its companions.
void OperatorDay::ToolsAndFileOperations()
{
    TMainForm& f = Form();
    ASSERT_NO_FATAL_FAILURE(ClickTab(f.TabSheetMediaFileViewer));
    ASSERT_NO_FATAL_FAILURE(ClickThumbnail(m_snapshot, {}));
    ASSERT_NO_FATAL_FAILURE(ClickThumbnail(m_burst.at(0), Qt::ControlModifier));
    ASSERT_EQ(f.ImageEnMView->GetMultiSelectedImagesCount(), 2);
    QAction* copyTool = nullptr;
    for (QAction* a : f.MMenuItem_RunTool->actions())
        if (a->text().contains(QStringLiteral("Copies")))
            copyTool = a;
    ASSERT_NE(copyTool, nullptr) << "shipped copy tool not in the Tools menu";
    Q_EMIT f.MMenuItem_RunTool->aboutToShow();
    ASSERT_TRUE(copyTool->isEnabled());
    copyTool->trigger();
    const QDir copies(QFileInfo(m_snapshot).dir().filePath(QStringLiteral("Copies")));
    for (const QString& file : {m_snapshot, m_burst.at(0)})
        EXPECT_TRUE(QTest::qWaitFor([&] { return copies.exists(QFileInfo(file).fileName()); }, kLongWait))
            << "no copy of " << file.toStdString();
    EXPECT_FALSE(copies.exists(QFileInfo(m_burst.at(1)).fileName()));
    orvanta::e2e::SaveWindowShots(QStringLiteral("5a-tool"));

    // Notes on the clip, then F2 and a new name in the rename dialog.
    ASSERT_NO_FATAL_FAILURE(ClickThumbnail(m_clip, {}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QString::fromStdString(f.CurrentFile) == m_clip; }, kShortWait));
    f.RichEditMediaFileNotes->setFocus();
    QTest::keyClicks(f.RichEditMediaFileNotes, QStringLiteral("Good take"));
    const QString renamed = QFileInfo(m_clip).dir().filePath(QStringLiteral("Best take.avi"));
    ASSERT_EQ(f.ImageEnMView->GetMultiSelectedImagesCount(), 1);
    {
        DialogAnswerer answerer([](QWidget* w) {
            // The rename dialog asks for the name alone.
            auto* name = w->objectName() == QLatin1String("SaveDialogRename")
                             ? w->findChild<QLineEdit*>(QStringLiteral("RenameName"))
                             : nullptr;
            if (!name) {
                QMetaObject::invokeMethod(w, "reject", Qt::QueuedConnection);
                return;
            }
            name->setText(QStringLiteral("Best take"));
            auto* buttons = w->findChild<QDialogButtonBox*>();
            QPushButton* ok = buttons ? buttons->button(QDialogButtonBox::Ok) : nullptr;
            if (ok)
                QTest::mouseClick(ok, Qt::LeftButton);
            else
                QMetaObject::invokeMethod(w, "reject", Qt::QueuedConnection);
        });
        QTest::keyClick(f.ImageEnMView, Qt::Key_F2);
        EXPECT_EQ(answerer.Titles(), QStringList{QStringLiteral("Rename file:")});
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return Exists(renamed); }, kShortWait)) << "not renamed";
    EXPECT_FALSE(Exists(m_clip));
    EXPECT_EQ(Companions(renamed), (QStringList{".jpg", ".dat", ".txt"}));
    EXPECT_TRUE(Companions(m_clip).isEmpty());
    EXPECT_EQ(
        QString::fromStdString(orvanta::test::TempDir::read((renamed + ".txt").toStdString())).trimmed(),
        QStringLiteral("Good take"));
    TFieldFile data;
    ASSERT_TRUE(data.LoadFromFile((renamed + ".dat").toStdString()));
    EXPECT_TRUE(data.HasField("mark.start") && data.HasField("mark.end")) << "markers not saved";
    m_clip = renamed;

    // Ctrl+S moves the selection into "Storage".
    ASSERT_NO_FATAL_FAILURE(ClickThumbnail(m_clip, {}));
    QTest::keyClick(f.ImageEnMView, Qt::Key_S, Qt::ControlModifier);
    m_storage = QFileInfo(m_clip).dir().filePath(QStringLiteral("Storage"));
    const QString stored = m_storage + QStringLiteral("/Best take.avi");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Exists(stored); }, kShortWait))
        << "not moved: " << f.StatusBarPanel0->text().toStdString() << " selected "
        << f.ImageEnMView->GetMultiSelectedImagesCount() << " current " << f.CurrentFolder;
    EXPECT_FALSE(Exists(m_clip));
    EXPECT_EQ(Companions(stored), (QStringList{".jpg", ".dat", ".txt"}));
    EXPECT_TRUE(Companions(m_clip).isEmpty());
    EXPECT_TRUE(f.StatusBarPanel0->text().startsWith(QStringLiteral("Moved 1 file(s) to ")))
        << f.StatusBarPanel0->text().toStdString();
    m_clip = stored;

    // Delete sends the timed clip to the media folder's trash.
    ASSERT_NO_FATAL_FAILURE(ClickThumbnail(m_timedClip, {}));
    QTest::keyClick(f.ImageEnMView, Qt::Key_Delete);
    const QString trashed = m_media + QStringLiteral("/Trash/") + QFileInfo(m_timedClip).fileName();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Exists(trashed); }, kShortWait)) << "not trashed";
    EXPECT_FALSE(Exists(m_timedClip));
    EXPECT_EQ(Companions(trashed), (QStringList{".jpg", ".dat"}));
    EXPECT_TRUE(Companions(m_timedClip).isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return RowOf(m_timedClip) < 0; }, kShortWait)) << "still in the strip";
    orvanta::e2e::SaveWindowShots(QStringLiteral("5b-file-operations"));
}

// 6. File > Exit, then a new start: the window's place, the options, the last
// folder and the clip's markers are back.
void OperatorDay::ExitAndStartAgain()
{
    TMainForm& f = Form();
    // The operator browses into Storage and moves the window.
    f.SelectFolder(m_storage.toStdString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return RowOf(m_clip) >= 0; }, kLongWait));
    f.move(60, 40);
    f.resize(900, 700);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.geometry().size() == QSize(900, 700); }, kShortWait));
    const QRect placed = f.geometry();

    ASSERT_TRUE(f.MMenuFile->actions().contains(f.MMenuItem_Exit));
    f.MMenuItem_Exit->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.IsClosed(); }, kLongWait));
    const std::string settings = f.GetSettingsFileName();
    m_run.reset();
    ASSERT_TRUE(QFileInfo(QString::fromStdString(settings)).size() > 0) << settings;
    ASSERT_TRUE(QString::fromStdString(settings).startsWith(QString::fromStdString(m_home)))
        << "settings outside the fresh home: " << settings;

    m_run = std::make_unique<ProgramRun>();
    TMainForm& again = Form();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
    EXPECT_EQ(again.geometry(), placed);
    EXPECT_EQ(OptionControl<QComboBox>("ComboBox_VideoDevice")->currentText(),
              CaptureDevices::testPatternName());
    EXPECT_EQ(OptionControl<QComboBox>("ComboBox_AudioDevice")->currentText(),
              CaptureDevices::testToneName());
    EXPECT_EQ(OptionControl<QKeySequenceEdit>("HotKey_ImageSnapshot")->keySequence(),
              QKeySequence(Qt::Key_F9));
    EXPECT_EQ(OptionControl<QSpinBox>("acNumberEditTimedRecordingDuration")->value(), 1);
    EXPECT_EQ(QString::fromStdString(again.TopMediaFolder).remove(QRegularExpression(QStringLiteral("/+$"))),
              m_media);
    EXPECT_EQ(QString::fromStdString(again.CurrentFolder).remove(QRegularExpression(QStringLiteral("/+$"))),
              m_storage);
    ASSERT_NO_FATAL_FAILURE(ClickTab(again.TabSheetMediaFileViewer));
    ASSERT_NO_FATAL_FAILURE(ClickThumbnail(m_clip, {}));
    // Its item shows the clip's picture at the strip's size.
    ThumbnailView* view = again.ImageEnMView;
    const QRect item = view->visualRect(view->model()->index(RowOf(m_clip), 0));
    EXPECT_TRUE(QTest::qWaitFor([&] { return PictureShare(view->viewport()->grab(item).toImage()) > 0.3; },
                                kLongWait))
        << "thumbnail missing or drawn small";
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return QString::fromStdString(again.CurrentFile) == m_clip; }, kShortWait));
    ASSERT_NO_FATAL_FAILURE(Click(again.ButtonImageVideLoadPlay));
    ASSERT_TRUE(QTest::qWaitFor([&] { return again.PlayerIsOpen; }, kLongWait));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return again.SpinEditStartFrame->value() == 20 && again.SpinEditEndFrame->value() == 50; },
        kShortWait))
        << again.SpinEditStartFrame->value() << ".." << again.SpinEditEndFrame->value();
    EXPECT_EQ(again.RichEditMediaFileNotes->toPlainText(), QStringLiteral("Good take"));
    // The camera comes back by itself.
    ASSERT_NO_FATAL_FAILURE(ClickTab(again.TabSheetLiveVideo));
    EXPECT_TRUE(QTest::qWaitFor([&] { return again.PreviewConnected; }, kLongWait));
    // The subject window, left on, is back on the second screen with the live
    // picture at the size and place it had.
    QScreen* second = QGuiApplication::screens().at(1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return OverlayForm->isVisible() && OverlayForm->screen() == second; },
                                kShortWait));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return OverlayForm->VidPanel->geometry() == m_subjectPanel; }, kLongWait))
        << "subject video panel at " << OverlayForm->VidPanel->geometry().width() << "x"
        << OverlayForm->VidPanel->geometry().height();
    QWidget* live = again.VideoGrabber->videoWidget();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return live->isVisible() && PictureShare(live->grab().toImage()) > 0.5; }, kLongWait))
        << "no live picture after the second start";
    orvanta::e2e::SaveWindowShots(QStringLiteral("6-second-start"));

    again.MMenuItem_Exit->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return again.IsClosed(); }, kLongWait));
    m_run.reset();
}

void OperatorDay::PressSubjectKey(const char* keyName, int code)
{
    auto* bar = dynamic_cast<TZqSubjectButtonBar*>(OverlayForm->SubjectButtons());
    ASSERT_NE(bar, nullptr);
    PressDesktopKey(keyName, code, bar->Bar.HotKeys);
}

void OperatorDay::ExpectSubjectVideoClearOfTheBar()
{
    const QRect panel = OverlayForm->VidPanel->geometry();
    const QRect bar = OverlayForm->PanelInnerButtons->geometry();
    EXPECT_TRUE(OverlayForm->rect().contains(panel))
        << "video " << panel.x() << "," << panel.y() << " " << panel.width() << "x" << panel.height()
        << " cut off a window of " << OverlayForm->width() << "x" << OverlayForm->height();
    if (OverlayForm->PanelInnerButtons->isVisible()) {
        EXPECT_LT(panel.bottom(), bar.top()) << "video under the button bar";
    }
    EXPECT_TRUE(OverlayForm->rect().contains(bar));
}

// 7. The subject alone: F1 by the operator, then only the subject bar's keys.
void OperatorDay::SubjectTakesAndPrintsOnTheSecondScreen()
{
    TMainForm& f = Form();
    ASSERT_NO_FATAL_FAILURE(ClickTab(f.TabSheetLiveVideo));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.PreviewConnected; }, kLongWait));
    // Without a window manager the activation can be lost again at once: asked
    // until it holds, since F1 belongs to the active window.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            f.activateWindow();
            return QApplication::activeWindow() == &f;
        },
        kShortWait));
    QTest::keyClick(&f, Qt::Key_F1);
    QScreen* second = QGuiApplication::screens().at(1);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return OverlayForm->isVisible() && OverlayForm->screen() == second &&
                   OverlayForm->geometry() == second->geometry();
        },
        kShortWait))
        << "subject window not covering the second screen: monitor "
        << f.ComboBoxSecondaryMonitorId->currentIndex() << ", switched on " << f.IsSecondaryDisplayShown()
        << ", shown " << OverlayForm->isVisible() << ", " << f.StatusBarPanel0->text().toStdString();
    QWidget* bar = OverlayForm->PanelInnerButtons;
    const auto shown = [&](const char* caption) {
        QAbstractButton* b = ButtonWithText(bar, QLatin1String(caption));
        return b && b->isVisible();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return OverlayForm->VidPanel->isVisible(); }, kShortWait));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown("Start New Recording"); }, kShortWait));
    EXPECT_FALSE(shown("Preview Last Video"));
    ExpectSubjectVideoClearOfTheBar();
    orvanta::e2e::SaveWindowShots(QStringLiteral("7a-subject-ready"));

    // F2: the countdown, then a timed take.
    QString take;
    bool countdownShot = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (f.IsRecording && f.TimedRecording)
            take = QString::fromStdString(f.CurrentRecordingFile);
        if (!countdownShot && OverlayForm->LabelGiantTimer->isVisible() &&
            !OverlayForm->LabelGiantTimer->text().isEmpty()) {
            countdownShot = true;
            orvanta::e2e::SaveWindowShots(QStringLiteral("7b-subject-countdown"));
        }
    });
    watch.start(20);
    ASSERT_TRUE(f.LastRecordingFile.isEmpty());
    ASSERT_NO_FATAL_FAILURE(PressSubjectKey("F2", 0x71));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.LastRecordingFile.isEmpty(); }, kLongWait))
        << "F2 made no take";
    if (take.isEmpty())
        take = f.LastRecordingFile;
    ASSERT_NO_FATAL_FAILURE(AwaitSavedRecording(take));
    watch.stop();
    // A timed take: its data file holds the recorded second's markers.
    TFieldFile takeData;
    ASSERT_TRUE(takeData.LoadFromFile((take + ".dat").toStdString()));
    EXPECT_GE(takeData.GetValueInt("mark.start", -1), 0);
    EXPECT_GT(takeData.GetValueInt("mark.end", -1), takeData.GetValueInt("mark.start", -1));

    // The bar offers what follows a take, without anything else happening.
    for (const char* caption :
         {"Preview Last Video", "Erase and Re-record", "Cancel and Leave", "Print my Flipbook"})
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown(caption); }, kShortWait)) << caption;
    EXPECT_FALSE(shown("Start New Recording"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return OverlayForm->VidPanel->isVisible(); }, kShortWait));
    ExpectSubjectVideoClearOfTheBar();
    orvanta::e2e::SaveWindowShots(QStringLiteral("7c-subject-after-take"));

    // F3 replays the take on the subject's screen.
    QString replayed;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (f.OperatorPreviewActive && f.VideoGrabberSecondaryPlayer)
            replayed = f.VideoGrabberSecondaryPlayer->config().playerFileName;
    });
    watch.start(20);
    ASSERT_NO_FATAL_FAILURE(PressSubjectKey("F3", 0x72));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !replayed.isEmpty(); }, kLongWait)) << "F3 replayed nothing";
    EXPECT_EQ(replayed, take);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !f.OperatorPreviewActive; }, kLongWait)) << "replay never ended";
    watch.stop();

    // F6 asks how many copies, on the subject's screen, centred on the subject window.
    QRect pickerAt;
    QScreen* pickerScreen = nullptr;
    const auto beeps = m_run->fakes.beeper->reasons.size();
    DialogAnswerer answer([&](QWidget* dialog) {
        pickerScreen = dialog->screen();
        pickerAt = dialog->frameGeometry();
        orvanta::e2e::SaveWindowShots(QStringLiteral("7d-subject-picker"));
        auto* two = dialog->findChild<QAbstractButton*>(QStringLiteral("ButtonQuantity2"));
        if (two)
            two->click();
    });
    ASSERT_NO_FATAL_FAILURE(PressSubjectKey("F6", 0x75));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return answer.Titles().size() == 1 && !QuantityForm->isVisible(); }, kLongWait))
        << "no quantity question";
    EXPECT_EQ(answer.Titles().front(), QStringLiteral("How Many?"));
    EXPECT_EQ(pickerScreen, second) << "the picker opened where the subject cannot answer it";
    EXPECT_LE((pickerAt.center() - OverlayForm->geometry().center()).manhattanLength(), 2);
    EXPECT_EQ(QuantityForm->ChosenQuantity(), 2);
    // The take went to "Printed"; the missing tool is the operator's news.
    const QString printed =
        QFileInfo(take).absolutePath() + QStringLiteral("/Printed/") + QFileInfo(take).fileName();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Exists(printed); }, kShortWait)) << printed.toStdString();
    EXPECT_TRUE(f.LastRecordingFile.isEmpty());
    EXPECT_TRUE(f.StatusBarPanel0->text().contains(QStringLiteral("Quillmorrow.tool")))
        << f.StatusBarPanel0->text().toStdString();
    EXPECT_EQ(m_run->fakes.beeper->reasons.size(), beeps + 1);
    EXPECT_TRUE(OverlayForm->LabelTextBottom->text().startsWith(QStringLiteral("Thank you!")))
        << OverlayForm->LabelTextBottom->text().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown("Start New Recording"); }, kShortWait));
    orvanta::e2e::SaveWindowShots(QStringLiteral("7e-subject-thanks"));
}

void OperatorDay::ExitsWithTheSubjectOnTheSecondScreen()
{
    TMainForm& f = Form();
    ASSERT_TRUE(OverlayForm->isVisible());
    EXPECT_EQ(f.ComboBoxSecondaryMonitorId->currentIndex(), 1);
    f.MMenuItem_Exit->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.IsClosed(); }, kLongWait));
    m_run.reset();
}

// 8. One screen, the settings still asking for monitor #2.
void OperatorDay::OneScreenLeavesTheOperatorsMonitorFree()
{
    ASSERT_EQ(QGuiApplication::screens().size(), 1);
    m_run = std::make_unique<ProgramRun>();
    TMainForm& f = Form();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    EXPECT_TRUE(f.IsSecondaryDisplayShown()) << "the stored switch";
    ASSERT_NO_FATAL_FAILURE(ClickTab(f.TabSheetLiveVideo));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.PreviewConnected; }, kLongWait));
    EXPECT_FALSE(OverlayForm->isVisible()) << "the subject window covers the operator's only monitor";
    QWidget* view = f.VideoGrabber->videoWidget();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return view->isVisible() && PictureShare(view->grab().toImage()) > 0.5; }, kLongWait))
        << "no live picture for the operator";
    f.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&f));
    // Switching it off and on again keeps it so, and says why.
    QTest::keyClick(&f, Qt::Key_F1);
    QTest::keyClick(&f, Qt::Key_F1);
    EXPECT_TRUE(f.IsSecondaryDisplayShown());
    EXPECT_FALSE(OverlayForm->isVisible());
    EXPECT_TRUE(f.StatusBarPanel0->text().contains(QStringLiteral("Monitor #2")))
        << f.StatusBarPanel0->text().toStdString();
    orvanta::e2e::SaveWindowShots(QStringLiteral("8-one-screen"));
    f.MMenuItem_Exit->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.IsClosed(); }, kLongWait));
    m_run.reset();
}

} // namespace orvanta::e2e

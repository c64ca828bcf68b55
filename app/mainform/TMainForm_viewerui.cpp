// The widgets of the media file viewer's two pages: the image page and the
// video player with its button panel.
#include "app/mainform/TMainForm.h"

#include "media/viewer/ZqImageView.h"
#include "media/viewer/ZqTrackBar.h"
#include "platform/capture/GstCaptureEngine.h"
#include "platform/capture/VideoView.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Runs a function whenever the watched widget is resized or shown.
class ZqLayoutWatcher : public QObject {
public:
    // The watched widget becomes the parent, so a watcher made with new and not kept anywhere is
    // deleted together with it.
    ZqLayoutWatcher(QObject* watched, std::function<void()> fn) : QObject(watched), m_fn(std::move(fn))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Qt stores the new geometry before it sends Resize, so the function already reads the new
        // width and height. Show matters too, because a page that is not visible may get its size
        // only when it appears.
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
            m_fn();
        // Returning true would stop the event here, and the widget's own resize or show handling
        // would not run.
        return false;
    }

private:
    std::function<void()> m_fn;
};

QToolButton* PlayerButton(QWidget* parent, const char* name, QStyle::StandardPixmap icon, const QString& hint)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setIcon(parent->style()->standardIcon(icon));
    b->setToolTip(hint);
    b->setAutoRaise(true);
    return b;
}

} // namespace

void TMainForm::BuildViewerPages()
{
    // The viewer picks its page itself.
    PageControlMediaFile->tabBar()->hide();
    PageControlMediaFile->setDocumentMode(true);

    TabSheetMFile_Image = new QWidget(PageControlMediaFile);
    TabSheetMFile_Image->setObjectName(QStringLiteral("TabSheetMFile_Image"));
    auto* imageLayout = new QVBoxLayout(TabSheetMFile_Image);
    imageLayout->setContentsMargins(0, 0, 0, 0);
    ImageEnView_File = new ZqImageView(TabSheetMFile_Image);
    ImageEnView_File->setObjectName(QStringLiteral("ImageEnView_File"));
    // The stretch of 1 gives the picture the spare height; the row below keeps just what its text
    // and button need.
    imageLayout->addWidget(ImageEnView_File, 1);
    auto* infoRow = new QHBoxLayout;
    infoRow->setContentsMargins(4, 2, 4, 2);
    LabelImageViewerInfo = new QLabel(TabSheetMFile_Image);
    LabelImageViewerInfo->setObjectName(QStringLiteral("LabelImageViewerInfo"));
    // Plain text shows a string such as "a<b>c" as it stands; with automatic detection it could be
    // taken for rich text and lose characters.
    LabelImageViewerInfo->setTextFormat(Qt::PlainText);
    LabelImageViewerInfo->setWordWrap(true);
    LabelImageViewerInfo->setTextInteractionFlags(Qt::TextSelectableByMouse);
    infoRow->addWidget(LabelImageViewerInfo, 1);
    ButtonSaveImageChanges = new QPushButton(QStringLiteral("Save New Image"), TabSheetMFile_Image);
    ButtonSaveImageChanges->setObjectName(QStringLiteral("ButtonSaveImageChanges"));
    ButtonSaveImageChanges->setToolTip(QStringLiteral(
        "Hold ctrl key when clicking to overwrite the original image (or the video's thumbnail)"));
    ButtonSaveImageChanges->hide();
    // A click leaves the keyboard where it is (the strip or the picture);
    // reached by Tab, the button gives it back there once it hides.
    ButtonSaveImageChanges->setFocusPolicy(Qt::TabFocus);
    // The signal covers the whole application, so the lambda reacts only when the focus arrives on
    // this button and then stores the widget that had it. That widget is null when the focus comes
    // from outside the application, so users of FocusBeforeSaveImage must allow for null.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        if (now == ButtonSaveImageChanges && old != ButtonSaveImageChanges)
            FocusBeforeSaveImage = old;
    });
    infoRow->addWidget(ButtonSaveImageChanges, 0, Qt::AlignTop);
    imageLayout->addLayout(infoRow);
    connect(ButtonSaveImageChanges, &QPushButton::clicked, this, &TMainForm::ButtonSaveImageChangesClick);

    // A child of the view that no layout manages, so it floats over the picture.
    // PageControlMainResize gives it its place, and a click runs the same handler as the player's
    // own play button.
    ButtonImageVideLoadPlay = new QPushButton(QStringLiteral("Load Video and Play"), ImageEnView_File);
    ButtonImageVideLoadPlay->setObjectName(QStringLiteral("ButtonImageVideLoadPlay"));
    ButtonImageVideLoadPlay->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    ButtonImageVideLoadPlay->adjustSize();
    ButtonImageVideLoadPlay->hide();
    connect(ButtonImageVideLoadPlay, &QPushButton::clicked, this, &TMainForm::ButtonMoviePlayClick);

    PopupMenuImage = new QMenu(this);
    PopupMenuImage->setObjectName(QStringLiteral("PopupMenuImage"));
    MenuItem_CropImage = PopupMenuImage->addAction(QStringLiteral("Crop Image"));
    MenuItem_CropImage->setObjectName(QStringLiteral("MenuItem_CropImage"));
    connect(MenuItem_CropImage, &QAction::triggered, this, &TMainForm::MenuItem_CropImageClick);
    ImageEnView_File->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ImageEnView_File, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // Set at the moment of opening, so the entry needs no update each time a selection is
        // drawn or cleared.
        MenuItem_CropImage->setEnabled(ImageEnView_File->HasSelection());
        // The signal gives a position inside the view, while popup wants a screen position. popup
        // returns at once; a choice arrives later through MenuItem_CropImageClick.
        PopupMenuImage->popup(ImageEnView_File->mapToGlobal(at));
    });

    TabSheetMFile_Video = new QWidget(PageControlMediaFile);
    TabSheetMFile_Video->setObjectName(QStringLiteral("TabSheetMFile_Video"));
    BuildPlayerPanel(TabSheetMFile_Video);

    PageControlMediaFile->addTab(TabSheetMFile_Image, QStringLiteral("Image Viewer"));
    PageControlMediaFile->addTab(TabSheetMFile_Video, QStringLiteral("Video Player"));

    // Showing or resizing either area places the floating button again. The watchers belong to the
    // widgets they watch, so their pointers need not be kept.
    new ZqLayoutWatcher(ImageEnView_File, [this] { PageControlMainResize(); });
    new ZqLayoutWatcher(TabSheetMFile_Video, [this] { PageControlMainResize(); });
}

// Builds the player from the top down: the engine first, because its widget is the picture area,
// then the panel with track bar, button row and info line. The value handlers are connected after
// the track bar and the marker fields have their first ranges, so setting these up does not run
// them.
void TMainForm::BuildPlayerPanel(QWidget* page)
{
    using orvanta::capture::CaptureEngine;
    auto* engine = new orvanta::capture::GstCaptureEngine(this);
    engine->setObjectName(QStringLiteral("VideoGrabberPlayer"));
    VideoGrabberPlayer = engine;
    VideoGrabberPlayer->setVideoSource(orvanta::capture::VideoSourceKind::FileOrUrl);
    VideoGrabberPlayer->setAutoStartPlayer(false);

    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    QWidget* view = VideoGrabberPlayer->videoWidget();
    view->setParent(page);
    view->setObjectName(QStringLiteral("VideoGrabberPlayerView"));
    pageLayout->addWidget(view, 1);

    PanelVideoPlayerButtons = new QWidget(page);
    PanelVideoPlayerButtons->setObjectName(QStringLiteral("PanelVideoPlayerButtons"));
    pageLayout->addWidget(PanelVideoPlayerButtons);
    auto* panel = new QVBoxLayout(PanelVideoPlayerButtons);
    panel->setContentsMargins(4, 2, 4, 2);
    panel->setSpacing(2);

    TrackBarVideoPlayer = new ZqTrackBar(PanelVideoPlayerButtons);
    TrackBarVideoPlayer->setObjectName(QStringLiteral("TrackBarVideoPlayer"));
    // Leaves 1 as the one possible value. A slider starts at 0, so this call moves it to 1 and
    // emits valueChanged; the handler is connected near the end of the method and misses that
    // signal.
    TrackBarVideoPlayer->setRange(1, 1);
    panel->addWidget(TrackBarVideoPlayer);

    auto* row = new QHBoxLayout;
    row->setSpacing(2);
    panel->addLayout(row);
    ButtonMoviePlay = PlayerButton(PanelVideoPlayerButtons, "ButtonMoviePlay", QStyle::SP_MediaPlay,
                                   QStringLiteral("Play current selection of movie"));
    ButtonMovieStop = PlayerButton(PanelVideoPlayerButtons, "ButtonMovieStop", QStyle::SP_MediaStop,
                                   QStringLiteral("Stop playback"));
    ButtonRewind = PlayerButton(PanelVideoPlayerButtons, "ButtonRewind", QStyle::SP_MediaSeekBackward,
                                QStringLiteral("Rewind to start frame"));
    ButtonFF = PlayerButton(PanelVideoPlayerButtons, "ButtonFF", QStyle::SP_MediaSeekForward,
                            QStringLiteral("Fastforward to end frame"));
    for (QToolButton* b : {ButtonMoviePlay, ButtonMovieStop, ButtonRewind, ButtonFF})
        row->addWidget(b);
    connect(ButtonMoviePlay, &QToolButton::clicked, this, &TMainForm::ButtonMoviePlayClick);
    connect(ButtonMovieStop, &QToolButton::clicked, this, &TMainForm::ButtonMovieStopClick);
    connect(ButtonRewind, &QToolButton::clicked, this, &TMainForm::ButtonRewindClick);
    connect(ButtonFF, &QToolButton::clicked, this, &TMainForm::ButtonFFClick);

    LabelVideoFileInfo = new QLabel(PanelVideoPlayerButtons);
    LabelVideoFileInfo->setObjectName(QStringLiteral("LabelVideoFileInfo"));
    LabelVideoFileInfo->setTextFormat(Qt::PlainText);
    // The duration line has a row of its own below the buttons: squeezed
    // between them it wrapped to three lines and was cut off.
    LabelVideoFileInfo->setWordWrap(true);
    LabelVideoFileInfo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // What is added to the row after this stretch sits at its right end: the markers, the
    // de-interlace box and the snapshot button.
    row->addStretch(1);

    // The markers reach the player from the data file; the panel stays hidden.
    PanelStartEndMarkers = new QWidget(PanelVideoPlayerButtons);
    PanelStartEndMarkers->setObjectName(QStringLiteral("PanelStartEndMarkers"));
    auto* marks = new QHBoxLayout(PanelStartEndMarkers);
    marks->setContentsMargins(0, 0, 0, 0);
    // Both marker fields start with 1 as their one possible value. A spin box begins at 0, so
    // setRange changes it to 1; the change handlers are connected further down and do not see
    // this.
    auto markerField = [this](const char* name) {
        auto* spin = new QSpinBox(PanelStartEndMarkers);
        spin->setObjectName(QLatin1String(name));
        spin->setRange(1, 1);
        return spin;
    };
    SpinEditStartFrame = markerField("SpinEditStartFrame");
    SpinEditEndFrame = markerField("SpinEditEndFrame");
    ButtonStartFrame = new QPushButton(QStringLiteral("Set"), PanelStartEndMarkers);
    ButtonStartFrame->setObjectName(QStringLiteral("ButtonStartFrame"));
    ButtonEndFrame = new QPushButton(QStringLiteral("Set"), PanelStartEndMarkers);
    ButtonEndFrame->setObjectName(QStringLiteral("ButtonEndFrame"));
    marks->addWidget(new QLabel(QStringLiteral("Start:"), PanelStartEndMarkers));
    marks->addWidget(SpinEditStartFrame);
    marks->addWidget(ButtonStartFrame);
    marks->addWidget(new QLabel(QStringLiteral("End:"), PanelStartEndMarkers));
    marks->addWidget(SpinEditEndFrame);
    marks->addWidget(ButtonEndFrame);
    // An explicit hide keeps the panel hidden when its page is shown, and a hidden widget takes no
    // room in the row.
    PanelStartEndMarkers->hide();
    row->addWidget(PanelStartEndMarkers);
    // valueChanged also comes when code sets a field, so these two handlers can run although the
    // panel is hidden.
    connect(SpinEditStartFrame, &QSpinBox::valueChanged, this, &TMainForm::SpinEditStartFrameChange);
    connect(SpinEditEndFrame, &QSpinBox::valueChanged, this, &TMainForm::SpinEditEndFrameChange);
    connect(ButtonStartFrame, &QPushButton::clicked, this, &TMainForm::ButtonStartFrameClick);
    connect(ButtonEndFrame, &QPushButton::clicked, this, &TMainForm::ButtonEndFrameClick);

    PanelPlaybackProcessing = new QWidget(PanelVideoPlayerButtons);
    PanelPlaybackProcessing->setObjectName(QStringLiteral("PanelPlaybackProcessing"));
    auto* processing = new QHBoxLayout(PanelPlaybackProcessing);
    processing->setContentsMargins(0, 0, 0, 0);
    // The connection below uses clicked, which setChecked does not emit, so code can bring the box
    // into line with a loaded file without running the handler. With toggled it would run.
    CheckBoxDeInterlacePlayback =
        new QCheckBox(QStringLiteral("De-interlace during playback"), PanelPlaybackProcessing);
    CheckBoxDeInterlacePlayback->setObjectName(QStringLiteral("CheckBoxDeInterlacePlayback"));
    processing->addWidget(CheckBoxDeInterlacePlayback);
    row->addWidget(PanelPlaybackProcessing);
    // Only the operator's clicks change the data file.
    connect(CheckBoxDeInterlacePlayback, &QCheckBox::clicked, this,
            &TMainForm::VideoProcessingPlaybackOptionsChange);

    ButtonVideoPlayerSnapshot = new QPushButton(QStringLiteral("Take Snapshot"), PanelVideoPlayerButtons);
    ButtonVideoPlayerSnapshot->setObjectName(QStringLiteral("ButtonVideoPlayerSnapshot"));
    ButtonVideoPlayerSnapshot->setToolTip(
        QStringLiteral("Hold ctrl key when clicking to save current image as new thumbnail for this video"));
    row->addWidget(ButtonVideoPlayerSnapshot);
    // The panel already holds the track bar and the button row, so this becomes its third and
    // lowest line.
    panel->addWidget(LabelVideoFileInfo);
    connect(ButtonVideoPlayerSnapshot, &QPushButton::clicked, this,
            &TMainForm::ButtonVideoPlayerSnapshotClick);

    // A slider emits valueChanged for values set by code as well as for drags, so the handler
    // cannot take a call as proof that the operator moved the bar.
    connect(TrackBarVideoPlayer, &QSlider::valueChanged, this, &TMainForm::TrackBarVideoPlayerChange);
    connect(VideoGrabberPlayer, &CaptureEngine::playerOpened, this,
            &TMainForm::VideoGrabberPlayerPlayerOpened);
    connect(VideoGrabberPlayer, &CaptureEngine::playerPosition, this,
            &TMainForm::VideoGrabberPlayerPlayerUpdateTrackbarPosition);
    connect(VideoGrabberPlayer, &CaptureEngine::playerEnded, this, [this](bool ok) {
        // An empty or damaged clip ends with a failure, often before it ever
        // opened: say so rather than leave "Loading video..." standing.
        if (!ok)
            SetStatusText(QStringLiteral("ERROR: could not play video ") + PlayerFile + QStringLiteral(": ") +
                          VideoGrabberPlayer->lastError());
        // Runs after a failure too, once the message is set, so the end-of-stream handling must
        // cope with a clip for which playerOpened never came.
        VideoGrabberPlayerPlayerEndOfStream();
    });
    connect(VideoGrabberPlayer, &CaptureEngine::frameCaptureCompleted, this,
            &TMainForm::VideoGrabberPlayerFrameCaptureCompleted);
}

// Centres the button and keeps it from rising above the top edge. For a view of 640 by 480 and a
// button of 160 by 30, x is (640 - 160) / 2 = 240 and y is 480 - 38 - 30 = 412. In a view 50 high,
// y would be -18 and becomes 0. The null check lets the method be called before the image page is
// built, provided the members start out null.
void TMainForm::PageControlMainResize()
{
    // Qt's layouts keep the pages' sizes; only the floating play button of the
    // image page needs placing, 38 pixels above the bottom of the view.
    if (!ButtonImageVideLoadPlay || !ImageEnView_File)
        return;
    ButtonImageVideLoadPlay->adjustSize();
    const QSize b = ButtonImageVideLoadPlay->size();
    ButtonImageVideLoadPlay->move((ImageEnView_File->width() - b.width()) / 2,
                                  std::max(0, ImageEnView_File->height() - 38 - b.height()));
}

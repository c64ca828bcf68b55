/*
 * Builds one page of the main window from top to bottom into the layout it is handed, keeping the
 * widgets in form members so that other code can change them later. The picture widget comes from
 * the capture engine, so VideoGrabber must exist before this runs. The alert line and the level
 * meters start hidden and take no room until something shows them. The buttons lead to click
 * handlers of the form.
 */
#include "app/mainform/TMainForm.h"

#include "platform/capture/AudioLevelMeter.h"
#include "platform/capture/CaptureEngine.h"
#include "platform/capture/VideoView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

// The Live Camera Video page: the alert line above the live picture, the
// picture with its level meters, the device summary and the capture buttons.
void TMainForm::BuildLiveVideoPage(QVBoxLayout* layout)
{
    // The layout must already be set on a widget: otherwise this is null and the labels and panels
    // below would start without a parent.
    QWidget* page = layout->parentWidget();

    LabelCaptureAlerts = new QLabel(QStringLiteral("CAPTURE ALERT"), page);
    LabelCaptureAlerts->setObjectName(QStringLiteral("LabelCaptureAlerts"));
    LabelCaptureAlerts->setTextFormat(Qt::PlainText);
    LabelCaptureAlerts->setAlignment(Qt::AlignCenter);
    QFont alertFont = LabelCaptureAlerts->font();
    // Scales the inherited size instead of setting a fixed one: a 10 point font becomes 16 points.
    alertFont.setPointSizeF(alertFont.pointSizeF() * 1.6);
    alertFont.setBold(true);
    LabelCaptureAlerts->setFont(alertFont);
    LabelCaptureAlerts->setVisible(false);
    layout->addWidget(LabelCaptureAlerts);

    auto* videoRow = new QHBoxLayout;
    PanelVideo = new QWidget(page);
    PanelVideo->setObjectName(QStringLiteral("PanelVideo"));
    PanelVideo->setMinimumSize(160, 120);
    PanelVideo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* stack = new QStackedLayout(PanelVideo);
    // Keeps both widgets of the stack visible at once; the default mode would show just the
    // current one.
    stack->setStackingMode(QStackedLayout::StackAll);
    PanelVideoCaption = new QLabel(PanelVideo);
    PanelVideoCaption->setObjectName(QStringLiteral("PanelVideoCaption"));
    PanelVideoCaption->setAlignment(Qt::AlignCenter);
    PanelVideoCaption->setVisible(false);
    // The first widget added becomes the current one, which this mode keeps on top. Added after
    // the video, the caption would lie under the picture.
    stack->addWidget(PanelVideoCaption);
    stack->addWidget(VideoGrabber->videoWidget());
    videoRow->addWidget(PanelVideo, 1);

    PanelMainVuMeters = new QWidget(page);
    PanelMainVuMeters->setObjectName(QStringLiteral("PanelMainVuMeters"));
    auto* meters = new QHBoxLayout(PanelMainVuMeters);
    meters->setContentsMargins(0, 0, 0, 0);
    meters->setSpacing(2);
    PanelVuLeft = new orvanta::capture::AudioLevelMeter(PanelMainVuMeters);
    PanelVuLeft->setObjectName(QStringLiteral("PanelVuLeft"));
    PanelVuRight = new orvanta::capture::AudioLevelMeter(PanelMainVuMeters);
    PanelVuRight->setObjectName(QStringLiteral("PanelVuRight"));
    for (auto* meter : {PanelVuLeft, PanelVuRight}) {
        // With no margins and a spacing of 2, the pair takes 10 + 2 + 10 = 22 pixels, and the
        // picture, with stretch 1, gets the rest of the row.
        meter->setFixedWidth(10);
        meter->setBackgroundColour(palette().color(QPalette::Button));
        meters->addWidget(meter);
    }
    PanelMainVuMeters->setVisible(false);
    videoRow->addWidget(PanelMainVuMeters);
    layout->addLayout(videoRow, 1);

    LabelLiveVideoHeader = new QLabel(QStringLiteral("live preview\nnot connected"), page);
    LabelLiveVideoHeader->setObjectName(QStringLiteral("LabelLiveVideoHeader"));
    LabelLiveVideoHeader->setTextFormat(Qt::PlainText);
    LabelLiveVideoHeader->setAlignment(Qt::AlignCenter);
    layout->addWidget(LabelLiveVideoHeader);

    auto* buttons = new QHBoxLayout;
    // Adds the button to the row as it makes it, so the order of the calls below is the order on
    // screen, left to right.
    auto button = [page, buttons](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, page);
        b->setObjectName(QLatin1String(name));
        b->setMinimumHeight(32);
        buttons->addWidget(b);
        return b;
    };
    Button_RecordToggle = button("Button_RecordToggle", QStringLiteral("Start Recording"));
    Button_TakeSnapshot = button("Button_TakeSnapshot", QStringLiteral("Take Snapshot"));
    Button_TakeSnapshotBurst = button("Button_TakeSnapshotBurst", QStringLiteral("Snapshot Burst"));
    Button_TakeSnapshotBurst->setToolTip(QStringLiteral("Click to begin burst capturing of 3 still images."));
    connect(Button_RecordToggle, &QPushButton::clicked, this, &TMainForm::Button_RecordToggleClick);
    connect(Button_TakeSnapshot, &QPushButton::clicked, this, &TMainForm::Button_TakeSnapshotClick);
    connect(Button_TakeSnapshotBurst, &QPushButton::clicked, this, &TMainForm::Button_TakeSnapshotBurstClick);
    layout->addLayout(buttons);
}

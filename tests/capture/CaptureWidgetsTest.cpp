/*
 * Checks where a picture is placed, how the second display's view moves between a panel and its
 * own window, the scale of the level meter and the event order of the fake engine. The tests share
 * no objects, and none of them records a real take. Where results may arrive through queued
 * events, the test runs the event loop itself before comparing.
 */
#include "platform/capture/AudioLevelMeter.h"
#include "platform/capture/DualDisplay.h"
#include "platform/capture/FakeCaptureEngine.h"

#include "platform/capture/VideoView.h"
#include <QDir>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

using namespace orvanta::capture;

TEST(VideoViewTest, TargetRectFollowsTheAspectMode)
{
    const QRect area(0, 0, 400, 400);
    struct Case {
        AspectMode mode;
        QSize image;
        QRect expected;
    };
    // Box scales by the smaller ratio: 640x480 by 0.625 gives 400x300, with (400 - 300) / 2 = 50
    // above. PanScan takes the larger, 0.833, giving 533x400 and about -67 at the left.
    const Case cases[] = {
        {AspectMode::Box, {640, 480}, {0, 50, 400, 300}},  // letterbox
        {AspectMode::Box, {100, 200}, {100, 0, 200, 400}}, // pillarbox, scaled up
        {AspectMode::NoResize, {160, 120}, {120, 140, 160, 120}},
        {AspectMode::NoResize, {800, 400}, {-200, 0, 800, 400}}, // larger than the area: centred, clipped
        {AspectMode::Stretch, {640, 480}, area},
        {AspectMode::PanScan, {640, 480}, {-67, 0, 533, 400}}, // fills, overflow cut
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        const QRect r = VideoView::targetRect(c.image, area, c.mode);
        // One pixel of tolerance, since values such as 533.33 may be rounded either way.
        EXPECT_NEAR(r.x(), c.expected.x(), 1);
        EXPECT_NEAR(r.y(), c.expected.y(), 1);
        EXPECT_NEAR(r.width(), c.expected.width(), 1);
        EXPECT_NEAR(r.height(), c.expected.height(), 1);
    }
    // An image without a valid size has no ratio to scale by and must give a null rectangle.
    EXPECT_TRUE(VideoView::targetRect({}, area, AspectMode::Box).isNull());
}

TEST(DualDisplayTest, EmbeddedViewFillsItsPanelAndGoesBackToItsOwnWindow)
{
    // Declared before dual and so destroyed after it; a QWidget deletes the children it still has.
    QWidget panel;
    panel.resize(300, 200);
    panel.show();
    DualDisplay dual;
    dual.setVisible(true);
    dual.embedInto(&panel);
    EXPECT_EQ(dual.view()->parentWidget(), &panel);
    EXPECT_EQ(dual.view()->geometry(), panel.rect());
    panel.resize(500, 260);
    // Delivers whatever the resize has queued before the sizes are compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(dual.view()->size(), QSize(500, 260));

    dual.embedInto(nullptr);
    EXPECT_TRUE(dual.view()->isWindow());
    // With automatic size on and full screen off, the window is expected to take the video's size.
    dual.setAutoSize(true);
    dual.setFullScreen(false);
    dual.setVideoSize({320, 240});
    // Visibility was set only once, before embedding, and must survive the move into the panel and
    // back.
    EXPECT_TRUE(dual.view()->isVisible());
    EXPECT_EQ(dual.view()->size(), QSize(320, 240));
    dual.setVisible(false);
    EXPECT_FALSE(dual.view()->isVisible());
    EXPECT_GE(DualDisplay::monitorCount(), 1);
}

TEST(AudioLevelMeterTest, FractionCoversSixtyDecibels)
{
    // The values fit (db + 60) / 60 held between 0 and 1: -30 gives 30 / 60 = 0.5, while -90 and 6
    // end at the limits.
    for (auto [db, f] : {std::pair{-90.0, 0.0}, {-60.0, 0.0}, {-30.0, 0.5}, {0.0, 1.0}, {6.0, 1.0}})
        EXPECT_DOUBLE_EQ(AudioLevelMeter::fraction(db), f) << db;
}

TEST(FakeCaptureEngineTest, ScriptedEventsArriveLaterInTheScriptedOrder)
{
    FakeCaptureEngine engine;
    QStringList seen;
    QObject::connect(&engine, &CaptureEngine::recordingCompleted,
                     [&](const QString& f, bool ok) { seen << "completed " + f + (ok ? " ok" : " failed"); });
    QObject::connect(&engine, &CaptureEngine::recordingStarted,
                     [&](const QString& f) { seen << "started " + f; });
    QObject::connect(&engine, &CaptureEngine::recordingReadyToStart, [&] {
        seen << "ready";
        engine.resumeRecording(); // a handler may call back into the engine
    });
    const QString file = QDir::temp().filePath(QStringLiteral("a.avi"));
    engine.setRecordingFileName(file);
    ASSERT_TRUE(engine.startRecording());
    // Out of the usual order on purpose: the fake emits what it is told.
    engine.emitRecordingCompleted(file, false);
    engine.emitRecordingReadyToStart();
    engine.emitRecordingStarted(file);
    // Nothing may arrive inside the emit calls themselves, only once the event loop runs.
    EXPECT_TRUE(seen.isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(seen, (QStringList{"completed " + file + " failed", "ready", "started " + file}));
    // The resume comes from the ready handler, so it is logged only while the events are
    // delivered; the scripted emits are not logged as calls.
    EXPECT_EQ(engine.calls(), (QStringList{"startRecording " + file, "resumeRecording"}));
    EXPECT_EQ(engine.state(), CaptureState::Recording);

    // The scripted refusal must hold for a preview too and leave an error text.
    engine.setStartResult(false);
    EXPECT_FALSE(engine.startPreview());
    EXPECT_FALSE(engine.lastError().isEmpty());
}

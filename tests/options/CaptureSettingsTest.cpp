/*
 * Sets controls on a real options form, calls its apply methods and checks what a fake capture
 * engine ends up holding. The fixture's host links the two: the form asks the host for the engine,
 * fills its combos from the engine's lists, and writes the chosen settings back on apply. Lists
 * must therefore be set on the engine and filled into the form before an apply has a selection to
 * send. Rows of a table share one form and one engine, so the tests reset engine values between
 * rows where a leftover could pass for a result.
 */
#include "app/options/TOptionsForm.h"
#include "platform/capture/FakeCaptureEngine.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>
#include <gtest/gtest.h>

// How the capture pages of the options dialog set the camera engine.

namespace {

using orvanta::capture::CompressionMode;
using orvanta::capture::CompressorSettings;
using orvanta::capture::FakeCaptureEngine;

// Answers the form's questions with the fixture's engine and a fixed 29.97 frame rate, a figure
// that differs from the 30 fps in the format list, so the summary test can tell which of the two
// is shown.
struct EngineHost : TOptionsFormHost {
    FakeCaptureEngine* engine = nullptr;
    orvanta::capture::CaptureEngine* HostCaptureEngine() const override { return engine; }
    double HostCaptureFrameRate() const override { return 29.97; }
};

struct CaptureSettings : ::testing::Test {
    // The engine and host are declared before the form, so they are destroyed after it and the
    // pointers handed out in the constructor stay valid for the form's whole life.
    FakeCaptureEngine engine;
    EngineHost host;
    TOptionsForm form;

    CaptureSettings()
    {
        // The engine pointer is set before the form gets the host, so the form cannot meet a host
        // with a null engine.
        host.engine = &engine;
        form.SetHost(&host);
        engine.setLists({"Cam A"}, {"Mic"});
        engine.setVideoLists({"Composite"}, {"640x480 YUY2 (30 fps)", "All formats (any)"}, {"I420"},
                             {"MJPEG"});
        engine.setAudioLists({"Line"}, {"48000 Hz, 16 bit"}, {"MP3", "PCM"});
    }

    template <class T = QWidget> T* Control(const char* name) { return form.Control<T>(QLatin1String(name)); }
    QComboBox* Combo(const char* name) { return Control<QComboBox>(name); }
    const orvanta::capture::CaptureConfig& Config() const { return engine.config(); }

    // The refresh comes first because the apply reads the combos that the refresh fills from the
    // engine. Call it again after changing the engine's lists, as the test without devices does.
    void FillAndApply()
    {
        form.DoRefreshAudioVideoDevices();
        form.ApplyDevices(false);
    }
};

} // namespace

TEST_F(CaptureSettings, CompressionModeAndAudioCompressor)
{
    FillAndApply();
    // The audio compressor columns are list indexes: 0 is "MP3" and 1 is "PCM". Row one selects
    // MP3 yet expects 1, since no compression overrides the selection.
    const struct {
        int mode;
        bool preallocate;
        int audioCompressor; // selected item, -1 none
        CompressionMode expectedMode;
        int expectedAudioCompressor;
    } rows[] = {
        {0, false, 0, CompressionMode::NoCompression, 1}, // no compression records "PCM"
        {0, true, 0, CompressionMode::NoCompression, 1},
        {1, false, 0, CompressionMode::OnTheFly, 0},
        {1, true, 0, CompressionMode::AfterRecording, 0}, // pre-allocated files cannot compress on the fly
        {2, false, 0, CompressionMode::AfterRecording, 0},
        {1, false, -1, CompressionMode::OnTheFly, 1}, // nothing selected: "PCM"
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "mode " << r.mode << " preallocate " << r.preallocate
                                        << " compressor " << r.audioCompressor);
        Combo("ComboBoxCompressionMode")->setCurrentIndex(r.mode);
        Control<QGroupBox>("acCheckGroupBoxPreallocateVideoFiles")->setChecked(r.preallocate);
        Combo("ComboBox_AudioCompressor")->setCurrentIndex(r.audioCompressor);
        // No list has an index -7, so a value left over from the previous row cannot pass for a
        // fresh write.
        engine.setAudioCompressor(-7);
        form.ApplyVideoCaptureOptions(false);
        form.ApplyAudioCaptureOptions(false);
        EXPECT_EQ(Config().compressionMode, r.expectedMode);
        EXPECT_EQ(Config().audioCompressor, r.expectedAudioCompressor);
    }

    // Without a "PCM" item the audio compressor is left alone.
    engine.setAudioLists({"Line"}, {"48000 Hz, 16 bit"}, {"MP3"});
    // The combo still holds the old items until this refill. After it, mode 0 looks for "PCM",
    // finds none, and the -7 must survive the apply.
    form.FillAudioDeviceLists();
    Combo("ComboBoxCompressionMode")->setCurrentIndex(0);
    engine.setAudioCompressor(-7);
    form.ApplyAudioCaptureOptions(false);
    EXPECT_EQ(Config().audioCompressor, -7);
}

TEST_F(CaptureSettings, CompressorQualityDataRateAndHints)
{
    FillAndApply();
    auto* quality = Control<QSpinBox>("SpinEditCompressionQuality");
    auto* rate = Control<QSpinBox>("acNumberEditCompressionDataRate");
    auto* qualityHint = Control<QLabel>("LabelCompressionQualityInfo");
    auto* rateHint = Control<QLabel>("LabelCompressionDateRateInfo");
    ASSERT_TRUE(qualityHint && rateHint) << "the hint labels are part of the compression page";
    ASSERT_EQ(qualityHint->parentWidget(), quality->parentWidget()) << "each hint sits beside its field";

    CompressorSettings both;
    both.supportsQuality = both.supportsDataRate = true;
    // Quality is a percentage stored as a fraction, so 1 becomes 0.01 and 50 becomes 0.5, while
    // the data rate goes through unscaled. Zero or less means the codec's default, written as
    // -1.0. The last row shows that the two fields are decided separately.
    const struct {
        int quality, dataRate;
        double expectedQuality, expectedDataRate;
    } rows[] = {
        {0, 0, -1.0, -1.0}, {1, 800, 0.01, 800}, {100, 1, 1.0, 1}, {-1, -5, -1.0, -1.0}, {50, 0, 0.5, -1.0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "quality " << r.quality << " rate " << r.dataRate);
        // Set again for every row, because the apply overwrites the settings that are read back
        // below.
        engine.setCompressorSettingsResult(true, both);
        quality->setValue(r.quality);
        rate->setValue(r.dataRate);
        form.ApplyVideoCaptureOptions(false);
        CompressorSettings written;
        ASSERT_TRUE(engine.compressorSettings(written));
        EXPECT_DOUBLE_EQ(written.quality, r.expectedQuality);
        EXPECT_DOUBLE_EQ(written.dataRate, r.expectedDataRate);
    }
    EXPECT_EQ(qualityHint->text(), "set from 1-100 or 0 for default");
    EXPECT_EQ(rateHint->text(), "set to 0 for default (800 is avg)");
    EXPECT_TRUE(quality->isEnabled());
    EXPECT_TRUE(rate->isEnabled());

    // A codec with neither setting, and settings that cannot be read, are
    // left untouched and both hints say so.
    const struct {
        bool readable;
    } unsupported[] = {{true}, {false}};
    for (const auto& u : unsupported) {
        SCOPED_TRACE(u.readable ? "codec without settings" : "settings unreadable");
        engine.setCompressorSettingsResult(u.readable, CompressorSettings{});
        // Drops the calls recorded by the earlier rows, which did write compressor settings and
        // would make the next check fail.
        engine.clearCalls();
        form.ApplyVideoCaptureOptions(false);
        EXPECT_FALSE(engine.calls().join(' ').contains("setCompressorSettings"));
        EXPECT_EQ(qualityHint->text(), "not supported by this codec");
        EXPECT_EQ(rateHint->text(), "not supported by this codec");
        EXPECT_FALSE(quality->isEnabled());
        EXPECT_FALSE(rate->isEnabled());
    }
}

TEST_F(CaptureSettings, AudioRecordModeAndLevel)
{
    FillAndApply();
    // The level is a percentage of 65535 with the fraction cut off: 90 gives 58981.5 and is stored
    // as 58981, 50 gives 32767.5 and is stored as 32767.
    const struct {
        int mode, level;
        bool recording, mono;
        int expectedLevel;
    } rows[] = {
        {1, 90, true, true, 58981},
        {2, 100, true, false, 65535},
        {2, 0, true, false, 0},
        {0, 50, false, false, 32767}, // mono is left as it was
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "mode " << r.mode << " level " << r.level);
        // Mono starts as false in every row, so the first row passes only if the apply turns it
        // on.
        engine.setAudioInputMono(false);
        Combo("ComboBox_AudioRecordMode")->setCurrentIndex(r.mode);
        Control<QSlider>("TrackBarAudioRecordLevel")->setValue(r.level);
        form.ApplyAudioRecording();
        EXPECT_EQ(Config().audioRecording, r.recording);
        EXPECT_EQ(Config().audioInputMono, r.mono);
        EXPECT_EQ(Config().audioInputLevel, r.expectedLevel);
    }
}

TEST_F(CaptureSettings, DeviceSummaryLine)
{
    FillAndApply();
    Combo("ComboBox_VideoFormat")->setCurrentIndex(0);
    EXPECT_EQ(form.GetDeviceSummary(false),
              "Cam A (Composite) - 640x480 YUY2\nMic - Line - 48000 Hz, 16 bit");
    // With the flag set, the "(30 fps)" of the list item is replaced by the host's frame rate;
    // without it the parenthesis is just dropped.
    EXPECT_EQ(form.GetDeviceSummary(true),
              "Cam A (Composite) - 640x480 YUY2 (29.97 fps)\nMic - Line - 48000 Hz, 16 bit");

    // A device without inputs leaves out the input; a format that is all
    // parenthesis stays whole.
    engine.setVideoLists({}, {"(any)"}, {}, {});
    form.FillVideoDeviceLists();
    EXPECT_EQ(form.GetDeviceSummary(false), "Cam A - (any)\nMic - Line - 48000 Hz, 16 bit");
}

TEST_F(CaptureSettings, NoDevicesFoundChoosesNoDevice)
{
    FillAndApply();
    // Both indexes must start at 0, otherwise the -1 expected at the end would not prove a change.
    ASSERT_EQ(Config().videoDevice, 0);
    ASSERT_EQ(Config().audioDevice, 0);

    engine.setLists({}, {});
    engine.setVideoLists({}, {}, {}, {});
    engine.setAudioLists({}, {}, {});
    // A marker value. The "Not available" placeholder sits in the format combo, and applying its
    // index would overwrite the 3.
    engine.setVideoFormat(3);
    FillAndApply();
    for (const char* name : {"ComboBox_VideoDevice", "ComboBox_AudioDevice"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Combo(name)->currentText(), "None found");
        EXPECT_FALSE(Combo(name)->isEnabled());
    }
    // The combos do hold a "None found" item, but its index must not reach the engine, where 0
    // would mean the first real device.
    EXPECT_EQ(Config().videoDevice, -1);
    EXPECT_EQ(Config().audioDevice, -1);
    // Placeholder lists set nothing.
    EXPECT_EQ(Combo("ComboBox_VideoFormat")->currentText(), "Not available");
    EXPECT_EQ(Config().videoFormat, 3);
}

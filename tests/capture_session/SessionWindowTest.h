#pragma once

#include "platform/capture/FakeCaptureEngine.h"
#include "tests/support/RealMainWindowTest.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QTest>
#include <QGroupBox>
#include <QLineEdit>
#include <QSpinBox>

namespace orvanta::test {

// The real main window, shown, with option helpers; the camera is the
// scripted engine unless a fixture customises the setup.
class SessionWindowTest : public RealMainWindowTest {
protected:
    void SetUp() override
    {
        RealMainWindowTest::SetUp();
        form->ShowAtStart();
    }

    capture::FakeCaptureEngine* fake() const
    {
        return qobject_cast<capture::FakeCaptureEngine*>(form->VideoGrabber);
    }
    // Starts a take as the record key does and waits until it has its file,
    // or has ended: a start goes on from the events that end its waits.
    QString startNamed(bool timed = false)
    {
        form->StartRecording(timed);
        return awaitTakeName();
    }
    QString awaitTakeName()
    {
        (void)QTest::qWaitFor([this] { return !form->CurrentRecordingFile.empty() || !form->IsRecording; }, 15000);
        return QString::fromStdString(form->CurrentRecordingFile);
    }
    // Runs the queued events (the engine's are always queued).
    static void drain()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    template <class T> static T* option(const char* name)
    {
        T* w = OptionsForm->findChild<T*>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    static void setIndex(const char* name, int i) { option<QComboBox>(name)->setCurrentIndex(i); }
    static void setNumber(const char* name, int v) { option<QSpinBox>(name)->setValue(v); }
    static void setText(const char* name, const QString& t)
    {
        if (auto* c = OptionsForm->findChild<QComboBox*>(QLatin1String(name)))
            c->setCurrentText(t);
        else
            option<QLineEdit>(name)->setText(t);
    }
    static void setChecked(const char* name, bool on)
    {
        QObject* o = OptionsForm->findChild<QObject*>(QLatin1String(name));
        if (auto* b = qobject_cast<QAbstractButton*>(o))
            b->setChecked(on);
        else if (auto* g = qobject_cast<QGroupBox*>(o))
            g->setChecked(on);
        else
            ADD_FAILURE() << name;
    }
};

} // namespace orvanta::test

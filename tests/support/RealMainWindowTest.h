#pragma once

#include "app/ApplicationInfo.h"
#include "app/mainform/TMainForm.h"
#include "app/options/TOptionsForm.h"
#include "platform/ZqFakePlatform.h"
#include "tests/support/SubjectWindows.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>

namespace orvanta::test {

// The real main window and options dialog with fake desktop services, started
// as the process entry starts them, on temporary program and configuration
// folders. For test executables that link the application library.
class RealMainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ApplicationInfo::Fill();
        OptionsForm = new TOptionsForm();
        TMainFormSetup setup = FakeMainFormSetup(program, config, fakes);
        Customize(setup);
        AdjustSetup(setup);
        form = std::make_unique<TMainForm>(std::move(setup));
        MainForm = form.get();
        if (patientWithDrives)
            BePatientWithDrives();
        form->DoInitialize();
        form->FinishStartup();
    }
    // For tests that are not about drives that do not answer: on a loaded
    // machine a slow stat or sync must not pass for one, from the start-up on
    // (set before SetUp).
    bool patientWithDrives = false;
    void BePatientWithDrives()
    {
        form->NotesSaveWaitMs = PatientMs;
        form->Drives->SetBoundMs(PatientMs);
    }
    static constexpr int PatientMs = 30000;
    // Changes the setup before the window is made.
    virtual void Customize(TMainFormSetup&) {}
    // Last changes to what the window is built with.
    virtual void AdjustSetup(TMainFormSetup&) {}
    void TearDown() override
    {
        OptionsForm->hide();
        form.reset();
        MainForm = nullptr;
        delete OptionsForm;
        OptionsForm = nullptr;
    }

    TempDir program, config;
    ZqFakePlatform fakes{};
    std::unique_ptr<TMainForm> form;
};

} // namespace orvanta::test

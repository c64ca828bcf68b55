#pragma once

#include "app/mainform/TMainForm.h"
#include "app/options/TOptionsForm.h"
#include "forms/TOverlayForm.h"
#include "forms/TQuantityForm.h"
#include "platform/ZqFakePlatform.h"
#include "tests/support/TempDir.h"

namespace orvanta::test {

// The options dialog, subject window and quantity picker, made before the
// main window's start-up and deleted after it, as the process entry does.
class SubjectWindows {
public:
    SubjectWindows()
    {
        OptionsForm = new TOptionsForm();
        OverlayForm = new TOverlayForm();
        QuantityForm = new TQuantityForm();
    }
    ~SubjectWindows()
    {
        OptionsForm->hide();
        delete QuantityForm;
        QuantityForm = nullptr;
        delete OverlayForm;
        OverlayForm = nullptr;
        delete OptionsForm;
        OptionsForm = nullptr;
    }
    SubjectWindows(const SubjectWindows&) = delete;
    SubjectWindows& operator=(const SubjectWindows&) = delete;
};

// A main window's set-up on temporary folders with fake desktop services.
inline TMainFormSetup FakeMainFormSetup(const TempDir& program, const TempDir& config, ZqFakePlatform& fakes)
{
    TMainFormSetup setup;
    fakes = ZqFakePlatform::install(setup.services);
    setup.programFolder = program.str();
    setup.configFolder = config.str();
    setup.writeUpdaterRedirectFile = [](const std::string&, const std::string&) {};
    setup.arguments = QStringList();
    return setup;
}

} // namespace orvanta::test

#pragma once

#include "update/ZqUpdateDownload.h"

#include <functional>
#include <string>
#include <vector>

class QWidget;

// The six texts of the result dialog.
struct ZqUpdateResultTexts {
    std::string webPage;
    std::string updateToolPage;
    std::string alternativePage;
    std::string title;
    std::string message;
    std::string whatsNew;
};

// What the update check shows; the program uses the message box and the result
// dialog, tests record the calls instead.
class ZqUpdateUi {
public:
    virtual ~ZqUpdateUi() = default;
    virtual void showInformation(QWidget* owner, const std::string& title, const std::string& text) = 0;
    virtual void showResultDialog(QWidget* owner, const ZqUpdateResultTexts& texts) = 0;
};

// Starts a program without waiting for it; true when it started.
using ZqProcessStarter = std::function<bool(
    const std::string& program, const std::vector<std::string>& arguments, const std::string& workingFolder)>;

// Services the update check uses; what is left empty is the real one.
struct ZqUpdateEnvironment {
    ZqProcessStarter startProcess;
    ZqUpdateUi* ui = nullptr;
    ZqDownloadOptions download;
};

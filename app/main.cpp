#include "app/ApplicationInfo.h"
#include "app/mainform/TMainForm.h"
#include "app/mainform/ZqStartupFolders.h"
#include "app/shell/ZqApplicationSetup.h"
#include "app/shell/ZqStartupProbe.h"
#include "forms/TKeyboardForm.h"
#include "forms/TOptionsForm.h"
#include "forms/TOverlayForm.h"
#include "forms/TQuantityForm.h"
#include "foundation/Zqutils_win.h"
#include "foundation/qt/ZqPathText.h"
#include "media/ZqFolderTreeModel.h"
#include "media/viewer/ZqImageView.h"
#include "platform/ZqMessageBoxes.h"
#include "platform/ZqSessionEnd.h"
#include "platform/ZqSettingsOwner.h"
#include "platform/ZqShellOpen.h"
#include "platform/ZqSingleInstance.h"

#include <QApplication>
#include <QMessageBox>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int gSignalPipe[2] = {-1, -1};
// The main window runs its loop: an end of the session may close it. Before
// that, start-up looks at ZqSessionEnd itself between its steps.
bool gWindowRunning = false;

// What the start-up bench's probe may do to the window.
ZqStartupProbeHooks StartupProbeHooks()
{
    ZqStartupProbeHooks hooks;
    hooks.selectFolder = [](const QString& folder) {
        // As a click in the folder tree does.
        MainForm->SelectFolderInTree(folder);
        if (MainForm->CurrentFolder != ZqPathFromQString(folder))
            MainForm->SelectFolder(ZqPathFromQString(folder));
    };
    hooks.openFile = [](const QString& file) { MainForm->GoToFile(file, true, false); };
    hooks.listTree = [] {
        std::error_code error;
        const std::string top = MainForm->TopMediaFolder;
        for (auto it = std::filesystem::recursive_directory_iterator(top, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
            if (it->is_directory(error))
                MainForm->JamShellTreeModel->index(ZqPathToQString(it->path().string()));
    };
    hooks.busy = [] { return MainForm->FolderScanPending || MainForm->ImageEnView_File->IsLoading(); };
    hooks.record = [] { MainForm->StartRecording(false); };
    hooks.recording = [] { return MainForm->IsRecording && !MainForm->RecordingStarting; };
    return hooks;
}

// The cut-off is armed here, not where the window's thread reads the byte:
// that thread may be held (a drive that stopped answering).
void onTerminateSignal(int)
{
    ZqSessionEnd::armCutOff();
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(gSignalPipe[0], &byte, 1);
}

// The session ends: no box may hold the end up. The window closes once the
// box that is open (if any) has let go of the code that opened it.
void endSession()
{
    ZqSessionEnd::begin();
    if (gWindowRunning && MainForm)
        QTimer::singleShot(0, MainForm, [] {
            if (MainForm && !MainForm->IsClosed())
                MainForm->EndSession();
        });
}

// SIGTERM and SIGINT end the program the way the end of the session does, with
// the settings saved; the handler arms the cut-off and wakes the event loop.
void installTerminateHandler(QObject* context)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSignalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(gSignalPipe[1], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [] {
        char byte = 0;
        [[maybe_unused]] const ssize_t n = ::read(gSignalPipe[1], &byte, 1);
        endSession();
    });
    struct sigaction action {};
    action.sa_handler = onTerminateSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

bool asksToExit(const QStringList& arguments)
{
    for (const QString& argument : arguments)
        if (argument.compare(QLatin1String("-exit"), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// A later copy's "-exit" ends this one as the end of the session does, boxes
// included: the cut-off is armed on the listener's thread as it arrives, the
// end itself on the window's thread as soon as it takes events (a box that
// stands at start-up takes them too).
void onArguments(const QStringList& arguments)
{
    if (!asksToExit(arguments))
        return;
    ZqSessionEnd::armCutOff();
    QMetaObject::invokeMethod(qApp, [] { endSession(); }, Qt::QueuedConnection);
}

void showStartupError(const QString& message)
{
    ZqSessionEnd::report(ApplicationInfo::Instance().Name, message);
    if (ZqSessionEnd::requested())
        return;
    QMessageBox box(QMessageBox::Critical, ApplicationInfo::Instance().Name, message, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// A copy runs but did not confirm the hand-over: this start must neither
// vanish without a word nor open a second copy. Said on stderr, and in a box
// where one can be seen.
int failHandOver(int argc, char** argv, const QString& problem)
{
    std::optional<QApplication> app;
    if (!QCoreApplication::instance() && ZQ_HasWindowSystem(argc, argv))
        app.emplace(argc, argv);
    if (QCoreApplication::instance() && QGuiApplication::platformName() != QLatin1String("offscreen"))
        showStartupError(problem);
    else
        ZqSessionEnd::report(ApplicationInfo::Instance().Name, problem);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    ApplicationInfo::Fill();
    ZqSessionEnd::installCutOff();

    // A copy runs already: hand the arguments over and end, before any window
    // system is touched.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // The settings folder as the window chooses it: relative paths in
    // ConfigDir.ini are taken from the program's folder.
    ZQ_SetCurrentDirToProgramFolder();
    const std::string appName = ApplicationInfo::Instance().Name.isEmpty()
                                    ? "Orvanta"
                                    : ApplicationInfo::Instance().Name.toStdString();
    const std::string programFolder = ZqStartupFolders::ExecutableFolder();
    bool portable = false;
    QStringList socketNotes;
    const QString socketName = ZqSingleInstance::defaultName(&socketNotes);
    ZqSingleInstance::HandOver handOver = ZqSingleInstance::sendArgumentsTo(socketName, arguments);
    if (handOver.result == ZqSingleInstance::HandOver::Result::NoRunningCopy) {
        // A copy on the same settings whose environment chose another socket.
        const QString holder = ZqSettingsOwner::holderSocket(
            ZqStartupFolders::ChooseConfigFolder(programFolder, appName, portable, false));
        if (!holder.isEmpty() && holder != socketName)
            handOver = ZqSingleInstance::sendArgumentsTo(holder, arguments);
    }
    if (handOver.delivered())
        return 0;
    if (handOver.result == ZqSingleInstance::HandOver::Result::Failed)
        return failHandOver(argc, argv, handOver.problem);
    if (!ZQ_HasWindowSystem(argc, argv)) {
        std::fprintf(stderr,
                     "%s: no display found (DISPLAY and WAYLAND_DISPLAY are not set), so no window can "
                     "be opened.\n",
                     qPrintable(ApplicationInfo::Instance().Name));
        return 2;
    }

    QApplication app(argc, argv);
    ZQ_ConfigureApplication(app);

    // One copy per settings folder, whatever socket each one's environment
    // chose; a copy that is ending is waited for.
    const std::string configFolder = ZqStartupFolders::ChooseConfigFolder(programFolder, appName, portable);
    ZqSettingsOwner settingsOwner(configFolder);
    const ZqSettingsOwner::Claim claim = settingsOwner.claimOrHandOver(arguments);
    if (claim.result == ZqSettingsOwner::Claim::Result::HandedOver)
        return 0;
    if (claim.result == ZqSettingsOwner::Claim::Result::Failed)
        return failHandOver(argc, argv, claim.problem);

    ZqSingleInstance instance(socketName);
    instance.setOnArrival(onArguments);
    const ZqSingleInstance::Role role = instance.start();
    if (role == ZqSingleInstance::Role::Primary)
        settingsOwner.setSocket(socketName);
    if (role == ZqSingleInstance::Role::Secondary) {
        // The running copy takes over; this one shows nothing.
        const ZqSingleInstance::HandOver late = instance.sendArguments(arguments);
        if (late.delivered())
            return 0;
        return failHandOver(
            argc, argv,
            late.problem.isEmpty()
                ? QStringLiteral("A copy is running already, but it did not take the arguments over.")
                : late.problem);
    }
    // Arguments of later copies that arrive while start-up still runs (an
    // error box may be open) wait until the main window is ready for them.
    instance.setReceiverReady(false);

    installTerminateHandler(&app);
    ZqInstallShellOpen();
    ZqInstallErrorReporter();

    try {
        TMainFormSetup setup;
        setup.configFolder = configFolder;
        setup.portable = portable;
        setup.startupLogLines << socketNotes;
        if (!claim.problem.isEmpty())
            setup.startupLogLines << claim.problem;
        if (role == ZqSingleInstance::Role::Failed)
            setup.startupLogLines << instance.failureReason();
        MainForm = new TMainForm(std::move(setup));
        OptionsForm = new TOptionsForm(MainForm);
        OverlayForm = new TOverlayForm();
        QuantityForm = new TQuantityForm();
        KeyboardForm = new TKeyboardForm();

        // Ended before the settings were read: there is nothing to save.
        const bool endedEarly = ZqSessionEnd::requested();
        // An end of the session during a step of start-up closes the window
        // once the step is done (a box it showed has been closed).
        const auto running = [endedEarly] {
            if (endedEarly)
                return false;
            if (ZqSessionEnd::requested() && !MainForm->IsClosed())
                MainForm->EndSession();
            return !MainForm->IsClosed();
        };
        if (!endedEarly) {
            ApplyDpiFont();
            MainForm->setWindowTitle(MainForm->AppName);
            MainForm->DeferFolderFillUntilPainted = true;
            MainForm->DoInitialize();
        }
        // "-exit" on the first start ends here, without the loop and without
        // applying the options.
        if (running())
            MainForm->FinishStartup();
        if (running()) {
            ZQ_StartupProbeSlowStart();
            QObject::connect(&instance, &ZqSingleInstance::instanceStarted, MainForm,
                             &TMainForm::OneInstanceInstanceStarted);
            // What later copies sent meanwhile (an "-exit" may end the program here).
            instance.setReceiverReady(true);
        }
        if (running()) {
            QObject::connect(&app, &QGuiApplication::commitDataRequest, MainForm,
                             [](QSessionManager&) { endSession(); });
            QObject::connect(&app, &QCoreApplication::aboutToQuit, MainForm, [] {
                if (!MainForm->IsClosed())
                    MainForm->EndSession();
            });
            ZQ_InstallStartupProbe(MainForm, StartupProbeHooks());
            MainForm->ShowAtStart();
            gWindowRunning = true;
            QApplication::exec();
            gWindowRunning = false;
        }
    } catch (const std::exception& e) {
        showStartupError(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        showStartupError(QString());
    }

    instance.stop();
    DeleteSecondaryForms();
    delete MainForm;
    return 0;
}

// Under LeakSanitizer: the PulseAudio client library keeps what it allocated
// when the capture engine's device monitor probes the sound server, and the
// D-Bus library keeps a buffer of Qt's look for a session bus (even where
// none runs); either would turn every clean exit of a sanitized build into a
// failure.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libpulse.so\n"
           "leak:libdbus-1.so\n";
}

#pragma once

#include "app/mainform/TMainForm.h"
#include "platform/ZqFakePlatform.h"
#include "tests/e2e/E2eDesktop.h"
#include "tests/support/TempDir.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <string>

namespace orvanta::e2e {

// One start of the program in this process, made and ended as the process
// entry does: the real camera engine and screens, the shipped program folder;
// only the desktop services that would block or make noise are fakes (message
// boxes, sounds, tray, autostart, the desktop opener, global hot keys).
class ProgramRun {
public:
    ProgramRun();
    ~ProgramRun();
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    TMainForm& Form() { return *m_form; }
    ZqFakePlatform fakes{};

private:
    std::unique_ptr<TMainForm> m_form;
};

// The steps of the day; each checks the files on disk and what the windows show.
class OperatorDay {
public:
    explicit OperatorDay(const std::string& home);
    ~OperatorDay();

    void FirstStartPicksTheTestDevices(const QString& videoFormat = QStringLiteral("320x240 I420 (30 fps)"));
    void RecordsClipsAndStills();
    void BrowsesAndPlaysBetweenMarkers();
    void SubjectWindowOnTheSecondScreen();
    void ToolsAndFileOperations();
    void ExitAndStartAgain();

    // The subject's own road on the second screen, by the subject bar's hot
    // keys: a timed take, the buttons that follow it, a replay, and a print
    // whose quantity is answered on the subject's screen.
    void SubjectTakesAndPrintsOnTheSecondScreen();
    // Ends the program with the subject window on the second screen.
    void ExitsWithTheSubjectOnTheSecondScreen();
    // Started again with one screen: the stored choice of monitor #2 keeps
    // the subject window hidden and the operator's monitor free.
    void OneScreenLeavesTheOperatorsMonitorFree();
    // Ends the program if it still runs (before its QApplication goes).
    void End() { m_run.reset(); }

private:
    TMainForm& Form() { return m_run->Form(); }
    void ClickTab(QWidget* page);
    // The subject bar's hot key (code as the settings store it) pressed on the desktop.
    void PressSubjectKey(const char* keyName, int code);
    // The subject's video lies inside the window and above its buttons.
    void ExpectSubjectVideoClearOfTheBar();
    // Waits for the clip the session saves after a stop.
    void AwaitSavedRecording(const QString& file);
    // The strip's row of a file, -1 when it has none.
    int RowOf(const QString& file);
    void ClickThumbnail(const QString& file, Qt::KeyboardModifiers modifiers);
    // Files below the media folder, as paths relative to it, sorted.
    QStringList MediaFiles() const;

    std::string m_home;
    QString m_media;
    std::unique_ptr<ProgramRun> m_run;
    // What the day made.
    QString m_clip;
    QString m_timedClip;
    QString m_snapshot;
    QStringList m_burst;
    QString m_storage;
    int m_markStart = 0;
    int m_markEnd = 0;
    QRect m_subjectPanel;
};

} // namespace orvanta::e2e

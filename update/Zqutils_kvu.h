#pragma once

#include "update/ZqUpdateEnvironment.h"

#include <string>

class QWidget;

// Writes the updater's redirect file: the folder (one trailing slash removed)
// in "<name>.kvupdateredirect" under the all-users application-data folder.
bool ZQ_WriteUpdaterRedirectFile(std::string name, std::string folder);

// Starts the update tool on scanFolder when it is installed (and forceBuiltIn
// is off); otherwise runs the built-in check. True when the tool was started.
bool ZQ_LaunchUpdateCheck(std::string name, QWidget* parent, std::string scanFolder, std::string updaterHint,
                          std::string options, std::string title, bool forceBuiltIn,
                          const ZqUpdateEnvironment& environment = {});

// Full path of the update tool, or empty.
std::string ZQ_FindUpdaterExe(std::string programFolder, std::string updaterHint);
std::string ZQ_LocateUpdaterFile(std::string programFolder, std::string updaterHint, std::string fileName);

// The update-information file "*.kvupdate" of a folder and its three entries.
// Both readers are true when a web-page entry was read.
bool ZQ_ReadUpdateInfoInFolder(std::string folder, std::string& webPage, std::string& version,
                               std::string& versionFileRemote);
std::string ZQ_FindUpdateInfoFile(std::string folder);
bool ZQ_ParseUpdateInfoFile(std::string path, std::string& webPage, std::string& version,
                            std::string& versionFileRemote);

// The built-in check: reads the update information, asks the web and reports
// through a message box or the result dialog, as the switches in options allow.
void ZQ_RunBuiltInUpdateCheck(std::string name, QWidget* owner, std::string scanFolder, std::string title,
                              std::string options, const ZqUpdateEnvironment& environment = {});

// Every LF becomes CR LF (a CR already in front of it stays, giving CR CR LF).
std::string ZQ_ConvertLfToCrLf(std::string text);

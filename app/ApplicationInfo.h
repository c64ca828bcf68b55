#pragma once

#include <QString>

// Filled by the process entry before anything else runs.
struct ApplicationInfo {
    QString Name;        // "Orvanta": captions, settings file name, per-user folder
    QString VersionText; // "1.03.01"
    QString WebPage;     // Visit Website
    QString ForumPage;   // Visit Forum

    static ApplicationInfo& Instance();
    // The values the program ships with.
    static void Fill();
};

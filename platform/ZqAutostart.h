#pragma once

#include <QString>

// The start-with-the-desktop entry.
class ZqAutostart {
public:
    virtual ~ZqAutostart() = default;
    // Writes the entry that starts programPath at log-in (on) or removes it (off).
    virtual bool apply(bool on, const QString& programPath) = 0;
};

// A per-user XDG autostart entry, $XDG_CONFIG_HOME/autostart/orvanta.desktop.
class ZqXdgAutostart : public ZqAutostart {
public:
    bool apply(bool on, const QString& programPath) override;

    static QString entryPath();
    // The entry's text; the path is quoted so that spaces and '$' stay literal.
    static QByteArray entryText(const QString& programPath);
};

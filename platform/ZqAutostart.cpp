#include "platform/ZqAutostart.h"

#include "foundation/ZqAtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString ZqXdgAutostart::entryPath()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/autostart/orvanta.desktop");
}

QByteArray ZqXdgAutostart::entryText(const QString& programPath)
{
    // Desktop-entry quoting: inside double quotes '"', '`', '$' and '\' take a
    // backslash. The value is unescaped as a string before that, so each of
    // those backslashes (and a literal one) is written as two. '%' is a field
    // code and is doubled.
    QString quoted;
    for (QChar c : programPath) {
        if (c == u'"' || c == u'`' || c == u'$')
            quoted += QStringLiteral("\\\\");
        else if (c == u'\\')
            quoted += QStringLiteral("\\\\\\");
        else if (c == u'%')
            quoted += u'%';
        quoted += c;
    }
    QString text = QStringLiteral("[Desktop Entry]\n"
                                  "Type=Application\n"
                                  "Name=Orvanta\n"
                                  "Comment=Starts Orvanta at log-in\n");
    text += QStringLiteral("Exec=\"") + quoted.replace(u'\n', u' ') + QStringLiteral("\"\n");
    text += QStringLiteral("Icon=org.orvanta.Orvanta\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
    return text.toUtf8();
}

bool ZqXdgAutostart::apply(bool on, const QString& programPath)
{
    const QString path = entryPath();
    if (!on) {
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
            return true;
        return QFile::remove(path);
    }
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    const QByteArray text = entryText(programPath);
    // The user's own configuration folder: a linked entry stays linked.
    return ZQ_WriteFileAtomic(path.toStdString(),
                              std::string(text.constData(), static_cast<size_t>(text.size())), nullptr, true);
}

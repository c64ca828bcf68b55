#pragma once

#include <QObject>
#include <QString>

class QSocketNotifier;

// Watches one folder with inotify for files created, deleted, renamed,
// written (also in place, which the usual watchers miss) and for folders
// created, deleted and renamed. Changes arrive as Changed() on the thread
// that owns the object. Off until switched on.
class ZqFolderChangeNotifier : public QObject {
    Q_OBJECT
public:
    explicit ZqFolderChangeNotifier(QObject* parent = nullptr);
    ~ZqFolderChangeNotifier() override;

    // The folder watched while active; switching folders keeps the state.
    void SetDirectory(const QString& folder);
    QString Directory() const { return m_folder; }
    void SetActive(bool active);
    bool IsActive() const { return m_active; }

Q_SIGNALS:
    void Changed();

private:
    void Attach();
    void Detach();
    void ReadEvents();

    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
    QString m_folder;
    bool m_active = false;
};

#pragma once

#include "app/settings/TrsStorage.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

// Copies a list of component properties of one window to and from one section
// of the settings store. A list entry is a property path ("CheckBoxX.Checked",
// "ButtonFont.Font.Style"), whose first part is the objectName of an object
// owned by the window (searched recursively, so widgets, actions and pages all
// count), or a user property: name,"default","name in file",flags.
// Saving and loading happen only when the program asks.
class TrsPropSaver {
public:
    // Which parts of the stored window placement are restored on loading.
    enum PlacementRestore { RestorePosition = 1, RestoreSize = 2, RestoreState = 4 };

    struct Entry {
        std::string path;         // property path, or the user property's name
        bool user = false;        // a value the window's handlers supply and receive
        std::string defaultValue; // used on loading when the key is missing
        std::string keyName;      // the key in the file
        bool enabled = true;      // flag E
        bool stored = true;       // flag D
    };
    static Entry ParseEntry(const std::string& text);

    // The value of a named user property, nothing when the handler has none
    // (stored as an empty value).
    using GetUserPropertyHandler = std::function<std::optional<std::string>(const std::string& name)>;
    using SetUserPropertyHandler = std::function<void(const std::string& name, const std::string& value)>;

    TrsPropSaver(QWidget* window, std::string section, const std::vector<std::string>& entries);

    void SetStorage(TrsStorage* storage) { m_storage = storage; }
    TrsStorage* Storage() const { return m_storage; }
    const std::string& SectionName() const { return m_section; }
    const std::vector<Entry>& Entries() const { return m_entries; }

    // storePlacement: "FormPlacement" is written after the list; restore: a
    // combination of PlacementRestore for loading.
    void SetPlacement(bool storePlacement, int restore)
    {
        m_storePlacement = storePlacement;
        m_restore = restore;
    }
    void SetUserPropertyHandlers(GetUserPropertyHandler get, SetUserPropertyHandler set)
    {
        m_getUser = std::move(get);
        m_setUser = std::move(set);
    }

    // Copies the listed properties into the section (created when missing).
    // A key whose component no longer exists is removed; keys no entry names
    // and all other sections stay as they are. False without a store or window.
    bool SaveValues();
    // Copies the section's keys into the listed properties, in list order. A
    // value that does not convert leaves its property unchanged.
    bool LoadValues();

    // The object an entry's path starts from, nothing when the window has none.
    QObject* FindComponent(const std::string& name) const;

    // "FormPlacement": the ten numbers of a Windows window placement.
    static std::string PlacementText(const QWidget* window);
    static bool ApplyPlacementText(QWidget* window, const std::string& text, int restore);

private:
    QPointer<QWidget> m_window;
    std::string m_section;
    std::vector<Entry> m_entries;
    TrsStorage* m_storage = nullptr;
    bool m_storePlacement = false;
    int m_restore = 0;
    GetUserPropertyHandler m_getUser;
    SetUserPropertyHandler m_setUser;
};

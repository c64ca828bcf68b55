/*
 * Moves property values between a window's objects and one section of a TrsStorage. The
 * constructor parses the entry texts once; SaveValues and LoadValues then walk that list in order,
 * find each object afresh by its objectName and pass the value through the property adapters, or
 * through the handlers for user entries. Both need SetStorage first and a window that still
 * exists, otherwise they return false. The window placement travels as one text of ten numbers
 * under its own key, handled after the entries.
 */
#include "app/settings/TrsPropSaver.h"

#include "app/settings/TrsNumberText.h"
#include "app/settings/TrsPropertyAdapters.h"
#include "app/settings/ZqSettingsLog.h"

namespace {

constexpr char kPlacementKey[] = "FormPlacement";

// Splits at commas outside double quotes.
std::vector<std::string> SplitEntryFields(const std::string& text)
{
    // Starting with one empty field means that even empty text yields fields[0], which ParseEntry
    // reads without a check.
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (char c : text) {
        // The quotes stay in the field for Unquote to strip; a comma between them does not split.
        if (c == '"')
            quoted = !quoted;
        if (c == ',' && !quoted)
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

std::string Unquote(const std::string& s)
{
    // The size test keeps a lone quote, which is both front and back, from being stripped.
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"')
        return s.substr(1, s.size() - 2);
    return s;
}

} // namespace

// For example, Edit1.Text,"a,b","Name",ED gives path Edit1.Text, default a,b and key Name, enabled
// and stored but not a user entry. Fields after the fourth are ignored.
TrsPropSaver::Entry TrsPropSaver::ParseEntry(const std::string& text)
{
    Entry e;
    const std::vector<std::string> fields = SplitEntryFields(text);
    e.path = fields[0];
    e.keyName = fields[0];
    if (fields.size() >= 2)
        e.defaultValue = Unquote(fields[1]);
    // An absent or empty third field leaves the key equal to the path.
    if (fields.size() >= 3 && !Unquote(fields[2]).empty())
        e.keyName = Unquote(fields[2]);
    // Without a flags field the defaults of Entry hold. Once it is there it decides all three, so
    // "U" alone gives a user entry that saving and loading both skip.
    if (fields.size() >= 4) {
        const std::string& flags = fields[3];
        e.enabled = flags.find('E') != std::string::npos;
        e.user = flags.find('U') != std::string::npos;
        e.stored = flags.find('D') != std::string::npos;
    }
    return e;
}

TrsPropSaver::TrsPropSaver(QWidget* window, std::string section, const std::vector<std::string>& entries)
    : m_window(window), m_section(std::move(section))
{
    m_entries.reserve(entries.size());
    for (const std::string& text : entries)
        m_entries.push_back(ParseEntry(text));
}

// With duplicate names the shallowest object wins, and among equals the first in child order. The
// window's own name is not compared.
QObject* TrsPropSaver::FindComponent(const std::string& name) const
{
    if (!m_window || name.empty())
        return nullptr;
    const QString wanted = QString::fromStdString(name);
    // Breadth first over the window's objects, but not into other windows it
    // owns (a dialog parented to the main window has its own saver); popup
    // menus belong to the window, so their actions are found.
    std::vector<QObject*> level{m_window.data()};
    while (!level.empty()) {
        std::vector<QObject*> next;
        for (QObject* parent : level) {
            for (QObject* child : parent->children()) {
                if (child->objectName() == wanted)
                    return child;
                // The name test came first, so an owned dialog can itself be found; only the
                // search below it stops.
                auto* w = qobject_cast<QWidget*>(child);
                if (!w || !w->isWindow() || w->windowType() == Qt::Popup)
                    next.push_back(child);
            }
        }
        level.swap(next);
    }
    return nullptr;
}

bool TrsPropSaver::SaveValues()
{
    // m_window is a QPointer, so it tests as null once the window has been destroyed.
    if (!m_storage || !m_window)
        return false;
    m_storage->AddSection(m_section);
    for (const Entry& e : m_entries) {
        // A skipped entry's key is neither written nor deleted, so a value already in the section
        // stays.
        if (!e.enabled || !e.stored)
            continue;
        if (e.user) {
            std::optional<std::string> value = m_getUser ? m_getUser(e.keyName) : std::nullopt;
            m_storage->Set(m_section, e.keyName, TrsValue::String(value.value_or(std::string())));
            continue;
        }
        // Without a dot, substr(0, npos) takes the whole path as the object name and the property
        // name stays empty.
        const size_t dot = e.path.find('.');
        QObject* component = FindComponent(e.path.substr(0, dot));
        if (!component) {
            // The component is gone: its key leaves the file.
            m_storage->Delete(m_section, e.keyName);
            continue;
        }
        const std::string property = dot == std::string::npos ? std::string() : e.path.substr(dot + 1);
        // When nothing can be read the key is left alone, so an earlier stored value survives.
        if (std::optional<TrsValue> value = ZQ_ReadVclProperty(component, property))
            m_storage->Set(m_section, e.keyName, std::move(*value));
        else
            qCWarning(lcSettings) << "no way to read" << e.path.c_str() << "from"
                                  << component->metaObject()->className();
    }
    if (m_storePlacement)
        m_storage->Set(m_section, kPlacementKey, TrsValue::String(PlacementText(m_window)));
    return true;
}

bool TrsPropSaver::LoadValues()
{
    if (!m_storage || !m_window)
        return false;
    for (const Entry& e : m_entries) {
        if (!e.enabled || !e.stored)
            continue;
        // A stored value wins over the default, even when it is empty; with neither, the property
        // is not touched.
        std::optional<TrsValue> value;
        if (const TrsValue* stored = m_storage->Find(m_section, e.keyName))
            value = *stored;
        else if (!e.defaultValue.empty())
            value = TrsValue::String(e.defaultValue);
        if (!value)
            continue;
        if (e.user) {
            if (m_setUser)
                m_setUser(e.path, value->AsText());
            continue;
        }
        const size_t dot = e.path.find('.');
        QObject* component = FindComponent(e.path.substr(0, dot));
        if (!component)
            continue;
        const std::string property = dot == std::string::npos ? std::string() : e.path.substr(dot + 1);
        switch (ZQ_WriteVclProperty(component, property, *value)) {
        case TrsPropertyResult::Applied:
            break;
        case TrsPropertyResult::Unconvertible:
            qCInfo(lcSettings) << "stored value of" << e.keyName.c_str()
                               << "does not convert; kept as it was";
            break;
        case TrsPropertyResult::NoAdapter:
            qCWarning(lcSettings) << "no way to set" << e.path.c_str() << "on"
                                  << component->metaObject()->className();
            break;
        }
    }
    // Unusable placement text does not change the result: the entries are already applied and true
    // comes back.
    if (m_storePlacement) {
        if (const TrsValue* placement = m_storage->Find(m_section, kPlacementKey))
            ApplyPlacementText(m_window, placement->AsText(), m_restore);
    }
    return true;
}

// A normal window at 100,50 sized 800 by 600 gives "0,1,-1,-1,-1,-1,100,50,900,650".
std::string TrsPropSaver::PlacementText(const QWidget* window)
{
    int showCmd = 1; // SW_SHOWNORMAL
    QRect normal(window->pos(), window->size());
    if (window->isMinimized() || window->isMaximized()) {
        showCmd = window->isMinimized() ? 2 : 3; // SW_SHOWMINIMIZED, SW_SHOWMAXIMIZED
        normal = window->normalGeometry();
    }
    // The far edges are summed by hand because QRect::right() and bottom() are one less than these
    // sums; ApplyPlacementText subtracts to regain the size.
    const int numbers[10] = {0,
                             showCmd,
                             -1,
                             -1,
                             -1,
                             -1,
                             normal.left(),
                             normal.top(),
                             normal.left() + normal.width(),
                             normal.top() + normal.height()};
    std::string text;
    for (int n : numbers) {
        if (!text.empty())
            text += ',';
        text += std::to_string(n);
    }
    return text;
}

// The text is parsed and counted in full before the window is touched, so malformed text changes
// nothing and gives false.
bool TrsPropSaver::ApplyPlacementText(QWidget* window, const std::string& text, int restore)
{
    std::vector<int64_t> numbers;
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        const auto n = ZQ_ParseSettingsInteger(
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (!n || *n < INT32_MIN || *n > INT32_MAX)
            return false;
        numbers.push_back(*n);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    if (numbers.size() != 10 || !window)
        return false;
    const int showCmd = static_cast<int>(numbers[1]);
    const int left = static_cast<int>(numbers[6]);
    const int top = static_cast<int>(numbers[7]);
    const int width = static_cast<int>(numbers[8] - numbers[6]);
    const int height = static_cast<int>(numbers[9] - numbers[7]);
    // Starting from the current state keeps its other flags, such as full screen.
    Qt::WindowStates state = window->windowState();
    if (restore & RestoreState) {
        state &= ~(Qt::WindowMinimized | Qt::WindowMaximized);
        // PlacementText writes only 1, 2 or 3; 6 and 7 are further Windows show commands that
        // minimise. Other numbers mean a normal window.
        if (showCmd == 2 || showCmd == 6 || showCmd == 7)
            state |= Qt::WindowMinimized;
        else if (showCmd == 3)
            state |= Qt::WindowMaximized;
        // Back to normal first, so that the stored place and size apply to it.
        if (!(state & Qt::WindowMaximized))
            window->setWindowState(state);
    }
    // A shown window that stays maximised keeps its geometry: moved or
    // resized, its contents would shrink inside the maximised frame.
    const bool keepGeometry = window->isVisible() && window->isMaximized() && (state & Qt::WindowMaximized);
    if ((restore & RestorePosition) && !keepGeometry)
        window->move(left, top);
    // An empty or inverted rectangle leaves the size alone, though the position above still
    // applies.
    if ((restore & RestoreSize) && width > 0 && height > 0 && !keepGeometry)
        window->resize(width, height);
    // Maximising waits until here so that the move and resize above set the geometry the window
    // later returns to.
    if ((restore & RestoreState) && window->windowState() != state)
        window->setWindowState(state);
    return true;
}

/*
 * Reads and writes the settings' named properties on live Qt objects. A read or write first looks
 * through one shared list of adapters, each pairing a class and a property name with a getter and
 * a setter; if none matches, it falls back to the object's own Qt property, converted according to
 * the property's name. Two kinds of state are kept on the widgets themselves: an item index that a
 * combo box has no item for, and a splitter's sizes until it can be laid out. Order matters here:
 * adapters registered later are tried first, and splitter sizes given before the first show are
 * held back until that show.
 */
#include "app/settings/TrsPropertyAdapters.h"

#include "app/optionstree/ZqPageControl.h"
#include "app/settings/TrsNumberText.h"
#include "app/settings/ZqColorPickCombo.h"
#include "app/settings/ZqFontButton.h"
#include "app/settings/ZqPathEdit.h"
#include "app/settings/ZqVclColor.h"
#include "app/settings/ZqWindowsShortCut.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QKeySequenceEdit>
#include <QLineEdit>
#include <QMetaProperty>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <map>
#include <strings.h>
#include <utility>
#include <vector>

namespace {

// Name of a dynamic property set on the combo box itself, so a remembered index lives exactly as
// long as its widget and needs no separate table.
constexpr char kStoredIndex[] = "zqStoredItemIndex";

} // namespace

// Yields a value only while nothing is selected: as soon as an item is current, the remembered
// index is ignored. A null pointer or an object that is no combo box gives an empty result,
// because the cast then yields null.
std::optional<int> ZQ_StoredItemIndex(const QObject* combo)
{
    auto* c = qobject_cast<const QComboBox*>(combo);
    if (!c || c->currentIndex() >= 0)
        return std::nullopt;
    const QVariant stored = c->property(kStoredIndex);
    return stored.isValid() ? std::optional<int>(stored.toInt()) : std::nullopt;
}

namespace {

// One entry of the registry. The property name is compared without regard to case, and cls also
// covers classes derived from it.
struct Adapter {
    const QMetaObject* cls;
    std::string property;
    TrsPropertyGetter get;
    TrsPropertySetter set;
};

// Rejects a number outside min..max instead of cutting it down, so a bad entry leaves the property
// alone. Callers that take colours pass the unsigned 32-bit maximum; the cast then wraps, and
// 4294967295 comes back as -1, the same 32 bits.
std::optional<int> ToInt(const TrsValue& v, int64_t min = std::numeric_limits<int32_t>::min(),
                         int64_t max = std::numeric_limits<int32_t>::max())
{
    const std::optional<int64_t> n = v.AsInteger();
    if (!n || *n < min || *n > max)
        return std::nullopt;
    return static_cast<int>(*n);
}

// A value already typed as boolean is taken by its number; any other type goes through its text,
// and the result is empty when the parser does not accept that text.
std::optional<bool> ToBool(const TrsValue& v)
{
    if (v.GetType() == TrsValue::Type::Boolean)
        return v.IntegerValue() != 0;
    return ZQ_ParseVclBoolean(v.AsText());
}

TrsValue BoolValue(bool b)
{
    // Enumerations, booleans among them, are stored by their member's name.
    return TrsValue::String(b ? "True" : "False");
}

QString ToQString(const TrsValue& v)
{
    return QString::fromStdString(v.AsText());
}

TrsValue StringValue(const QString& s)
{
    return TrsValue::String(s.toStdString());
}

// Null when the object is not a W. The adapters use the result unchecked, which holds because
// FindAdapter picks an entry only for objects that inherit its class; a getter or setter must not
// be called by any other route.
template <class W> W* As(QObject* o)
{
    return qobject_cast<W*>(o);
}

// A pane narrower than this shows nothing useful: a stored size below it is
// taken for a split that was never really laid out.
constexpr int kMinimumPaneExtent = 30;

// What the settings know of a splitter besides its current sizes: the default
// split given when the window was built, sizes given while it was not shown
// yet (Qt would scale them from its unshown size when it is first laid out,
// so they wait for its first show), and whether it has been shown. Until the
// first show the settings read the given sizes back, else the default ones:
// a window that never appears (started in the tray, or with "-exit") keeps
// its stored split instead of saving the sizes of an unlaid-out splitter.
class SplitterMemory : public QObject {
public:
    // The object name by which Of() finds the memory again. Of() casts whatever direct child bears
    // this name without checking its type, so no other child of a splitter may use it.
    static constexpr char kName[] = "zqSplitterMemory";

    // Returns the splitter's one memory, or null if there is none and create is false. The memory
    // is a child of the splitter, so Qt deletes it together with the splitter and callers never
    // own it.
    static SplitterMemory* Of(QSplitter* splitter, bool create)
    {
        auto* memory = static_cast<SplitterMemory*>(
            splitter->findChild<QObject*>(QLatin1String(kName), Qt::FindDirectChildrenOnly));
        if (!memory && create) {
            memory = new SplitterMemory(splitter);
            // A splitter that is already visible has had its show event, which the filter would
            // otherwise wait for while new sizes piled up in pending.
            memory->shown = splitter->isVisible();
            splitter->installEventFilter(memory);
            // The user's own split is never put back.
            QObject::connect(splitter, &QSplitter::splitterMoved, memory, [memory] { memory->settling.clear(); });
        }
        return memory;
    }

    // One size per pane, in pane order; empty until defaults are given. ApplySplitterPane uses
    // them only if their count equals the number of panes.
    QList<int> defaults;
    // Pane index to size, for sizes set before the first show. A second size for the same pane
    // replaces the first.
    std::map<int, int> pending;
    // Goes from false to true once and stays there, even if the splitter is hidden again; from
    // then on sizes are applied at once and read from the splitter.
    bool shown = false;
    // Sizes given before the first show, kept through resizes until the user
    // moves the split: a window shown at its normal size and maximised by the
    // window manager later (after a busy start, maybe seconds later) would
    // otherwise share the new room out over the panes.
    std::map<int, int> settling;

    // Empty for a pane without a default, which includes the -1 that indexOf gives for a widget
    // that is not a pane.
    std::optional<int> DefaultSize(int pane) const
    {
        return pane >= 0 && pane < defaults.size() ? std::optional<int>(defaults[pane]) : std::nullopt;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit SplitterMemory(QSplitter* splitter) : QObject(splitter) { setObjectName(QLatin1String(kName)); }
};

// Sets the size of one pane of a shown splitter, taking the difference from
// its neighbour; where that would leave a pane too small to show, the
// splitter gets its default split instead.
void ApplySplitterPane(QSplitter* splitter, int pane, int size)
{
    QList<int> sizes = splitter->sizes();
    int total = 0;
    for (int s : sizes)
        total += s;
    if (total <= 0) {
        // Shown but not laid out yet: its current extent is what counts.
        const int extent = splitter->orientation() == Qt::Horizontal ? splitter->width() : splitter->height();
        // The handles take room that no pane gets: 800 pixels with two panes and a handle of 5
        // leave 795. The lower bound of size + 1 keeps at least one pixel for the neighbour when
        // the extent is still smaller than the size asked for.
        total = std::max(extent - splitter->handleWidth() * (static_cast<int>(sizes.size()) - 1), size + 1);
        sizes.fill(0);
    }
    // The next pane gives or takes the difference; the last pane has no next one and uses the one
    // before it.
    const int neighbour = pane + 1 < sizes.size() ? pane + 1 : pane - 1;
    int rest = 0;
    for (int i = 0; i < sizes.size(); ++i) {
        if (i != pane && i != neighbour)
            rest += sizes[i];
    }
    sizes[pane] = size;
    // Whatever the other panes do not use goes to the neighbour, so the total stays the same.
    // Never below zero, even if the size asked for exceeds the room.
    sizes[neighbour] = std::max(0, total - rest - size);
    const SplitterMemory* memory = SplitterMemory::Of(splitter, false);
    if (memory && memory->defaults.size() == sizes.size() &&
        (sizes[pane] < kMinimumPaneExtent || sizes[neighbour] < kMinimumPaneExtent)) {
        // The default split, in proportion to the splitter's extent.
        splitter->setSizes(memory->defaults);
        return;
    }
    splitter->setSizes(sizes);
}

// Puts the stored sizes in place at the first show and again after later resizes, until the user
// drags a handle. Returning false lets the event go on to the splitter, which still has to handle
// it.
bool SplitterMemory::eventFilter(QObject* watched, QEvent* event)
{
    auto* splitter = static_cast<QSplitter*>(watched);
    const auto apply = [splitter](const std::map<int, int>& sizes) {
        // The map runs in ascending pane order and each step changes a neighbour too, so the last
        // pane given wins when the sizes do not add up. With 795 pixels and stored sizes 200 and
        // 600, the first step gives 200 and 595, the second 195 and 600.
        for (const auto& [pane, size] : sizes) {
            // Panes may have been removed since the size was stored.
            if (pane < splitter->count())
                ApplySplitterPane(splitter, pane, size);
        }
    };
    if (event->type() == QEvent::Show && !shown) {
        shown = true;
        // Moves the sizes over and leaves pending empty, so they are now the ones to be restored
        // after a resize.
        settling = std::exchange(pending, {});
        apply(settling);
    } else if (event->type() == QEvent::Resize && !settling.empty()) {
        // After the splitter has shared out the new size itself.
        QTimer::singleShot(0, this, [this, apply] { apply(settling); });
    }
    return false;
}

// Sets a pane's size now or, before the first show, stores it for later; both count as success.
// Fails only for fewer than two panes, an invalid index or a negative size. Without a default for
// the pane, a size below the minimum is used as it is.
bool SetSplitterPane(QSplitter* splitter, int pane, int size)
{
    if (splitter->count() < 2 || pane < 0 || pane >= splitter->count() || size < 0)
        return false;
    SplitterMemory* memory = SplitterMemory::Of(splitter, true);
    // A stored size too small to show the pane (a split saved before it was
    // ever laid out) gives way to the default.
    if (size < kMinimumPaneExtent) {
        if (const auto def = memory->DefaultSize(pane))
            size = *def;
    }
    if (memory->shown) {
        // A split given now replaces the one kept from the start.
        memory->settling.erase(pane);
        ApplySplitterPane(splitter, pane, size);
    } else
        memory->pending[pane] = size;
    return true;
}

// Before the first show the order is pending size, then default, then the splitter's own sizes;
// afterwards only the splitter's own count. A splitter without a memory is read directly. Empty
// for an index that is not a pane.
std::optional<int> SplitterPaneSize(QSplitter* splitter, int pane)
{
    if (const SplitterMemory* memory = SplitterMemory::Of(splitter, false); memory && !memory->shown) {
        const auto it = memory->pending.find(pane);
        if (it != memory->pending.end())
            return it->second;
        if (const auto def = memory->DefaultSize(pane))
            return def;
    }
    const QList<int> sizes = splitter->sizes();
    if (pane < 0 || pane >= sizes.size())
        return std::nullopt;
    return sizes[pane];
}

// Needs a widget: the cast result is used unchecked, which the registration for QWidget
// guarantees. A font button hands out its own record, while any other widget has one built from
// its font and its window text colour.
ZqFontRecord FontRecordOf(QObject* o)
{
    if (auto* b = As<ZqFontButton>(o))
        return b->FontRecord();
    auto* w = As<QWidget>(o);
    return ZqFontRecord::FromQFont(w->font(), w->palette().color(QPalette::WindowText));
}

void SetFontRecordOf(QObject* o, const ZqFontRecord& r)
{
    if (auto* b = As<ZqFontButton>(o)) {
        b->SetFontRecord(r);
        return;
    }
    auto* w = As<QWidget>(o);
    w->setFont(r.ToQFont());
    const QColor c = r.ToQColor();
    // A record whose colour converts to no valid QColor changes the font only and leaves the
    // palette as it was.
    if (c.isValid()) {
        QPalette pal = w->palette();
        // Widgets draw their text with different roles: labels with WindowText, edits with Text
        // and buttons with ButtonText. Setting all three makes the colour take effect whichever
        // kind this is.
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            pal.setColor(role, c);
        w->setPalette(pal);
    }
}

// One Font.* field: how it reads from a record and how a value goes into one.
void AddFontAdapters(std::vector<Adapter>& list, const QMetaObject* cls)
{
    using Get = std::function<TrsValue(const ZqFontRecord&)>;
    using Set = std::function<bool(ZqFontRecord&, const TrsValue&)>;
    // Wraps a field's two functions into an adapter that works on the object. A write reads the
    // whole record, changes one field and writes the record back, so the Font.* entries of one
    // object can arrive one by one without losing each other. If the field does not convert, the
    // object is not touched.
    auto add = [&](const char* field, Get get, Set set) {
        list.push_back({cls, std::string("Font.") + field,
                        [get](QObject* o) -> std::optional<TrsValue> { return get(FontRecordOf(o)); },
                        [set](QObject* o, const TrsValue& v) {
                            ZqFontRecord r = FontRecordOf(o);
                            if (!set(r, v))
                                return false;
                            SetFontRecordOf(o, r);
                            return true;
                        }});
    };
    // For fields that are plain integers, reached through a member pointer. Reading clamps and
    // writing rejects: a Charset of 300 in a record is saved as 255, but a stored 300 is refused
    // and the record keeps its value.
    auto intField = [&](const char* field, int ZqFontRecord::*member, int64_t min, int64_t max) {
        // Written within the range the reader accepts, so what is saved loads again.
        add(
            field,
            [member, min, max](const ZqFontRecord& r) {
                return TrsValue::Integer(static_cast<int32_t>(std::clamp<int64_t>(r.*member, min, max)));
            },
            [member, min, max](ZqFontRecord& r, const TrsValue& v) {
                const auto n = ToInt(v, min, max);
                if (n)
                    r.*member = *n;
                return n.has_value();
            });
    };
    intField("Charset", &ZqFontRecord::Charset, 0, 255);
    add(
        "Color", [](const ZqFontRecord& r) { return TrsValue::Integer(r.Color); },
        [](ZqFontRecord& r, const TrsValue& v) {
            // Colours may also come as the unsigned number.
            const auto n =
                ToInt(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<uint32_t>::max());
            if (n)
                r.Color = static_cast<int32_t>(*n);
            return n.has_value();
        });
    intField("Height", &ZqFontRecord::Height, -ZqFontRecord::MaxHeight, ZqFontRecord::MaxHeight);
    add(
        "Name", [](const ZqFontRecord& r) { return TrsValue::String(r.Name); },
        [](ZqFontRecord& r, const TrsValue& v) {
            r.Name = v.AsText();
            return true;
        });
    intField("Orientation", &ZqFontRecord::Orientation, std::numeric_limits<int32_t>::min(),
             std::numeric_limits<int32_t>::max());
    add(
        "Pitch", [](const ZqFontRecord& r) { return TrsValue::String(r.PitchText()); },
        [](ZqFontRecord& r, const TrsValue& v) {
            const auto p = ZqFontRecord::ParsePitchText(v.AsText());
            if (p)
                r.FontPitch = *p;
            return p.has_value();
        });
    add(
        "Size", [](const ZqFontRecord& r) { return TrsValue::Integer(r.Size()); },
        [](ZqFontRecord& r, const TrsValue& v) {
            // Bounds the size before it reaches SetSize; anything beyond 100000 either way is
            // refused.
            const auto n = ToInt(v, -100000, 100000);
            if (n)
                r.SetSize(*n);
            return n.has_value();
        });
    add(
        "Style", [](const ZqFontRecord& r) { return TrsValue::String(r.StyleText()); },
        [](ZqFontRecord& r, const TrsValue& v) {
            const auto s = ZqFontRecord::ParseStyleText(v.AsText());
            if (s)
                r.Styles = *s;
            return s.has_value();
        });
}

// One pair of functions for each class with isChecked and setChecked. These classes share no
// common base that has both, hence a template with one registration per class.
template <class W> void AddChecked(std::vector<Adapter>& list)
{
    list.push_back({&W::staticMetaObject, "Checked",
                    [](QObject* o) -> std::optional<TrsValue> { return BoolValue(As<W>(o)->isChecked()); },
                    [](QObject* o, const TrsValue& v) {
                        const auto b = ToBool(v);
                        if (b)
                            As<W>(o)->setChecked(*b);
                        return b.has_value();
                    }});
}

std::vector<Adapter> BuiltInAdapters()
{
    std::vector<Adapter> list;
    // Font buttons keep the whole record; other widgets map it onto their QFont.
    AddFontAdapters(list, &QWidget::staticMetaObject);
    AddChecked<QAbstractButton>(list);
    AddChecked<QGroupBox>(list);
    AddChecked<QAction>(list);

    // An index stored for a list that does not have it (no items yet, or fewer):
    // kept while nothing is selected, so that saving writes back what was loaded.
    list.push_back({&QComboBox::staticMetaObject, "ItemIndex",
                    [](QObject* o) -> std::optional<TrsValue> {
                        auto* c = As<QComboBox>(o);
                        if (const auto stored = ZQ_StoredItemIndex(c))
                            return TrsValue::Integer(*stored);
                        return TrsValue::Integer(c->currentIndex());
                    },
                    [](QObject* o, const TrsValue& v) {
                        auto* c = As<QComboBox>(o);
                        const auto n = ToInt(v);
                        if (!n)
                            return false;
                        // For a list of two items, a stored 3 is kept in the property and nothing
                        // is selected, so reading gives 3 again. A stored 1 selects the second
                        // item and drops any kept index. A negative value drops it too and selects
                        // nothing, so reading gives -1.
                        const bool inList = *n >= 0 && *n < c->count();
                        // An invalid QVariant removes the dynamic property. It is set before the
                        // index changes, so code reacting to that change already finds the right
                        // stored index.
                        c->setProperty(kStoredIndex, inList || *n < 0 ? QVariant() : QVariant(*n));
                        // An index outside the list selects nothing, as on Windows.
                        c->setCurrentIndex(inList ? *n : -1);
                        return true;
                    }});
    list.push_back(
        {&QComboBox::staticMetaObject, "Text",
         [](QObject* o) -> std::optional<TrsValue> { return StringValue(As<QComboBox>(o)->currentText()); },
         [](QObject* o, const TrsValue& v) {
             auto* c = As<QComboBox>(o);
             // A list that cannot be edited can only select an existing item. The match ignores
             // case, and a text that is not in the list gives -1, which clears the selection; the
             // write still counts as applied.
             if (c->isEditable())
                 c->setEditText(ToQString(v));
             else
                 c->setCurrentIndex(c->findText(ToQString(v), Qt::MatchFixedString));
             return true;
         }});
    list.push_back({&QComboBox::staticMetaObject, "Items",
                    [](QObject* o) -> std::optional<TrsValue> {
                        auto* c = As<QComboBox>(o);
                        QStringList items;
                        for (int i = 0; i < c->count(); ++i)
                            items << c->itemText(i);
                        return TrsValue::String(ZQ_JoinSettingsLines(items));
                    },
                    [](QObject* o, const TrsValue& v) {
                        // New items leave nothing selected and the edit text empty;
                        // the text or index entry that follows fills them in.
                        auto* c = As<QComboBox>(o);
                        c->clear();
                        c->addItems(ZQ_SplitSettingsLines(v.AsText()));
                        // Qt selects the first item by itself when items are added to an empty
                        // combo box, which would look like a choice somebody made.
                        c->setCurrentIndex(-1);
                        return true;
                    }});
    // Both names serve the same text, so a plain line edit can stand in for either kind of entry.
    for (const char* prop : {"Text", "Path"}) {
        list.push_back(
            {&QLineEdit::staticMetaObject, prop,
             [](QObject* o) -> std::optional<TrsValue> { return StringValue(As<QLineEdit>(o)->text()); },
             [](QObject* o, const TrsValue& v) {
                 As<QLineEdit>(o)->setText(ToQString(v));
                 return true;
             }});
    }
    list.push_back({&QPlainTextEdit::staticMetaObject, "Lines",
                    [](QObject* o) -> std::optional<TrsValue> {
                        // Splitting and joining again turns the editor's LF breaks into CR LF and
                        // ends the last line too: "a", LF, "b" is stored as "a", CR LF, "b", CR
                        // LF.
                        return TrsValue::String(ZQ_JoinSettingsLines(
                            ZQ_SplitSettingsLines(As<QPlainTextEdit>(o)->toPlainText().toStdString())));
                    },
                    [](QObject* o, const TrsValue& v) {
                        As<QPlainTextEdit>(o)->setPlainText(
                            ZQ_SplitSettingsLines(v.AsText()).join(QLatin1Char('\n')));
                        return true;
                    }});
    list.push_back(
        {&QSpinBox::staticMetaObject, "Value",
         [](QObject* o) -> std::optional<TrsValue> { return TrsValue::Integer(As<QSpinBox>(o)->value()); },
         [](QObject* o, const TrsValue& v) {
             // Only the conversion is checked here. The spin box itself limits the number to its
             // range, so 500 in a box that goes up to 100 becomes 100 and still counts as applied.
             const auto n = ToInt(v);
             if (n)
                 As<QSpinBox>(o)->setValue(*n);
             return n.has_value();
         }});
    for (const char* prop : {"Position", "Value"}) {
        list.push_back({&QAbstractSlider::staticMetaObject, prop,
                        [](QObject* o) -> std::optional<TrsValue> {
                            return TrsValue::Integer(As<QAbstractSlider>(o)->value());
                        },
                        [](QObject* o, const TrsValue& v) {
                            const auto n = ToInt(v);
                            if (n)
                                As<QAbstractSlider>(o)->setValue(*n);
                            return n.has_value();
                        }});
    }
    list.push_back({&QKeySequenceEdit::staticMetaObject, "HotKey",
                    [](QObject* o) -> std::optional<TrsValue> {
                        const QKeySequence seq = As<QKeySequenceEdit>(o)->keySequence();
                        // Only the first key combination of a sequence is stored; an empty
                        // sequence is stored as 0, which the setter turns back into an empty one.
                        return TrsValue::Integer(seq.isEmpty() ? 0 : ZQ_QtKeyToWindowsShortCut(seq[0]));
                    },
                    [](QObject* o, const TrsValue& v) {
                        // A shortcut number has 16 bits, so anything beyond 0xFFFF or below zero
                        // is refused.
                        const auto n = ToInt(v, 0, 0xFFFF);
                        if (!n)
                            return false;
                        auto* e = As<QKeySequenceEdit>(o);
                        if (*n == 0) {
                            e->clear();
                            return true;
                        }
                        const QKeyCombination key = ZQ_WindowsShortCutToQtKey(*n);
                        // A number with no Qt key for it leaves the edit's present shortcut alone.
                        if (key.key() == Qt::Key_unknown)
                            return false;
                        e->setKeySequence(QKeySequence(key));
                        return true;
                    }});
    list.push_back(
        {&ZqPathEdit::staticMetaObject, "Path",
         [](QObject* o) -> std::optional<TrsValue> { return StringValue(As<ZqPathEdit>(o)->Path()); },
         [](QObject* o, const TrsValue& v) {
             As<ZqPathEdit>(o)->SetPath(ToQString(v));
             return true;
         }});
    // The setter accepts the signed and the unsigned form of a colour number; reading gives the
    // signed one.
    list.push_back({&ZqColorPickCombo::staticMetaObject, "ActiveColor",
                    [](QObject* o) -> std::optional<TrsValue> {
                        return TrsValue::Integer(As<ZqColorPickCombo>(o)->ActiveColor());
                    },
                    [](QObject* o, const TrsValue& v) {
                        const auto n = ToInt(v, std::numeric_limits<int32_t>::min(),
                                             std::numeric_limits<uint32_t>::max());
                        if (n)
                            As<ZqColorPickCombo>(o)->SetActiveColor(static_cast<int32_t>(*n));
                        return n.has_value();
                    }});
    // An empty or unknown stored page keeps the current one.
    list.push_back({&ZqPageControl::staticMetaObject, "ActivePage",
                    [](QObject* o) -> std::optional<TrsValue> {
                        QWidget* page = As<ZqPageControl>(o)->ActivePage();
                        return StringValue(page ? page->objectName() : QString());
                    },
                    [](QObject* o, const TrsValue& v) {
                        auto* pc = As<ZqPageControl>(o);
                        const QString name = ToQString(v);
                        // FindPage is not asked for an empty name. Either way the write reports
                        // success, so an unknown page does not count as a conversion error.
                        if (QWidget* page = name.isEmpty() ? nullptr : pc->FindPage(name))
                            pc->SetActivePage(page);
                        return true;
                    }});
    // Pages are matched by exact object name, not by tab title, so translated titles do not affect
    // it. Pages need distinct names: the first match is taken.
    list.push_back({&QTabWidget::staticMetaObject, "ActivePage",
                    [](QObject* o) -> std::optional<TrsValue> {
                        QWidget* page = As<QTabWidget>(o)->currentWidget();
                        return StringValue(page ? page->objectName() : QString());
                    },
                    [](QObject* o, const TrsValue& v) {
                        auto* tabs = As<QTabWidget>(o);
                        const QString name = ToQString(v);
                        for (int i = 0; !name.isEmpty() && i < tabs->count(); ++i) {
                            if (tabs->widget(i)->objectName() == name) {
                                tabs->setCurrentIndex(i);
                                break;
                            }
                        }
                        return true;
                    }});
    list.push_back({&QSplitter::staticMetaObject, "SplitterPos",
                    [](QObject* o) -> std::optional<TrsValue> {
                        // The position of the splitter is the size of its first pane, so this
                        // entry and that pane's own Width or Height set the same thing.
                        const std::optional<int> size = SplitterPaneSize(As<QSplitter>(o), 0);
                        if (!size)
                            return std::nullopt;
                        return TrsValue::Integer(*size);
                    },
                    [](QObject* o, const TrsValue& v) {
                        const auto n = ToInt(v);
                        return n && SetSplitterPane(As<QSplitter>(o), 0, *n);
                    }});
    // Registers both directions with the same code; the captured flag tells them apart.
    for (const bool height : {true, false}) {
        list.push_back({&QWidget::staticMetaObject, height ? "Height" : "Width",
                        [height](QObject* o) -> std::optional<TrsValue> {
                            auto* w = As<QWidget>(o);
                            auto* splitter = qobject_cast<QSplitter*>(w->parentWidget());
                            // A vertical splitter stacks its panes, so it rules their height, and
                            // a horizontal one their width. Only in that direction is the pane
                            // size used: in a vertical splitter "Height" goes through the splitter
                            // and "Width" reads the widget itself.
                            if (splitter && (splitter->orientation() == Qt::Vertical) == height) {
                                if (const auto size = SplitterPaneSize(splitter, splitter->indexOf(w)))
                                    return TrsValue::Integer(*size);
                            }
                            return TrsValue::Integer(height ? w->height() : w->width());
                        },
                        [height](QObject* o, const TrsValue& v) {
                            auto* w = As<QWidget>(o);
                            const auto n = ToInt(v, 0, 100000);
                            if (!n)
                                return false;
                            // In a splitter the pane's size is what sticks.
                            auto* splitter = qobject_cast<QSplitter*>(w->parentWidget());
                            if (splitter && (splitter->orientation() == Qt::Vertical) == height)
                                return SetSplitterPane(splitter, splitter->indexOf(w), *n);
                            if (height)
                                w->resize(w->width(), *n);
                            else
                                w->resize(*n, w->height());
                            return true;
                        }});
    }
    return list;
}

// Built on first use, so adapters can be registered even from static initialisers of other files
// without depending on the order in which those run.
std::vector<Adapter>& Registry()
{
    static std::vector<Adapter> registry = BuiltInAdapters();
    return registry;
}

// The first match wins, whatever the distance between the classes: an adapter registered later for
// QWidget comes before a built-in one for a derived class. The pointer goes into the registry's
// vector and is invalid after the next registration. The object must not be null.
const Adapter* FindAdapter(QObject* object, const std::string& property)
{
    const QMetaObject* mo = object->metaObject();
    for (const Adapter& a : Registry()) {
        if (strcasecmp(a.property.c_str(), property.c_str()) == 0 && mo->inherits(a.cls))
            return &a;
    }
    return nullptr;
}

// The shape in which a value is stored when no adapter serves it and the plain Qt property is
// used.
enum class Kind { Boolean, Integer, Lines, Text };

// Decides by name alone, without regard to case; a name in none of the lists is text. Some names
// here have adapters as well, but those cover certain classes only, and other objects with such a
// property end up here.
Kind KindOf(const std::string& property)
{
    for (const char* p : {"Checked", "Visible", "Enabled"}) {
        if (strcasecmp(p, property.c_str()) == 0)
            return Kind::Boolean;
    }
    for (const char* p : {"ItemIndex", "Value", "Position", "HotKey", "ActiveColor", "SplitterPos", "Height",
                          "Width", "Left", "Top"}) {
        if (strcasecmp(p, property.c_str()) == 0)
            return Kind::Integer;
    }
    for (const char* p : {"Items", "Lines"}) {
        if (strcasecmp(p, property.c_str()) == 0)
            return Kind::Lines;
    }
    return Kind::Text;
}

// The Qt property standing in for a VCL one: "HotKey" -> "hotKey".
QMetaProperty QtPropertyFor(QObject* object, const std::string& property)
{
    if (property.empty() || property.find('.') != std::string::npos)
        return {};
    std::string name = property;
    name[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
    const QMetaObject* mo = object->metaObject();
    const int index = mo->indexOfProperty(name.c_str());
    return index < 0 ? QMetaProperty() : mo->property(index);
}

} // namespace

// Empty lines inside the text are kept: "a", CR LF, CR LF, "b" gives "a", "" and "b". An empty
// text gives an empty list.
QStringList ZQ_SplitSettingsLines(const std::string& text)
{
    QStringList lines;
    const QString s = QString::fromStdString(text);
    QString line;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines << line;
            line.clear();
            // Skips the LF of a CR LF pair, which would otherwise count as a second break and add
            // an empty line.
            if (c == QLatin1Char('\r') && i + 1 < s.size() && s[i + 1] == QLatin1Char('\n'))
                ++i;
        } else {
            line += c;
        }
    }
    // A last line without a break still counts; after a final break the buffer is empty and
    // nothing is added.
    if (!line.isEmpty())
        lines << line;
    return lines;
}

// Because the last line is ended too, empty lines at the end survive the way back: "a" and ""
// become "a" with two line breaks, which splits into the same two lines. An empty list gives an
// empty text.
std::string ZQ_JoinSettingsLines(const QStringList& lines)
{
    std::string text;
    for (const QString& line : lines)
        text += line.toStdString() + "\r\n";
    return text;
}

void ZQ_RegisterPropertyAdapter(const QMetaObject* cls, const std::string& property, TrsPropertyGetter get,
                                TrsPropertySetter set)
{
    std::vector<Adapter>& r = Registry();
    // Put at the front, so among several matching adapters the latest one registered is used. This
    // moves the vector's entries, so a getter or setter must not register adapters while it runs.
    r.insert(r.begin(), Adapter{cls, property, std::move(get), std::move(set)});
}

// Empty for a null object, for a property that neither way can read, and when the adapter itself
// has no value. Once an adapter matches, its answer is final and the Qt property is not tried.
// "Enabled" on a widget has no built-in adapter: the property "enabled" is read and given as
// "True" or "False".
std::optional<TrsValue> ZQ_ReadVclProperty(QObject* object, const std::string& property)
{
    if (!object)
        return std::nullopt;
    if (const Adapter* a = FindAdapter(object, property))
        return a->get(object);
    const QMetaProperty p = QtPropertyFor(object, property);
    if (!p.isValid() || !p.isReadable())
        return std::nullopt;
    const QVariant v = p.read(object);
    switch (KindOf(property)) {
    case Kind::Boolean:
        return BoolValue(v.toBool());
    case Kind::Integer:
        return TrsValue::Integer(v.toInt());
    case Kind::Lines:
        return TrsValue::String(ZQ_JoinSettingsLines(v.toStringList()));
    case Kind::Text:
        break;
    }
    return StringValue(v.toString());
}

// NoAdapter means there is no way to set the property, Unconvertible that there is one but it did
// not take the value. The latter covers more than bad numbers: SplitterPos on a splitter with a
// single pane is refused as well.
TrsPropertyResult ZQ_WriteVclProperty(QObject* object, const std::string& property, const TrsValue& value)
{
    if (!object)
        return TrsPropertyResult::NoAdapter;
    if (const Adapter* a = FindAdapter(object, property))
        return a->set(object, value) ? TrsPropertyResult::Applied : TrsPropertyResult::Unconvertible;
    const QMetaProperty p = QtPropertyFor(object, property);
    if (!p.isValid() || !p.isWritable())
        return TrsPropertyResult::NoAdapter;
    // Stays invalid when a boolean or integer does not convert, which the check after the switch
    // turns into Unconvertible before anything is written.
    QVariant v;
    switch (KindOf(property)) {
    case Kind::Boolean:
        if (const auto b = ToBool(value))
            v = *b;
        break;
    case Kind::Integer:
        if (const auto n = ToInt(value))
            v = *n;
        break;
    case Kind::Lines:
        v = ZQ_SplitSettingsLines(value.AsText());
        break;
    case Kind::Text:
        v = ToQString(value);
        break;
    }
    if (!v.isValid() || !p.write(object, v))
        return TrsPropertyResult::Unconvertible;
    return TrsPropertyResult::Applied;
}

// Needs a splitter that exists and one size per pane, otherwise the fallback to the default split
// is not used. Calling it before the first show matters: only then do reads return these sizes as
// given, and only then do stored sizes wait in pending, untouched by the setSizes call here.
void ZQ_SetSplitterDefaultSizes(QSplitter* splitter, const QList<int>& sizes)
{
    SplitterMemory::Of(splitter, true)->defaults = sizes;
    splitter->setSizes(sizes);
}

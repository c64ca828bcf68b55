#pragma once

#include "app/buttons/TZqHotkeyIndexMapper.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TFieldFile;
class ZqGlobalHotkeys;

// A bar of buttons described in text, one button a line (see
// ZqButtonDefinitions.h). The bar builds the buttons, lays out those of the
// row, registers their hot keys, recomputes which are visible and usable, and
// hands the whole line of a clicked button (or pressed hot key) to its owner.
class TZqButtonVector {
public:
    // Receives a parsed line; may lower visible or enabled.
    using CheckVisibilityHook = std::function<void(const TFieldFile& line, bool& visible, bool& enabled)>;
    // Receives the line, the hot-key code (0 for a click) and a flag the bar
    // passes as false.
    using TriggerActionHook = std::function<int(const std::string& line, unsigned code, bool flag)>;

    TZqButtonVector();
    ~TZqButtonVector();
    TZqButtonVector(const TZqButtonVector&) = delete;
    TZqButtonVector& operator=(const TZqButtonVector&) = delete;

    // Parent of buttons placed with "x" and "y"; null puts every button in the row.
    QWidget* OwnerForm = nullptr;
    // Holds the buttons of the row.
    QWidget* RowPanel = nullptr;
    std::vector<QPointer<QWidget>> Controls;
    std::vector<std::string> Definitions;
    std::vector<std::string> ClassNames;
    int DefaultWidth = 0;
    int DefaultHeight = 0;
    int Margin = 0;
    std::string PictureFolder;
    std::string PictureConfigFolder;
    std::string DefinitionText;
    // Font (and text colour) of the captions; not owned.
    const QWidget* ButtonFont = nullptr;
    ZqGlobalHotkeys* HotKeys = nullptr;
    bool OwnsHotKeys = false;
    bool HotKeysSuspended = false;
    TZqHotkeyIndexMapper HotkeyMapper;
    CheckVisibilityHook OnCheckVisibility;
    TriggerActionHook OnTriggerAction;

    void SetImageFolders(const std::string& pictureFolder, const std::string& configFolder);
    void SetDefinitionText(const std::string& text) { DefinitionText = text; }
    // Creates the bar's own hot-key manager: the given one, or without one the
    // system's.
    void CreateHotKeyManager(std::unique_ptr<ZqGlobalHotkeys> manager = nullptr);

    void BuildButtons();
    void DestroyButtons();
    // Visible and usable buttons of the row.
    int UpdateButtonStates();
    void ResizeContainer(QWidget* outerPanel);
    void InvalidateButtons();
    void SuspendHotKeys();
    void ResumeHotKeys();

    void GetButtonState(const TFieldFile& line, bool& visible, bool& enabled) const;
    void RegisterHotKey(const std::string& text, int index);
    int FindIndexOfHotKey(int code) const;
    int TriggerHotKey(int code, bool flag);
    int TriggerAction(std::string line, unsigned code, bool flag);
    void ButtonClick(QObject* sender);
    void HotKeyPressed(int code);

    QWidget* FindControlByField(const std::string& item, const std::string& value) const;
    QWidget* FindControlById(const std::string& id) const { return FindControlByField("id", id); }
    int GetLeftAlignedWidth() const;
    // True for a control laid out in the row (not placed with "x" and "y").
    bool IsInRow(const QWidget* control) const;
    void FreeAll();

private:
    QWidget* CreateControl(const TFieldFile& line, const std::string& kind, const QString& caption,
                           const std::string& picture, QSize& minimum) const;
    void PrepareRowLayout();
    // Above zero while a line runs: buttons are then freed later, never
    // inside their own click.
    int TriggerDepth = 0;
};

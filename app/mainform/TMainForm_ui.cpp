/*
 * Builds the main window's widgets, menus and timers and connects them to the form's handlers.
 * BuildUi is the entry: it lays out the splitters and tab pages, calls BuildMenus, BuildTimers and
 * BuildBrowser, then sets the tab order and the F1 shortcuts. The order counts, because later
 * steps use members that earlier ones create, and some signals are connected late so that building
 * the window does not set off their handlers. Qt parents own the widgets, and object names are
 * more than labels, since settings are found by them. SelectPage switches between the finished
 * pages.
 */
#include "app/mainform/TMainForm.h"

#include "app/settings/TrsPropertyAdapters.h"
#include "app/settings/ZqPathEdit.h"
#include "media/ThumbnailView.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// The parent owns the new widget and deletes it, so callers keep plain pointers.
QWidget* namedWidget(const char* name, QWidget* parent)
{
    auto* w = new QWidget(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

// A history combo box: the operator types a text, earlier texts stay as items.
QComboBox* historyCombo(const char* name, QWidget* parent)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->setEditable(true);
    // Without this, Enter in the field would make Qt add the typed text as an item by itself; the
    // list is left to the code that keeps the history.
    c->setInsertPolicy(QComboBox::NoInsert);
    c->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return c;
}

} // namespace

void TMainForm::BuildUi()
{
    setMinimumSize(640, 480);
    resize(824, 645);

    // The top media folder's field sits above the panes.
    auto* frame = new QWidget(this);
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(2, 2, 2, 0);
    frameLayout->setSpacing(2);
    JamPathEditTopMediaFolderMain = new ZqPathEdit(ZqPathEdit::Mode::Folder, frame);
    JamPathEditTopMediaFolderMain->setObjectName(QStringLiteral("JamPathEditTopMediaFolderMain"));
    JamPathEditTopMediaFolderMain->setEnabled(false);
    frameLayout->addWidget(JamPathEditTopMediaFolderMain);
    auto* main = new QSplitter(Qt::Horizontal, frame);
    main->setObjectName(QStringLiteral("acSplitterPanelMain"));
    // The stretch of 1 gives the panes all spare height, while the folder field keeps its own.
    frameLayout->addWidget(main, 1);
    // A widget created with a splitter as its parent becomes its next pane without an addWidget
    // call. The order of creation is therefore the order on the screen: this splitter is pane 0 of
    // main and PageControlMain, made further down, is pane 1.
    auto* left = new QSplitter(Qt::Vertical, main);
    left->setObjectName(QStringLiteral("acSplitterPanelLeft"));
    left->setMinimumWidth(80);
    acSplitterPanelLeft = left;
    // The tree is made first and so stands above the thumbnails. Both panes stay empty until
    // BuildBrowser receives them near the end.
    QWidget* folderTreePane = namedWidget("PanelFolderTree", left);
    QWidget* thumbnailPane = namedWidget("PanelThumbnails", left);

    PageControlMain = new QTabWidget(main);
    PageControlMain->setObjectName(QStringLiteral("PageControlMain"));
    // The parent alone does not make this a tab; the addTab calls further down do, and they also
    // fix the order of the pages.
    TabSheetMediaFileViewer = namedWidget("TabSheetMediaFileViewer", PageControlMain);
    // The notes panel sits below the viewer pages in a splitter, so its height
    // is the operator's to choose and is kept in the settings.
    auto* viewerSplit = new QSplitter(Qt::Vertical, TabSheetMediaFileViewer);
    viewerSplit->setObjectName(QStringLiteral("SplitterMediaFileNotes"));
    PageControlMediaFile = new QTabWidget(viewerSplit);
    PageControlMediaFile->setObjectName(QStringLiteral("PageControlMediaFile"));
    PanelMediaFileNotes = namedWidget("PanelMediaFileNotes", viewerSplit);
    PanelMediaFileNotes->setMinimumHeight(40);
    auto* notesLayout = new QVBoxLayout(PanelMediaFileNotes);
    notesLayout->setContentsMargins(0, 0, 0, 0);
    LabelMediaFileNotes = new QLabel(QStringLiteral("Notes:"), PanelMediaFileNotes);
    LabelMediaFileNotes->setObjectName(QStringLiteral("LabelMediaFileNotes"));
    LabelMediaFileNotes->setWordWrap(true);
    notesLayout->addWidget(LabelMediaFileNotes);
    RichEditMediaFileNotes = new QPlainTextEdit(PanelMediaFileNotes);
    RichEditMediaFileNotes->setObjectName(QStringLiteral("RichEditMediaFileNotes"));
    RichEditMediaFileNotes->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab types a tab character into the notes instead of moving the focus on.
    RichEditMediaFileNotes->setTabChangesFocus(false);
    notesLayout->addWidget(RichEditMediaFileNotes);
    // Neither pane can be dragged down to nothing; the notes stop at their minimum height of 40.
    viewerSplit->setChildrenCollapsible(false);
    // Pane 0, the viewer, has the only stretch factor above zero, so it takes the height gained
    // when the window grows and the notes keep theirs.
    viewerSplit->setStretchFactor(0, 1);
    // The default is 480 to 80, six parts viewer to one part notes.
    ZQ_SetSplitterDefaultSizes(viewerSplit, {480, 80});
    auto* viewerLayout = new QVBoxLayout(TabSheetMediaFileViewer);
    viewerLayout->setContentsMargins(0, 0, 0, 0);
    viewerLayout->addWidget(viewerSplit);
    BuildViewerPages();
    // Connected after the pages are built, so text set in the field before this point does not
    // count as an edit by the operator.
    connect(RichEditMediaFileNotes, &QPlainTextEdit::textChanged, this,
            &TMainForm::RichEditMediaFileNotesChange);

    TabSheetLiveVideo = namedWidget("TabSheetLiveVideo", PageControlMain);
    TabSheetSecondaryVideo = namedWidget("TabSheetSecondaryVideo", PageControlMain);
    TabSheetProjectOptions = namedWidget("TabSheetProjectOptions", PageControlMain);
    TabSheetSecondaryPlayer = namedWidget("TabSheetSecondaryPlayer", PageControlMain);
    PanelLiveIdentifier = namedWidget("PanelLiveIdentifier", TabSheetLiveVideo);
    auto* liveLayout = new QVBoxLayout(TabSheetLiveVideo);
    BuildLiveVideoPage(liveLayout);
    BuildOperatorButtonPanels(liveLayout);
    // Added after the two Build calls, so the identifier row comes below whatever they put into
    // the same layout.
    liveLayout->addWidget(PanelLiveIdentifier);
    auto* liveIdLayout = new QFormLayout(PanelLiveIdentifier);
    ComboBoxLiveIdentifier = historyCombo("ComboBoxLiveIdentifier", PanelLiveIdentifier);
    liveIdLayout->addRow(QStringLiteral("Identifier:"), ComboBoxLiveIdentifier);
    // Stored with the main window's settings but shown nowhere; it keeps its
    // stored index so that a save writes the value back.
    ComboBoxPromptIdentifier = new QComboBox(PanelLiveIdentifier);
    ComboBoxPromptIdentifier->setObjectName(QStringLiteral("ComboBoxPromptIdentifier"));
    // The box is in no layout. An explicit hide also keeps Qt from showing it together with its
    // parent panel.
    ComboBoxPromptIdentifier->hide();

    auto* secondaryLayout = new QFormLayout(TabSheetSecondaryVideo);
    CheckBoxShowSecondaryDisplay = new QCheckBox(
        QStringLiteral("Show secondary (full screen) video display; requires multiple monitors."),
        TabSheetSecondaryVideo);
    CheckBoxShowSecondaryDisplay->setObjectName(QStringLiteral("CheckBoxShowSecondaryDisplay"));
    ComboBoxSecondaryMonitorId = new QComboBox(TabSheetSecondaryVideo);
    ComboBoxSecondaryMonitorId->setObjectName(QStringLiteral("ComboBoxSecondaryMonitorId"));
    // The items run from "0" to "15", so an item's text equals its index. Qt selects the first
    // item added to an empty box, which is why the index is reset after the loop and not before
    // it.
    for (int i = 0; i < 16; ++i)
        ComboBoxSecondaryMonitorId->addItem(QString::number(i));
    // No monitor is chosen until the settings or the operator choose one.
    ComboBoxSecondaryMonitorId->setCurrentIndex(-1);
    secondaryLayout->addRow(CheckBoxShowSecondaryDisplay);
    secondaryLayout->addRow(QStringLiteral("Monitor:"), ComboBoxSecondaryMonitorId);

    auto* projectLayout = new QFormLayout(TabSheetProjectOptions);
    ComboBoxQuickIdentifier = historyCombo("ComboBoxQuickIdentifier", TabSheetProjectOptions);
    projectLayout->addRow(QStringLiteral("Identifier:"), ComboBoxQuickIdentifier);
    ComboBoxTextOverlayProject = historyCombo("ComboBoxTextOverlayProject", TabSheetProjectOptions);
    // A row made of a single widget spans both columns of the form, so the long caption and the
    // field below it get the full width.
    projectLayout->addRow(
        new QLabel(QStringLiteral("Custom project text to show in secondary monitor text overlay"),
                   TabSheetProjectOptions));
    projectLayout->addRow(ComboBoxTextOverlayProject);

    PageControlMain->addTab(TabSheetMediaFileViewer, QStringLiteral("Media File Viewer"));
    PageControlMain->addTab(TabSheetLiveVideo, QStringLiteral("Live Camera Video"));
    PageControlMain->addTab(TabSheetSecondaryVideo, QStringLiteral("Secondary Video"));
    PageControlMain->addTab(TabSheetProjectOptions, QStringLiteral("Project Options"));
    PageControlMain->addTab(TabSheetSecondaryPlayer, QStringLiteral("Secondary Player"));
    // The page is hidden, not left out: it keeps its place as index 4, and indexOf still finds it.
    // The call has to follow addTab, since before that the page has no index.
    PageControlMain->setTabVisible(PageControlMain->indexOf(TabSheetSecondaryPlayer), false);
    // Adding the first tab makes it current and emits currentChanged. Connecting after the tabs
    // are in keeps PageControlMainChange from running while the menus, timers and browser do not
    // exist yet.
    connect(PageControlMain, &QTabWidget::currentChanged, this, [this] { PageControlMainChange(); });

    // Pane 0 is the left splitter and pane 1 the tab pages; the higher factor favours the pages
    // when the window is widened.
    main->setStretchFactor(0, 1);
    main->setStretchFactor(1, 3);
    // The folder tree and thumbnails start with a quarter of the width; the
    // settings restore the user's own split.
    ZQ_SetSplitterDefaultSizes(main, {200, 600});
    // The thumbnails get twice the height of the folder tree by default.
    ZQ_SetSplitterDefaultSizes(left, {200, 400});
    // A restored split must never squeeze a pane away entirely.
    main->setChildrenCollapsible(false);
    left->setChildrenCollapsible(false);
    setCentralWidget(frame);

    StatusBarPanel0 = new ZqStatusPanel(this);
    // The object name differs from the member's name, so a search by name has to ask for
    // StatusBarPro.
    StatusBarPanel0->setObjectName(QStringLiteral("StatusBarPro"));
    statusBar()->addWidget(StatusBarPanel0, 1);

    BuildMenus();
    BuildTimers();
    // Has to come before the setTabOrder calls, which use JamShellTree and ImageEnMView.
    BuildBrowser(folderTreePane, thumbnailPane);
    // The tree and the strip are made last but sit first on the screen, and
    // the notes field behind the pages keeps Tab for itself: Tab goes from
    // the top folder's field to them before the pages.
    setTabOrder(JamPathEditTopMediaFolderMain->BrowseButton(), JamShellTree);
    // The two calls form a chain: each puts its second widget right after its first, giving browse
    // button, tree, thumbnails. The tree must be placed before it can serve as the start of the
    // next link.
    setTabOrder(JamShellTree, ImageEnMView);
    // Give the panes their real extent before the settings restore the split;
    // the window is not shown yet, so Qt would not lay it out by itself.
    layout()->activate();

    // F1, with any of Shift, Ctrl and Alt, toggles the secondary display from
    // anywhere in the window, before the focused control sees the key.
    for (int mods = 0; mods < 8; ++mods) {
        // The three low bits of mods choose the modifiers, so 0 to 7 covers every combination: 0
        // is plain F1, 5 is Shift+Alt+F1 and 7 has all three. A key sequence matches its modifiers
        // exactly, hence one shortcut for each.
        Qt::KeyboardModifiers m;
        if (mods & 1)
            m |= Qt::ShiftModifier;
        if (mods & 2)
            m |= Qt::ControlModifier;
        if (mods & 4)
            m |= Qt::AltModifier;
        auto* f1 = new QShortcut(QKeySequence(QKeyCombination(m, Qt::Key_F1)), this);
        f1->setContext(Qt::WindowShortcut);
        // There is no key event to hand over, so FormKeyDown gets null and has to go on accepting
        // it as a press of F1.
        connect(f1, &QShortcut::activated, this, [this] { FormKeyDown(nullptr); });
    }
}

void TMainForm::BuildMenus()
{
    // Adds an item that the menu owns. With a null handler the item is made but not connected
    // here, so a click does nothing until other code connects it.
    auto add = [this](QMenu* menu, const QString& caption, void (TMainForm::*handler)()) {
        QAction* a = menu->addAction(caption);
        if (handler)
            connect(a, &QAction::triggered, this, handler);
        return a;
    };

    MMenuFile = menuBar()->addMenu(QStringLiteral("&File"));
    MMenuItem_SelectNewTopDir =
        add(MMenuFile, QStringLiteral("Browse and select new top-level directory"), nullptr);
    MMenuFile->addSeparator();
    MMenuItem_CreateFolderHere = add(MMenuFile, QStringLiteral("Create new sub-folder here"), nullptr);
    MMenuFile->addSeparator();
    MMenuItem_ExploreAtMediaDirectory =
        add(MMenuFile, QStringLiteral("&Explore at current directory"), nullptr);
    MMenuItem_RefreshThumbnails =
        add(MMenuFile, QStringLiteral("Rescan current directory - refresh all thumbnails"), nullptr);
    MMenuFile->addSeparator();
    MMenuItem_Exit = add(MMenuFile, QStringLiteral("&Exit"), &TMainForm::MMenuItem_ExitClick);

    MMenuView = menuBar()->addMenu(QStringLiteral("&View"));
    // Runs each time the menu is about to open, so the handler can bring the items up to date
    // before they are seen.
    connect(MMenuView, &QMenu::aboutToShow, this, &TMainForm::MMenuItem_ViewClick);
    MMenuItem_ViewOptions =
        add(MMenuView, QStringLiteral("View &Options.."), &TMainForm::MMenuItem_ViewOptionsClick);
    // Qt flips the mark of a checkable item before it emits triggered, so the handler finds the
    // new state already set.
    MMenuItem_ViewOptions->setCheckable(true);
    MMenuView->addSeparator();
    MMenuItem_ViewRecording =
        add(MMenuView, QStringLiteral("F1 - View Full Screen"), &TMainForm::MMenuItem_ViewRecordingClick);
    MMenuItem_ViewRecording->setCheckable(true);
    MMenuItem_ViewRecording->setShortcut(QKeySequence(Qt::Key_F1));
    // While the item is hidden its F1 shortcut is inactive. Shown and enabled, it would compete
    // with the plain F1 shortcut made in BuildUi, and Qt activates neither of two shortcuts that
    // claim the same key.
    MMenuItem_ViewRecording->setVisible(false);
    MMenuView->addSeparator();
    MMenuItem_SortAlpha = add(MMenuView, QStringLiteral("Sort by: File name (alphabetical)"), nullptr);
    MMenuItem_SortAge = add(MMenuView, QStringLiteral("Sort by: File age (newer at bottom)"), nullptr);
    // The pair's check marks are settings: the saver finds them by name.
    MMenuItem_SortAlpha->setObjectName(QStringLiteral("MMenuItem_SortAlpha"));
    MMenuItem_SortAge->setObjectName(QStringLiteral("MMenuItem_SortAge"));
    MMenuItem_SortAlpha->setCheckable(true);
    MMenuItem_SortAge->setCheckable(true);
    // By age is the starting order. The pair is not put in an action group here, so checking one
    // item does not clear the other; code that changes the order has to set both marks.
    MMenuItem_SortAge->setChecked(true);
    MMenuView->addSeparator();
    AOItemsFlag = add(
        MMenuView, QStringLiteral("&Enabled Advanced Options (only available to internal builds)"), nullptr);
    AOItemsFlag->setObjectName(QStringLiteral("AOItemsFlag"));
    AOItemsFlag->setCheckable(true);
    AOItemsFlag->setChecked(true);
    AOItemsFlag->setVisible(false);
    // The handler inverts the mark itself, so the action must not toggle it first.
    connect(AOItemsFlag, &QAction::triggered, this, [this] {
        // Undoes Qt's own toggle. From a checked item, the click clears the mark, this line sets
        // it again, and AOItemsFlagClick then clears it, so one click makes one change.
        AOItemsFlag->setChecked(!AOItemsFlag->isChecked());
        AOItemsFlagClick();
    });

    MMenuItem_RunTool = menuBar()->addMenu(QStringLiteral("&Tools"));
    MMenuItem_RunTool->setObjectName(QStringLiteral("MMenuItem_RunTool"));
    // Marks the end of the generated items. FillToolsMenu inserts tool i at position i, so three
    // tools take positions 0 to 2 and push this separator to 3. An item placed above it would be
    // mixed in with the tools.
    MMenuItem_RunTool->addSeparator();
    // Sets the enabled state of the tool items afresh at each opening, by way of
    // UpdateToolsMenuEnabled.
    connect(MMenuItem_RunTool, &QMenu::aboutToShow, this, &TMainForm::MMenuItem_RunToolClick);
    // Fixed items like this one carry no click handler property, so a rebuild of the tools, which
    // removes items by that property, leaves them in place.
    MMenuItem_RescanTools = add(MMenuItem_RunTool, QStringLiteral("&Rescan tool directory"),
                                &TMainForm::MMenuItem_RescanToolsClick);
    MMenuItem_ManageToolFiles = add(MMenuItem_RunTool, QStringLiteral("Manage tool files"),
                                    &TMainForm::MMenuItem_ManageToolFilesClick);

    MMenuItem_Configurations = menuBar()->addMenu(QStringLiteral("&Configurations"));
    MMenuItem_Configurations->setObjectName(QStringLiteral("MMenuItem_Configurations"));
    // As in the Tools menu, FillMenuFromConfigEntries inserts its items from position 0, which
    // puts them above this separator.
    MMenuItem_Configurations->addSeparator();
    MMenuItem_ConfigurationsSaveAs =
        add(MMenuItem_Configurations, QStringLiteral("Save current confguration as.."),
            &TMainForm::MMenuItem_ConfigurationsSaveAsClick);
    MMenuItem_Configurations->addSeparator();
    MMenuItem_ManageConfigFiles = add(MMenuItem_Configurations, QStringLiteral("Manage configuration files"),
                                      &TMainForm::MMenuItem_ManageConfigFilesClick);

    MMenuHelp = menuBar()->addMenu(QStringLiteral("&Help"));
    MMenuItem_Contents = add(MMenuHelp, QStringLiteral("&Contents"), &TMainForm::MMenuItem_ContentsClick);
    MMenuHelp->addSeparator();
    MMenuItem_VisitWebsite =
        add(MMenuHelp, QStringLiteral("Visit &Website"), &TMainForm::MMenuItem_VisitWebsiteClick);
    MMenuItem_Forum = add(MMenuHelp, QStringLiteral("Visit &Forum"), &TMainForm::MMenuItem_ForumClick);
    MMenuItem_CheckForUpdates =
        add(MMenuHelp, QStringLiteral("Check for &Updates"), &TMainForm::MMenuItem_CheckForUpdatesClick);

    // The window owns this menu through the parent, and the tray is given a pointer to it below.
    // Its entries reuse the menu bar's handlers, apart from the one that restores the window.
    PopupMenuTray = new QMenu(this);
    PopupMenuTray->setObjectName(QStringLiteral("PopupMenuTray"));
    PopMenuItem_Restorefromtray = add(PopupMenuTray, QStringLiteral("&Restore from tray"),
                                      &TMainForm::PopMenuItem_RestorefromtrayClick);
    PopupMenuTray->addSeparator();
    add(PopupMenuTray, QStringLiteral("&Help"), &TMainForm::MMenuItem_ContentsClick);
    add(PopupMenuTray, QStringLiteral("&Check for updates"), &TMainForm::MMenuItem_CheckForUpdatesClick);
    add(PopupMenuTray, QStringLiteral("&Visit website"), &TMainForm::MMenuItem_VisitWebsiteClick);
    PopupMenuTray->addSeparator();
    // Calls the same handler as View Options but is a separate, uncheckable item, so a click here
    // does not flip the mark of MMenuItem_ViewOptions beforehand.
    add(PopupMenuTray, QStringLiteral("&Options and Preferences"), &TMainForm::MMenuItem_ViewOptionsClick);
    PopupMenuTray->addSeparator();
    add(PopupMenuTray, QStringLiteral("&Exit"), &TMainForm::MMenuItem_ExitClick);
    Platform.tray->setContextMenu(PopupMenuTray);
    // The tray icon starts hidden, with its menu already in place for when it is shown.
    Platform.tray->setVisible(false);
}

void TMainForm::BuildTimers()
{
    // Makes a timer that is owned by the form and not yet running. The object name allows it to be
    // found by name.
    auto make = [this](const char* name, int intervalMs, bool singleShot, void (TMainForm::*handler)()) {
        auto* t = new QTimer(this);
        t->setObjectName(QLatin1String(name));
        t->setInterval(intervalMs);
        t->setSingleShot(singleShot);
        connect(t, &QTimer::timeout, this, handler);
        return t;
    };
    TimerEverySecond = make("TimerEverySecond", 1000, false, &TMainForm::TimerEverySecondTimer);
    // The 100 ms is just a starting value: PrepareTimedPreRoll sets the pre-roll interval, and the
    // tick that starts the real recording sets the recording one.
    TimerPreRecordCountdown =
        make("TimerPreRecordCountdown", 100, false, &TMainForm::TimerPreRecordCountdownTimer);
    TimerDelayedStillCapture =
        make("TimerDelayedStillCapture", 100, false, &TMainForm::TimerDelayedStillCaptureTimer);
    TimerRefreshFilePanel = make("TimerRefreshFilePanel", 100, false, &TMainForm::TimerRefreshFilePanelTimer);
    // Like the others this timer repeats, so a delay that should end in a single call depends on
    // someone stopping it.
    TimerDelayedSelection = make("TimerDelayedSelection", 50, false, &TMainForm::TimerDelayedSelectionTimer);
    TimerReloadResizedThumbnails =
        make("TimerReloadResizedThumbnails", 1000, false, &TMainForm::TimerReloadResizedThumbnailsTimer);
    // The one timer that runs from the start. Its timeouts need the event loop, so none arrives
    // while BuildUi is still working through its steps.
    TimerEverySecond->start();
}

// A widget that is not one of the tabs gives index -1 and leaves the current page as it is. A real
// change of page also runs PageControlMainChange through currentChanged; choosing the page already
// shown does not.
void TMainForm::SelectPage(QWidget* page)
{
    const int index = PageControlMain->indexOf(page);
    if (index >= 0)
        PageControlMain->setCurrentIndex(index);
}

/*
 * Builds the editor's options popup and carries out its items. fill clears and rebuilds the menu
 * each time it is shown. Every item that touches this object is wrapped by guarded, so it runs
 * only if the OptionsMenu still exists when the item is picked. Items call into the processor for
 * presets, snapshots, IR slots and display flags, into WindowActions for window changes, and into
 * the maker settings. On/off switches are stored through setMakerSwitch, which loads, writes,
 * saves and then calls reportSetAsideSettingsFiles.
 */
#include "editor/OptionsMenu.h"

#include "processor/VeskConvolver2AudioProcessor.h"
#include "toolkit/SafeOpener.h"

OptionsMenu::OptionsMenu (VeskConvolver2AudioProcessor& p, kestra::GlobalSettings& windowSettings, WindowActions& actions)
    : processor (p), settings (windowSettings), window (actions)
{
}

OptionsMenu::~OptionsMenu() = default;

std::function<void()> OptionsMenu::guarded (std::function<void (OptionsMenu&)> action)
{
    // The weak reference lets a click that arrives after this menu object is destroyed do nothing
    // instead of calling into it.
    return [menu = juce::WeakReference<OptionsMenu> (this), action = std::move (action)]
    {
        if (auto* m = menu.get())
            action (*m);
    };
}

void OptionsMenu::fill (juce::PopupMenu& menu, bool shiftHeld)
{
    menu.clear();

    // The IR slot items appear only while Shift is held.
    if (shiftHeld)
    {
        for (int slot = 0; slot < 2; ++slot)
            menu.addItem ("Load IR into Slot " + juce::String (slot + 1), guarded ([slot] (OptionsMenu& m) { m.window.chooseIrFile (slot); }));

        menu.addSeparator();

        for (int slot = 0; slot < 2; ++slot)
            menu.addItem ("Clear IR of Slot " + juce::String (slot + 1), guarded ([slot] (OptionsMenu& m) { m.clearSlot (slot); }));
    }

    menu.addSeparator();

    juce::PopupMenu clipboard;
    clipboard.addItem ("Copy Preset", guarded ([] (OptionsMenu& m)
                                               { m.report ("Problem copying Preset", m.processor.copyPresetToClipboard()); }));
    clipboard.addItem ("Paste Preset", guarded ([] (OptionsMenu& m)
                                                { m.report ("Problem pasting Preset", m.processor.pastePresetFromClipboard()); }));
    menu.addSubMenu ("Clipboard", clipboard);

    juce::PopupMenu store, recall;

    for (int k = 0; k < VeskConvolver2AudioProcessor::numSnapshots; ++k)
    {
        store.addItem (juce::String (k + 1), guarded ([k] (OptionsMenu& m)
                                                      { m.report ("Problem storing Snapshot", m.processor.storeSnapshot (k)); }));
        recall.addItem (juce::String (k + 1), guarded ([k] (OptionsMenu& m)
                                                       { m.report ("Problem recalling Snapshot", m.processor.recallSnapshot (k)); }));
    }

    juce::PopupMenu snapshots;
    snapshots.addSubMenu ("Store", store);
    snapshots.addSubMenu ("Recall", recall);
    menu.addSubMenu ("Snapshots", snapshots);
    menu.addSeparator();

    // Settings are reloaded so the ticks show the stored values. accelerateGui is overwritten from
    // the stored OpenGL switch on every fill.
    settings.loadMakerSettings (false);
    const auto notificationsOn = settings.getMakerBool (notificationsKey, true);
    processor.accelerateGui = settings.getMakerBool (openGlKey, false);

    menu.addItem ("Show Notifications", true, notificationsOn,
                  guarded ([notificationsOn] (OptionsMenu& m) { m.flipNotifications (notificationsOn); }));
    menu.addItem ("Left-Handed Mouse", true, processor.leftHandedMouse, guarded ([] (OptionsMenu& m) { m.flipLeftHandedMouse(); }));
    menu.addSeparator();

    menu.addItem ("OpenGL Drawing", true, processor.accelerateGui, guarded ([] (OptionsMenu& m) { m.flipOpenGlDrawing(); }));

    juce::PopupMenu sizes;

    for (const auto& size : windowSizes)
        sizes.addItem (size.label, true, size.isTickedFor (processor.uiScale),
                       guarded ([&size] (OptionsMenu& m) { m.setWindowSize (size); }));

    menu.addSubMenu ("Window Size", sizes);
    menu.addSeparator();

    // The two link items touch nothing in this object, so they are not wrapped by guarded.
    menu.addItem ("Visit the Product Page", [] { kestra::SafeOpener::openLink (webPageA); });
    menu.addItem ("Help and Support", [] { kestra::SafeOpener::openLink (webPageB); });
    menu.addItem ("About", guarded ([] (OptionsMenu& m) { m.window.showAbout(); }));
}

void OptionsMenu::report (const juce::String& title, const juce::Result& result)
{
    // Only failures produce a notice; a success is silent.
    if (result.failed())
        processor.showNotice (title, result.getErrorMessage());
}

void OptionsMenu::clearSlot (int slot)
{
    // The slot is cleared by requesting a swap with a default-constructed second argument.
    processor.requestIRSwap (slot, {}, false);
}

void OptionsMenu::setMakerSwitch (const char* key, bool on)
{
    // The write goes on top of freshly loaded settings and is saved straight away.
    settings.loadMakerSettings (false);
    settings.setMakerInt (key, on ? 1 : 0, false);
    settings.saveMakerSettings();
    processor.reportSetAsideSettingsFiles();
}

void OptionsMenu::flipNotifications (bool shownOn)
{
    setMakerSwitch (notificationsKey, ! shownOn);
}

void OptionsMenu::flipLeftHandedMouse()
{
    // The in-memory flag flips first, then it is stored, then the window applies it.
    processor.leftHandedMouse = ! processor.leftHandedMouse;
    setMakerSwitch (leftHandedMouseKey, processor.leftHandedMouse);
    window.setControlsLeftHanded (processor.leftHandedMouse);
}

void OptionsMenu::flipOpenGlDrawing()
{
    // This follows the same order as flipLeftHandedMouse: flip, store, then attach or detach
    // drawing on the window.
    processor.accelerateGui = ! processor.accelerateGui;
    setMakerSwitch (openGlKey, processor.accelerateGui);
    window.setOpenGlAttached (processor.accelerateGui);
}

void OptionsMenu::setWindowSize (const WindowSize& size)
{
    // The scale is stored on the processor before the resize, and saving comes last, so the saved
    // settings carry the new scale.
    processor.uiScale = size.scale;
    window.setEditorSize (size.width, size.height);
    processor.saveGlobalSettings();
}

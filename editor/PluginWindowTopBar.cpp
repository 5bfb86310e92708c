/*
 * Builds the plugin window's top bar and handles its buttons: the background picture, logo and
 * name, the preset box with its previous, next, save, delete and randomise buttons, the
 * notification and options buttons, bypass, and a links menu. initTopBar first clears the
 * bound-control lists and the three shared groups, so a second run does not register anything
 * twice. It then adds children in paint order from the background up. Button callbacks lead to the
 * window's own methods, which mostly hand work to the processor or to helpers such as the preset
 * browser, the options menu and the notification window. IR file choosing runs asynchronously and
 * guards the window with a SafePointer.
 */
#include "editor/VeskConvolver2PluginWindow.h"

#include "editor/VeskConvolver2ProcessorEditor.h"
#include "processor/IrFileTypes.h"
#include "processor/PresetDocument.h"
#include "processor/VeskConvolver2AudioProcessor.h"
#include "toolkit/EmbeddedIcons.h"
#include "toolkit/SafeOpener.h"

#include <BinaryData.h>

namespace
{
// Text and icon colour shared by the top bar's labels and its logo.
const juce::Colour topBarTextColour { 0xffd2d2d2 };

// One links-menu entry: the label, the link to open, and the embedded icon data with its byte
// size.
struct LinkItem
{
    const char* label;
    const char* address;
    const char* icon;
    int iconSize;
};

// The menu built from this list puts a separator after the first entry.
const LinkItem linkItems[] {
    { "www.merrowvale.com", "https://www.merrowvale.com", BinaryData::makerlogo_svg, BinaryData::makerlogo_svgSize },
    { "Discord", "https://discord.gg/merrowvale", BinaryData::discord_svg, BinaryData::discord_svgSize },
    { "Instagram", "https://www.instagram.com/merrowvale", BinaryData::instagram_svg, BinaryData::instagram_svgSize },
    { "Bluesky", "https://bsky.app/profile/merrowvale.com", BinaryData::twitter_svg, BinaryData::twitter_svgSize },
    { "Facebook", "https://www.facebook.com/merrowvale", BinaryData::facebook_svg, BinaryData::facebook_svgSize },
    { "YouTube", "https://www.youtube.com/@merrowvale", BinaryData::youtube_svg, BinaryData::youtube_svgSize },
};

// Gives each top-bar box the same fill and outline colours and repaints it, so the preset area and
// the right-hand area match.
void styleTopBox (kestra::KestraTopBox& box)
{
    box.fillColour = juce::Colour (0xff232323);
    box.outlineColour = juce::Colour (0xff0a0a0b);
    box.outerOutlineColour = juce::Colour (0xb2333535);
    box.repaint();
}
} // namespace

// Button images are drawn at twice their on-screen size, so the scale is 2 and the button is half
// the image: a 64x48 image makes a 32x24 button. The lock overlay is placed only after the size is
// known.
void VeskConvolver2PluginWindow::fitButtonToImage (kestra::KestraButton& button)
{
    button.imageScale = 2;
    button.setSize (button.imageWidth / 2, button.imageHeight / 2);
    button.placeLockOverlay();
}

void VeskConvolver2PluginWindow::initTopBar()
{
    // Cleared first so that calling this again does not register controls twice.
    boundKnobs.clear();
    boundButtons.clear();
    boundBoxes.clear();

    for (auto group : { lfoGroup, effectsGroup, filtersGroup })
        componentGroups[(size_t) group].clear();

    addAndMakeVisible (backgroundImage);
    backgroundImage.setImage (processor.sharedData->backgroundImage());
    backgroundImage.setBounds (getLocalBounds());
    // The background lets clicks pass through to the controls above it.
    backgroundImage.setInterceptsMouseClicks (false, false);

    // The picture is twice the window's size. Buffered at the screen's resolution, a repaint
    // anywhere (a moving spectrum, a turning knob) copies the pixels beneath instead of scaling
    // the picture down again.
    backgroundImage.setBufferedToImage (true);

    // create may return null, and the logo is then left out.
    logoDrawable = kestra::EmbeddedIcons::create (BinaryData::makerlogo_svg, BinaryData::makerlogo_svgSize, topBarTextColour);

    if (logoDrawable != nullptr)
    {
        addAndMakeVisible (*logoDrawable);
        // Fitted, centred and in proportion, into a 35-pixel square at 5,5.
        logoDrawable->setTransformToFit ({ 5.0f, 5.0f, 35.0f, 35.0f }, juce::RectanglePlacement::centred);
    }

    addAndMakeVisible (pluginNameLabel);
    pluginNameLabel.setName ("pluginName");
    pluginNameLabel.setBounds (40, 0, 200, 50);
    pluginNameLabel.setJustificationType (juce::Justification::centredLeft);
    pluginNameLabel.setInterceptsMouseClicks (false, false);
    pluginNameLabel.setText (juce::String ("Vesk Convolver 2").toUpperCase(), juce::dontSendNotification);
    pluginNameLabel.setColour (juce::Label::textColourId, topBarTextColour);

    addAndMakeVisible (infoLinkLabel);
    infoLinkLabel.setBounds (237, 13, 60, 30);
    infoLinkLabel.setJustificationType (juce::Justification::centredLeft);
    infoLinkLabel.setText ("INFO", juce::dontSendNotification);
    infoLinkLabel.setColour (juce::Label::textColourId, topBarTextColour);
    // The lambda captures nothing, since it uses only a static member for the link.
    infoLinkLabel.onClick = [] (const juce::MouseEvent&) { kestra::SafeOpener::openLink (OptionsMenu::webPageA); };

    addAndMakeVisible (logoButton);
    // The button covers the logo and most of the name area (0..230 by 46), so a click there opens
    // the links menu.
    logoButton.setBounds (0, 0, 230, 46);
    logoButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    logoButton.onClick = [this] { showLinksMenu(); };

    addAndMakeVisible (presetArea);
    presetArea.setBounds (410, 10, 322, 29);
    styleTopBox (presetArea);

    // Adds a button, loads its off and on images from topBarImages by index, places its top-left
    // corner at x,y, sizes it to half its image and gives it an accessible title.
    const auto addImageButton = [this] (kestra::KestraButton& button, int offImage, int onImage, int x, int y, const char* title)
    {
        addAndMakeVisible (button);
        button.setupWithImages (topBarImages[(size_t) offImage], topBarImages[(size_t) onImage], x, y, this);
        fitButtonToImage (button);
        button.setTitle (title);
    };

    // Previous and next share x 412 and stack at y 11 and y 25.
    addImageButton (prevPresetButton, 2, 1, 412, 11, "Prev Preset");
    addImageButton (nextPresetButton, 4, 3, 412, 25, "Next Preset");
    prevPresetButton.onClick = [this] { presetBox.previousPreset(); };
    nextPresetButton.onClick = [this] { presetBox.nextPreset(); };

    presetBox.addFolderToSkip ({ "Samples", "Photos" });
    presetBox.setHideFoldersWithoutPresets (true);
    // The preset list is rooted at the samples folder, skips the two named folders and hides
    // folders that hold no presets.
    presetBox.setPresetsFolderPath (kestra::getSamplesFolder (windowSettings).getFullPathName());
    addAndMakeVisible (presetBox);
    // Placed at the next button's right edge, so its x follows that button's image width.
    presetBox.setBounds (nextPresetButton.getRight(), 11, 202, 25);
    presetBox.addChangeListener (this);
    presetBox.setCurrentPreset (processor.currentPresetPath, false, false);
    presetBox.setTitle ("Preset Box");
    presetBox.setChildLookAndFeel (processor.editorLookAndFeel.get());

    // Save, delete and randomise start one pixel right of the preset box and sit 32 pixels apart.
    addImageButton (savePresetButton, 6, 5, presetBox.getRight() + 1, 11, "Save Preset");
    addImageButton (deletePresetButton, 8, 7, savePresetButton.getX() + 32, 11, "Delete Preset");
    addImageButton (randomizerButton, 10, 9, savePresetButton.getX() + 64, 11, "Randomizer");
    savePresetButton.onClick = [this] { savePreset(); };
    deletePresetButton.onClick = [this] { deletePreset(); };
    randomizerButton.onClick = [this] { randomizeParameters(); };

    addAndMakeVisible (rightArea);
    rightArea.setBounds (982, 10, 92, 29);
    styleTopBox (rightArea);

    addImageButton (notificationsButton, 12, 11, 987, 14, "Notifications");
    // The notifications button toggles with each click, and each click also rebuilds the
    // notification list.
    notificationsButton.setClickingTogglesState (true);
    notificationsButton.onClick = [this] { showNotifications(); };

    addAndMakeVisible (notificationBadge);
    // The badge sits 12 pixels right of the button's x and 3 above its y. The notification window
    // anchors 19 right of the button's x and 3 below its y.
    notificationBadge.setBounds (notificationsButton.getX() + 12, notificationsButton.getY() - 3, 11, 16);
    // Starts from the notifier's unread count; showNotifications later sets it to zero.
    notificationBadge.count = processor.notifier.getNumUnread();
    notificationBadge.repaint();
    notificationWindow.setAnchorPosition (notificationsButton.getX() + 19, notificationsButton.getY() + 3);

    addImageButton (optionsButton, 14, 13, 1017, 14, "Options");
    // Shift as the framework received it with this click. Its real-time query would also re-read
    // the pointer's buttons: when the framework took the press from the move before it (as it
    // does after a menu) and the X server has the release already, it then sees the button go up
    // and the press that follows as a second click, which closes the menu this one opened.
    optionsButton.onClick = [this] { showOptionsMenu (juce::ModifierKeys::currentModifiers.isShiftDown()); };

    // Bypass is the only parameter-bound control built here. Registering it in boundButtons lets
    // writeBoundButton and left-handed mode reach it.
    boundButtons.add (&bypassButton);
    addAndMakeVisible (bypassButton);
    bypassButton.setupForBoolParameter (processor.bypassParameter, topBarImages[16], topBarImages[15], 1047, 14);
    fitButtonToImage (bypassButton);
    bypassButton.addListeners (this, this);
    // Lock switching is turned off for bypass. It starts locked, with its overlay hidden.
    bypassButton.lockEnabled = false;
    bypassButton.locked = true;
    bypassButton.lockOverlay.setVisible (false);
    bypassButton.setTitle ("Bypass");

    linksMenu.clear();

    // Each action captures its own juce::String copy of the address, so the link stays valid after
    // this loop ends.
    for (const auto& item : linkItems)
    {
        if (&item == linkItems + 1)
            linksMenu.addSeparator();

        const juce::String address (item.address);
        linksMenu.addItem (juce::PopupMenu::Item (item.label)
                               .setImage (kestra::EmbeddedIcons::create (item.icon, item.iconSize, juce::Colour (0xff202020)))
                               .setAction ([address] { kestra::SafeOpener::openLink (address); }));
    }

    // Added hidden with addChildComponent; it covers the whole window and stays on top once shown.
    addChildComponent (aboutWindow);
    aboutWindow.setBounds (getLocalBounds());
    aboutWindow.setAlwaysOnTop (true);

    // The options menu needs the processor, the settings and this window, so it is built last and
    // filled once as if shift were up.
    optionsMenu = std::make_unique<OptionsMenu> (processor, windowSettings, *this);
    initMorePopupMenu (false);
}

void VeskConvolver2PluginWindow::showLinksMenu()
{
    // Items are 24 pixels high, and the menu is placed against the logo button.
    linksMenu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&logoButton).withStandardItemHeight (24));
}

//==============================================================================
void VeskConvolver2PluginWindow::randomizeParameters()
{
    // The bound controls' randomiser targets are randomised in the processor, and the controls are
    // then synced from the new parameter values.
    ParameterRandomiser::randomise (processor, getBoundControls().randomiserTargets(), random);
    syncControlsFromParameters();
}

void VeskConvolver2PluginWindow::savePreset()
{
    // Saving goes through the browser page: the window switches to that page and then opens its
    // save window.
    processor.currentPage = browserPageIndex;
    showPage();
    browserWrapper.openSaveWindow();
}

void VeskConvolver2PluginWindow::deletePreset()
{
    // The question goes to whoever the browser asks; a new one only when that changed, so an
    // open question keeps its owner.
    if (presetDeletion == nullptr || deletionInteraction != browserWrapper.browser.interaction)
    {
        presetDeletion.reset();
        deletionInteraction = browserWrapper.browser.interaction;
        // When the deletion completes, the callback refreshes the top-bar preset box's list as
        // well as the browser's list.
        presetDeletion = std::make_unique<CurrentPresetDeletion> (processor, *deletionInteraction, [this]
        {
            presetBox.refreshPresetList (true);

            // The BROWSER page lists the bank again, as after a delete from its own table:
            // the row of the deleted file goes, and the selection with it when it was that
            // row's. Otherwise the page keeps offering a file that is gone.
            browserWrapper.browser.refreshPresetList();
        });
    }

    // ask runs on the kept object, so one deletion handler is reused across clicks while its
    // interaction stays the same.
    presetDeletion->ask();
}

void VeskConvolver2PluginWindow::showNotifications()
{
    notificationWindow.clear();
    // The maker settings are read again before each showing, so a change made in the options menu
    // counts at once.
    windowSettings.loadMakerSettings (false);

    // With notifications off, the window shows one status entry and returns early, so the unread
    // count is left as it was.
    if (! windowSettings.getMakerBool (OptionsMenu::notificationsKey, true))
    {
        notificationWindow.addEntry ("Notifications are off", "Switch them on again in the options menu.", "#",
                                     kestra::NotificationKinds::status);
        notificationWindow.updateLayout (1);
        return;
    }

    const auto& records = processor.notifier.getRecords();

    // An empty record list gets a single "No news" entry; the loop below then adds nothing.
    if (records.isEmpty())
        notificationWindow.addEntry ("No news", "You are up to date.", "#", kestra::NotificationKinds::status);

    for (const auto& record : records)
        notificationWindow.addEntry (record.title, record.text, record.link, record.kind);

    notificationWindow.updateLayout (1);

    // Opening the list marks everything read: the badge goes to zero, is resized and repainted,
    // and the notifier's unread count is cleared.
    notificationBadge.count = 0;
    notificationBadge.setSize (11, 16);
    notificationBadge.repaint();
    processor.notifier.clearUnread();
}

//==============================================================================
void VeskConvolver2PluginWindow::initMorePopupMenu (bool shiftHeld)
{
    // The menu is refilled on each showing, so the shift state at the click decides what fill puts
    // in it.
    optionsMenu->fill (morePopupMenu, shiftHeld);
}

void VeskConvolver2PluginWindow::showOptionsMenu (bool shiftHeld)
{
    initMorePopupMenu (shiftHeld);
    morePopupMenu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&optionsButton));
}

void VeskConvolver2PluginWindow::chooseIrFile (int slot)
{
    // The chooser is kept in a member because launchAsync needs it alive until the callback. A new
    // request replaces it, and the final argument asks for the system's native dialog.
    irFileChooser = std::make_unique<juce::FileChooser> ("Load Impulse Response in Slot " + juce::String (slot + 1),
                                                         PresetDocument::fileAt (processor.getIrPath (0)).getParentDirectory(),
                                                         IrFileTypes::getChooserPatterns(), true);
    irFileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                [safe = juce::Component::SafePointer<VeskConvolver2PluginWindow> (this), slot] (const juce::FileChooser& chooser)
                                {
                                    // The window may be gone by the time the dialog closes. The
                                    // SafePointer then reads null and nothing is loaded.
                                    if (safe != nullptr)
                                        safe->loadChosenIrFile (slot, chooser.getResult());
                                });
}

void VeskConvolver2PluginWindow::loadChosenIrFile (int slot, const juce::File& file)
{
    // A cancelled dialog returns an empty file, and nothing is loaded.
    if (file.getFullPathName().isEmpty())
        return;

    processor.requestIRSwap (slot, file.getFullPathName(), true);

    auto& view = *waveformWindows[(size_t) slot];
    // The slot view's dropped-file state is cleared, since this load came from the dialog and not
    // from a drop.
    view.multipleFilesDropped = false;

    for (auto& entry : view.droppedFiles)
        entry.clear();

    // Starts this slot's timer, taken from waveformTimerIds, with a 150 ms interval.
    startTimer (waveformTimerIds[slot], 150);
}

void VeskConvolver2PluginWindow::setControlsLeftHanded (bool leftHanded)
{
    // Only controls registered in the bound lists get the flag.
    for (auto* knob : boundKnobs)
        knob->leftHandedMouse = leftHanded;

    for (auto* button : boundButtons)
        button->leftHandedMouse = leftHanded;
}

void VeskConvolver2PluginWindow::setOpenGlAttached (bool attached)
{
    setOpenGLEnabled (attached);
}

void VeskConvolver2PluginWindow::setEditorSize (int width, int height)
{
    // When editor is null, the size request is dropped.
    if (editor != nullptr)
        editor->setSize (width, height);
}

void VeskConvolver2PluginWindow::showAbout()
{
    // Shows the about window that initTopBar added hidden.
    aboutWindow.show (1);
}

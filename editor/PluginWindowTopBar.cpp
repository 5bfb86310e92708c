#include "editor/VeskConvolver2PluginWindow.h"

#include "processor/VeskConvolver2AudioProcessor.h"
#include "toolkit/EmbeddedIcons.h"
#include "toolkit/SafeOpener.h"

#include <BinaryData.h>

namespace
{
const juce::Colour topBarTextColour { 0xffd2d2d2 };

/** The maker's pages: fixed addresses, opened only through the safe opener. */
const juce::String makerSiteAddress { "https://www.merrowvale.com" };

struct LinkItem
{
    const char* label;
    const char* address;
    const char* icon;
    int iconSize;
};

const LinkItem linkItems[] {
    { "www.merrowvale.com", "https://www.merrowvale.com", BinaryData::makerlogo_svg, BinaryData::makerlogo_svgSize },
    { "Discord", "https://discord.gg/merrowvale", BinaryData::discord_svg, BinaryData::discord_svgSize },
    { "Instagram", "https://www.instagram.com/merrowvale", BinaryData::instagram_svg, BinaryData::instagram_svgSize },
    { "Bluesky", "https://bsky.app/profile/merrowvale.com", BinaryData::twitter_svg, BinaryData::twitter_svgSize },
    { "Facebook", "https://www.facebook.com/merrowvale", BinaryData::facebook_svg, BinaryData::facebook_svgSize },
    { "YouTube", "https://www.youtube.com/@merrowvale", BinaryData::youtube_svg, BinaryData::youtube_svgSize },
};

void styleTopBox (kestra::KestraTopBox& box)
{
    box.fillColour = juce::Colour (0xff232323);
    box.outlineColour = juce::Colour (0xff0a0a0b);
    box.outerOutlineColour = juce::Colour (0xb2333535);
    box.repaint();
}
} // namespace

void VeskConvolver2PluginWindow::fitButtonToImage (kestra::KestraButton& button)
{
    button.imageScale = 2;
    button.setSize (button.imageWidth / 2, button.imageHeight / 2);
    button.placeLockOverlay();
}

void VeskConvolver2PluginWindow::initTopBar()
{
    boundKnobs.clear();
    boundButtons.clear();
    boundBoxes.clear();

    for (auto group : { lfoGroup, effectsGroup, filtersGroup })
        componentGroups[(size_t) group].clear();

    addAndMakeVisible (backgroundImage);
    backgroundImage.setImage (processor.sharedData->backgroundImage);
    backgroundImage.setBounds (getLocalBounds());
    backgroundImage.setInterceptsMouseClicks (false, false);

    logoDrawable = kestra::EmbeddedIcons::create (BinaryData::makerlogo_svg, BinaryData::makerlogo_svgSize, topBarTextColour);

    if (logoDrawable != nullptr)
    {
        addAndMakeVisible (*logoDrawable);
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
    infoLinkLabel.onClick = [] (const juce::MouseEvent&) { kestra::SafeOpener::openLink (makerSiteAddress); };

    addAndMakeVisible (logoButton);
    logoButton.setBounds (0, 0, 230, 46);
    logoButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    logoButton.onClick = [this] { showLinksMenu(); };

    addAndMakeVisible (presetArea);
    presetArea.setBounds (410, 10, 322, 29);
    styleTopBox (presetArea);

    const auto addImageButton = [this] (kestra::KestraButton& button, int offImage, int onImage, int x, int y, const char* title)
    {
        addAndMakeVisible (button);
        button.setupWithImages (topBarImages[(size_t) offImage], topBarImages[(size_t) onImage], x, y, this);
        fitButtonToImage (button);
        button.setTitle (title);
    };

    addImageButton (prevPresetButton, 2, 1, 412, 11, "Prev Preset");
    addImageButton (nextPresetButton, 4, 3, 412, 25, "Next Preset");

    presetBox.addFolderToSkip ({ "Samples", "Photos" });
    presetBox.setHideFoldersWithoutPresets (true);
    presetBox.setPresetsFolderPath (kestra::getSamplesFolder (windowSettings).getFullPathName());
    addAndMakeVisible (presetBox);
    presetBox.setBounds (nextPresetButton.getRight(), 11, 202, 25);
    presetBox.addChangeListener (this);
    presetBox.setCurrentPreset (processor.currentPresetPath, false, false);
    presetBox.setTitle ("Preset Box");
    presetBox.setChildLookAndFeel (processor.editorLookAndFeel.get());

    addImageButton (savePresetButton, 6, 5, presetBox.getRight() + 1, 11, "Save Preset");
    addImageButton (deletePresetButton, 8, 7, savePresetButton.getX() + 32, 11, "Delete Preset");
    addImageButton (randomizerButton, 10, 9, savePresetButton.getX() + 64, 11, "Randomizer");

    addAndMakeVisible (rightArea);
    rightArea.setBounds (982, 10, 92, 29);
    styleTopBox (rightArea);

    addImageButton (notificationsButton, 12, 11, 987, 14, "Notifications");
    notificationsButton.setClickingTogglesState (true);

    addAndMakeVisible (notificationBadge);
    notificationBadge.setBounds (notificationsButton.getX() + 12, notificationsButton.getY() - 3, 11, 16);
    notificationBadge.count = processor.notifier.getNumUnread();
    notificationBadge.repaint();
    notificationWindow.setAnchorPosition (notificationsButton.getX() + 19, notificationsButton.getY() + 3);

    addImageButton (optionsButton, 14, 13, 1017, 14, "Options");

    boundButtons.add (&bypassButton);
    addAndMakeVisible (bypassButton);
    bypassButton.setupForBoolParameter (processor.bypassParameter, topBarImages[16], topBarImages[15], 1047, 14);
    fitButtonToImage (bypassButton);
    bypassButton.addListeners (this, this);
    bypassButton.lockEnabled = false;
    bypassButton.locked = true;
    bypassButton.lockOverlay.setVisible (false);
    bypassButton.setTitle ("Bypass");

    linksMenu.clear();

    for (const auto& item : linkItems)
    {
        if (&item == linkItems + 1)
            linksMenu.addSeparator();

        const juce::String address (item.address);
        linksMenu.addItem (juce::PopupMenu::Item (item.label)
                               .setImage (kestra::EmbeddedIcons::create (item.icon, item.iconSize, juce::Colour (0xff202020)))
                               .setAction ([address] { kestra::SafeOpener::openLink (address); }));
    }
}

void VeskConvolver2PluginWindow::showLinksMenu()
{
    linksMenu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&logoButton).withStandardItemHeight (24));
}

/*
 * Shows an embedded logo that grows slightly under the mouse. A click opens a one-item menu, and
 * choosing the item opens the partner link. The menu runs asynchronously, and its callback reaches
 * the component only through a safe pointer, so a component deleted while the menu is open is
 * never called.
 */
#include "generator/PartnerLinkComponent.h"

#include "toolkit/EmbeddedImages.h"
#include "toolkit/SafeOpener.h"

#include "BinaryData.h"

PartnerLinkComponent::PartnerLinkComponent()
{
    logo = kestra::EmbeddedImages::get (BinaryData::poweredby_png, BinaryData::poweredby_pngSize);
}

void PartnerLinkComponent::paint (juce::Graphics& g)
{
    auto area = getLocalBounds().toFloat();

    if (isMouseOver())
    {
        // A 100-pixel-wide logo grows by 1 pixel on each side and is drawn 102 wide from x = -1.
        const auto grow = 0.01f * area.getWidth();
        area = { area.getX() - grow, area.getY() - grow, juce::jmax (0.0f, area.getWidth() + 2.0f * grow),
                 juce::jmax (0.0f, area.getHeight() + 2.0f * grow) };
    }

    g.drawImage (logo, area, juce::RectanglePlacement::stretchToFit);
}

void PartnerLinkComponent::mouseEnter (const juce::MouseEvent&)
{
    // Repainting on enter and exit lets paint switch between the hover size and the normal size.
    repaint();
}

void PartnerLinkComponent::mouseExit (const juce::MouseEvent&)
{
    repaint();
}

juce::PopupMenu PartnerLinkComponent::createMenu()
{
    juce::PopupMenu menu;
    menu.addItem (1, menuItemText);
    return menu;
}

void PartnerLinkComponent::mouseDown (const juce::MouseEvent&)
{
    // Drawn, and attached inside the editor, as this component's look-and-feel says.
    auto menu = createMenu();
    menu.setLookAndFeel (&getLookAndFeel());
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMousePosition(),
                                [safeThis = juce::Component::SafePointer<PartnerLinkComponent> (this)] (int itemId)
                                {
                                    if (safeThis != nullptr)
                                        safeThis->menuItemChosen (itemId);
                                });
}

void PartnerLinkComponent::menuItemChosen (int itemId)
{
    if (itemId == 1)
        kestra::SafeOpener::openLink (link.toString (false));
}

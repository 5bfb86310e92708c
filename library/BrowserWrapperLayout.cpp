/*
 * Sizes the bank and category lists from two draggable handles and gives the table the rest of the
 * page. Each handle is clamped to a range. The bank handle's x sets the bank list's right edge,
 * and the category list's start, range and rest position all follow from it. A bank handle move
 * therefore re-places the category handle at the category list's current width. Every handle move
 * lays the lists out again and stores both widths in the global settings. resized also restores
 * the table header from the stored layout.
 */
#include "library/BrowserWrapper.h"

#include "processor/SafeXml.h"
#include "processor/VeskConvolver2AudioProcessor.h"

BrowserWrapper::DraggerHandle::DraggerHandle()
{
    setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
}

void BrowserWrapper::DraggerHandle::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void BrowserWrapper::DraggerHandle::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void BrowserWrapper::DraggerHandle::mouseDown (const juce::MouseEvent& event)
{
    // A double click puts the handle back at its rest position instead of starting a drag.
    if (event.getNumberOfClicks() >= 2)
        backToRest();
    else
        dragger.startDraggingComponent (this, event);
}

void BrowserWrapper::DraggerHandle::mouseDrag (const juce::MouseEvent& event)
{
    if (event.getNumberOfClicks() >= 2)
    {
        backToRest();
        return;
    }

    dragger.dragComponent (this, event, nullptr);
    // Only x follows the mouse: for the bank handle, x is clamped to 150..250 (148 or 248 plus
    // handleGap), and y stays at the rest y.
    setBounds (juce::jlimit (minX, maxX, getX()), restBounds.getY(), getWidth(), getHeight());
    sendChangeMessage();
}

void BrowserWrapper::DraggerHandle::backToRest()
{
    setBounds (restBounds);
    sendChangeMessage();
}

void BrowserWrapper::DraggerHandle::paint (juce::Graphics& g)
{
    const juce::Colour colour (0xffbbbbbb);
    g.setColour (hovered ? colour : colour.withAlpha (0.35f));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.0f);
}

//==============================================================================
void BrowserWrapper::layOutAtDefaultWidths()
{
    bankHandle.minX = minimumListWidth + handleGap;
    bankHandle.maxX = maximumListWidth + handleGap;
    bankHandle.restBounds = { defaultListWidth + handleGap, handleTop, handleWidth, handleHeight };
    setListWidths (defaultListWidth, defaultListWidth);
}

void BrowserWrapper::setListWidths (int bankWidth, int categoryWidth)
{
    // Until the default layout has set restBounds, the given widths are ignored and the defaults
    // are applied instead.
    if (bankHandle.restBounds.isEmpty())
        return layOutAtDefaultWidths();

    // For example, a stored width of 300 becomes 248, and 100 becomes 148.
    bankWidth = juce::jlimit (minimumListWidth, maximumListWidth, bankWidth);
    categoryWidth = juce::jlimit (minimumListWidth, maximumListWidth, categoryWidth);

    bankHandle.setBounds (bankWidth + handleGap, handleTop, handleWidth, handleHeight);
    placeCategoryHandle (categoryWidth);
    layOutLists();
}

void BrowserWrapper::placeCategoryHandle (int categoryWidth)
{
    // The category list starts after the bank list, whose right edge the bank handle sets;
    // its handle's range and rest position move with it.
    const auto categoryX = bankHandle.getX() - handleGap + listGap;
    categoryHandle.minX = categoryX + minimumListWidth + handleGap;
    categoryHandle.maxX = categoryX + maximumListWidth + handleGap;
    categoryHandle.restBounds = { categoryX + defaultListWidth + handleGap, handleTop, handleWidth, handleHeight };
    categoryHandle.setBounds (categoryX + categoryWidth + handleGap, handleTop, handleWidth, handleHeight);
}

void BrowserWrapper::layOutLists()
{
    const auto w = getWidth(), h = getHeight();

    // The bank list ends handleGap left of its handle: a handle at 156 gives a width of 154.
    bankList.setBounds (0, 0, bankHandle.getX() - handleGap, h);
    const auto categoryX = bankList.getRight() + listGap;
    categoryList.setBounds (categoryX, 0, categoryHandle.getX() - categoryX - handleGap, h);
    // The table starts listGap after the category list and takes what is left. At default widths
    // it starts at 324 with width w - 324.
    browser.setBounds (categoryList.getRight() + listGap, 0, w - bankList.getWidth() - categoryList.getWidth() - 2 * listGap, h);
}

void BrowserWrapper::resized()
{
    if (bankHandle.restBounds.isEmpty())
        layOutAtDefaultWidths();

    layOutLists();

    // The add and import panels cover the whole page; the save panel takes only the table's place.
    for (auto* panel : std::initializer_list<juce::Component*> { &addBankWindow, &addCategoryWindow, &importWindow })
        panel->setBounds (getLocalBounds());

    saveWindow.setBounds (browser.getBounds());
    browserSizeButton.setBounds (getWidth() - 40, browser.getBottom() - 26, 35, 20);

    selectCurrentPresetRow();

    // Restoring the header makes it report a change, which stores the layout again: only
    // restore what differs. The header reads the stored text with the framework's XML reader, so
    // the guarded reader's check comes first: a settings file may hold any text there.
    auto& header = browser.table.getHeader();

    // The stored text is restored only when it is non-empty, differs from the current header and
    // passes SafeXml::check.
    if (processor->browserLayout.isNotEmpty() && header.toString() != processor->browserLayout
        && SafeXml::check (processor->browserLayout).wasOk())
    {
        header.restoreFromString (processor->browserLayout);
        header.repaint();
        header.resized();
    }
}

void BrowserWrapper::bankHandleMoved()
{
    // The category list keeps its width and moves with the bank list's new right edge.
    placeCategoryHandle (categoryList.getWidth());
    layOutLists();
    storeListWidths();
}

void BrowserWrapper::categoryHandleMoved()
{
    layOutLists();
    storeListWidths();
}

void BrowserWrapper::storeListWidths()
{
    // The save panel follows the table's new bounds.
    saveWindow.setBounds (browser.getBounds());
    processor->browserBankSize = bankList.getWidth();
    processor->browserCategorySize = categoryList.getWidth();
    processor->saveGlobalSettings();
}

void BrowserWrapper::setBrowserBounds (juce::Rectangle<int> normal, juce::Rectangle<int> enlarged)
{
    normalBounds = normal;
    enlargedBounds = enlarged;
    // dontSendNotification sets the toggle from the stored size without running
    // browserSizeClicked.
    browserSizeButton.setToggleState (processor->browserSize != 0, juce::dontSendNotification);
    setBounds (browserSizeButton.getToggleState() ? enlargedBounds : normalBounds);
}

void BrowserWrapper::browserSizeClicked()
{
    const auto enlarged = browserSizeButton.getToggleState();
    setBounds (enlarged ? enlargedBounds : normalBounds);
    processor->browserSize = enlarged ? 1 : 0;
    processor->saveGlobalSettings();
    // The owner hears of the new size through this page's change message.
    sendChangeMessage();
}

/*
 * A combo box tied to a choice parameter, with optional pictures per item and side arrows that
 * fade in on hover. A press in the outer fifths (or halves) steps the selection; any other press
 * opens the list, and a pop-up click opens the context menu. Steps are paced by rateTimer and
 * deferredTimer. syncFromParameter holds back while the arrow feedback, press or hold-off timer
 * runs, or while the list is open, so the parameter's value does not overwrite a choice still
 * being made. Every timer arrives at timerCallback by id.
 */
#include "KestraBox.h"

#include "toolkit/EmbeddedIcons.h"
#include "toolkit/EmbeddedImages.h"

#include "BinaryData.h"

namespace kestra
{
KestraBox::ItemImage::ItemImage (const juce::String& resourceName)
{
    // An empty name leaves the image invalid, so no picture is added.
    if (resourceName.isNotEmpty())
        image = EmbeddedImages::get (resourceName.toRawUTF8());
}

KestraBox::KestraBox()
    : ControlCommands (*this, Kind::box, OverlayRule::visibleAndLocked)
{
    addChildComponent (lockOverlay);
    lockOverlay.setBounds (2, 2, 13, 13);
    lockOverlay.setAlwaysOnTop (true);
}

KestraBox::~KestraBox()
{
    setLookAndFeel (nullptr);
    contextMenu.setLookAndFeel (nullptr);
    // Animations stop before the arrows are destroyed, so the animator holds none of them.
    animator.cancelAllAnimations (false);
    leftArrow.reset();
    rightArrow.reset();
}

void KestraBox::clearItems (juce::NotificationType notification)
{
    // Pictures are cleared with the items, so both start again from index 0.
    itemImages.clear();
    clear (notification);
}

void KestraBox::addItemWithImage (const juce::String& text, int itemId, const ItemImage& picture)
{
    addItem (text, itemId);

    if (picture.image.isValid())
        itemImages.add (picture.image);
}

void KestraBox::addListeners (juce::ComboBox::Listener* boxListener, juce::ActionListener* actionListener)
{
    if (boxListener != nullptr)
        addListener (boxListener);

    if (actionListener != nullptr)
        addActionListener (actionListener);
}

void KestraBox::setupForParameter (KestraParameterChoice* newParameter, int x, int y, int width, int height)
{
    parameter = newParameter;
    setBounds (x, y, width, height);
    setJustificationType (juce::Justification::centred);
    setScrollWheelEnabled (true);
    syncFromParameter (false);
    lockEnabled = true;
    randomLockEnabled = true;

    // Pictures only take effect if they were added before this call.
    if (! itemImages.isEmpty())
    {
        hasItemImages = true;
        addAndMakeVisible (itemImageView);
        itemImageView.setBounds (0, 0, width, height);
        itemImageView.setInterceptsMouseClicks (false, false);
        itemImageView.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        showItemImage (getSelectedItemIndex());
    }

    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    takeMenuLookAndFeel();
}

void KestraBox::syncFromParameter (bool force)
{
    if (parameter == nullptr)
        return;

    // force skips these guards.
    if (! force && (isTimerRunning (arrowFeedbackTimer) || isTimerRunning (pressTimer) || isTimerRunning (holdOffTimer) || isPopupActive()))
        return;

    // The parameter holds a 0-based index and combo ids are 1-based: a value of 2.0 selects id 3.
    const auto id = juce::roundToInt (parameter->value.load()) + 1;

    // Returns early only when the shown id and the last synced id both match.
    if (getSelectedId() == id && lastSyncedId == id)
        return;

    lastSyncedId = id;
    setSelectedId (id, juce::dontSendNotification);

    if (hasItemImages)
        showItemImage (getSelectedItemIndex());

    repaint();
}

float KestraBox::getSelectedNormalisedValue() const
{
    if (parameter == nullptr)
        return 0.0f;

    const auto& range = parameter->getNormalisableRange();
    // Example: id 3 gives 2, which is snapped to the range and mapped to 0 … 1; for a choice range
    // of 0 to 4 that is 0.5.
    return juce::jlimit (0.0f, 1.0f, range.convertTo0to1 (range.snapToLegalValue ((float) (getSelectedId() - 1))));
}

void KestraBox::setArrowVisible (bool enabled, int size, MiddleClick middle)
{
    arrowsEnabled = enabled;
    middleClick = middle;
    arrowSize = size;
    animator.cancelAllAnimations (false);
    leftArrow.reset();
    rightArrow.reset();

    if (! enabled)
        return;

    // size -1 fits the arrows to the height with 4 pixels to spare: a height of 24 gives a 16
    // pixel side at y 4; any other size is centred vertically.
    const auto side = size == -1 ? getHeight() - 8 : size;
    const auto y = size == -1 ? 4 : (getHeight() - size) / 2;
    const auto colour = findColour (juce::ComboBox::arrowColourId);

    const auto makeArrow = [&] (const char* data, int dataSize, juce::Rectangle<int> area)
    {
        auto arrow = EmbeddedIcons::create (data, dataSize, colour);

        if (arrow != nullptr)
        {
            addChildComponent (*arrow);
            arrow->setTransformToFit (area.toFloat(), juce::RectanglePlacement::centred);
            // The arrows take no clicks, so presses on them reach mouseDown, which picks the
            // direction from x.
            arrow->setInterceptsMouseClicks (false, false);
            arrow->setMouseCursor (juce::MouseCursor::PointingHandCursor);
            // Arrows start hidden and transparent; hovering fades them in.
            arrow->setAlpha (0.0f);
        }

        return arrow;
    };

    leftArrow = makeArrow (BinaryData::chevronleft_svg, BinaryData::chevronleft_svgSize, { arrowMargin, y, side, side });
    rightArrow = makeArrow (BinaryData::chevronright_svg, BinaryData::chevronright_svgSize,
                            { getWidth() - side - arrowMargin, y, side, side });
}

void KestraBox::setArrowMargin (int margin)
{
    // Rebuilds the arrows with the stored settings, so the new margin applies at once.
    arrowMargin = margin;
    setArrowVisible (arrowsEnabled, arrowSize, middleClick);
}

void KestraBox::fadeArrows (float alpha)
{
    for (auto* arrow : { leftArrow.get(), rightArrow.get() })
        if (arrow != nullptr)
            animator.animateComponent (arrow, arrow->getBounds(), alpha, 70, true, 1.0, 1.0);
}

void KestraBox::mouseMove (const juce::MouseEvent& e)
{
    juce::ComboBox::mouseMove (e);

    // Fades in only when the left arrow is hidden and nothing animates, so repeated moves do not
    // restart the fade.
    if (arrowsEnabled && leftArrow != nullptr && ! leftArrow->isVisible() && ! animator.isAnimating())
        fadeArrows (0.42f);
}

void KestraBox::mouseEnter (const juce::MouseEvent& e)
{
    juce::ComboBox::mouseEnter (e);

    if (arrowsEnabled && leftArrow != nullptr && ! leftArrow->isVisible() && ! animator.isAnimating())
        fadeArrows (0.42f);
}

void KestraBox::mouseExit (const juce::MouseEvent& e)
{
    juce::ComboBox::mouseExit (e);

    if (arrowsEnabled)
        fadeArrows (0.0f);
}

void KestraBox::mouseDown (const juce::MouseEvent& original)
{
    const auto e = interpretPress (original);

    if (isPopupMenuClick (e))
    {
        // Without lockEnabled, a pop-up click does nothing.
        if (lockEnabled)
        {
            showContextMenu();
            openContextMenu (0);
        }

        return;
    }

    if (arrowsEnabled)
    {
        const auto x = e.x;
        const auto w = getWidth();

        // Example, width 100 with side steps: x ≥ 80 steps up, x ≤ 20 steps down, and anything
        // between opens the list; in steps mode the halves decide.
        const auto direction = middleClick == MiddleClick::steps ? (x < w / 2 ? -1 : 1)
                               : x >= (w / 5) * 4                ? 1
                               : x <= w / 5                      ? -1
                                                                 : 0;

        if (direction != 0)
        {
            step (direction);
            return;
        }
    }

    // The press timer keeps parameter syncs off while the list opens.
    startTimer (pressTimer, 100);
    juce::ComboBox::mouseDown (e);
}

void KestraBox::step (int direction)
{
    // Each step also blocks parameter syncs for syncHoldOffMs.
    startTimer (holdOffTimer, syncHoldOffMs);

    const auto n = getNumItems();

    if (n == 0)
        return;

    // With excludeLastItem the final item is never reached: n = 5 wraps after index 3.
    const auto last = excludeLastItem ? juce::jmax (0, n - 2) : n - 1;
    const auto next = [direction, last] (int index)
    {
        if (direction > 0)
            return index + 1 > last ? 0 : index + 1;

        return index - 1 < 0 ? last : index - 1;
    };

    // Steps gathered while a deferred selection waits count from where they lead, not from
    // the item still shown, so no click of a burst is lost.
    auto candidate = next (isTimerRunning (deferredTimer) ? pendingIndex : getSelectedItemIndex());

    // The try count is bounded, so the loop ends even when no item is enabled.
    if (n > 1)
        for (int tries = 1; tries < 2 * n && ! isItemEnabled (getItemId (candidate)); ++tries)
            candidate = next (candidate);

    pendingIndex = candidate;

    // The first step of a burst applies at once and opens a rate window. Later steps within it
    // restart deferredTimer, so only the last pending index is applied, stepIntervalMs after the
    // final step.
    if (! isTimerRunning (rateTimer))
    {
        setSelectedItemIndex (pendingIndex, juce::sendNotificationAsync);
        startTimer (rateTimer, stepIntervalMs);
    }
    else
    {
        startTimer (deferredTimer, stepIntervalMs);
    }

    // The picture follows the pending index at once, even while the selection waits.
    if (hasItemImages)
        showItemImage (pendingIndex);

    if (arrowsEnabled)
    {
        if (auto* arrow = direction > 0 ? rightArrow.get() : leftArrow.get())
            arrow->setAlpha (0.9f);

        repaint();
        // The pressed arrow shows at 0.9 for 250 ms, and then timerCallback dims it back to 0.42.
        startTimer (arrowFeedbackTimer, 250);
    }
}

void KestraBox::timerCallback (int timerId)
{
    switch (timerId)
    {
        case arrowFeedbackTimer:
            for (auto* arrow : { leftArrow.get(), rightArrow.get() })
                if (arrow != nullptr && arrow->isVisible())
                    arrow->setAlpha (0.42f);

            stopTimer (arrowFeedbackTimer);
            break;

        case pressTimer:
            // The press timer keeps checking until the list closes, then leaves a 50 ms hold-off
            // before syncs resume.
            if (! isPopupActive())
            {
                startTimer (holdOffTimer, 50);
                stopTimer (pressTimer);
            }
            break;

        case deferredTimer:
            setSelectedItemIndex (pendingIndex, juce::sendNotificationAsync);
            startTimer (rateTimer, stepIntervalMs);
            stopTimer (deferredTimer);
            break;

        default:
            // rateTimer and holdOffTimer fire once: they mark a window only by running.
            stopTimer (timerId);
            break;
    }
}

void KestraBox::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    juce::ComboBox::mouseWheelMove (e, wheel);

    // The wheel changes the selection through the combo box, so the picture is updated afterwards.
    if (hasItemImages)
        showItemImage (getSelectedItemIndex());
}

void KestraBox::showItemImage (int index)
{
    itemImageView.setImage (juce::isPositiveAndBelow (index, itemImages.size()) ? itemImages.getReference (index) : juce::Image());
}

void KestraBox::resized()
{
    // With pictures, the image view covers the box in place of the combo box's own layout.
    if (hasItemImages)
        itemImageView.setBounds (getLocalBounds());
    else
        juce::ComboBox::resized();
}

juce::MouseCursor KestraBox::getMouseCursor()
{
    return juce::MouseCursor::PointingHandCursor;
}

void KestraBox::visibilityChanged()
{
    juce::ComboBox::visibilityChanged();
    // The lock overlay is checked again whenever the box is shown or hidden.
    updateLockOverlay();
}
} // namespace kestra

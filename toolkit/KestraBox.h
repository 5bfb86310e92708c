#pragma once

#include "processor/KestraParameterChoice.h"
#include "toolkit/ControlCommands.h"
#include "toolkit/ControlTimers.h"

namespace kestra
{
/** The toolkit's choice box, bound to a choice parameter (or to none): it can show a picture
    per item instead of the text, step through its items with two arrows at its sides, and
    carries the lock menu and overlay of ControlCommands (no MIDI learn without lockEnabled).

    Stepping is rate-limited: the first step of a burst selects at once, later steps within
    100 ms of it are gathered and the last of them selected 100 ms after it, so the owner sees
    at most one change per 100 ms and always the final item. For a second after a step (and
    while the item list is open) syncFromParameter leaves the box alone, so the owner's
    refresh does not undo what the user just chose.

    The owner listens as a juce::ComboBox::Listener, writes getSelectedNormalisedValue inside a
    change gesture and pulls the parameter back with syncFromParameter. Selections made here
    notify asynchronously.

    [message thread]
*/
class KestraBox : public juce::ComboBox,
                  public ControlCommands,
                  public ControlTimers
{
public:
    /** With arrows, what a press in the middle fifths of the box does. */
    enum class MiddleClick
    {
        steps,    // the left half steps back, the right half forward
        opensList // the outer fifths step, the middle opens the list
    };

    /** An item's picture: an image, or the name of an embedded image resource ("bypass_on_png");
        empty (or a name that is no image) for none. */
    struct ItemImage
    {
        ItemImage() = default;
        ItemImage (const juce::Image& picture) : image (picture) {}
        ItemImage (const juce::String& resourceName);
        ItemImage (const char* resourceName) : ItemImage (juce::String (resourceName)) {}

        juce::Image image;
    };

    KestraBox();
    ~KestraBox() override;

    /** Drops the pictures, then the items. */
    void clearItems (juce::NotificationType = juce::sendNotificationAsync);

    /** Adds the item; a valid picture joins itemImages. */
    void addItemWithImage (const juce::String& text, int itemId, const ItemImage& = {});

    /** Adds each listener that is not null. */
    void addListeners (juce::ComboBox::Listener*, juce::ActionListener*);

    /** Binds the box (a null parameter binds none), places it, centres its text, takes the
        wheel, selects the parameter's item and offers the lock commands (pages without a
        parameter switch lockEnabled off again). With pictures, the picture view covers the
        box. */
    void setupForParameter (KestraParameterChoice*, int x, int y, int width, int height);

    /** Selects the parameter's item (id = index + 1, the index rounded) without notification,
        unless a step, a press or the open list holds the box (force overrides that). */
    void syncFromParameter (bool force = false);

    /** The selected item (id - 1) as the parameter's normalised value, 0..1; 0 without a
        parameter. */
    float getSelectedNormalisedValue() const;

    /** Creates (enabled) or removes the step arrows. size -1: the box height - 8. */
    void setArrowVisible (bool enabled, int size, MiddleClick = MiddleClick::steps);
    /** Moves the arrows this far in from the edges (setArrowVisible again with the stored values). */
    void setArrowMargin (int);

    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void visibilityChanged() override;
    juce::MouseCursor getMouseCursor() override;
    void resized() override;
    void timerCallback (int timerId) override;

    static constexpr int stepIntervalMs = 100, syncHoldOffMs = 1000;

    KestraParameterChoice* parameter = nullptr;
    /** One picture per item, in item order. */
    juce::Array<juce::Image> itemImages;
    bool hasItemImages = false;
    juce::ImageComponent itemImageView;
    /** Stepping never selects the last item. */
    bool excludeLastItem = false;
    /** The item index the next deferred selection applies. */
    int pendingIndex = 1;
    int lastSyncedId = -1;
    bool arrowsEnabled = false;
    MiddleClick middleClick = MiddleClick::steps;
    int arrowSize = 20;
    int arrowMargin = 0;
    std::unique_ptr<juce::Drawable> leftArrow, rightArrow;
    juce::ComponentAnimator animator;

private:
    static constexpr int arrowFeedbackTimer = 0, pressTimer = 1, holdOffTimer = 2, rateTimer = 10, deferredTimer = 11;

    void step (int direction);
    void showItemImage (int index);
    void fadeArrows (float alpha);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestraBox)
};
} // namespace kestra

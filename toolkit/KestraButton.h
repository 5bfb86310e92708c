#pragma once

#include "processor/KestraParameterBool.h"
#include "toolkit/ControlCommands.h"
#include "toolkit/ControlTimers.h"

namespace kestra
{
/** The toolkit's image button, in two roles:
    - a push button (setupWithImages): clicks once, on the press, and shows its down image from
      the press until 80 ms after the release;
    - an on/off switch bound to a bool parameter (setupForBoolParameter): flips on the press,
      with the lock menu and overlay of ControlCommands (no randomiser lock).

    The owner listens as a juce::Button::Listener and writes the parameter inside a change
    gesture; it pulls the parameter back with syncFromParameter. The wheel switches the state
    (up on, down off) and notifies the listeners on a change; keys never press the button.
    The images are drawn at 1 / imageScale of their pixel size.

    [message thread]
*/
class KestraButton : public juce::ImageButton,
                     public ControlCommands,
                     public ControlTimers
{
public:
    KestraButton();
    ~KestraButton() override;

    /** Adds each listener that is not null. */
    void addListeners (juce::Button::Listener*, juce::ActionListener*);

    /** A push button at (x, y) sized to its normal image, clicking on the press. */
    void setupWithImages (const juce::Image& normal, const juce::Image& down, int x, int y,
                          juce::Button::Listener*);

    /** A switch at (x, y) that flips on the press, on while the parameter is above 0.5, sized
        to its normal image / imageScale, with its lock overlay placed (ControlCommands). A null
        parameter leaves the switch unbound. */
    void setupForBoolParameter (KestraParameterBool*, const juce::Image& normal, const juce::Image& down,
                                int x, int y);

    /** On while the parameter is above 0.5, without notification; nothing without a parameter. */
    void syncFromParameter();

    /** The down image while on (else the over image, else the normal one), the normal image
        while off; hovering changes nothing. */
    juce::Image getCurrentImage() const;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void visibilityChanged() override;
    void lookAndFeelChanged() override;
    bool keyPressed (const juce::KeyPress&) override;
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void timerCallback (int) override;

    /** Size of the normal image last given, in pixels. */
    int imageWidth = 0, imageHeight = 0;
    /** Pixel density of the images; values outside 1..3 count as 1. */
    int imageScale = 1;
    KestraParameterBool* parameter = nullptr;

private:
    void setImagesFor (const juce::Image& normal, const juce::Image& down);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestraButton)
};
} // namespace kestra

/*
 * Image button that works either as a momentary push button or as a switch bound to a bool
 * parameter. setupWithImages or setupForBoolParameter fixes the role through the clicking-toggles
 * flag, which mouseDown, mouseUp and timerCallback read to decide whether to hold the down image
 * briefly. Menu clicks open the lock and learn menu instead of pressing, and the wheel sets the
 * state directly.
 */
#include "KestraButton.h"

namespace kestra
{
KestraButton::KestraButton()
    : ControlCommands (*this, Kind::button, OverlayRule::visibleLockedAndLockEnabled)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

KestraButton::~KestraButton()
{
    // Detaches the menu from the look-and-feel before the button goes away.
    contextMenu.setLookAndFeel (nullptr);
}

void KestraButton::addListeners (juce::Button::Listener* buttonListener, juce::ActionListener* actionListener)
{
    if (buttonListener != nullptr)
        addListener (buttonListener);

    if (actionListener != nullptr)
        addActionListener (actionListener);
}

void KestraButton::setImagesFor (const juce::Image& normal, const juce::Image& down)
{
    setImages (true, true, true,
               normal, 1.0f, juce::Colours::transparentBlack,
               {}, 1.0f, juce::Colours::transparentBlack,
               down, 1.0f, juce::Colours::transparentBlack);
    // Only the normal image sets the size that setupForBoolParameter scales down.
    imageWidth = normal.getWidth();
    imageHeight = normal.getHeight();
}

void KestraButton::setupWithImages (const juce::Image& normal, const juce::Image& down, int x, int y,
                                    juce::Button::Listener* listener)
{
    setBounds (x, y, 50, 50);
    setImagesFor (normal, down);

    if (listener != nullptr)
        addListener (listener);

    setTriggeredOnMouseDown (true);
}

void KestraButton::setupForBoolParameter (KestraParameterBool* newParameter, const juce::Image& normal,
                                          const juce::Image& down, int x, int y)
{
    setBounds (x, y, 50, 50);
    setImagesFor (normal, down);
    setClickingTogglesState (true);
    setTriggeredOnMouseDown (true);

    parameter = newParameter;

    if (parameter != nullptr)
    {
        // Only a bound switch offers the lock commands.
        lockEnabled = true;
        setToggleState (parameter->getValue() > 0.5f, juce::dontSendNotification);
        setTitle (parameter->getName (50));
    }

    // Example: a 100 x 60 image at imageScale 2 gives a 50 x 30 switch; integer division drops an
    // odd pixel.
    if (imageScale < 1 || imageScale > 3)
        imageScale = 1;

    setSize (imageWidth / imageScale, imageHeight / imageScale);
    // The overlay is placed after the final size is set.
    placeLockOverlay();
    takeMenuLookAndFeel();
}

void KestraButton::syncFromParameter()
{
    if (parameter != nullptr)
        setToggleState (parameter->getValue() > 0.5f, juce::dontSendNotification);
}

juce::Image KestraButton::getCurrentImage() const
{
    return getToggleState() ? getDownImage() : getNormalImage();
}

void KestraButton::paintButton (juce::Graphics& g, bool, bool)
{
    auto image = getCurrentImage();

    if (! image.isValid())
        return;

    // The image is fitted into the bounds with its proportions kept and centred, rounded out to
    // whole pixels.
    const auto area = juce::RectanglePlacement (juce::RectanglePlacement::centred)
                          .appliedTo (image.getBounds().toFloat(), getLocalBounds().toFloat())
                          .getSmallestIntegerContainer();
    getLookAndFeel().drawImageButton (g, &image, area.getX(), area.getY(), area.getWidth(),
                                      area.getHeight(), juce::Colours::transparentBlack, 1.0f, *this);
}

void KestraButton::mouseDown (const juce::MouseEvent& e)
{
    // The handedness only decides whether this is a menu click; the press itself goes on as it came.
    if (isPopupMenuClick (interpretPress (e)))
    {
        // Without a command to offer, the menu click is swallowed and still never presses the
        // button.
        if (lockEnabled || midiLearnEnabled)
        {
            showContextMenu();
            openContextMenu (24);
        }

        return;
    }

    // A push button shows its down image from the press; the 80 ms timer started in mouseUp turns
    // it off again.
    if (! getClickingTogglesState())
        setToggleState (true, juce::dontSendNotification);

    juce::ImageButton::mouseDown (e);
}

void KestraButton::mouseUp (const juce::MouseEvent& e)
{
    if (! isPopupMenuClick (interpretPress (e)) && ! getClickingTogglesState())
        startTimer (0, 80);

    juce::ImageButton::mouseUp (e);
}

void KestraButton::timerCallback (int)
{
    setToggleState (false, juce::dontSendNotification);
    stopTimer (0);
}

void KestraButton::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // A dead zone of 0.01 ignores tiny movements; wheel up or left turns on, down or right turns
    // off.
    if (wheel.deltaY > 0.01f || wheel.deltaX < -0.01f)
        setToggleState (true, juce::sendNotification);
    else if (wheel.deltaY < -0.01f || wheel.deltaX > 0.01f)
        setToggleState (false, juce::sendNotification);
}

bool KestraButton::keyPressed (const juce::KeyPress&)
{
    // Returning false leaves every key to other components, so keys never press the button.
    return false;
}

void KestraButton::visibilityChanged()
{
    juce::ImageButton::visibilityChanged();
    // Keeps the lock overlay in step with the button's visibility.
    updateLockOverlay();
}

void KestraButton::lookAndFeelChanged()
{
    juce::ImageButton::lookAndFeelChanged();
    takeMenuLookAndFeel();
}
} // namespace kestra

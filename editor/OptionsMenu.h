#pragma once

#include "processor/GlobalSettings.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

class VeskConvolver2AudioProcessor;

/** The top bar's options menu: its entries, rebuilt for every opening, and what they do.

    fill() lays the menu out for the moment of the click: with Shift held, loading an IR into
    slot 1 or 2 and clearing either slot come first; then always the clipboard sub-menu (copy,
    paste), the snapshot sub-menu (store and recall, "1" to "10"), the notifications and
    left-handed mouse switches, OpenGL drawing and the window sizes, the maker's two web pages
    and About. The switches show the maker-wide settings as the file holds them now.

    The entries act through the processor and the window's settings store where they can; what
    only the window can do it implements as WindowActions. What the processor refuses (a
    snapshot that can't be recalled, a clipboard text that holds no preset) is told to the
    person, with the reason, as an alert in the editor. Each entry's action is bound to this
    object and does nothing once it is gone. [message thread] */
class OptionsMenu
{
public:
    /** The window's part of the entries. */
    class WindowActions
    {
    public:
        virtual ~WindowActions() = default;

        /** Lets the person choose an IR file for slot 0 or 1 and, when one is chosen, asks the
            processor for it (requestIRSwap, reloading), makes the slot's waveform view forget
            its dropped files and refreshes the slot's display 150 ms later. */
        virtual void chooseIrFile (int slot) = 0;

        /** Gives every bound knob and button the left-handed mouse state. */
        virtual void setControlsLeftHanded (bool) = 0;

        /** Attaches (true) or detaches the window's OpenGL context to or from the editor. */
        virtual void setOpenGlAttached (bool) = 0;

        /** Sets the size of the editor that owns the window (its resize applies uiScale). */
        virtual void setEditorSize (int width, int height) = 0;

        /** Shows the about card so that the first press closes it. */
        virtual void showAbout() = 0;
    };

    /** A window-size entry: its scale and editor size, ticked for scales in [lowest, highest]
        (lowest excluded where lowestExcluded, highest excluded where highestExcluded). */
    struct WindowSize
    {
        const char* label;
        double scale;
        int width, height;
        double lowest, highest;
        bool lowestExcluded, highestExcluded;

        bool isTickedFor (double uiScale) const noexcept
        {
            return (lowestExcluded ? uiScale > lowest : uiScale >= lowest)
                   && (highestExcluded ? uiScale < highest : uiScale <= highest);
        }
    };

    static constexpr std::array<WindowSize, 3> windowSizes { { { "Small", 0.75, 825, 525, 0.5, 0.99, false, true },
                                                                { "Normal", 1.0, 1100, 700, 0.99, 1.01, false, false },
                                                                { "Large", 1.25, 1375, 875, 1.01, 2.0, true, false } } };

    /** The maker's pages: A, which the top bar's link text opens too, and B. */
    static constexpr const char* webPageA = "https://www.merrowvale.com/vesk-convolver-2";
    static constexpr const char* webPageB = "https://www.merrowvale.com/support";

    static constexpr const char* notificationsKey = "MV-pn1";
    static constexpr const char* leftHandedMouseKey = "MV-LHMouse";
    static constexpr const char* openGlKey = "MV-AccelerateGUI";

    OptionsMenu (VeskConvolver2AudioProcessor&, kestra::GlobalSettings& windowSettings, WindowActions&);
    ~OptionsMenu();

    /** Clears the menu and fills it for now: Shift held or not, the maker-wide switches read
        from disk (the processor's accelerateGui taken from "MV-AccelerateGUI"), the left-handed
        tick from the processor, the window-size tick from its uiScale. */
    void fill (juce::PopupMenu&, bool shiftHeld);

    //==============================================================================
    // What the entries do.

    /** Empties slot 0 or 1: its IR path becomes empty and its swap starts. */
    void clearSlot (int slot);

    /** Writes the opposite of the state the menu showed into "MV-pn1" (re-read from disk first)
        and saves the maker-wide settings. */
    void flipNotifications (bool shownOn);

    /** Inverts the processor's leftHandedMouse, saves it as "MV-LHMouse" and gives it to the
        window's controls. */
    void flipLeftHandedMouse();

    /** Inverts the processor's accelerateGui, saves it as "MV-AccelerateGUI" and attaches or
        detaches the window's OpenGL context. */
    void flipOpenGlDrawing();

    /** Takes the entry's scale into uiScale, sizes the editor and saves the product settings. */
    void setWindowSize (const WindowSize&);

private:
    /** An entry's action that runs only while this object exists. */
    std::function<void()> guarded (std::function<void (OptionsMenu&)> action);

    void setMakerSwitch (const char* key, bool on);

    /** Tells the person why an entry did nothing (an alert in the editor); nothing when it did
        what it should. */
    void report (const juce::String& title, const juce::Result& result);

    VeskConvolver2AudioProcessor& processor;
    kestra::GlobalSettings& settings;
    WindowActions& window;

    JUCE_DECLARE_WEAK_REFERENCEABLE (OptionsMenu)
    JUCE_DECLARE_NON_COPYABLE (OptionsMenu)
};

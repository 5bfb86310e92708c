#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** What the processor asks of the person using it outside the editor: whether and where to
    locate a missing IR file, and the system clipboard. The processor's logic goes through this
    interface so that tests can answer in place of a person.

    Every call is made on the message thread. Answers may arrive later, on the message thread;
    the processor checks that it still exists before it acts on one.
*/
class UserInteraction
{
public:
    virtual ~UserInteraction() = default;

    /** Shows an OK/Cancel question about a missing IR of slot 0 or 1; answer gets true for OK. */
    virtual void showMissingIrPrompt (int slot, const juce::String& title, const juce::String& message,
                                      std::function<void (bool ok)> answer) = 0;

    /** Lets the person choose one existing file. chooser is the slot's chooser holder: an
        implementation that needs an object keeps it there until the slot's next choice.
        chosen gets the file, or no file when the choice was cancelled. */
    virtual void chooseIrFile (std::unique_ptr<juce::FileChooser>& chooser, const juce::String& title,
                               const juce::File& startFolder, const juce::String& patterns,
                               std::function<void (const juce::File&)> chosen) = 0;

    /** Tells the person something that needs no answer, such as a file that was set aside. */
    virtual void showNotice (const juce::String& title, const juce::String& message) = 0;

    virtual void copyText (const juce::String& text) = 0;
    virtual juce::String getText() = 0;
};

/** The desktop's own: the missing-IR question and notices as alerts inside the processor's open
    editor (kestra::AlertOverlay), else as the framework's asynchronous boxes; the native file
    chooser and the system clipboard.

    A question may come while a host restores a project with no editor open, and the
    framework's top-level windows need a window manager: on an X display without one, making
    the box raises an X error, and Xlib's default handler ends the whole host. With no editor
    open and without a display or a window manager, the missing-IR question is therefore
    answered no at once, and the slot stays marked missing.
*/
class SystemUserInteraction : public UserInteraction
{
public:
    /** processor: the one whose open editor shows the questions (may be null: boxes only). */
    explicit SystemUserInteraction (juce::AudioProcessor* processor = nullptr);

    /** Whether a box of its own may appear: an X display is there and a window manager runs on
        it (the root window names its check window, and that window exists). [message thread] */
    static bool canShowNativeBox();

    void showMissingIrPrompt (int slot, const juce::String& title, const juce::String& message,
                              std::function<void (bool ok)> answer) override;
    void chooseIrFile (std::unique_ptr<juce::FileChooser>& chooser, const juce::String& title,
                       const juce::File& startFolder, const juce::String& patterns,
                       std::function<void (const juce::File&)> chosen) override;
    /** An alert in the open editor, else an asynchronous box; none without a display and a
        window manager. */
    void showNotice (const juce::String& title, const juce::String& message) override;
    void copyText (const juce::String& text) override;
    juce::String getText() override;

private:
    /** The alert layer of the processor's open editor; null without one. */
    juce::Component* findEditorAlertLayer() const;

    juce::AudioProcessor* const processor;
};

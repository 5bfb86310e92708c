#pragma once

#include "library/PanelOverlay.h"
#include "toolkit/TextField.h"

/** The small name panel over the BROWSER page for a new bank or a new category: a card with
    a title ("New bank name:" or "New category name:"), the name editor and Cancel and Save.
    Save (or Return) with a name that is not empty sends the change message and closes the
    panel; the owner then reads nameEditor and acts on it. Cancel, Escape and a click outside
    the card close it. [message thread] */
class AddWindow : public PanelOverlay,
                  public juce::Button::Listener
{
public:
    /** kind is "bank" or "category". */
    explicit AddWindow (const juce::String& kind);
    ~AddWindow() override;

    void resized() override;
    void buttonClicked (juce::Button*) override;

    /** Builds and lays out the card at (panelX, panelY). */
    void initUI();

    const juce::String kind;
    juce::TextButton saveButton { "Save" };
    juce::TextButton cancelButton { "Cancel" };
    juce::Label titleLabel;
    kestra::TextField nameEditor;
    kestra::RoundedBox nameFrame;

private:
    void prepareToOpen() override;
    void confirm();
    void updateSaveButton();
};

/*
 * Sets up the name card and keeps Save enabled only while the name is not empty. Return, Escape
 * and the two buttons are routed to confirm or close. Layout happens in resized, which places the
 * card by kind and then calls initUI.
 */
#include "library/AddWindow.h"

AddWindow::AddWindow (const juce::String& kindText)
    : PanelOverlay (230, 108), kind (kindText)
{
    for (auto* child : std::initializer_list<juce::Component*> { &titleLabel, &nameFrame, &nameEditor, &cancelButton, &saveButton })
        addAndMakeVisible (child);

    nameEditor.onTextChange = [this] { updateSaveButton(); };
    nameEditor.onReturnKey = [this] { confirm(); };
    nameEditor.onEscapeKey = [this] { close(); };
    cancelButton.addListener (this);
    saveButton.addListener (this);
    focusTarget = &nameEditor;
}

AddWindow::~AddWindow()
{
    cancelButton.removeListener (this);
    saveButton.removeListener (this);
}

void AddWindow::resized()
{
    // A category card sits further right than a bank card; both sit 120 pixels down.
    panelX = kind == "category" ? 120 : 10;
    panelY = 120;
    initUI();
}

void AddWindow::initUI()
{
    const auto x = panelX, y = panelY;

    clickGuard.setBounds (x, y, panelWidth, panelHeight);

    titleLabel.setBounds (x + 12, y + 12, 182, 22);
    titleLabel.setFont (juce::Font (16.0f, juce::Font::bold));
    titleLabel.setText ("New " + kind + " name:", juce::dontSendNotification);

    styleEditorFrame (nameFrame);

    nameEditor.setBounds (x + 16, y + 38, 200, 24);
    nameEditor.setFont (juce::Font (14.0f));

    cancelButton.setBounds (x + 15, y + 72, 82, 22);
    saveButton.setBounds (x + 132, y + 72, 82, 22);
    updateSaveButton();

    // Comes after the editor is placed so it can copy the editor's bounds, shifted 1 pixel left
    // and down.
    nameFrame.setBounds (nameEditor.getX() - 1, nameEditor.getY() + 1, nameEditor.getWidth(), nameEditor.getHeight());
}

void AddWindow::prepareToOpen()
{
    // Each opening starts with an empty name, so Save starts disabled.
    nameEditor.setText ({}, false);
    updateSaveButton();
}

void AddWindow::updateSaveButton()
{
    saveButton.setEnabled (nameEditor.getText().isNotEmpty());
}

void AddWindow::confirm()
{
    // Return reaches this point even while Save is disabled, so an empty name is checked again
    // here.
    if (nameEditor.getText().isEmpty())
        return;

    sendChangeMessage();
    close();
}

void AddWindow::buttonClicked (juce::Button* button)
{
    if (button == &saveButton)
        confirm();
    else if (button == &cancelButton)
        close();
}

/*
 * Builds the import panel's card and connects its controls to the import cycle. The constructor
 * sends Return and Escape in both editors, and clicks on the buttons, to requestImport, cancel and
 * browse. initUI lays out every control relative to panelX and panelY, which resized sets first.
 * requestImport only sends a change message; the owner then drives the panel with setImporting and
 * showProgress. While importing is set, Cancel calls onCancelImport instead of closing, and
 * mayCloseOnClick refuses to close.
 */
#include "library/ImportWindow.h"

namespace
{
// One colour for both the bold heading and the body of the help text.
const juce::Colour helpTextColour (0xffb6babf);
} // namespace

ImportWindow::ImportWindow()
    : PanelOverlay (860, 190)
{
    for (auto* child : std::initializer_list<juce::Component*> { &titleLabel, &sourceFrame, &nameFrame, &sourceLabel, &sourceEditor,
                                                                 &browseButton, &nameLabel, &nameEditor, &importSamplesToggle,
                                                                 &checkTrueStereoToggle, &cancelButton, &importButton })
        addAndMakeVisible (child);

    // Added but hidden: setImporting shows the progress bar only while an import runs.
    addChildComponent (progressBar);

    // Both editors share the same handlers: each edit re-checks whether Import may be enabled,
    // Return acts as Import, and Escape acts as Cancel.
    for (auto* editor : { &sourceEditor, &nameEditor })
    {
        editor->onTextChange = [this] { updateImportButton(); };
        editor->onReturnKey = [this] { requestImport(); };
        editor->onEscapeKey = [this] { cancel(); };
    }

    // getButtons gives the constructor and the destructor the same five buttons, so every listener
    // added here is removed again.
    for (auto* button : getButtons())
        button->addListener (this);

    focusTarget = &nameEditor;
}

std::array<juce::Button*, 5> ImportWindow::getButtons()
{
    return { &browseButton, &importButton, &cancelButton, &importSamplesToggle, &checkTrueStereoToggle };
}

ImportWindow::~ImportWindow()
{
    for (auto* button : getButtons())
        button->removeListener (this);
}

void ImportWindow::resized()
{
    // The card's offset inside the overlay; initUI reads these, so they must be set before it
    // runs.
    panelX = 10;
    panelY = 36;
    initUI();
}

void ImportWindow::initUI()
{
    const auto x = panelX, y = panelY;

    // Spans only the form's half of the card (360 px wide, the full panel height); the help text
    // lies to the right.
    clickGuard.setBounds (x, y, 360, panelHeight);

    titleLabel.setBounds (x + 12, y + 12, 182, 22);
    titleLabel.setFont (juce::Font (16.0f, juce::Font::bold));
    titleLabel.setText ("Import IRs Bank", juce::dontSendNotification);

    sourceLabel.setBounds (x + 15, y + 40, 200, 24);
    sourceLabel.setFont (juce::Font (14.0f));
    sourceLabel.setText ("Source:", juce::dontSendNotification);

    sourceEditor.setBounds (x + 16, sourceLabel.getY() + 22, 280, 24);
    sourceEditor.setFont (juce::Font (14.0f));
    // Placed just right of the source editor: x + 280 + 21 = x + 301.
    browseButton.setBounds (x + sourceEditor.getWidth() + 21, sourceEditor.getY() + 1, 26, 22);

    nameLabel.setBounds (x + 15, sourceEditor.getY() + 25, 200, 24);
    nameLabel.setFont (juce::Font (14.0f));
    nameLabel.setText ("New Bank name:", juce::dontSendNotification);

    nameEditor.setBounds (x + 16, nameLabel.getY() + 22, 200, 24);
    nameEditor.setFont (juce::Font (14.0f));

    importSamplesToggle.setBounds (x + nameEditor.getWidth() + 23, nameEditor.getY() + 1, 140, 20);
    checkTrueStereoToggle.setBounds (importSamplesToggle.getX(), importSamplesToggle.getY() + 38, 140, 20);

    cancelButton.setBounds (x + 15, nameEditor.getY() + 39, 82, 22);
    importButton.setBounds (x + 132, nameEditor.getY() + 39, 82, 22);
    // Runs from Cancel's left edge to Import's right edge: (x + 132 + 82) - (x + 15) = 199 px.
    progressBar.setBounds (x + 15, cancelButton.getBottom() + 6, 199, 8);

    // During an import a relayout leaves the toggles and the "Importing..." text alone, so a
    // resize cannot re-enable Import or reset the choices. Outside an import, each layout turns
    // both toggles on again.
    if (! importing)
    {
        importSamplesToggle.setToggleState (true, juce::dontSendNotification);
        checkTrueStereoToggle.setToggleState (true, juce::dontSendNotification);
        importButton.setButtonText ("Import");
        updateImportButton();
    }

    // initUI runs on every resize, so without this clear the help text would be appended once more
    // each time.
    helpText.clear();
    helpText.setJustification (juce::Justification::topLeft);
    helpText.setWordWrap (juce::AttributedString::byWord);
    helpText.append ("How does it work?\n", juce::Font (14.0f, juce::Font::bold), helpTextColour);
    helpText.append ("The source folder should contain the impulse responses in .wav or .aiff format.\n\n"
                     "The presets will be created using the current state of the plugin parameters.\n"
                     "Sub-folders will be considered as 'Categories'.\n\n"
                     "If 'Import Samples' is enabled, the impulses will also be copied inside the new Bank.\n\n"
                     "If 'Check True Stereo' is enabled, files with L. R. suffixes will be considered true stereo.",
                     juce::Font (14.0f), helpTextColour);

    for (auto* frame : { &sourceFrame, &nameFrame })
        styleEditorFrame (*frame);

    sourceFrame.setBounds (sourceEditor.getX() - 1, sourceEditor.getY() + 1, sourceEditor.getWidth(), sourceEditor.getHeight());
    nameFrame.setBounds (nameEditor.getX() - 1, nameEditor.getY() + 1, nameEditor.getWidth(), nameEditor.getHeight());
}

void ImportWindow::paint (juce::Graphics& g)
{
    PanelOverlay::paint (g);

    const auto x = (float) panelX, y = (float) panelY;
    g.setColour (juce::Colour (0xff100f11));
    // The divider between the form and the help text: a dark line at x + 352 with a
    // half-transparent lighter line beside it at x + 353.
    g.drawLine (x + 352.0f, y + 15.0f, x + 352.0f, y + (float) panelHeight - 15.0f);
    g.setColour (juce::Colour (0xff373938).withAlpha (0.5f));
    g.drawLine (x + 353.0f, y + 15.0f, x + 353.0f, y + (float) panelHeight - 15.0f);

    helpText.draw (g, { x + 370.0f, y + 19.0f, 485.0f, (float) panelHeight - 15.0f });
}

void ImportWindow::prepareToOpen()
{
    // Only the name is emptied, so the last source stays. Import then stays disabled until a new
    // name is typed.
    nameEditor.setText ({}, false);
    updateImportButton();
}

void ImportWindow::updateImportButton()
{
    importButton.setEnabled (! importing && sourceEditor.getText().isNotEmpty() && nameEditor.getText().isNotEmpty());
}

void ImportWindow::setImporting (bool shouldImport)
{
    importing = shouldImport;

    for (auto* control : std::initializer_list<juce::Component*> { &sourceEditor, &nameEditor, &browseButton,
                                                                   &importSamplesToggle, &checkTrueStereoToggle })
        control->setEnabled (! importing);

    importButton.setButtonText (importing ? "Importing..." : "Import");
    progressBar.setVisible (importing);
    // The bar restarts at zero both when an import starts and when it ends.
    showProgress (0.0);
    updateImportButton();
}

void ImportWindow::showProgress (double fraction)
{
    progressBar.setProgress (fraction);
}

void ImportWindow::requestImport()
{
    // The same rule as updateImportButton, so Return cannot start an import that the disabled
    // button would refuse.
    if (importing || sourceEditor.getText().isEmpty() || nameEditor.getText().isEmpty())
        return;

    // Until the owner has answered (setImporting), a second press asks nothing more.
    importButton.setEnabled (false);
    sendChangeMessage();
}

void ImportWindow::cancel()
{
    if (importing)
    {
        // While an import runs, Cancel only asks the owner to stop. The panel stays open until the
        // owner closes it.
        if (onCancelImport)
            onCancelImport();

        return;
    }

    close();
}

void ImportWindow::browse()
{
    // Browse starts in the samples folder unless the source field holds an absolute path that
    // exists.
    auto start = kestra::getSamplesFolder (settings);
    const auto typed = sourceEditor.getText();

    if (typed.isNotEmpty() && juce::File::isAbsolutePath (typed) && juce::File (typed).exists())
        start = juce::File (typed);

    // The SafePointer lets the callback see whether the panel was deleted before the chooser
    // answered. An empty File means no folder was chosen. Setting the text with notification fires
    // onTextChange, so the Import button is re-checked.
    interaction->chooseFolder ("Import IRs folder (source)", start,
                               [panel = juce::Component::SafePointer<ImportWindow> (this)] (const juce::File& folder)
                               {
                                   if (panel != nullptr && folder != juce::File())
                                       panel->sourceEditor.setText (folder.getFullPathName(), true);
                               });
}

void ImportWindow::buttonClicked (juce::Button* button)
{
    // Clicks on the two toggles match no branch here; only their state matters.
    if (button == &importButton)
        requestImport();
    else if (button == &cancelButton)
        cancel();
    else if (button == &browseButton)
        browse();
}

/*
 * Builds the demo board by placing toolkit widgets and decorations at fixed coordinates. The
 * constructor sets the size and then runs the add* sections in order. Each section creates
 * components, gives them one of the board's look-and-feels, and passes them to add, which sets
 * their bounds, shows them, stores them in parts and can put a caption below them. Parts added
 * later lie above earlier ones where they overlap. paint draws the background, the logo and the
 * painted pictures, menu, tooltip and grid underneath the children, and paintOverChildren draws
 * the top-bar pictures on top of them.
 */
#include "DemoBoard.h"

#include "BoardCaption.h"

#include "toolkit/EmbeddedFonts.h"
#include "toolkit/EmbeddedIcons.h"

#include "BinaryData.h"

namespace
{
const juce::Colour iconColour { 0xffd0d5d8 };

// The image cache keys on the data pointer, so repeated loads of the same embedded image share one
// decoded image.
juce::Image embeddedImage (const char* data, int size)
{
    return juce::ImageCache::getFromMemory (data, size);
}

// The label is already bound to the given look-and-feel, which must outlive it; the destructor
// detaches it again.
std::unique_ptr<juce::Label> makeLabel (const juce::String& name, const juce::String& text, juce::LookAndFeel& lookAndFeel)
{
    auto label = std::make_unique<juce::Label> (name, text);
    label->setLookAndFeel (&lookAndFeel);
    return label;
}
} // namespace

DemoBoard::DemoBoard()
    : background (embeddedImage (BinaryData::background_2_png, BinaryData::background_2_pngSize))
{
    setSize (width, height);
    // The order of these calls sets the stacking order: anything added by a later section is drawn
    // over earlier parts that share its area.
    addTopBar();
    addNavigationWidgets();
    addKestraWidgets();
    addListWidgets();
    addDecorations();
    addPictureCaptions();

    // The resizer resizes the board itself with no constrainer; with a width of 1100 it sits at x
    // 1082 to 1098, 2 px in from the bottom-right corner, and it is added last so nothing covers
    // it.
    auto resizer = std::make_unique<juce::ResizableCornerComponent> (this, nullptr);
    resizer->setLookAndFeel (&kestraLookAndFeel);
    corner = &add (std::move (resizer), { width - 18, height - 18, 16, 16 });
}

DemoBoard::~DemoBoard()
{
    // Clears every part's look-and-feel pointer so that no part still refers to a look-and-feel
    // member when the parts are destroyed.
    for (auto& part : parts)
        part->setLookAndFeel (nullptr);
}

template <typename ComponentType>
ComponentType& DemoBoard::add (std::unique_ptr<ComponentType> component, juce::Rectangle<int> bounds, const juce::String& caption)
{
    // The reference is taken before the unique_ptr is moved into parts; the object stays at the
    // same heap address, so the returned reference remains valid for as long as the board owns it.
    auto& added = *component;
    added.setBounds (bounds);
    addAndMakeVisible (added);
    parts.push_back (std::move (component));

    // Captions are added through add with an empty caption, so this call never recurses further.
    if (caption.isNotEmpty())
        addCaption (caption, bounds);

    return added;
}

// Buttons toggle on click, and their starting state is set without notification, so nothing reacts
// to the initial value.
juce::TextButton& DemoBoard::addButton (juce::LookAndFeel& style, const juce::String& text, bool on,
                                        juce::Rectangle<int> bounds, const juce::String& caption)
{
    auto button = std::make_unique<juce::TextButton> (text);
    button->setLookAndFeel (&style);
    button->setClickingTogglesState (true);
    button->setToggleState (on, juce::dontSendNotification);
    return add (std::move (button), bounds, caption);
}

void DemoBoard::addCaption (const juce::String& text, juce::Rectangle<int> above)
{
    // The caption is centred under the control and starts 2 px below it. For above = {10, 58, 907,
    // 28}, the centre x is 463 and the top is 88.
    auto [caption, captionWidth] = makeBoardCaption (text, above.getWidth());
    add (std::move (caption), { above.getCentreX() - captionWidth / 2, above.getBottom() + 2, captionWidth, 13 });
}

void DemoBoard::addTopBar()
{
    // The two frames come before the labels so the labels draw on top of them; paintOverChildren
    // later paints the prev/next, save, delete, random and right-hand icons inside these frames.
    auto presetArea = std::make_unique<kestra::KestraTopBox>();
    presetArea->fillColour = juce::Colour (0xff232323);
    presetArea->outlineColour = juce::Colour (0xff0a0a0b);
    presetArea->outerOutlineColour = juce::Colour (0xb2333535);
    add (std::move (presetArea), { 410, 10, 322, 29 });

    auto rightArea = std::make_unique<kestra::KestraTopBox>();
    rightArea->fillColour = juce::Colour (0xff232323);
    rightArea->outlineColour = juce::Colour (0xff0a0a0b);
    rightArea->outerOutlineColour = juce::Colour (0xb2333535);
    add (std::move (rightArea), { 982, 10, 92, 29 });

    auto name = makeLabel ("pluginName", "VESK CONVOLVER 2", kestraLookAndFeel);
    name->setColour (juce::Label::textColourId, juce::Colour (0xffd2d2d2));
    add (std::move (name), { 40, 0, 250, 50 });

    // The preset text runs from x 436 to 632, between the prev/next arrows at 412 and the save
    // icon at 636.
    auto preset = makeLabel ({}, "Large Hall", kestraLookAndFeel);
    preset->setColour (juce::Label::textColourId, juce::Colour (0xffd2d2d2));
    preset->setFont (juce::Font (15.0f));
    add (std::move (preset), { 436, 11, 196, 25 });
}

void DemoBoard::addNavigationWidgets()
{
    auto& nav = navigationLookAndFeel;
    addButton (nav, "IR 1", true, { 10, 58, 70, 28 });
    addButton (nav, "IR 2", false, { 80, 58, 70, 28 });

    const char* pages[] { "BROWSER", "GENERATOR", "LFOs", "EFFECTS", "FILTERS", "SPACE SIM", "EXPORT", "SETTINGS" };
    // Tabs are 94 px wide from x 165, so the eight pages end at 165 + 8 × 94 = 917, which is the
    // right edge of the caption area below.
    auto x = 165;
    for (const auto* page : pages)
    {
        // Only the EFFECTS tab starts on. It is the fourth tab, at x 447 to 541.
        auto& tab = addButton (nav, page, juce::String (page) == "EFFECTS", { x, 58, 94, 28 });

        if (juce::String (page) == "EFFECTS")
        {
            auto lights = std::make_unique<EffectPreview>();
            lights->setCorners (true, false, true, true);
            // The lights are added after their tab so they draw over its top-right corner, 16 px
            // in from the tab's right edge and 1 px down (x 525, y 59 for EFFECTS).
            add (std::move (lights), { tab.getRight() - 16, tab.getY() + 1, 15, 15 });
        }

        x += 94;
    }

    addCaption ("NavigationLookAndFeel: tabs (IR 1 and EFFECTS selected, EffectPreview lights)", { 10, 58, 907, 28 });

    // The four icon buttons step by 40 px from x 930, so the last one ends at 1088, matching the
    // caption width of 158.
    x = 930;
    for (const auto* key : { "irLink_icon", "irLock_icon" })
        for (const auto on : { true, false })
        {
            addButton (nav, key, on, { x, 58, 38, 28 });
            x += 40;
        }

    addCaption ("irLink / irLock on, off", { 930, 58, 158, 28 });
}

void DemoBoard::addKestraWidgets()
{
    auto& lnf = kestraLookAndFeel;
    // The light card is added first so every widget of this section lies on top of it.
    auto card = std::make_unique<kestra::RoundedBox>();
    card->fillColour = juce::Colour (0xffd2d2d2);
    card->cornerSize = 6;
    add (std::move (card), { 10, 110, 350, 190 }, "KestraLookAndFeel on a light card: buttons, toggles, labels, scroll bar");

    addButton (lnf, "SAVE", false, { 20, 120, 80, 28 });
    addButton (lnf, "ON", true, { 106, 120, 80, 28 });
    addButton (lnf, "DISABLED", false, { 192, 120, 90, 28 }).setEnabled (false);

    // The three connected buttons sit side by side, each 66 px wide, so their joined edges meet at
    // x 86 and 152.
    addButton (lnf, "LEFT", false, { 20, 156, 66, 26 }).setConnectedEdges (juce::Button::ConnectedOnRight);
    addButton (lnf, "MID", true, { 86, 156, 66, 26 }).setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    addButton (lnf, "RIGHT", false, { 152, 156, 66, 26 }).setConnectedEdges (juce::Button::ConnectedOnLeft);

    // The true argument makes the bar vertical. With limits 0 to 10, a current range starting at 3
    // with size 3 gives a thumb covering 30 % to 60 % of the track.
    auto bar = std::make_unique<juce::ScrollBar> (true);
    bar->setLookAndFeel (&lnf);
    bar->setRangeLimits (0.0, 10.0);
    bar->setCurrentRange (3.0, 3.0);
    add (std::move (bar), { 336, 120, 10, 80 });

    const struct
    {
        const char* text;
        bool ticked, enabled;
        int y;
    } toggles[] { { "Ticked", true, true, 194 }, { "Not ticked", false, true, 220 }, { "Disabled", true, false, 246 } };

    for (const auto& toggle : toggles)
    {
        auto button = std::make_unique<juce::ToggleButton> (toggle.text);
        button->setLookAndFeel (&lnf);
        button->setToggleState (toggle.ticked, juce::dontSendNotification);
        button->setEnabled (toggle.enabled);
        add (std::move (button), { 20, toggle.y, 140, 24 });
    }

    auto italic = makeLabel ({}, "Italic 20 pt label", lnf);
    // withPointHeight sets the size in points rather than JUCE's default height units.
    italic->setFont (juce::Font (20.0f, juce::Font::italic).withPointHeight (20.0f));
    add (std::move (italic), { 170, 200, 180, 30 });

    auto boldLabel = makeLabel ({}, "Bold 15 label", lnf);
    boldLabel->setFont (juce::Font (15.0f, juce::Font::bold));
    add (std::move (boldLabel), { 170, 236, 180, 24 });

    // The first tuple element becomes the combo box's component name, so one box is named "Type"
    // and the other "Preset".
    for (const auto& [name, text, x] : { std::tuple { "Type", "Low-pass 24 dB", 10 }, std::tuple { "Preset", "Hall - bright", 190 } })
    {
        auto box = std::make_unique<juce::ComboBox> (name);
        box->setLookAndFeel (&lnf);
        box->addItem (text, 1);
        box->setSelectedId (1, juce::dontSendNotification);
        // The rounded panel is added before the combo box so it draws behind it. The box is inset
        // 4 px left and right and 1 px top and bottom, giving 162 by 24.
        auto& panel = add (std::make_unique<kestra::RoundedBox>(), { x, 318, 170, 26 });
        add (std::move (box), panel.getBounds().reduced (4, 1));
    }

    addCaption ("combo boxes named \"Type\" (16 px) and otherwise (14 px)", { 10, 318, 350, 26 });
}

void DemoBoard::addListWidgets()
{
    auto& list = listLookAndFeel;
    auto x = 380;
    // Each icon appears as an off button at y 118 and an on button at y 156. Four columns of 32 px
    // end at x 508, which the caption span of 128 covers.
    for (const auto* key : { "play_icon", "photo_icon", "reverse_icon", "phase_icon" })
    {
        addButton (list, key, false, { x, 118, 32, 31 });
        addButton (list, key, true, { x, 156, 32, 31 });
        x += 32;
    }

    addCaption ("media buttons off / on", { 380, 156, 128, 31 });

    x = 528;
    // Six buttons spaced 33 px apart from x 528 put the last one at 693 to 723, so the caption
    // width is 195.
    for (const auto& [key, on] : { std::pair { "import_icon", false }, std::pair { "deselect_icon", false },
                                   std::pair { "browserSize_icon", false }, std::pair { "browserSize_icon", true },
                                   std::pair { "+", false }, std::pair { "-", false } })
    {
        addButton (list, key, on, { x, 118, 30, 30 });
        x += 33;
    }

    addCaption ("import, deselect, browser size off/on, +, -", { 528, 118, 195, 30 });

    addButton (list, "irEnable_icon", true, { 528, 162, 22, 22 });
    addButton (list, "irEnable_icon", false, { 554, 162, 22, 22 });
    addCaption ("irEnable on, off", { 528, 162, 48, 22 });
    addButton (list, "LOAD IN IR 1", true, { 590, 160, 130, 28 });

    auto toggle = std::make_unique<juce::ToggleButton> ("LOAD IN IR 2");
    toggle->setLookAndFeel (&list);
    toggle->setToggleState (true, juce::dontSendNotification);
    add (std::move (toggle), { 380, 206, 160, 24 });
    addButton (list, "EXPORT", false, { 590, 204, 130, 28 }, "ListLookAndFeel: text buttons and toggle");

    const struct
    {
        juce::LookAndFeel* lookAndFeel;
        bool forwards;
        int y;
        const char* caption;
    } headers[] { { &list, true, 254, "list table header (sorted forwards; id 7 without separator)" },
                  { &navigationLookAndFeel, false, 298, "navigation table header (sorted backwards)" } };

    for (const auto& spec : headers)
    {
        auto header = std::make_unique<juce::TableHeaderComponent>();
        header->setLookAndFeel (spec.lookAndFeel);
        // The column widths add up to 120 + 90 + 60 + 70 = 340, which is exactly the header's
        // width. The last column uses id 7 rather than 4.
        header->addColumn ("Name", 1, 120);
        header->addColumn ("Category", 2, 90);
        header->addColumn ("Rating", 3, 60);
        header->addColumn ("Author", 7, 70);
        // Both headers sort by the Name column; only the direction differs between the two specs.
        header->setSortColumnId (1, spec.forwards);
        add (std::move (header), { 380, spec.y, 340, 24 }, spec.caption);
    }
}

void DemoBoard::addDecorations()
{
    auto box = std::make_unique<kestra::RoundedBox>();
    box->cornerSize = 9;
    box->outerOutlineColour = juce::Colour (0xff373938).withAlpha (0.5f);
    add (std::move (box), { 380, 372, 150, 70 }, "RoundedBox");

    add (std::make_unique<RoundedBoxWithSeparator>(), { 545, 372, 175, 70 }, "RoundedBoxWithSeparator");

    // The back, the progress bar and the front share one area and are added in this order, so the
    // progress bar is layered between them.
    add (std::make_unique<kestra::RoundedBoxBack>(), { 380, 462, 150, 50 });
    add (std::make_unique<LoadingProgress>(), { 392, 482, 126, 8 }).setProgress (0.6);
    add (std::make_unique<kestra::RoundedBoxFront>(), { 380, 462, 150, 50 }, "RoundedBoxBack / Front");

    // The progress bar is drawn at 0.6, and markerPosition is a separate field set to 0.3.
    auto& progress = add (std::make_unique<LoadingProgress>(), { 545, 470, 175, 8 }, "LoadingProgress 0.6, marker 0.3");
    progress.setProgress (0.6);
    progress.markerPosition = 0.3;

    auto bracket = std::make_unique<LabelBracket>();
    bracket->labelGap = 70;
    add (std::move (bracket), { 380, 530, 160, 40 });
    // The title label is added after the bracket and shares its top edge, so the text sits over
    // the bracket's gap.
    auto title = makeLabel ({}, "SECTION", listLookAndFeel);
    title->setJustificationType (juce::Justification::centred);
    title->setFont (kestra::EmbeddedFonts::bold (13.0f));
    add (std::move (title), { 380, 530, 160, 14 });
    addCaption ("LabelBracket", { 380, 530, 160, 40 });

    auto reversed = std::make_unique<LabelBracketReversed>();
    reversed->labelGap = 50;
    add (std::move (reversed), { 560, 530, 160, 26 });
    auto reversedTitle = makeLabel ({}, "IR 2", listLookAndFeel);
    reversedTitle->setJustificationType (juce::Justification::centred);
    reversedTitle->setColour (juce::Label::textColourId, kestra::connectorColour());
    add (std::move (reversedTitle), { 560, 548, 160, 16 });
    addCaption ("LabelBracketReversed", { 560, 556, 160, 12 });

    add (std::make_unique<FadeLink>(), { 380, 596, 40, 10 }, "FadeLink");
    add (std::make_unique<StraightLink>(), { 440, 596, 60, 8 }, "StraightLink");
    add (std::make_unique<StraightLine>(), { 520, 586, 8, 34 }, "StraightLine");

    // The two separators with style values 0 and 1 are placed at x 560 and 590.
    for (const auto style : { 0, 1 })
    {
        auto separator = std::make_unique<VerticalSeparator>();
        separator->separatorStyle = style;
        add (std::move (separator), { 560 + 30 * style, 580, 4, 50 });
    }
    addCaption ("VerticalSeparator 0, 1", { 550, 580, 50, 50 });

    // The bubble is given full alpha and made visible explicitly, since being added to the board
    // only shows it.
    auto bubble = std::make_unique<kestra::KestraBubble>();
    bubble->setLookAndFeel (&kestraLookAndFeel);
    bubble->setText ("Thanks for listening!");
    bubble->setFont (kestra::EmbeddedFonts::regular (14.0f));
    bubble->setAlpha (1.0f);
    bubble->setVisible (true);
    add (std::move (bubble), { 620, 590, 150, 26 });
    addCaption ("KestraBubble", { 620, 590, 150, 26 });

    const struct
    {
        float shape, ceiling;
        bool active;
        int x;
    } monitors[] { { 0.3f, 0.8f, true, 380 }, { 1.0f, 0.6f, false, 480 } };

    for (const auto& spec : monitors)
    {
        // Each monitor stands on a rounded back 4 px larger on every side (91 by 91 from y 646).
        // The grid and then the monitor are added in the same area, so the curve draws over the
        // grid.
        const juce::Rectangle<int> area { spec.x, 650, 83, 83 };
        auto back = std::make_unique<kestra::RoundedBox>();
        back->cornerSize = 9;
        add (std::move (back), area.expanded (4));
        add (std::make_unique<MonitorGrid>(), area);
        auto& monitor = add (std::make_unique<WaveShaperMonitor>(), area);
        monitor.setAlpha (0.75f);
        monitor.setCurve (spec.shape, spec.ceiling);
        monitor.setActive (spec.active);
    }

    addCaption ("MonitorGrid with WaveShaperMonitor (drive 0.3, off at 1.0)", { 380, 650, 183, 87 });
}

void DemoBoard::paint (juce::Graphics& g)
{
    // The background image is stretched to the whole board whatever its own aspect ratio.
    g.drawImage (background, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);

    // The logo is created again on every paint; if create returns nothing, the logo is skipped.
    if (auto logo = kestra::EmbeddedIcons::create (BinaryData::makerlogo_svg, BinaryData::makerlogo_svgSize, juce::Colour (0xffd2d2d2)))
        logo->drawWithin (g, { 5.0f, 5.0f, 35.0f, 35.0f }, juce::RectanglePlacement::centred, 1.0f);

    paintImages (g);
    // The zero height is fine because paintPopupMenu only uses the position and width and works
    // out its own height from the items.
    paintPopupMenu (g, { 10, 372, 230, 0 });
    // Everything drawn in paint lies beneath the child components.
    paintTooltip (g, { 40, 716 });
    paintFrequencyGrid (g, { 800, 650, 290, 90 });
}

void DemoBoard::paintOverChildren (juce::Graphics& g)
{
    // Drawn after the children, so these pictures cover the top-bar frames added in addTopBar.
    paintTopBarPictures (g);
}

/*
 * Builds one large board that shows the toolkit's controls in their notable states over the window
 * background: knobs, buttons and labels, choice boxes, filter graphs, value and image selectors,
 * and still pictures of context menus. The constructor fills the sections in a fixed order. Each
 * section creates controls and hands them to add, which places them, keeps them in parts and can
 * put a grey caption above. Knobs, buttons and boxes are bound to processor parameters found by
 * name. Menus are never opened as pop-ups; they are kept in menus and drawn by paint with the
 * look-and-feel's menu routines.
 */
#include "ControlsBoard.h"

#include "BoardCaption.h"

#include "toolkit/EmbeddedFonts.h"
#include "toolkit/FilterBox.h"
#include "toolkit/ImageBox.h"
#include "toolkit/KestraBox.h"
#include "toolkit/KestraBubbleEditValueKnob.h"
#include "toolkit/KestraBubbleKnob.h"
#include "toolkit/KestraButton.h"
#include "toolkit/KestraKnob.h"
#include "toolkit/KestraLabel.h"
#include "toolkit/RoundedBox.h"
#include "toolkit/ValueBox.h"

#include "BinaryData.h"

namespace
{
const juce::Colour titleColour { 0xffd0d5d8 };

// Looks the name up among the embedded resources. An unknown name gives an invalid Image rather
// than failing.
juce::Image resource (const char* name)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource (name, size);
    return data != nullptr ? juce::ImageCache::getFromMemory (data, size) : juce::Image();
}
} // namespace

ControlsBoard::ControlsBoard (VeskConvolver2AudioProcessor& p)
    : processor (p), background (resource ("background_2_png"))
{
    setLookAndFeel (&style);
    setSize (width, height);
    addKnobs();
    addButtons();
    addBoxes();
    addFilterBoxes();
    addSelectors();
    addMenus();
}

ControlsBoard::~ControlsBoard()
{
    // Each part is detached from the look-and-feel and destroyed before the board's own
    // look-and-feel is cleared.
    for (auto& part : parts)
        part->setLookAndFeel (nullptr);

    parts.clear();
    setLookAndFeel (nullptr);
}

template <typename ComponentType>
ComponentType& ControlsBoard::add (std::unique_ptr<ComponentType> component, juce::Rectangle<int> bounds, const juce::String& caption)
{
    auto& added = *component;
    addAndMakeVisible (added);
    added.setBounds (bounds);
    parts.push_back (std::move (component));

    // An empty caption adds none. The knob and button sections pass empty bounds and caption, then
    // add the caption themselves once setup has given the control its real bounds.
    if (caption.isNotEmpty())
        addCaption (caption, bounds);

    return added;
}

void ControlsBoard::addCaption (const juce::String& text, juce::Rectangle<int> control)
{
    auto [caption, captionWidth] = makeBoardCaption (text, control.getWidth());
    // Centres the caption over the control and sits it 15 px above. For example, the Convolution
    // Mode box at (20, 292), 170 wide, gets its caption at x = 105 - 85 = 20 and y = 277. If the
    // caption text needs more than 166 px, it widens around the same centre.
    add (std::move (caption), { control.getCentreX() - captionWidth / 2, control.getY() - 15, captionWidth, 13 });
}

void ControlsBoard::addTitle (const juce::String& text, int x, int y)
{
    auto title = std::make_unique<juce::Label> (juce::String(), text);
    title->setFont (kestra::EmbeddedFonts::bold (14.0f));
    title->setColour (juce::Label::textColourId, titleColour);
    title->setBorderSize ({});
    add (std::move (title), { x, y, 300, 16 });
}

kestra::KestraParameter* ControlsBoard::parameterNamed (const juce::String& name) const
{
    for (auto* parameter : processor.getParameters())
        if (auto* kestraParameter = dynamic_cast<kestra::KestraParameter*> (parameter))
            if (kestraParameter->getName (50) == name)
                return kestraParameter;

    return nullptr;
}

//==============================================================================
void ControlsBoard::addKnobs()
{
    addTitle ("KNOBS", 20, 10);
    const auto bigKnob = resource ("big_knob_dark_png");

    // Each knob is added with empty bounds. setupForParameter then places it at x and y with the
    // given strip, or the big dark knob with 129 frames. The lock overlay and the caption follow
    // from those bounds.
    const auto knob = [this, &bigKnob] (const juce::String& parameterName, int x, int mode, const juce::String& caption,
                                        const juce::Image& strip = {}, int frames = 129, int y = 48)
    {
        auto control = std::make_unique<kestra::KestraKnob>();
        control->imageScale = 2;
        control->bubbleMode = mode;
        control->bubbleParent = this;
        control->bubblePlacement = 2;
        control->bubbleOffsetY = -5.0f;
        control->valueLabel.setColour (juce::Label::textColourId, titleColour);
        auto& added = add (std::move (control), {}, {});
        added.setupForParameter (parameterNamed (parameterName), strip.isValid() ? strip : bigKnob, frames, x, y);
        added.placeLockOverlay();
        addCaption (caption, added.getBounds());
        return &added;
    };

    // Three copies of "Gain 1" show it at 0, at its default and at 1. The values are set without
    // notifying listeners.
    knob ("Gain 1", 20, kestra::KestraKnob::popupMode, "Gain 1 at 0")->setValue (0.0, juce::dontSendNotification);
    knob ("Gain 1", 110, kestra::KestraKnob::popupMode, "Gain 1 default");
    knob ("Gain 1", 200, kestra::KestraKnob::popupMode, "Gain 1 at 1")->setValue (1.0, juce::dontSendNotification);
    // Context-menu result 1 is fed in directly, giving the state the caption calls locked.
    knob ("Mix 1", 290, kestra::KestraKnob::popupMode, "locked")->handleMenuResult (1);

    auto* bubbled = knob ("Pre-Delay 1", 380, kestra::KestraKnob::fadingBubbleMode, "value bubble");
    bubbled->setValue (0.3, juce::dontSendNotification);
    // A synthetic left press at (40, 40) brings up the value bubble. finishAnimation then puts the
    // bubble at its end state, so no time has to pass.
    bubbled->mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 40, 40 },
                                          juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                          bubbled, bubbled, juce::Time(), { 40, 40 }, juce::Time(), 1, false));
    bubbled->valueBubble->finishAnimation();

    auto* popped = knob ("Output 1", 470, kestra::KestraKnob::popupMode, "pop-up");
    popped->mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 40, 40 },
                                         juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                         popped, popped, juce::Time(), { 40, 40 }, juce::Time(), 1, false));

    auto* edited = knob ("Balance 1", 580, kestra::KestraKnob::fadingBubbleMode, "edit bubble");
    edited->openEditBubble();
    edited->editBubble->finishAnimation();

    knob ("Fade In 1", 690, kestra::KestraKnob::valueLabelMode, "value label");
    knob ("Fade In Curve 1", 800, kestra::KestraKnob::popupMode, "small knob", resource ("small_knob_lite_png"), 129, 66);

    const auto threeWay = resource ("threeway_switch_png");
    const char* positions[] { "Pre IR", "IR", "Post IR" };

    // The three-frame switch strip is placed at x 880, 945 and 1010 with values 0, 0.5 and 1, one
    // per position.
    for (int i = 0; i < 3; ++i)
        knob ("Filter Mode IR1", 880 + 65 * i, kestra::KestraKnob::popupMode, positions[i], threeWay, 3, 78)
            ->setValue (i * 0.5, juce::dontSendNotification);
}

void ControlsBoard::addButtons()
{
    addTitle ("BUTTONS AND LABELS", 20, 175);

    const auto onOff = [this] (int x, bool on, bool locked, const juce::String& caption)
    {
        auto button = std::make_unique<kestra::KestraButton>();
        button->imageScale = 2;
        auto& added = add (std::move (button), {}, {});
        // All three switches share the "Reverse 1" parameter. Each then gets its own toggle state
        // without notification, and the third is locked through menu result 1.
        added.setupForBoolParameter (dynamic_cast<kestra::KestraParameterBool*> (parameterNamed ("Reverse 1")),
                                     resource ("bypass_off_png"), resource ("bypass_on_png"), x, 215);
        added.setToggleState (on, juce::dontSendNotification);

        if (locked)
            added.handleMenuResult (1);

        addCaption (caption, added.getBounds());
    };

    onOff (30, false, false, "switch off");
    onOff (100, true, false, "switch on");
    onOff (170, true, true, "locked");

    const auto push = [this] (int x, bool held, const juce::String& caption)
    {
        auto button = std::make_unique<kestra::KestraButton>();
        auto& added = add (std::move (button), {}, {});
        added.setupWithImages (resource ("save_off_2x_png"), resource ("save_on_2x_png"), x, 212, nullptr);
        // The images are double resolution, so after setup the button is shrunk to half their
        // pixel size.
        added.imageScale = 2;
        added.setSize (added.imageWidth / 2, added.imageHeight / 2);
        added.setToggleState (held, juce::dontSendNotification);
        addCaption (caption, added.getBounds());
    };

    push (240, false, "push button");
    push (320, true, "held down");

    // Only the selected "IR" label gets a caption, because add skips an empty one.
    for (const auto& [text, x, selected] : { std::tuple { "PRE IR", 400, false }, { "IR", 460, true }, { "POST IR", 500, false } })
    {
        auto label = std::make_unique<KestraLabel> (juce::String(), text);
        label->onClick = [] (const juce::MouseEvent&) {};
        label->setColour (juce::Label::textColourId, juce::Colour (selected ? 0xff598aad : 0xffb6babf));
        label->setJustificationType (juce::Justification::centred);
        add (std::move (label), { x, 215, 56, 16 }, selected ? "clickable label" : "");
    }
}

void ControlsBoard::addBoxes()
{
    addTitle ("CHOICE BOXES", 20, 255);

    // A RoundedBox one pixel lower is added first, so it is drawn behind the choice box, whose
    // bounds stay unshifted.
    const auto backed = [this] (juce::Rectangle<int> bounds, const juce::String& caption) -> kestra::KestraBox&
    {
        auto back = std::make_unique<kestra::RoundedBox>();
        back->fillColour = juce::Colour (0xff18191a);
        back->outerOutlineColour = juce::Colours::black.withAlpha (0.01f);
        back->cornerSize = 2;
        add (std::move (back), bounds.withY (bounds.getY() + 1));
        return add (std::make_unique<kestra::KestraBox>(), bounds, caption);
    };

    auto* mode = dynamic_cast<kestra::KestraParameterChoice*> (parameterNamed ("Convolution Mode"));
    const juce::Rectangle<int> modeBounds (20, 292, 170, 22);

    auto& stepper = backed (modeBounds, "arrows, right one just stepped");
    // The stepper takes only the first six choices of "Convolution Mode", with item ids 1 to 6.
    for (int i = 0; i < 6; ++i)
        stepper.addItemWithImage (mode->getChoices()[i], i + 1);
    stepper.setupForParameter (mode, modeBounds.getX(), modeBounds.getY(), modeBounds.getWidth(), modeBounds.getHeight());
    // Both arrows are forced visible after setArrowVisible. The right one is brighter (0.9 against
    // 0.42) to show it was the one just stepped.
    stepper.setArrowVisible (true, -1);
    stepper.leftArrow->setVisible (true);
    stepper.leftArrow->setAlpha (0.42f);
    stepper.rightArrow->setVisible (true);
    stepper.rightArrow->setAlpha (0.9f);

    auto* filterMode = dynamic_cast<kestra::KestraParameterChoice*> (parameterNamed ("Filter Mode IR1"));
    const juce::Rectangle<int> lockedBounds (220, 292, 120, 22);
    auto& locked = backed (lockedBounds, "locked");
    for (int i = 0; i < filterMode->getChoices().size(); ++i)
        locked.addItemWithImage (filterMode->getChoices()[i], i + 1);
    locked.setupForParameter (filterMode, lockedBounds.getX(), lockedBounds.getY(), lockedBounds.getWidth(), lockedBounds.getHeight());
    // Menu result 5 is fed in, giving the state captioned locked.
    locked.handleMenuResult (5);

    auto& pictured = add (std::make_unique<kestra::KestraBox>(), {}, {});
    pictured.addItemWithImage ("on", 1, "mainbox_switch_on_png");
    pictured.addItemWithImage ("off", 2, "mainbox_switch_off_png");
    pictured.addItemWithImage ("off 2", 3, "mainbox_switch_off2_png");
    // With no parameter, the box is placed at 370, 291 at 45 x 23. Item index 1 ("off") is
    // selected and its picture is put into the view directly.
    pictured.setupForParameter (nullptr, 370, 291, 45, 23);
    pictured.setSelectedItemIndex (1, juce::dontSendNotification);
    pictured.itemImageView.setImage (pictured.itemImages[1]);
    addCaption ("item pictures", pictured.getBounds());
}

void ControlsBoard::addFilterBoxes()
{
    addTitle ("FILTER BOXES", 20, 335);

    const struct
    {
        int output;
        bool fourPoles, active;
        float resonance;
        const char* caption;
    } boxes[] { { StateVariableFilter::lowPass, false, true, 0.3f, "low-pass 2-pole" },
                { StateVariableFilter::highPass, true, true, 0.75f, "high-pass 4-pole" },
                { StateVariableFilter::unitGainBandPass, false, true, 0.67f, "band-pass 2-pole" },
                { StateVariableFilter::notch, false, false, 0.3f, "notch, filter off" } };

    for (size_t i = 0; i < std::size (boxes); ++i)
    {
        const auto& b = boxes[i];
        // Boxes are 220 px wide at 230 px steps, so x runs 20, 250, 480 and 710.
        const juce::Rectangle<int> area (20 + 230 * (int) i, 375, 220, 130);

        auto back = std::make_unique<kestra::RoundedBoxBack>();
        back->fillColour = juce::Colour (0xff1e2020);
        back->cornerSize = 9;
        add (std::move (back), area, b.caption);

        // Drawing order follows adding order: the back first, then the graph inset by a pixel all
        // round and one more at the bottom, then the front outline on top.
        auto& box = add (std::make_unique<FilterBox>(), area.reduced (1).withTrimmedBottom (1));
        box.cornerSize = 9.0f;
        box.drawGrid = true;
        box.filter = { b.output, 1000.0f, b.resonance, 48000.0 };
        box.magnified = b.fourPoles;
        // Four-pole boxes are magnified and given a dbRange of 40 instead of 20.
        box.dbRange = b.fourPoles ? 40.0f : 20.0f;

        // An inactive box fills with the alternate curve colour instead of following the curve
        // colour.
        if (! b.active)
        {
            box.fillColour = box.curveColourAlt;
            box.fillIsCurveColour = false;
        }

        auto front = std::make_unique<kestra::RoundedBoxFront>();
        front->outlineColour = juce::Colours::black;
        front->outerOutlineColour = juce::Colours::black.withAlpha (0.01f);
        front->cornerSize = 9;
        add (std::move (front), area);
    }
}

void ControlsBoard::addSelectors()
{
    addTitle ("VALUE AND IMAGE SELECTORS", 20, 525);
    const juce::StringArray sizes { "Small", "Medium", "Large" };

    const auto valueBox = [this, &sizes] (int x, int selected, bool withEntries, bool locked, const juce::String& caption)
    {
        auto back = std::make_unique<kestra::RoundedBox>();
        back->fillColour = juce::Colour (0xff18191a);
        // The back sits one pixel below the value box, at y 563 against 562.
        add (std::move (back), { x, 563, 110, 24 });

        auto& box = add (std::make_unique<kestra::ValueBox>(), { x, 562, 110, 24 }, caption);
        box.valueLabel.setColour (juce::Label::textColourId, titleColour);

        if (withEntries)
            box.setEntries (sizes, { 0.1, 0.5, 0.9 });

        box.setSelectedIndex (selected);

        if (locked)
            box.handleMenuResult (5);
    };

    valueBox (20, 1, true, false, "value selector");
    valueBox (150, -1, false, false, "no entries");
    valueBox (280, 2, true, true, "locked");

    auto& images = add (std::make_unique<kestra::ImageBox>(), { 420, 560, 45, 23 }, "image selector");
    images.setEntries (sizes, { 0.1, 0.5, 0.9 });
    images.setEntryImages ({ resource ("mainbox_switch_off_png"), resource ("mainbox_switch_on_png"), resource ("mainbox_switch_off2_png") });
    images.setSelectedIndex (1);
}

void ControlsBoard::addMenus()
{
    addTitle ("MENUS", 500, 525);
    // Lines the submenus up with the third row of the menus that start at 548. That row lies past
    // the top border, one 24 px item and one 8 px separator.
    const auto submenuY = 548 + style.getPopupMenuBorderSize() + 24 + 8; // beside the third row

    // Built by the controls themselves, for the flags they carry.
    kestra::KestraKnob knob;
    knob.editValueEnabled = true;
    knob.lockEnabled = true;
    knob.locked = true;
    knob.setLookAndFeel (&style);
    // These temporary controls build their context menus from the flags set above. The menus are
    // stored in menus with a position, a width and a highlighted row.
    knob.showContextMenu();
    menus.push_back ({ knob.contextMenu, { 500, 548 }, 150, 2 });

    juce::PopupMenu::MenuItemIterator it (knob.contextMenu);
    // Stops at the first item that has a submenu, which is drawn beside the knob's menu with no
    // row highlighted.
    while (it.next() && it.getItem().subMenu == nullptr) {}
    menus.push_back ({ *it.getItem().subMenu, { 652, submenuY }, 120, -1 });

    kestra::KestraBox box;
    box.lockEnabled = true;
    box.midiLearnEnabled = true;
    box.midiLearnState = 2;
    box.midiLearnedController = 7;
    box.setLookAndFeel (&style);
    box.showContextMenu();
    menus.push_back ({ box.contextMenu, { 820, 548 }, 150, 2 });

    juce::PopupMenu::MenuItemIterator learn (box.contextMenu);
    // Walks to the item whose text is "MIDI Learn" and stores its submenu beside the box's menu.
    while (learn.next() && learn.getItem().text != "MIDI Learn") {}
    menus.push_back ({ *learn.getItem().subMenu, { 972, submenuY }, 120, -1 });

    // Both temporaries drop the look-and-feel before they are destroyed at the end of the
    // function.
    knob.setLookAndFeel (nullptr);
    box.setLookAndFeel (nullptr);
}

//==============================================================================
void ControlsBoard::paint (juce::Graphics& g)
{
    g.drawImage (background, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);

    for (const auto& painted : menus)
        paintMenu (g, painted.menu, { painted.topLeft.x, painted.topLeft.y, painted.width, 0 }, painted.highlighted);
}

void ControlsBoard::paintMenu (juce::Graphics& g, const juce::PopupMenu& menu, juce::Rectangle<int> area, int highlighted)
{
    const auto border = style.getPopupMenuBorderSize();
    // The height is the border at top and bottom plus 24 per item and 8 per separator. For
    // example, four items and one separator give 2 × border + 104.
    auto total = 2 * border;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        total += it.getItem().isSeparator ? 8 : 24;

    juce::Graphics::ScopedSaveState state (g);
    const auto menuWidth = area.getWidth();
    // Everything is drawn relative to the menu's top-left corner, and the saved state restores the
    // origin afterwards.
    g.setOrigin (area.getPosition());
    style.drawPopupMenuBackground (g, menuWidth, total);

    auto y = border;
    auto index = 0;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next(); ++index)
    {
        const auto& item = it.getItem();
        const auto itemHeight = item.isSeparator ? 8 : 24;

        juce::Graphics::ScopedSaveState itemState (g);
        // Each row is drawn in its own saved state, shifted by the border and the running y. A
        // highlighted value of -1 matches no row.
        g.setOrigin (border, y);
        style.drawPopupMenuItem (g, { menuWidth - 2 * border, itemHeight }, item.isSeparator, item.isEnabled, index == highlighted,
                                 item.isTicked, item.subMenu != nullptr, item.text, {}, item.image.get(), nullptr);
        y += itemHeight;
    }
}

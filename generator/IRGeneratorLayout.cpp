/*
 * Places the page's controls by hand and builds its labels from where the controls ended up.
 * resized sets the background to the whole page, then runs placeControls, then makeLabels; the
 * order matters because captions and section titles read the bounds of the knobs and boxes just
 * placed. Most positions are chained: each control's x comes from the one before, so moving an
 * early control shifts everything after it in its row. Labels are made afresh on each layout after
 * the old ones are deleted.
 */
#include "generator/IRGenerator.h"

#include "toolkit/EmbeddedFonts.h"

// The page's geometry, in design pixels of the window's 1100 x 700 layout (the page itself is
// 1079 x 254 there). Most controls are placed relative to the one before them.

namespace
{
using Settings = GeneratorSettings;
using Rect = juce::Rectangle<int>;

const juce::Colour labelColour { 0xffd0d5d8 };
constexpr int labelHeight = 14;
// Top left y of the upper and lower rows of knobs.
constexpr int topRowY = 50, bottomRowY = 165;
// The small curve knobs sit a little lower than the knobs of their row.
constexpr int curveKnobDrop = 3;
// Step between neighbouring knobs in a row, left edge to left edge.
constexpr int knobSpacing = 70;
// Section titles sit this far above the knobs they head.
constexpr int titleRise = 18;

// A caption of labelHeight under a control: gap pixels below its bottom, its left edge moved by
// xInset and its width changed by widthChange; with the wide shape (7, -10, 20) the LENGTH caption
// of erLength at x 10 starts at x 0 and is 20 pixels wider than the knob.
Rect below (Rect control, int gap, int xInset, int widthChange)
{
    return { control.getX() + xInset, control.getBottom() + gap, control.getWidth() + widthChange, labelHeight };
}
} // namespace

// Callers must pass a parameter that has a knob; the slot is null for the others.
juce::Rectangle<int> IRGenerator::knobBounds (Settings::Parameter p) const
{
    return knobs[(size_t) p]->getBounds();
}

void IRGenerator::resized()
{
    background.setBounds (getLocalBounds());
    placeControls();
    makeLabels();
}

void IRGenerator::placeControls()
{
    // Moves a knob by its top left, keeping its size, moves its lock overlay with it and returns
    // the new bounds so the next control can be placed from them.
    const auto place = [this] (Settings::Parameter p, int x, int y) -> Rect
    {
        auto& knob = *knobs[(size_t) p];
        knob.setTopLeftPosition (x, y);
        knob.placeLockOverlay();
        return knob.getBounds();
    };

    // EARLY REFLECTIONS
    const auto erLength = place (Settings::erLength, 10, topRowY);
    // Top row knobs go 70 apart: LENGTH at x 10, GAIN 80, DENSITY 150, GAP 220.
    const auto erGain = place (Settings::erGain, erLength.getX() + knobSpacing, topRowY);
    const auto erDensity = place (Settings::erDensity, erGain.getX() + knobSpacing, topRowY);
    const auto erGap = place (Settings::erGap, erDensity.getX() + knobSpacing, topRowY);
    separators[0].setBounds (erGap.getRight() + 10, erGap.getY() + 2, 4, 70);
    // A wider step of 77 leaves room for the separator; FADE OUT lands at 297 and its curve knob
    // at 371, 3 pixels lower.
    const auto erFadeOut = place (Settings::erFadeOut, erGap.getX() + 77, topRowY);
    const auto erCurve = place (Settings::erFadeOutCurve, erFadeOut.getX() + 74, topRowY + curveKnobDrop);
    fadeLinks[0].setBounds (erFadeOut.getRight() + 2, erFadeOut.getY() + 65, 40, 10);

    // EQUALIZATION
    roomBoxBackground.setBounds (erCurve.getX() + 51, erFadeOut.getY() + 16, 99, 21);
    roomBox.setBounds (roomBoxBackground.getX(), roomBoxBackground.getY() - 1, roomBoxBackground.getWidth(), 22);
    roomBox.placeLockOverlay();
    // BASS CUT at x 536, TOP CUT at 606.
    const auto bassCut = place (Settings::bassCut, roomBox.getX() + 114, topRowY);
    const auto topCut = place (Settings::topCut, bassCut.getX() + knobSpacing, topRowY);

    // OPTIONS
    seedEditor.setBounds (topCut.getX() + 108, 57, 68, 24);
    seedBackground.setBounds (seedEditor.getBounds().translated (-1, 1));
    stereoToggle.setBounds (seedBackground.getX() - 22, seedBackground.getY() + 34, 90, 22);

    // EXPORT
    outputPathEditor.setBounds (seedEditor.getRight() + 40, seedEditor.getY(), 200, 24);
    outputPathBackground.setBounds (outputPathEditor.getBounds().translated (-1, 1));
    browseButton.setBounds (outputPathEditor.getRight() + 6, outputPathEditor.getY() + 2, 26, 21);
    // GENERATE is anchored to the page's right edge: at 1079 wide it starts at x 964.
    generateButton.setBounds (getWidth() - 115, 100, 90, 30);
    // The three toggles stack 30 apart from y 90, and the progress bar sits 35 below the last one,
    // 236 pixels wide here so it spans the field and the browse button.
    loadIr1Toggle.setBounds (outputPathEditor.getX() + 2, 90, 110, 22);
    loadIr2Toggle.setBounds (loadIr1Toggle.getX(), loadIr1Toggle.getY() + 30, 110, 22);
    autoGenerateToggle.setBounds (loadIr1Toggle.getX(), loadIr2Toggle.getY() + 30, 120, 22);
    progressBar.setBounds (outputPathEditor.getX(), autoGenerateToggle.getY() + 35,
                           browseButton.getWidth() + outputPathEditor.getWidth() + 10, 8);

    // LATE REFLECTIONS
    const auto tailLength = place (Settings::tailLength, 10, bottomRowY);
    const auto tailGain = place (Settings::tailGain, tailLength.getX() + knobSpacing, bottomRowY);
    const auto tailDensity = place (Settings::tailDensity, tailGain.getX() + knobSpacing, bottomRowY);
    separators[1].setBounds (tailDensity.getRight() + 10, tailDensity.getY() + 2, 4, 70);
    const auto fadeIn = place (Settings::tailFadeIn, tailDensity.getX() + 77, bottomRowY);
    place (Settings::tailFadeInCurve, fadeIn.getX() + 74, bottomRowY + curveKnobDrop);
    fadeLinks[1].setBounds (fadeIn.getRight() + 2, fadeIn.getY() + 65, 40, 10);
    // FADE OUT is 130 past FADE IN to clear the fade-in curve and its link; its curve lands at
    // 431.
    const auto fadeOut = place (Settings::tailFadeOut, fadeIn.getX() + 130, bottomRowY);
    const auto fadeOutCurve = place (Settings::tailFadeOutCurve, fadeOut.getX() + 74, bottomRowY + curveKnobDrop);
    fadeLinks[2].setBounds (fadeOut.getRight() + 2, fadeOut.getY() + 65, 40, 10);

    // FILTER SWEEP
    filterTypeBack.setBounds (fadeOutCurve.getX() + 70, 172, 82, 47);
    filterTypeBox.setBounds (filterTypeBack.getX() + 1, filterTypeBack.getY() + 1, filterTypeBack.getWidth() - 2,
                             filterTypeBack.getHeight() - 3);
    filterTypeBox.placeLockOverlay();
    filterTypeFront.setBounds (filterTypeBack.getBounds());
    // The sweep switch sits above the lower row, 88 past the back frame's left edge.
    filterSweepButton.setTopLeftPosition (filterTypeBack.getX() + 88, 144);
    filterSweepButton.placeLockOverlay();
    // The sweep knobs start 93 past the filter box (x 595), then 665 and 735.
    const auto freqStart = place (Settings::tailFreqStart, filterTypeBox.getX() + 93, bottomRowY);
    place (Settings::tailFreqEnd, freqStart.getX() + knobSpacing, bottomRowY);
    place (Settings::tailResonance, freqStart.getX() + 2 * knobSpacing, bottomRowY);
}

//==============================================================================
void IRGenerator::makeLabels()
{
    // Deletes the previous labels, since resized calls this on every layout.
    labels.clear();

    const auto plain = kestra::EmbeddedFonts::regular (14.0f);

    // How a caption sits under its knob: the gap, the inset from the knob's left edge and how
    // much wider than the knob it is.
    struct CaptionShape
    {
        int gap, xInset, widthChange;
    };

    // wide makes a caption 20 pixels wider than its knob, fade and curve 10 wider, curve with a
    // smaller gap for the lower small knobs, and narrow exactly the knob's width, one pixel in.
    constexpr CaptionShape wide { 7, -10, 20 }, fade { 7, -5, 10 }, curve { 3, -5, 10 }, narrow { 7, 1, 0 };

    // One caption per placed knob, in the order of the layout.
    const struct
    {
        const char* text;
        Settings::Parameter knob;
        CaptionShape shape;
    } knobCaptions[] {
        { "LENGTH", Settings::erLength, wide },        { "GAIN", Settings::erGain, wide },
        { "DENSITY", Settings::erDensity, wide },      { "GAP", Settings::erGap, wide },
        { "FADE OUT", Settings::erFadeOut, fade },     { "CURVE", Settings::erFadeOutCurve, curve },
        { "BASS CUT", Settings::bassCut, wide },       { "TOP CUT", Settings::topCut, wide },
        { "LENGTH", Settings::tailLength, wide },      { "GAIN", Settings::tailGain, wide },
        { "DENSITY", Settings::tailDensity, wide },    { "FADE IN", Settings::tailFadeIn, narrow },
        { "CURVE", Settings::tailFadeInCurve, curve }, { "FADE OUT", Settings::tailFadeOut, fade },
        { "CURVE", Settings::tailFadeOutCurve, curve }, { "START", Settings::tailFreqStart, narrow },
        { "END", Settings::tailFreqEnd, narrow },      { "RESONANCE", Settings::tailResonance, wide },
    };

    for (const auto& c : knobCaptions)
        addLabel (c.text, plain, below (knobBounds (c.knob), c.shape.gap, c.shape.xInset, c.shape.widthChange));

    addLabel ("ROOM", plain, below (roomBox.getBounds(), 9, 1, 0));
    addLabel ("TYPE", plain, below (filterTypeBox.getBounds(), 12, 1, 0));
    // SEED: sits left of the field on its line: at these positions x 652, y 62.
    addLabel ("SEED:", plain, { seedEditor.getX() - 62, seedEditor.getY() + 5, seedEditor.getWidth() + 8, labelHeight });

    // The page title spans the whole width, centred.
    addLabel ("IMPULSE RESPONSE GENERATOR", kestra::EmbeddedFonts::bold (16.0f), { 0, 8, getWidth(), labelHeight });

    const auto erLength = knobBounds (Settings::erLength);
    const auto tailLength = knobBounds (Settings::tailLength);
    const auto bassCut = knobBounds (Settings::bassCut);
    const auto topCutRight = knobBounds (Settings::topCut).getRight();
    // EQUALIZATION, OPTIONS and EXPORT share one title line, 18 above BASS CUT (y 32).
    const auto sectionY = bassCut.getY() - titleRise;
    const auto back = filterTypeBack.getBounds();
    const auto freqStartY = knobBounds (Settings::tailFreqStart).getY();
    const auto resonanceRight = knobBounds (Settings::tailResonance).getRight();

    // Each section title spans from its first knob to its last with 2 pixels spare; the number
    // after the bounds is the bracket's labelGap.
    addSectionTitle (0, "EARLY REFLECTIONS",
                     { erLength.getX(), erLength.getY() - titleRise,
                       knobBounds (Settings::erFadeOutCurve).getRight() - erLength.getX() + 2, labelHeight },
                     130);
    addSectionTitle (1, "LATE REFLECTIONS",
                     { tailLength.getX(), tailLength.getY() - titleRise,
                       knobBounds (Settings::tailFadeOutCurve).getRight() - tailLength.getX() + 2, labelHeight },
                     130);
    // The EQUALIZATION bracket is 3 pixels further left and 5 wider than its title.
    addSectionTitle (2, "EQUALIZATION", { roomBox.getX(), sectionY, topCutRight - roomBox.getX() + 2, labelHeight }, 100,
                     Rect { roomBox.getX() - 3, sectionY, topCutRight - roomBox.getX() + 7, labelHeight });
    addSectionTitle (3, "OPTIONS", { seedEditor.getX() - 50, sectionY, seedEditor.getWidth() + 60, labelHeight }, 58);
    // The FILTER SWEEP title starts 5 inside the back frame, while its bracket starts 3 before it.
    addSectionTitle (4, "FILTER SWEEP", { back.getX() + 5, freqStartY - titleRise, resonanceRight - back.getX() + 7, labelHeight },
                     115, Rect { back.getX() - 3, freqStartY - titleRise, resonanceRight - back.getX(), labelHeight });
    addSectionTitle (5, "EXPORT",
                     { outputPathEditor.getX() - 7, sectionY, outputPathEditor.getWidth() + browseButton.getWidth() + 18,
                       labelHeight },
                     58);
}

void IRGenerator::addLabel (const juce::String& text, juce::Font font, juce::Rectangle<int> bounds)
{
    // The label is owned by labels, so clearing that array deletes it and takes it off the page.
    auto* label = labels.add (std::make_unique<juce::Label> (juce::String(), text));
    label->setFont (font);
    label->setColour (juce::Label::textColourId, labelColour);
    label->setJustificationType (juce::Justification::centred);
    label->setBorderSize ({});
    // Titles overlap the switch of FILTER SWEEP: clicks belong to the controls.
    label->setInterceptsMouseClicks (false, false);
    label->setBounds (bounds);
    addAndMakeVisible (label);
}

void IRGenerator::addSectionTitle (int index, const juce::String& text, juce::Rectangle<int> bounds, int gap,
                                   std::optional<juce::Rectangle<int>> bracketBounds)
{
    auto& bracket = brackets[(size_t) index];
    bracket.labelGap = gap;
    // Without bracketBounds the bracket takes the title's own bounds.
    bracket.setBounds (bracketBounds.value_or (bounds));
    // Repainted explicitly because a new labelGap with unchanged bounds would not cause a repaint
    // through setBounds alone.
    bracket.repaint();
    addLabel (text, kestra::EmbeddedFonts::bold (14.0f), bounds);
}

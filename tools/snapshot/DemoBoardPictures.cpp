/*
 * Keeps embedded images as Picture records that point to data, a size, a frame within a vertical
 * strip, and a target area. drawPicture slices the chosen frame from the strip. The fixed top-bar
 * table is drawn by paintOverChildren, and pictures() rebuilds the rest of the list on each
 * paintImages call. The menu, tooltip and grid helpers shift the Graphics origin inside saved
 * states, so the look-and-feel operations draw as if into their own component. addPictureCaptions
 * labels these painted regions, because they are not components.
 */
#include "DemoBoard.h"

#include "toolkit/EmbeddedIcons.h"
#include "toolkit/FrequencyGrid.h"

#include "BinaryData.h"

// The painted half of the demo board: embedded pictures, a popup menu, a tooltip and the
// frequency grid, drawn through the look-and-feels' own operations.

namespace
{
struct Picture
{
    const char* data;
    int size;
    int frame, numFrames;
    juce::Rectangle<int> area;
};

/** One frame of an embedded picture (frames stacked top to bottom) drawn into the area. */
void drawPicture (juce::Graphics& g, const Picture& picture)
{
    const auto image = juce::ImageCache::getFromMemory (picture.data, picture.size);
    // Integer division splits the strip into equal frames. For example, a strip 1290 px tall with
    // 129 frames gives 10 px frames, and frame 64 starts at source y 640.
    const auto frameHeight = image.getHeight() / picture.numFrames;
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    // The whole width of the frame is scaled into the target area, so a 2x image drawn into a
    // half-size area is shrunk by half.
    g.drawImage (image, picture.area.getX(), picture.area.getY(), picture.area.getWidth(), picture.area.getHeight(),
                 0, picture.frame * frameHeight, image.getWidth(), frameHeight);
}

// Expands to the data pointer followed by its size, which fill two consecutive fields or a pair.
#define VESK_RESOURCE(name) BinaryData::name, BinaryData::name##Size

/** The top-bar buttons where the window puts them, over the top-bar frames. */
const Picture topBarPictures[] {
    { VESK_RESOURCE (prev_off_2x_png), 0, 1, { 412, 11, 21, 12 } },
    { VESK_RESOURCE (next_off_2x_png), 0, 1, { 412, 25, 21, 12 } },
    { VESK_RESOURCE (save_off_2x_png), 0, 1, { 636, 11, 31, 25 } },
    { VESK_RESOURCE (delete_off_2x_png), 0, 1, { 668, 11, 31, 25 } },
    { VESK_RESOURCE (random_off_2x_png), 0, 1, { 700, 11, 31, 25 } },
    { VESK_RESOURCE (bell_off_2x_png), 0, 1, { 987, 14, 20, 20 } },
    { VESK_RESOURCE (more_off_2x_png), 0, 1, { 1017, 14, 20, 20 } },
    { VESK_RESOURCE (bypass_off_2x_png), 0, 1, { 1047, 14, 20, 20 } },
};

std::vector<Picture> pictures()
{
    std::vector<Picture> all {
        { VESK_RESOURCE (mainbox_switch_on_png), 0, 1, { 740, 398, 45, 23 } },
        { VESK_RESOURCE (mainbox_switch_off_png), 0, 1, { 790, 398, 45, 23 } },
        { VESK_RESOURCE (mainbox_switch_off2_png), 0, 1, { 840, 398, 45, 23 } },
        { VESK_RESOURCE (bypass_on_png), 0, 1, { 905, 399, 20, 20 } },
        { VESK_RESOURCE (bypass_off_png), 0, 1, { 930, 399, 20, 20 } },
        { VESK_RESOURCE (closebig_off_png), 0, 1, { 970, 399, 20, 20 } },
        { VESK_RESOURCE (lock_png), 0, 1, { 1000, 403, 13, 13 } },
        { VESK_RESOURCE (off_png), 0, 1, { 740, 530, 230, 104 } },
    };

    const Picture knobRows[] { { VESK_RESOURCE (big_knob_lite_png), 0, 129, { 735, 108, 80, 80 } },
                               { VESK_RESOURCE (big_knob_dark_png), 0, 129, { 735, 196, 80, 80 } },
                               { VESK_RESOURCE (big_knob_blue_png), 0, 129, { 735, 284, 80, 80 } },
                               { VESK_RESOURCE (small_knob_lite_png), 0, 129, { 1000, 108, 43, 43 } } };

    for (const auto& row : knobRows)
        for (const auto step : { 0, 1, 2 })
        {
            auto knob = row;
            // Frames 0, 64 and 128 are taken from each knob strip of 129 frames.
            knob.frame = step * 64;
            // The 80 px knobs step right by 85 (x 735, 820, 905), and the 43 px small knob steps
            // down by 48 (y 108, 156, 204), which is where its caption is placed.
            knob.area = row.area.getWidth() == 80 ? row.area.translated (step * 85, 0) : row.area.translated (0, step * 48);
            all.push_back (knob);
        }

    for (const auto frame : { 0, 1, 2 })
        all.push_back ({ VESK_RESOURCE (threeway_switch_png), frame, 3, { 997, 270 + 24 * frame, 50, 19 } });

    const char* topBar[] { "prev", "next", "save", "delete", "random", "bell", "more", "bypass" };
    auto x = 740;
    auto y = 446;
    for (const auto* name : topBar)
        for (const auto* state : { "_on_2x_png", "_off_2x_png" })
        {
            int size = 0;
            // The resource name is the icon name plus the state suffix; the size is filled in by
            // the lookup.
            const auto* data = BinaryData::getNamedResource ((juce::String (name) + state).toRawUTF8(), size);
            const auto image = juce::ImageCache::getFromMemory (data, size);
            // These are 2x images, so each is placed at half its pixel size.
            const auto w = image.getWidth() / 2;

            // Wraps to a new row 32 px lower once the next image would pass x 990.
            if (x + w > 990)
            {
                x = 740;
                y += 32;
            }

            all.push_back ({ data, size, 0, 1, { x, y, w, image.getHeight() / 2 } });
            // A 2 px gap after the on image and 10 px after the off image keeps each on/off pair
            // visually together.
            x += w + (juce::String (state).startsWith ("_on") ? 2 : 10);
        }

    return all;
}
} // namespace

void DemoBoard::addPictureCaptions()
{
    // Each caption area matches what paintImages draws; for instance, the last knob row runs from
    // 735 to 905 + 80 = 985, which is a width of 250.
    addCaption ("big_knob_lite, _dark, _blue: frames 0, 64, 128", { 735, 284, 250, 80 });
    addCaption ("small_knob_lite", { 1000, 204, 43, 43 });
    addCaption ("threeway_switch", { 997, 318, 50, 19 });
    addCaption ("mainbox_switch on, off, off2", { 740, 398, 145, 23 });
    addCaption ("bypass on, off; close; lock", { 905, 399, 110, 20 });
    addCaption ("top-bar pairs on / off (2x images)", { 740, 446, 250, 58 });
    addCaption ("off (default photo)", { 740, 530, 230, 104 });
    addCaption ("SVG icons", { 1000, 530, 88, 88 });
    addCaption ("FrequencyGrid (20 Hz to 20 kHz)", { 800, 650, 290, 90 });
    addCaption ("KestraLookAndFeel: popup menu", { 10, 372, 230, 226 });
    addCaption ("tooltip away from the pointer (+)", { 10, 716, 230, 20 });
}

void DemoBoard::paintTopBarPictures (juce::Graphics& g)
{
    for (const auto& picture : topBarPictures)
        drawPicture (g, picture);
}

void DemoBoard::paintImages (juce::Graphics& g)
{
    for (const auto& picture : pictures())
        drawPicture (g, picture);

    const std::pair<const char*, int> icons[] {
        { VESK_RESOURCE (corner_svg) },       { VESK_RESOURCE (linksolid_svg) },   { VESK_RESOURCE (linkslashsolid_svg) },
        { VESK_RESOURCE (locksolid_svg) },    { VESK_RESOURCE (unlocksolid_svg) }, { VESK_RESOURCE (chevronleft_svg) },
        { VESK_RESOURCE (chevronright_svg) }, { VESK_RESOURCE (download_svg) },    { VESK_RESOURCE (newspaper_svg) },
        { VESK_RESOURCE (mehblank_svg) },     { VESK_RESOURCE (makerlogo_svg) },   { VESK_RESOURCE (discord_svg) },
        { VESK_RESOURCE (instagram_svg) },    { VESK_RESOURCE (twitter_svg) },     { VESK_RESOURCE (facebook_svg) },
        { VESK_RESOURCE (youtube_svg) },
    };

    for (size_t i = 0; i < std::size (icons); ++i)
        if (auto icon = kestra::EmbeddedIcons::create (icons[i].first, icons[i].second, juce::Colour (0xffd0d5d8)))
            icon->drawWithin (g, juce::Rectangle<float> (1001.0f + 22.0f * (float) (i % 4), 531.0f + 22.0f * (float) (i / 4), 20.0f, 20.0f),
                              juce::RectanglePlacement::centred, 1.0f);
}

void DemoBoard::paintPopupMenu (juce::Graphics& g, juce::Rectangle<int> area)
{
    auto& lnf = kestraLookAndFeel;
    // The lock icon is created once, tinted with the menu text colour, and passed only to the item
    // flagged withIcon.
    const auto lock = kestra::EmbeddedIcons::create (VESK_RESOURCE (unlocksolid_svg), lnf.findColour (juce::PopupMenu::textColourId));

    const struct
    {
        const char* text;
        int height;
        bool separator = false, active = true, highlighted = false, ticked = false, subMenu = false, header = false;
        const char* shortcut = "";
        bool withIcon = false;
    } items[] { { "PARAMETER", 26, false, true, false, false, false, true },
                { "Load Sample", 24 },
                { "Recent files", 24, false, true, false, false, true },
                { "Snapshot 1", 24, false, true, false, true },
                { "Copy preset", 24, false, true, true, false, false, false, "Ctrl+C" },
                { "", 8, true },
                { "Lock", 24, false, true, false, false, false, false, "", true },
                { "Unload", 24, false, false },
                { "Unload (highlighted)", 24, false, false, true } };

    const auto border = lnf.getPopupMenuBorderSize();
    // The item heights add up to 26 + 7 × 24 + 8 = 202, and the background is drawn that tall plus
    // twice the border.
    auto total = 2 * border;
    for (const auto& item : items)
        total += item.height;

    juce::Graphics::ScopedSaveState state (g);
    g.setOrigin (area.getPosition());
    lnf.drawPopupMenuBackground (g, area.getWidth(), total);

    auto y = border;
    for (const auto& item : items)
    {
        juce::Graphics::ScopedSaveState itemState (g);
        // setOrigin is relative to the origin already shifted to the menu area, so each item draws
        // at the area position plus (border, y); the saved state undoes this before the next item.
        g.setOrigin (border, y);
        const juce::Rectangle<int> itemArea (area.getWidth() - 2 * border, item.height);

        if (item.header)
            lnf.drawPopupMenuSectionHeader (g, itemArea, item.text);
        else
            lnf.drawPopupMenuItem (g, itemArea, item.separator, item.active, item.highlighted, item.ticked, item.subMenu,
                                   item.text, item.shortcut, item.withIcon ? lock.get() : nullptr, nullptr);

        y += item.height;
    }
}

void DemoBoard::paintTooltip (juce::Graphics& g, juce::Point<int> pointer)
{
    const juce::String tip ("Tooltips use the popup-menu font");
    // The bounds come from the look-and-feel's tooltip placement for this pointer within the whole
    // board.
    const auto bounds = kestraLookAndFeel.getTooltipBounds (tip, pointer, getLocalBounds());

    g.setColour (juce::Colours::white);
    // The 8 px cross marking the pointer is drawn before the origin moves, so it uses board
    // coordinates.
    g.drawLine ((float) pointer.x - 4.0f, (float) pointer.y, (float) pointer.x + 4.0f, (float) pointer.y);
    g.drawLine ((float) pointer.x, (float) pointer.y - 4.0f, (float) pointer.x, (float) pointer.y + 4.0f);

    juce::Graphics::ScopedSaveState state (g);
    g.setOrigin (bounds.getPosition());
    kestraLookAndFeel.drawTooltip (g, tip, bounds.getWidth(), bounds.getHeight());
}

void DemoBoard::paintFrequencyGrid (juce::Graphics& g, juce::Rectangle<int> area)
{
    juce::Graphics::ScopedSaveState state (g);
    g.setOrigin (area.getPosition());

    const auto w = (float) area.getWidth();
    const auto h = (float) area.getHeight();
    // The rounded background uses the same 9 px corner size as the board's rounded boxes.
    g.setColour (juce::Colour (0xff1f2020));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 9.0f);

    const kestra::FrequencyGrid grid;
    kestra::FrequencyGrid::drawHorizontalLines (g, w, h, 7);
    // The vertical lines span from x 2.5 to w − 7 and from y 2.5 to h − 2.5. The labels use the
    // same horizontal span and sit 3 px below the middle.
    grid.drawVerticalLines (g, 2.5f, w - 7.0f, 2.5f, h - 2.5f);
    grid.drawLabels (g, 2.5f, w - 7.0f, h * 0.5f + 3.0f, juce::Colour (0xaaffffff).withAlpha (0.5f));

    // withAlpha replaces the colour's own alpha rather than scaling it, so this line uses 0.25
    // opacity.
    g.setColour (juce::Colour (0xaaffffff).withAlpha (0.25f));
    // The centre line sits at the integer half height, which is y 45 for the 90 px area.
    g.drawLine (1.0f, (float) (area.getHeight() / 2), w - 1.0f, (float) (area.getHeight() / 2));
}

#undef VESK_RESOURCE

/*
 * Encodes an image as an 8-bit palette PNG in which every palette entry has its own alpha. Each
 * visible colour is counted, the colours are split by median cut into at most 255 groups, and each
 * group's count-weighted average becomes one entry after entry 0, which serves all fully
 * transparent pixels. Each pixel is then written as the index of its group. libpng writes into a
 * memory block, and an empty block is returned if libpng fails.
 */
#include "PalettePng.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <unordered_map>

namespace PalettePng
{
namespace
{
struct ColourCount
{
    juce::uint32 argb;
    juce::int64 count;
};

// Reads one byte of a packed ARGB value: index 0 is blue, 1 green, 2 red and 3 alpha.
int channel (juce::uint32 argb, int index) { return (int) ((argb >> (8 * index)) & 0xff); }

/** A group of colours that will share one palette entry. */
struct Box
{
    std::vector<ColourCount> colours;

    // Returns the channel with the widest max-minus-min spread and stores that spread in range.
    // The comparison is strict, so ties keep the lower channel index.
    int widestChannel (int& range) const
    {
        int best = 0;
        range = -1;

        for (int c = 0; c < 4; ++c)
        {
            const auto [low, high] = std::minmax_element (colours.begin(), colours.end(), [c] (auto& a, auto& b) {
                return channel (a.argb, c) < channel (b.argb, c);
            });
            const auto r = channel (high->argb, c) - channel (low->argb, c);

            if (r > range)
            {
                range = r;
                best = c;
            }
        }

        return best;
    }

    // Each channel is averaged with pixel counts as weights. For example, red values 100 and 200
    // with counts 3 and 1 give (300 + 200) / 4 = 125.
    juce::uint32 average() const
    {
        double sums[4] {};
        double total = 0.0;

        for (const auto& colour : colours)
        {
            for (int c = 0; c < 4; ++c)
                sums[c] += (double) channel (colour.argb, c) * (double) colour.count;
            total += (double) colour.count;
        }

        juce::uint32 result = 0;
        for (int c = 0; c < 4; ++c)
            result |= (juce::uint32) juce::roundToInt (sums[c] / total) << (8 * c);

        return result;
    }
};

/** Splits the widest box at its weighted median until there are maxEntries boxes. */
std::vector<Box> medianCut (std::vector<ColourCount> colours, size_t maxEntries)
{
    std::vector<Box> boxes;
    boxes.push_back ({ std::move (colours) });

    // The loop stops at maxEntries boxes, or earlier when no box holds two distinct colours, since
    // only such a box has a spread above zero.
    while (boxes.size() < maxEntries)
    {
        int bestBox = -1, bestChannel = 0, bestRange = 0;

        for (size_t i = 0; i < boxes.size(); ++i)
        {
            if (boxes[i].colours.size() < 2)
                continue;

            int range = 0;
            const auto c = boxes[i].widestChannel (range);

            if (range > bestRange)
            {
                bestRange = range;
                bestChannel = c;
                bestBox = (int) i;
            }
        }

        if (bestBox < 0)
            break;

        auto& box = boxes[(size_t) bestBox].colours;
        std::sort (box.begin(), box.end(), [bestChannel] (auto& a, auto& b) {
            return channel (a.argb, bestChannel) < channel (b.argb, bestChannel);
        });

        juce::int64 total = 0;
        for (const auto& colour : box)
            total += colour.count;

        // split is the smallest count of leading colours that holds at least half the pixels,
        // capped so the upper box keeps at least one colour. For example, counts 5, 1, 1, 1 split
        // after the first colour, and counts 1, 1, 1, 1 split after the second.
        juce::int64 running = 0;
        size_t split = 1;
        for (; split < box.size() - 1; ++split)
        {
            running += box[split - 1].count;
            if (running * 2 >= total)
                break;
        }

        Box upper { { box.begin() + (std::ptrdiff_t) split, box.end() } };
        box.erase (box.begin() + (std::ptrdiff_t) split, box.end());
        boxes.push_back (std::move (upper));
    }

    return boxes;
}

juce::uint32 unpremultipliedArgb (const juce::Image::BitmapData& pixels, int x, int y)
{
    const auto colour = pixels.getPixelColour (x, y);
    // Every fully transparent pixel maps to 0 whatever its colour channels, so all of them share
    // palette entry 0.
    return colour.getAlpha() == 0 ? 0u : colour.getARGB();
}

void writeToMemory (png_structp png, png_bytep data, png_size_t length)
{
    static_cast<juce::MemoryBlock*> (png_get_io_ptr (png))->append (data, length);
}
} // namespace

juce::MemoryBlock encode (const juce::Image& image)
{
    const auto width = image.getWidth();
    const auto height = image.getHeight();
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

    std::unordered_map<juce::uint32, juce::int64> histogram;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (const auto argb = unpremultipliedArgb (pixels, x, y); argb != 0)
                ++histogram[argb];

    std::vector<ColourCount> colours;
    for (const auto& [argb, count] : histogram)
        colours.push_back ({ argb, count });
    // The map's iteration order is unspecified. Sorting by value makes the palette the same on
    // every run for the same image.
    std::sort (colours.begin(), colours.end(), [] (auto& a, auto& b) { return a.argb < b.argb; });

    // Entry 0 is the transparent ground.
    std::vector<juce::uint32> palette { 0u };
    std::unordered_map<juce::uint32, png_byte> indexOf;
    for (const auto& box : medianCut (std::move (colours), 255))
    {
        for (const auto& colour : box.colours)
            indexOf[colour.argb] = (png_byte) palette.size();
        palette.push_back (box.average());
    }

    // Everything with a destructor exists before libpng may jump back to the error branch.
    std::vector<png_color> rgb;
    std::vector<png_byte> alpha;
    for (const auto argb : palette)
    {
        rgb.push_back ({ (png_byte) channel (argb, 2), (png_byte) channel (argb, 1), (png_byte) channel (argb, 0) });
        alpha.push_back ((png_byte) channel (argb, 3));
    }
    std::vector<png_byte> row ((size_t) width);
    juce::MemoryBlock result;

    auto* png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    auto* info = png != nullptr ? png_create_info_struct (png) : nullptr;

    // setjmp returns nonzero when libpng jumps back on an error. Both structures are then freed
    // and an empty block is returned.
    if (info == nullptr || setjmp (png_jmpbuf (png)))
    {
        png_destroy_write_struct (&png, &info);
        return {};
    }

    png_set_write_fn (png, &result, writeToMemory, nullptr);
    png_set_compression_level (png, 9);
    png_set_filter (png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_IHDR (png, info, (png_uint_32) width, (png_uint_32) height, 8, PNG_COLOR_TYPE_PALETTE,
                  PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);

    png_set_PLTE (png, info, rgb.data(), (int) rgb.size());
    // The tRNS chunk holds one alpha per palette entry, so semi-transparent colours keep their
    // alpha.
    png_set_tRNS (png, info, alpha.data(), (int) alpha.size(), nullptr);
    png_write_info (png, info);

    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            const auto argb = unpremultipliedArgb (pixels, x, y);
            // Every nonzero colour was counted in the histogram and assigned to a group, so each
            // one has an index.
            row[(size_t) x] = argb == 0 ? 0 : indexOf[argb];
        }

        png_write_row (png, row.data());
    }

    png_write_end (png, info);
    png_destroy_write_struct (&png, &info);
    return result;
}
} // namespace PalettePng

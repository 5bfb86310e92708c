#include "EmbeddedImages.h"

#include "BinaryData.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace kestra::EmbeddedImages
{
namespace
{
/** The process's decoded pictures, by the address of their embedded data. Deleted when the
    framework shuts down, like the framework's own caches. */
class Store final : private juce::DeletedAtShutdown
{
public:
    Store() = default;
    ~Store() override { clearSingletonInstance(); }

    std::mutex lock;
    std::map<const void*, juce::Image> pictures; // guarded by lock
    int keepers = 0;                             // guarded by lock

    JUCE_DECLARE_SINGLETON (Store, false)
    JUCE_DECLARE_NON_COPYABLE (Store)
};

JUCE_IMPLEMENT_SINGLETON (Store)

/** Writes a palette picture with alpha into an ARGB image through its premultiplied colours. */
bool readMappedWithAlpha (png_image& png, const juce::Image::BitmapData& bitmap)
{
    png.format = PNG_FORMAT_BGRA_COLORMAP;
    juce::HeapBlock<juce::uint8> indices ((size_t) bitmap.width * (size_t) bitmap.height);
    std::array<juce::PixelARGB, 256> colours {};

    if (! png_image_finish_read (&png, nullptr, indices, 0, colours.data()))
        return false;

    for (auto& colour : colours)
        colour.premultiply();

    for (int y = 0; y < bitmap.height; ++y)
    {
        auto* line = reinterpret_cast<juce::PixelARGB*> (bitmap.getLinePointer (y));
        const auto* row = indices + (size_t) y * (size_t) bitmap.width;

        for (int x = 0; x < bitmap.width; ++x)
            line[x] = colours[row[x]];
    }

    return true;
}

/** Writes the rows straight into the image, whose pixels lie in memory as blue, green, red
    (and alpha), then premultiplies any alpha. */
bool readDirect (png_image& png, const juce::Image::BitmapData& bitmap, bool alpha)
{
    png.format = alpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;

    if (! png_image_finish_read (&png, nullptr, bitmap.data, (png_int_32) bitmap.lineStride, nullptr))
        return false;

    if (alpha)
        for (int y = 0; y < bitmap.height; ++y)
        {
            auto* line = reinterpret_cast<juce::PixelARGB*> (bitmap.getLinePointer (y));

            for (int x = 0; x < bitmap.width; ++x)
                line[x].premultiply();
        }

    return true;
}

/** The picture exactly as the framework's PNG loader makes it (an RGB image when the picture
    has no alpha, else premultiplied ARGB, with the loader's "originalImageHadAlpha" property),
    in a third to a fifth of its time: the rows go straight into the image and a palette is
    premultiplied once instead of every pixel. Anything else the framework decodes. */
juce::Image decode (const void* data, int size)
{
    png_image png {};
    png.version = PNG_IMAGE_VERSION;

    if (png_image_begin_read_from_memory (&png, data, (size_t) size) != 0)
    {
        const auto alpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
        const auto mapped = (png.format & PNG_FORMAT_FLAG_COLORMAP) != 0;
        juce::Image image (alpha ? juce::Image::ARGB : juce::Image::RGB, (int) png.width, (int) png.height, false);
        image.getProperties()->set ("originalImageHadAlpha", image.hasAlphaChannel());

        const juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::writeOnly);
        const auto decoded = bitmap.pixelStride == (alpha ? 4 : 3)
                          && (mapped && alpha ? readMappedWithAlpha (png, bitmap) : readDirect (png, bitmap, alpha));
        png_image_free (&png);

        if (decoded)
            return image;
    }

    return juce::ImageFileFormat::loadFrom (data, (size_t) size);
}

/** Width times height from a PNG header, 0 when the data has none: the order of the work. */
juce::int64 pixelCount (const void* data, int size)
{
    constexpr juce::uint8 signature[] { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    const auto* bytes = static_cast<const juce::uint8*> (data);

    if (size < 24 || ! std::equal (std::begin (signature), std::end (signature), bytes))
        return 0;

    return (juce::int64) juce::ByteOrder::bigEndianInt (bytes + 16) * (juce::int64) juce::ByteOrder::bigEndianInt (bytes + 20);
}
} // namespace

juce::Image get (const void* data, int size)
{
    if (data == nullptr || size <= 0)
        return {};

    auto& store = *Store::getInstance();
    const std::lock_guard<std::mutex> guard (store.lock);
    auto& picture = store.pictures[data];

    if (! picture.isValid())
        picture = decode (data, size);

    return picture;
}

juce::Image get (const char* resourceName)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource (resourceName, size);
    return get (data, size);
}

/** The state the workers share; it stays with the workers' object. */
struct BackgroundDecoding::Work
{
    struct Job
    {
        const void* data = nullptr;
        int size = 0;
        juce::Image image;
    };

    /** Decodes pictures until none is left to start. */
    void decodeRemaining()
    {
        for (auto i = next++; i < jobs.size(); i = next++)
            jobs[i].image = decode (jobs[i].data, jobs[i].size);
    }

    std::vector<Job> jobs; // the largest pictures first
    std::atomic<size_t> next { 0 };
    std::vector<std::thread> workers;
};

BackgroundDecoding::BackgroundDecoding()
    : work (std::make_unique<Work>())
{
    auto& store = *Store::getInstance();

    {
        const std::lock_guard<std::mutex> guard (store.lock);

        for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        {
            if (! juce::String (BinaryData::namedResourceList[i]).endsWith ("_png"))
                continue;

            int size = 0;
            const auto* data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);

            if (const auto held = store.pictures.find (data); held == store.pictures.end() || ! held->second.isValid())
                work->jobs.push_back ({ data, size, {} });
        }
    }

    std::sort (work->jobs.begin(), work->jobs.end(),
               [] (const auto& a, const auto& b) { return pixelCount (a.data, a.size) > pixelCount (b.data, b.size); });

    const auto cores = (int) std::thread::hardware_concurrency();
    const auto numWorkers = juce::jmin ((int) work->jobs.size(), juce::jlimit (1, 2, cores - 1));

    try
    {
        for (int i = 0; i < numWorkers; ++i)
            work->workers.emplace_back ([&shared = *work] { shared.decodeRemaining(); });
    }
    catch (const std::system_error&)
    {
        // No thread to be had: wait() decodes what the workers that did start leave.
    }
}

BackgroundDecoding::~BackgroundDecoding()
{
    wait();
}

void BackgroundDecoding::wait()
{
    if (work->jobs.empty())
        return;

    // What no worker has started yet is decoded here rather than waited for.
    work->decodeRemaining();

    for (auto& worker : work->workers)
        worker.join();

    work->workers.clear();

    auto& store = *Store::getInstance();
    const std::lock_guard<std::mutex> guard (store.lock);

    // A picture that someone decoded meanwhile stays: it may already be handed out.
    for (auto& job : work->jobs)
        if (auto& picture = store.pictures[job.data]; ! picture.isValid())
            picture = job.image;

    work->jobs.clear();
}

int numDecoded()
{
    auto* store = Store::getInstanceWithoutCreating();

    if (store == nullptr)
        return 0;

    const std::lock_guard<std::mutex> guard (store->lock);
    return (int) std::count_if (store->pictures.begin(), store->pictures.end(),
                                [] (const auto& entry) { return entry.second.isValid(); });
}

Keeper::Keeper()
{
    auto& store = *Store::getInstance();
    const std::lock_guard<std::mutex> guard (store.lock);
    ++store.keepers;
}

Keeper::~Keeper()
{
    auto* store = Store::getInstanceWithoutCreating();

    if (store == nullptr)
        return;

    std::map<const void*, juce::Image> released;

    {
        const std::lock_guard<std::mutex> guard (store->lock);

        if (store->keepers > 0 && --store->keepers == 0)
            std::swap (released, store->pictures);
    }
}
} // namespace kestra::EmbeddedImages

#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>

namespace kestra
{
/** The PNG pictures among the embedded resources, decoded once and shared.

    A picture is decoded the first time it is asked for; every later request gets the same image
    (the same pixel data), whichever editor or component asks, for as long as the store keeps
    it. The store keeps every picture it decoded while a Keeper lives and lets them all go when
    the last Keeper does (images still held elsewhere stay valid); a process that never made a
    Keeper keeps them until the framework shuts down. Unlike the framework's image cache,
    nothing is dropped while nobody draws with it, so an editor opened again later decodes
    nothing.

    [any thread but the audio thread: the store is guarded by a lock, and decoding allocates]
*/
namespace EmbeddedImages
{
/** The picture of an embedded resource (BinaryData::xxx_png and its size), or an invalid image
    when the data is not a picture. */
juce::Image get (const void* data, int size);

/** The picture of the embedded resource of that name ("big_knob_lite_png"), or an invalid image
    when there is no such resource or it is not a picture. */
juce::Image get (const char* resourceName);

/** Decodes every embedded PNG picture that the store does not hold yet, on a few short-lived
    worker threads, while the thread that made this object goes on with other work; wait() (or
    the destructor) waits for the workers and puts the pictures into the store. The first
    editor of a process has its pictures decoded this way while it starts the desktop and
    loads the fonts, so that it waits for the longest of these rather than for all of them. */
class BackgroundDecoding
{
public:
    BackgroundDecoding();
    ~BackgroundDecoding();

    void wait();

private:
    struct Work;
    std::unique_ptr<Work> work;

    JUCE_DECLARE_NON_COPYABLE (BackgroundDecoding)
};

/** How many pictures the store holds at the moment. */
int numDecoded();

/** Keeps the decoded pictures in the store while it lives (see above). */
class Keeper
{
public:
    Keeper();
    ~Keeper();

    JUCE_DECLARE_NON_COPYABLE (Keeper)
};
} // namespace EmbeddedImages
} // namespace kestra

#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

/** Folders and files made at the exact bytes of their path by the system's own calls, so that a
    test of names that are no UTF-8 makes them without the code under test. */
namespace vesk::test
{
inline void makeFolderAt (const std::string& path)
{
    ASSERT_EQ (::mkdir (path.c_str(), 0700), 0) << path;
}

inline void writeFileAt (const std::string& path, const void* data, size_t size)
{
    const auto descriptor = ::open (path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE (descriptor, 0) << path;
    ASSERT_EQ (::write (descriptor, data, size), (ssize_t) size);
    ::close (descriptor);
}

inline void writeFileAt (const std::string& path, const juce::MemoryBlock& content)
{
    writeFileAt (path, content.getData(), content.getSize());
}

/** A small JPEG that decodes. */
inline juce::MemoryBlock smallJpeg()
{
    juce::Image image (juce::Image::RGB, 16, 12, true);
    image.clear (image.getBounds(), juce::Colours::teal);
    juce::MemoryOutputStream out;
    juce::JPEGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}
} // namespace vesk::test

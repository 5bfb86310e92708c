#pragma once

#include "library/Outcome.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <functional>
#include <initializer_list>
#include <map>
#include <unistd.h>

namespace vesk::test
{
/** What a fixture preset file holds. Attributes with empty values are left out. */
struct PresetFields
{
    std::map<juce::String, juce::String> attributes;   // "ATTRIBUTES": Category, Tags, Rating, Author
    std::map<juce::String, juce::String> state;        // "STATE": WaveFile, WaveFile2, ConvolutionMode, ...
    bool hasAttributes = true;
};

/** The entry of that name in the folder, taken literally (a leading "~" included). */
inline juce::File entryIn (const juce::File& folder, const juce::String& name)
{
    return juce::File (folder.getFullPathName() + "/" + name);
}

inline juce::File makeFolder (const juce::File& parent, const juce::String& name)
{
    const auto folder = entryIn (parent, name);
    folder.createDirectory();
    return folder;
}

inline juce::File writeFile (const juce::File& folder, const juce::String& name, const juce::String& text = "data")
{
    // Written in place: the framework's replace goes through a temporary file whose longer
    // name would fail for the long names some tests need.
    const auto file = entryIn (folder, name);
    juce::FileOutputStream out (file);
    out.setPosition (0);
    out.truncate();
    out.writeText (text, false, false, nullptr);
    return file;
}

inline void makeLink (const juce::File& link, const juce::String& target)
{
    ASSERT_EQ (::symlink (target.toByteString().c_str(), link.getFullPathName().toByteString().c_str()), 0) << link.getFullPathName();
}

/** A preset document as the processor writes one: root, "STATE" with a few parameters and the
    given values, then "ATTRIBUTES". */
inline juce::String presetText (const PresetFields& fields)
{
    juce::XmlElement root ("VeskConvolver2_SETTINGS");
    auto* state = root.createNewChildElement ("STATE");
    state->setAttribute ("Wet", 0.75);
    state->setAttribute ("Pre-Delay1", 0.125);

    for (const auto& [key, value] : fields.state)
        state->setAttribute (key, value);

    state->setAttribute ("Version", "2.4.0");

    if (fields.hasAttributes)
    {
        auto* attributes = root.createNewChildElement ("ATTRIBUTES");

        for (const auto& [key, value] : fields.attributes)
            attributes->setAttribute (key, value);
    }

    return root.toString();
}

inline juce::File writePreset (const juce::File& folder, const juce::String& name, const PresetFields& fields = {})
{
    return writeFile (folder, name + ".mvp", presetText (fields));
}

inline juce::String presetAttribute (const juce::File& preset, const juce::String& attribute)
{
    if (const auto root = juce::parseXML (preset.loadFileAsString()))
        if (const auto* attributes = root->getChildByName ("ATTRIBUTES"))
            return attributes->getStringAttribute (attribute);

    return "<unreadable>";
}

/** A trash of the test's own: XDG_DATA_HOME points into a fresh folder while it lives. */
class ScopedTrash
{
public:
    ScopedTrash() : dataHome (makeFolder (root.get(), "data")), environment ("XDG_DATA_HOME", dataHome.getFullPathName()) {}

    juce::File folder() const { return dataHome.getChildFile ("Trash"); }
    juce::File filesFolder() const { return folder().getChildFile ("files"); }
    juce::File infoFolder() const { return folder().getChildFile ("info"); }

    /** The names in files/, sorted. */
    juce::StringArray trashedNames() const
    {
        juce::StringArray names;

        for (const auto& entry : juce::RangedDirectoryIterator (filesFolder(), false, "*", juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getFileName());

        names.sort (false);
        return names;
    }

    /** The Path= line of a trash entry, unescaped. */
    juce::String originalPathOf (const juce::String& trashedName) const
    {
        const auto text = infoFolder().getChildFile (trashedName + ".trashinfo").loadFileAsString();
        return juce::URL::removeEscapeChars (text.fromFirstOccurrenceOf ("Path=", false, false).upToFirstOccurrenceOf ("\n", false, false));
    }

private:
    ScopedTempFolder root;
    juce::File dataHome;
    ScopedEnvironment environment;
};
/** A name that must be refused, and a part of the message that says why. */
struct Refusal
{
    juce::String name, messagePart;
};

/** Tries each name and expects the problem title with a message holding the case's part. */
inline void expectRefusals (std::initializer_list<Refusal> refusals, const juce::String& title,
                            const std::function<library::Outcome (const juce::String&)>& attempt)
{
    for (const auto& refusal : refusals)
    {
        SCOPED_TRACE (refusal.name.quoted());
        const auto outcome = attempt (refusal.name);
        EXPECT_EQ (outcome.title, title);
        EXPECT_TRUE (outcome.message.contains (refusal.messagePart)) << outcome.message;
    }
}

/** A banks root in a fresh folder, and a trash of the test's own. */
struct BanksRootFixture : ::testing::Test
{
    ScopedTrash trash;
    ScopedTempFolder work;
    juce::File banksRoot = makeFolder (work.get(), "Banks");
};
} // namespace vesk::test

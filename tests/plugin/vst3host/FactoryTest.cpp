/*
 * Opens the bundle's Linux shared library directly, as a host would, and checks the class table
 * its plug-in factory reports. The table must hold exactly one audio effect and one controller,
 * with the expected name, vendor, version and categories, a fixed class ID for the effect, and no
 * two classes sharing an ID. EnteredModule ties the module to a scope: the constructor calls the
 * entry function and then takes the factory, and the destructor releases the factory and then
 * calls the exit function.
 */
#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace vesk::vst3host
{
namespace
{
// Packs four characters big-endian into one word, first character in the high byte, so "ABCD"
// gives 0x41424344; the cast through unsigned char keeps bytes above 0x7F from sign-extending.
constexpr Steinberg::uint32 fourCharCode (const char (&code)[5])
{
    return ((Steinberg::uint32) (unsigned char) code[0] << 24) | ((Steinberg::uint32) (unsigned char) code[1] << 16)
         | ((Steinberg::uint32) (unsigned char) code[2] << 8) | (Steinberg::uint32) (unsigned char) code[3];
}

juce::File findModuleBinary (const juce::File& bundle)
{
    // Returns the first .so found in any "*-linux" directory under Contents, trying the next
    // directory when one holds none, and an empty File when nothing matches; the test catches that
    // with existsAsFile.
    for (const auto& architecture : bundle.getChildFile ("Contents").findChildFiles (juce::File::findDirectories, false, "*-linux"))
        for (const auto& binary : architecture.findChildFiles (juce::File::findFiles, false, "*.so"))
            return binary;

    return {};
}

/** The bundle's module opened as a host opens it, entered and left as a host must. */
class EnteredModule
{
public:
    explicit EnteredModule (const juce::File& binary)
    {
        // When the library cannot be opened, nothing is entered and the factory stays null, which
        // the test then reports.
        if (! library.open (binary.getFullPathName()))
            return;

        using EntryFunction = bool (*) (void*);
        using FactoryFunction = Steinberg::IPluginFactory* (*)();

        // The factory is asked for only when ModuleEntry exists and returned true for the native
        // handle.
        if (auto* entry = reinterpret_cast<EntryFunction> (library.getFunction ("ModuleEntry")))
            entered = entry (library.getNativeHandle());

        if (entered)
            if (auto* getFactory = reinterpret_cast<FactoryFunction> (library.getFunction ("GetPluginFactory")))
                factory = getFactory();
    }

    ~EnteredModule()
    {
        // The factory is released before ModuleExit runs; the library member is destroyed only
        // after this body, so ModuleExit can still be looked up and called.
        if (factory != nullptr)
            factory->release();

        using ExitFunction = bool (*)();

        if (entered)
            if (auto* exit = reinterpret_cast<ExitFunction> (library.getFunction ("ModuleExit")))
                exit();
    }

    Steinberg::IPluginFactory* getFactory() const noexcept { return factory; }

private:
    juce::DynamicLibrary library;
    bool entered = false;
    Steinberg::IPluginFactory* factory = nullptr;
};

bool sameClassId (const Steinberg::TUID a, const Steinberg::TUID b)
{
    // Compares all 16 bytes of the two IDs.
    return std::memcmp (a, b, sizeof (Steinberg::TUID)) == 0;
}
} // namespace

// Hosts store the audio module's class ID in their sessions; if it changed, every saved
// session would lose the plug-in.
TEST (Vst3Factory, classTableDescribesOneEffectAndItsController)
{
    const auto binary = findModuleBinary (getBundleUnderTest());
    ASSERT_TRUE (binary.existsAsFile()) << getBundleUnderTest().getFullPathName();

    const EnteredModule module (binary);
    auto* factory = module.getFactory();
    ASSERT_NE (factory, nullptr);

    Steinberg::PFactoryInfo factoryInfo;
    ASSERT_EQ (factory->getFactoryInfo (&factoryInfo), Steinberg::kResultOk);
    EXPECT_STREQ (factoryInfo.vendor, "Merrowvale");

    Steinberg::IPluginFactory2* factory2 = nullptr;
    // A successful queryInterface hands back a referenced pointer, which is released once the loop
    // is done.
    ASSERT_EQ (factory->queryInterface (Steinberg::IPluginFactory2_iid, reinterpret_cast<void**> (&factory2)), Steinberg::kResultOk);
    ASSERT_NE (factory2, nullptr);

    // The last two words of the expected ID are four-character codes packed by fourCharCode.
    const Steinberg::TUID expectedComponentId = INLINE_UID (0xABCDEF01, 0x9182FAEB, fourCharCode ("Mrwv"), fourCharCode ("vSkP"));

    int numComponents = 0, numControllers = 0;
    // IDs are copied into arrays so they can be sorted and compared by value once the loop ends.
    std::vector<std::array<Steinberg::int8, sizeof (Steinberg::TUID)>> classIds;

    for (Steinberg::int32 i = 0; i < factory2->countClasses(); ++i)
    {
        Steinberg::PClassInfo2 info;
        ASSERT_EQ (factory2->getClassInfo2 (i, &info), Steinberg::kResultOk);
        SCOPED_TRACE (info.category);

        const auto isComponent = std::strcmp (info.category, kVstAudioEffectClass) == 0;
        const auto isController = std::strcmp (info.category, kVstComponentControllerClass) == 0;

        // The framework may add a class telling hosts which older plug-ins this one replaces.
        if (! isComponent && ! isController)
        {
            EXPECT_STREQ (info.category, "Plugin Compatibility Class");
            continue;
        }

        numComponents += isComponent ? 1 : 0;
        numControllers += isController ? 1 : 0;

        EXPECT_STREQ (info.name, "Vesk Convolver 2");
        EXPECT_EQ (info.cardinality, Steinberg::PClassInfo::kManyInstances);
        EXPECT_STREQ (info.subCategories, "Fx|Reverb");
        EXPECT_STREQ (info.vendor, "Merrowvale");
        EXPECT_STREQ (info.version, "2.4.0");
        // Only the "VST 3." prefix is checked, so a build against any 3.x SDK passes.
        EXPECT_EQ (std::strncmp (info.sdkVersion, "VST 3.", 6), 0) << info.sdkVersion;

        if (isComponent)
        {
            EXPECT_TRUE (sameClassId (info.cid, expectedComponentId));
        }

        std::array<Steinberg::int8, sizeof (Steinberg::TUID)> id;
        std::memcpy (id.data(), info.cid, id.size());
        classIds.push_back (id);
    }

    factory2->release();

    EXPECT_EQ (numComponents, 1);
    EXPECT_EQ (numControllers, 1);

    // After sorting, equal IDs sit next to each other, so adjacent_find finds any duplicate.
    std::sort (classIds.begin(), classIds.end());
    EXPECT_EQ (std::adjacent_find (classIds.begin(), classIds.end()), classIds.end()) << "two classes share a class ID";
}
} // namespace vesk::vst3host

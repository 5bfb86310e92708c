#include "processor/GlobalSettingsKeys.h"

#include "processor/TextLimits.h"
#include "processor/VeskConvolver2AudioProcessor.h"

#include <cmath>

namespace
{
constexpr double smallestWindowScale = 0.5;
constexpr double largestWindowScale = 2.0;

/** uiScale is kept within 0.5 .. 2 whichever way it travels. */
struct WindowScale
{
    double& field;
};

/** A setting that names a folder: a text longer than any path names none, and reads as empty. */
struct PathSetting
{
    juce::String& field;
};

juce::File defaultExportFile()
{
    const auto home = kestra::getHomePath();
    return home.isNotEmpty() ? juce::File (home).getChildFile ("VeskConvolver-Export.wav")
                             : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("VeskConvolver-Export.wav");
}

/** Visits every product key in its fixed order with its field and default. */
template <typename Visitor>
void forEachProductKey (VeskConvolver2AudioProcessor& p, Visitor&& visit)
{
    visit ("WindowSize", WindowScale { p.uiScale }, 1.0);
    visit ("LoadIRinAudioThread", p.loadIrInAudioThread, false);
    visit ("PresetLoadBuffering", p.presetLoadBuffering, false);
    visit ("UpdateParametersOnMouseRelease", p.updateParametersOnMouseRelease, false);
    visit ("LoadIRonly", p.loadIrOnly, false);
    visit ("LoadIRonlyIntoSlot", p.loadIrOnlyIntoSlot, false);
    visit ("SearchForPhotos", p.searchForPhotos, true);
    visit ("SearchSubfolders", p.searchSubfolders, false);
    visit ("AutoGain", p.autoGain, true);
    visit ("SoftClip", p.softClip, false);
    visit ("MuteIRWhenBypassed", p.muteIrWhenBypassed, false);
    visit ("PhotoVisible", p.photoVisible, false);
    visit ("ShowFadeCurves", p.showFadeCurves, true);
    visit ("ShowAdditionalInfo", p.showAdditionalInfo, false);
    visit ("StartEndUnit", p.startEndUnit, 0);
    visit ("PitchUnit", p.pitchUnit, 0);
    visit ("BrowserSize", p.browserSize, 0);
    visit ("BrowserBankSize", p.browserBankSize, 154);
    visit ("BrowserCategorySize", p.browserCategorySize, 154);
    visit ("BrowserLayout", p.browserLayout, juce::String());
    visit ("CustomSamplesPath", PathSetting { p.customSamplesPath }, juce::String());

    for (int i = 0; i < (int) p.customSearchPaths.size(); ++i)
        visit ("CustomSearchPath" + juce::String (i + 1), PathSetting { p.customSearchPaths[(size_t) i] }, juce::String());

    visit ("AskForIR2", p.askForIr2, true);
    visit ("ExportPath", p.exportFile, defaultExportFile());
    visit ("ExportAutoIncrement", p.exportAutoIncrement, true);
    visit ("ExportOverwrite", p.exportOverwrite, true);
    visit ("ExportOverrideStartEnd", p.exportOverrideStartEnd, false);
    visit ("ExportTrimSilence", p.exportTrimSilence, false);
    visit ("ExportAutoGain", p.exportAutoGain, true);
    visit ("ExportNormalize", p.exportNormalize, false);
    visit ("ExportSampleRate", p.exportSampleRate, 48000.0);
    visit ("ExportBitRate", p.exportBitRate, 24);
    visit ("ExportFormat", p.exportFormat, 1);
    visit ("ExportClip", p.exportClip, 1);
}

double clampedScale (double scale)
{
    return juce::jlimit (smallestWindowScale, largestWindowScale, scale);
}

/** What a stored number outside its key's values, or one that is not finite, becomes. */
enum class OutOfRange
{
    nearestBound,  // a size or scale: the closest one that works
    defaultValue   // a choice: a value the page does not offer means nothing, so the default
};

struct NumberRange
{
    const char* key;
    double lowest, highest;
    OutOfRange becomes;
    double step = 0.0; // when set, only lowest + n x step are values
};

/** The values each numeric setting can take, as the pages that set them offer them. A file
    edited by hand, or damaged, may hold anything: a bank list a billion pixels wide, an export at
    NaN Hz or with 7 bits. */
const NumberRange numberRanges[] {
    { "WindowSize", smallestWindowScale, largestWindowScale, OutOfRange::nearestBound },
    { "StartEndUnit", 0, 2, OutOfRange::defaultValue },           // percent, milliseconds, samples
    { "PitchUnit", 0, 1, OutOfRange::defaultValue },              // length factor, semitones
    { "BrowserSize", 0, 1, OutOfRange::nearestBound },            // normal, enlarged
    { "BrowserBankSize", 148, 248, OutOfRange::nearestBound },    // the browser's list width limits
    { "BrowserCategorySize", 148, 248, OutOfRange::nearestBound },
    { "ExportSampleRate", 44100, 192000, OutOfRange::defaultValue },
    { "ExportBitRate", 16, 32, OutOfRange::defaultValue, 8 },     // 16, 24 or 32 bits
    { "ExportFormat", 1, 3, OutOfRange::defaultValue },           // WAV, AIFF, FLAC
    { "ExportClip", 1, 3, OutOfRange::defaultValue },             // off, hard, soft
};

/** The value as read when its key allows it; otherwise what its range makes of it. */
double withinRange (const juce::String& key, double value, double defaultValue)
{
    for (const auto& range : numberRanges)
    {
        if (key != range.key)
            continue;

        if (! std::isfinite (value))
            return defaultValue;

        const auto inRange = value >= range.lowest && value <= range.highest
                             && (range.step <= 0.0 || std::fmod (value - range.lowest, range.step) == 0.0);

        if (inRange)
            return value;

        return range.becomes == OutOfRange::nearestBound ? juce::jlimit (range.lowest, range.highest, value) : defaultValue;
    }

    return std::isfinite (value) ? value : defaultValue;
}

/** The text the store holds for a field's value. */
template <typename Field>
juce::String textOf (const Field& field)
{
    if constexpr (std::is_same_v<Field, WindowScale>)
        return kestra::settingDoubleText (clampedScale (field.field));
    else if constexpr (std::is_same_v<Field, PathSetting>)
        return field.field;
    else if constexpr (std::is_same_v<Field, juce::File>)
        return field.getFullPathName();
    else if constexpr (std::is_same_v<Field, juce::String>)
        return field;
    else if constexpr (std::is_same_v<Field, double>)
        return kestra::settingDoubleText (field);
    else if constexpr (std::is_same_v<Field, bool> || std::is_same_v<Field, RelaxedAtomic<bool>>)
        return juce::String ((bool) field ? 1 : 0);
    else
        return juce::String ((int) field);
}

/** The file a stored path names; the default for a text that is no path. */
juce::File pathOr (const juce::String& text, const juce::File& defaultValue)
{
    return TextLimits::isPath (text) ? juce::File (text) : defaultValue;
}

/** Sets a field from the store, or from its default when the key is missing. */
struct Reader
{
    kestra::GlobalSettings& settings;

    template <typename Field, typename Default>
    void operator() (const juce::String& key, Field&& field, Default defaultValue) const
    {
        using Plain = std::decay_t<Field>;

        if constexpr (std::is_same_v<Plain, WindowScale>)
            field.field = withinRange (key, settings.getProductDouble (key, defaultValue), defaultValue);
        else if constexpr (std::is_same_v<Plain, PathSetting>)
            field.field = TextLimits::pathOrEmpty (settings.getProductString (key, defaultValue));
        else if constexpr (std::is_same_v<Plain, juce::File>)
            field = pathOr (settings.getProductString (key, defaultValue.getFullPathName()), defaultValue);
        else if constexpr (std::is_same_v<Default, juce::String>)
            field = settings.getProductString (key, defaultValue);
        else if constexpr (std::is_same_v<Default, double>)
            field = withinRange (key, settings.getProductDouble (key, defaultValue), defaultValue);
        else if constexpr (std::is_same_v<Default, bool>)
            field = settings.getProductBool (key, defaultValue);
        else
            field = (int) withinRange (key, settings.getProductInt (key, defaultValue), defaultValue);
    }
};
} // namespace

void GlobalSettingsKeys::load (VeskConvolver2AudioProcessor& p)
{
    auto& settings = p.globalSettings;

    settings.loadMakerSettings (true);
    p.leftHandedMouse = settings.getMakerBool ("MV-LHMouse", false);
    p.accelerateGui = settings.getMakerBool ("MV-AccelerateGUI", false);

    auto* file = settings.loadProductSettings (true);
    const Reader read { settings };

    savedTexts.clear();
    repairedFrom.clear();

    forEachProductKey (p, [&] (const juce::String& key, auto&& field, auto defaultValue)
    {
        read (key, field, defaultValue);

        const auto text = textOf (field);
        savedTexts[key] = text;

        if (file->hasAttribute (key) && file->getStringAttribute (key) != text)
            repairedFrom[key] = file->getStringAttribute (key);
    });
}

bool GlobalSettingsKeys::save (VeskConvolver2AudioProcessor& p)
{
    auto& settings = p.globalSettings;
    const auto* file = settings.loadProductSettings (true);

    forEachProductKey (p, [&] (const juce::String& key, auto&& field, auto)
    {
        const auto text = textOf (field);
        const auto saved = savedTexts.find (key);
        const auto changedHere = saved == savedTexts.end() || saved->second != text;

        // A value this instance did not change only repairs the file (a value read in another
        // form) or completes it (a missing key): it goes in where the file still holds what this
        // instance read, so that whatever another instance saved there since wins.
        if (changedHere)
            settings.setProductString (key, text, false);
        else if (const auto repaired = repairedFrom.find (key); repaired != repairedFrom.end())
            settings.setProductStringIfUnchanged (key, text, repaired->second);
        else if (! file->hasAttribute (key))
            settings.setProductStringIfUnchanged (key, text, std::nullopt);
    });

    // Handed over even while the file's writes fail: they wait for the next write that can
    // succeed, so what this instance holds as saved is what it handed over.
    const auto saved = settings.saveProductSettings();
    forEachProductKey (p, [&] (const juce::String& key, auto&& field, auto) { savedTexts[key] = textOf (field); });
    repairedFrom.clear();
    return saved;
}

#include "processor/GlobalSettingsKeys.h"

#include "processor/VeskConvolver2AudioProcessor.h"

namespace
{
constexpr double smallestWindowScale = 0.5;
constexpr double largestWindowScale = 2.0;

/** uiScale is kept within 0.5 .. 2 whichever way it travels. */
struct WindowScale
{
    double& field;
};

juce::File defaultExportFile()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("VeskConvolver-Export.wav");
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
    visit ("CustomSamplesPath", p.customSamplesPath, juce::String());

    for (int i = 0; i < (int) p.customSearchPaths.size(); ++i)
        visit ("CustomSearchPath" + juce::String (i + 1), p.customSearchPaths[(size_t) i], juce::String());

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

/** The text the store holds for a field's value. */
template <typename Field>
juce::String textOf (const Field& field)
{
    if constexpr (std::is_same_v<Field, WindowScale>)
        return kestra::settingDoubleText (clampedScale (field.field));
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

/** Sets a field from the store, or from its default when the key is missing. */
struct Reader
{
    kestra::GlobalSettings& settings;

    template <typename Field, typename Default>
    void operator() (const juce::String& key, Field&& field, Default defaultValue) const
    {
        using Plain = std::decay_t<Field>;

        if constexpr (std::is_same_v<Plain, WindowScale>)
            field.field = clampedScale (settings.getProductDouble (key, defaultValue));
        else if constexpr (std::is_same_v<Plain, juce::File>)
            field = juce::File (settings.getProductString (key, defaultValue.getFullPathName()));
        else if constexpr (std::is_same_v<Default, juce::String>)
            field = settings.getProductString (key, defaultValue);
        else if constexpr (std::is_same_v<Default, double>)
            field = settings.getProductDouble (key, defaultValue);
        else if constexpr (std::is_same_v<Default, bool>)
            field = settings.getProductBool (key, defaultValue);
        else
            field = settings.getProductInt (key, defaultValue);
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
    rewriteNeeded.clear();

    forEachProductKey (p, [&] (const juce::String& key, auto&& field, auto defaultValue)
    {
        read (key, field, defaultValue);

        const auto text = textOf (field);
        savedTexts[key] = text;
        rewriteNeeded[key] = file->hasAttribute (key) && file->getStringAttribute (key) != text;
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

        if (changedHere || rewriteNeeded[key] || ! file->hasAttribute (key))
            settings.setProductString (key, text, false);
    });

    if (! settings.saveProductSettings())
        return false;

    forEachProductKey (p, [&] (const juce::String& key, auto&& field, auto)
    {
        savedTexts[key] = textOf (field);
        rewriteNeeded[key] = false;
    });

    return true;
}

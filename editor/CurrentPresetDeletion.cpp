/*
 * Turns the processor's current preset path into a delete question and, after an OK, moves the
 * file and reports the outcome. getDeletableFile filters the path, ask shows the question through
 * the browser interaction, and the answer reaches deleteAnswered only through a weak reference to
 * this object.
 */
#include "editor/CurrentPresetDeletion.h"

#include "engine/RegularFile.h"
#include "library/PresetDeletion.h"
#include "processor/KestraProcessor.h"

namespace
{
// Builds the deletion for a file, named by the file name without its extension; ask and
// deleteAnswered each build their own from the same file.
vesk::library::PresetDeletion deletionOf (const juce::File& preset)
{
    vesk::library::PresetDeletion deletion;
    deletion.presetFile = preset;
    deletion.presetName = preset.getFileNameWithoutExtension();
    return deletion;
}
} // namespace

CurrentPresetDeletion::CurrentPresetDeletion (KestraProcessor& p, vesk::library::BrowserInteraction& i,
                                              std::function<void()> answered)
    : processor (p), interaction (i), onAnswered (std::move (answered))
{
}

CurrentPresetDeletion::~CurrentPresetDeletion() = default;

juce::File CurrentPresetDeletion::getDeletableFile (const KestraProcessor& processor)
{
    const auto& path = processor.currentPresetPath;

    // An empty or relative path yields no file, so ask returns false without asking.
    if (! juce::File::isAbsolutePath (path))
        return {};

    const juce::File preset (path);
    return preset.hasFileExtension (".mvp") && kestra::isRegularFile (preset) ? preset : juce::File();
}

bool CurrentPresetDeletion::ask()
{
    const auto preset = getDeletableFile (processor);

    if (preset == juce::File())
        return false;

    const auto deletion = deletionOf (preset);
    interaction.askOkCancel (juce::MessageBoxIconType::QuestionIcon, deletion.getQuestionTitle(), deletion.getQuestionText(),
                             [self = juce::WeakReference<CurrentPresetDeletion> (this), preset] (bool ok)
                             {
                                 // Cancel and a destroyed owner both end here with nothing done.
                                 if (ok && self != nullptr)
                                     self->deleteAnswered (preset);
                             });
    return true;
}

void CurrentPresetDeletion::deleteAnswered (const juce::File& preset)
{
    // Whatever perform returns goes to report, and onAnswered runs afterwards whether or not the
    // move succeeded.
    interaction.report (deletionOf (preset).perform());

    if (onAnswered)
        onAnswered();
}

#pragma once

#include <juce_core/juce_core.h>

#include <map>

class VeskConvolver2AudioProcessor;

/** Moves the global settings between the processor's fields and its settings store, under
    their keys and in their fixed order.

    It remembers the text of every product field as last read or saved, so a save writes only
    the keys whose fields this instance changed, plus keys missing from the file and values the
    file held in another form when this instance read them (such as a window size outside
    0.5 .. 2): those go in only where the file still holds what this instance read, so a value
    another instance saved since wins. Keys another instance saved meanwhile survive, since the
    store merges the written keys onto the file as it is on disk, under the lock every writer of
    the file takes.

    Message thread only.
*/
class GlobalSettingsKeys
{
public:
    /** Reads the maker-wide and the product keys into the fields; writes nothing. */
    void load (VeskConvolver2AudioProcessor&);

    /** Reloads the product file, sets the keys this instance changed and hands them over to be
        saved; false while the file's writes fail (the changes wait all the same). */
    bool save (VeskConvolver2AudioProcessor&);

private:
    std::map<juce::String, juce::String> savedTexts;   // field texts as last read or saved
    std::map<juce::String, juce::String> repairedFrom; // keys read in another form than the field's: the file's text then
};

#pragma once

#include <juce_core/juce_core.h>

namespace vesk::library
{
/** The user's home trash as the desktop's trash layout has it: "Trash" in the data home
    (kestra::getDataHomePath, the folder the user data folder lies in too). */
juce::File getHomeTrashFolder();

/** Moves a file, a folder (whole) or a symbolic link (the link, not what it names) into the
    home trash: "files/" receives the item, "info/" a ".trashinfo" entry with the original
    path and the deletion date, so the desktop can put it back. The trash folders are made
    when missing; a name already in the trash gets a number ("Hall.2.mvp"). Nothing is ever
    erased: an item that can't be moved (on another drive than the trash, no permission, ...)
    stays where it is, and the result says why. [any thread] */
juce::Result moveToTrash (const juce::File& item);
} // namespace vesk::library

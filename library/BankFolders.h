#pragma once

#include "library/FolderWalker.h"
#include "library/Outcome.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace vesk::library
{
/** The banks of a banks root in row order: row r is names[r] in folders[r]. A bank is an
    immediate sub-folder of the root (a link to a folder counts) whose name does not begin
    with "."; its name is the folder's whole name. */
struct BankRows
{
    juce::StringArray names;
    juce::Array<juce::File> folders;
    /** What the person is told when the root holds more entries than its listing reads
        ("Only the first 500,000 folder entries were searched: some banks may be missing.");
        empty when every bank was found. */
    juce::String limitNote;

    /** The banks of the root in natural order of their names, case ignored; none when the
        root does not exist. The root's entries are read by a FolderWalker within limits (how
        many it reads: a root is never walked deeper). [message thread] */
    static BankRows list (const juce::File& banksRoot, const WalkLimits& limits = {});

    int size() const noexcept { return names.size(); }

    /** The row of that name, compared without case; -1 when there is none. */
    int indexOf (const juce::String& name) const;

    /** Reorders the rows by name (natural, case ignored), forwards or backwards. */
    void sortByName (bool forwards);

    /** "BANKS" with one "ITEM" (attribute "name") per row, in row order. */
    std::unique_ptr<juce::XmlElement> createTree() const;
};

/** The folder of the bank a stored "Bank" value names (from a project, a preset or a
    selection): the banks root itself for an empty name, else the root's existing bank
    folder of that name. No file for anything else (a name with "/", "." or "..", a hidden
    or missing folder), so nothing is ever read or created outside the banks root. */
juce::File findBankFolder (const juce::File& banksRoot, const juce::String& bankName);

/** Makes a new bank folder in the banks root (the root is made too when missing). Refused
    with "Problem creating Bank" and the reason: a name that can't be a folder name, an
    existing file or folder of that name, or a folder that can't be made (which one, and the
    system's reason); a refused bank leaves no folder behind. madeFolders, when given, receives
    the folders made, outermost first, so that an import that fails can take them back.
    [message thread] */
Outcome createBank (const juce::File& banksRoot, const juce::String& name, juce::Array<juce::File>* madeFolders = nullptr);

/** Takes back a bank that createBank made for an import which then made no preset: the bank
    settings file the import wrote (with its lock files), the empty "Samples" and "Photos" folders
    and the empty folders below them, then the bank folder and the folders made above it
    (madeFolders, as createBank gave them). Only these: when anything else is in the bank by now
    (a preset someone saved into it meanwhile, a file in its Samples), the bank stays as it is.
    [message thread] */
void takeBackNewBank (const juce::File& bankFolder, const juce::Array<juce::File>& madeFolders);

/** A rename of a bank folder to a new name beside it: checked when the person is asked and
    checked again when they answer, and never replacing anything that appeared meanwhile. */
struct BankRename
{
    juce::File folder, target;
    juce::String newName;

    /** Checks the name and that nothing has it yet; a problem ("Problem renaming Bank", such
        as "Another Bank with the same name already exists!") means no question is asked.
        [message thread] */
    static Outcome prepare (const juce::File& bankFolder, const juce::String& newName, BankRename& rename);

    juce::String getQuestionTitle() const { return "Do you want to rename this Bank?"; }
    juce::String getQuestionText() const;

    /** Moves the folder to its new name after OK, refusing when the target exists by now.
        [message thread] */
    Outcome perform() const;
};

/** A delete of a bank folder (to the trash), captured when the first of its two questions
    is asked: both answers act on that folder, whatever the rows show by then. */
struct BankDeletion
{
    juce::String name;
    juce::File folder;

    static BankDeletion plan (const BankRows& rows, int row);

    juce::String getQuestionTitle() const { return "Delete Bank"; }
    juce::String getFirstQuestionText() const;
    juce::String getSecondQuestionText() const;

    /** Told before the questions: a bank folder that can never go to the trash (a drive is
        mounted on it, or anywhere inside it) is refused as "Problem deleting Bank" with the
        reason, so that nobody is asked twice for what can't be done. Done otherwise, a folder
        gone already included. [message thread] */
    Outcome checkBeforeAsking() const;

    /** Moves the folder to the trash when it still exists; a failure comes back as "Problem
        deleting Bank" with its reason. [message thread] */
    Outcome perform() const;
};
} // namespace vesk::library

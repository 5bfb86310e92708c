#pragma once

#include "LibraryTestSupport.h"
#include "library/Browser.h"
#include "library/BrowserInteraction.h"
#include "library/ComponentTimers.h"
#include "support/ChangeCounter.h"
#include "support/SettingsWorker.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <deque>
#include <map>
#include <optional>

namespace juce
{
inline void PrintTo (const StringArray& strings, std::ostream* out)
{
    *out << "{ " << strings.joinIntoString (" | ") << " }";
}

inline void PrintTo (const File& file, std::ostream* out)
{
    *out << file.getFullPathName();
}

inline void PrintTo (const Array<File>& files, std::ostream* out)
{
    for (const auto& file : files)
        *out << file.getFullPathName() << "; ";
}
} // namespace juce

namespace vesk::test
{
/** Timers on a clock the test moves: nothing ticks until advanceBy(). */
class ManualTimers : public library::ComponentTimers
{
public:
    void start (int timerId, int intervalMs) override { timers[timerId] = { intervalMs, nowMs + intervalMs }; }
    void stop (int timerId) override { timers.erase (timerId); }
    bool isRunning (int timerId) const override { return timers.count (timerId) > 0; }

    /** Moves the clock on, ticking each timer as often as its interval passes, in time order. */
    void advanceBy (int ms)
    {
        const auto end = nowMs + ms;

        for (;;)
        {
            auto next = timers.end();

            for (auto timer = timers.begin(); timer != timers.end(); ++timer)
                if (timer->second.dueMs <= end && (next == timers.end() || timer->second.dueMs < next->second.dueMs))
                    next = timer;

            if (next == timers.end())
                break;

            nowMs = next->second.dueMs;
            next->second.dueMs += next->second.intervalMs;

            if (onTick)
                onTick (next->first);
        }

        nowMs = end;
    }

    int nowMs = 0;

private:
    struct Timer
    {
        int intervalMs, dueMs;
    };

    std::map<int, Timer> timers;
};

/** The most items one window of the menu (or of any of its sub-menus) holds. */
inline int largestMenuWindow (const juce::PopupMenu& menu)
{
    auto largest = menu.getNumItems();

    for (juce::PopupMenu::MenuItemIterator items (menu); items.next();)
        if (const auto* subMenu = items.getItem().subMenu.get())
            largest = juce::jmax (largest, largestMenuWindow (*subMenu));

    return largest;
}

/** Stands in for the person: questions wait until the test answers them, message boxes are
    recorded, a menu or a file choice waits until the test picks an item by its text or a file. */
class FakeInteraction : public library::BrowserInteraction
{
public:
    struct Question
    {
        juce::MessageBoxIconType icon;
        juce::String title, text;
        std::function<void (bool)> answer;
    };

    struct Message
    {
        juce::MessageBoxIconType icon;
        juce::String title, text;
    };

    void askOkCancel (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& text,
                      std::function<void (bool)> answer) override
    {
        questions.push_back ({ icon, title, text, std::move (answer) });
    }

    void showMessage (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& text) override
    {
        messages.push_back ({ icon, title, text });
    }

    void showMenu (const juce::PopupMenu& menu, const juce::PopupMenu::Options&, std::function<void (int)> chosen) override
    {
        openMenu = menu;
        menuChoice = std::move (chosen);
    }

    void showInFolder (const juce::File& file) override { shownInFolder.add (file); }

    struct Choice
    {
        juce::String title;
        juce::File startFolder;
        juce::String pattern;
        std::function<void (const juce::File&)> chosen;
    };

    void chooseFolder (const juce::String& title, const juce::File& startFolder,
                       std::function<void (const juce::File&)> chosen) override
    {
        choices.push_back ({ title, startFolder, {}, std::move (chosen) });
    }

    void chooseFileToSave (const juce::String& title, const juce::File& startFolder, const juce::String& pattern,
                           std::function<void (const juce::File&)> chosen) override
    {
        choices.push_back ({ title, startFolder, pattern, std::move (chosen) });
    }

    /** Answers the oldest file choice with the file (no file: cancelled). */
    void chooseFile (const juce::File& file)
    {
        ASSERT_FALSE (choices.empty());
        auto choice = std::move (choices.front());
        choices.pop_front();
        choice.chosen (file);
    }

    /** Answers the oldest open question. */
    void answer (bool ok)
    {
        ASSERT_FALSE (questions.empty());
        auto question = std::move (questions.front());
        questions.pop_front();
        question.answer (ok);
    }

    /** The open menu's item texts, sub-menus included, in order; ticked items end in " [x]". */
    juce::StringArray menuItems() const
    {
        juce::StringArray texts;

        if (openMenu.has_value())
            for (juce::PopupMenu::MenuItemIterator item (*openMenu, true); item.next();)
                if (! item.getItem().isSeparator && item.getItem().subMenu == nullptr)
                    texts.add (item.getItem().text + (item.getItem().isTicked ? " [x]" : ""));

        return texts;
    }

    /** Picks the open menu's item with that text (or dismisses the menu for an empty text). */
    void choose (const juce::String& text)
    {
        ASSERT_TRUE (openMenu.has_value());
        auto itemId = 0;

        if (text.isNotEmpty())
        {
            for (juce::PopupMenu::MenuItemIterator item (*openMenu, true); item.next();)
                if (item.getItem().text == text && item.getItem().subMenu == nullptr)
                    itemId = item.getItem().itemID;

            ASSERT_NE (itemId, 0) << "no menu item " << text << " in " << menuItems().joinIntoString (", ");
        }

        openMenu.reset();
        auto chosen = std::move (menuChoice);
        chosen (itemId);
    }

    juce::StringArray messageTitles() const
    {
        juce::StringArray titles;

        for (const auto& message : messages)
            titles.add (message.title);

        return titles;
    }

    std::deque<Question> questions;
    std::vector<Message> messages;
    std::optional<juce::PopupMenu> openMenu;
    juce::Array<juce::File> shownInFolder;
    std::deque<Choice> choices;

private:
    std::function<void (int)> menuChoice;
};

/** A press of the left button (with extra modifier keys) or of the right one, at the component's centre. */
inline juce::MouseEvent clickOn (juce::Component& component, juce::ModifierKeys::Flags buttonAndKeys)
{
    const auto now = juce::Time::getCurrentTime();
    const auto position = component.getLocalBounds().getCentre().toFloat();
    return { juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys (buttonAndKeys),
             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY,
             &component, &component, now, position, now, 1, false };
}

inline constexpr auto leftClick = juce::ModifierKeys::leftButtonModifier;
inline constexpr auto rightClick = juce::ModifierKeys::rightButtonModifier;

/** Sorts by the header's column as a click on it would, and waits for the table to hear of it
    (the header tells its listeners asynchronously). */
inline void sortByHeader (juce::TableListBox& table, int columnId, bool forwards)
{
    auto& header = table.getHeader();
    bool heard = false;

    struct Witness : juce::TableHeaderComponent::Listener
    {
        bool& heard;
        explicit Witness (bool& h) : heard (h) {}
        void tableColumnsChanged (juce::TableHeaderComponent*) override {}
        void tableColumnsResized (juce::TableHeaderComponent*) override {}
        void tableSortOrderChanged (juce::TableHeaderComponent*) override { heard = true; }
    } witness (heard);

    header.addListener (&witness);
    header.setSortColumnId (columnId, forwards);

    for (int i = 0; i < 1000 && ! heard; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    header.removeListener (&witness);
    EXPECT_TRUE (heard);
}

/** Waits until the settings worker has made what it was handed (a category edit, a bank's new
    settings file), then lets the message loop deliver what it told. */
inline void settleSettingsWorker()
{
    EXPECT_TRUE (settingsWorkerIdle());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}

/** Pumps the message loop until the table's listing has ended: it runs on a thread of its own
    and hands its rows over through the message loop. The bound catches a listing that never
    ends; a bank of 50,000 presets has taken most of a minute to list in a sanitizer build on a
    machine shared by many test programs, so it leaves room for that many times over. */
inline void waitForListing (const Browser& browser)
{
    const auto end = juce::Time::getMillisecondCounter() + 300000;

    while (browser.isListing() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

    EXPECT_FALSE (browser.isListing()) << "the listing ended";
}

/** Preset fields with these attributes and "STATE" values. */
inline PresetFields presetWith (std::map<juce::String, juce::String> attributes, std::map<juce::String, juce::String> state = {})
{
    PresetFields fields;
    fields.attributes = std::move (attributes);
    fields.state = std::move (state);
    return fields;
}

/** A preset table on the bank "Halls" of a fresh banks root, answered by a FakeInteraction,
    its timers on a ManualTimers clock. */
struct PresetTableFixture : BanksRootFixture
{
    std::shared_ptr<FakeInteraction> interaction = std::make_shared<FakeInteraction>();
    ManualTimers* timers = nullptr;
    juce::File bank = makeFolder (banksRoot, "Halls");
    std::unique_ptr<Browser> browser = std::make_unique<Browser>();

    PresetTableFixture()
    {
        auto manual = std::make_unique<ManualTimers>();
        timers = manual.get();
        browser->setTimers (std::move (manual));
        browser->interaction = interaction;
        browser->setSize (900, 262);
        browser->banksRoot = banksRoot;
        browser->bankFolder = bank;
    }

    juce::StringArray rowNames() const
    {
        juce::StringArray names;

        for (int row = 0; row < browser->getNumRows(); ++row)
            names.add (browser->getCatalogue().getRowAttribute (row, "name"));

        return names;
    }

    int rowOf (const juce::String& presetName) const { return rowNames().indexOf (presetName); }

    /** Lists the bank again and waits until the listing has ended. */
    void listed()
    {
        browser->refreshPresetList();
        waitForListing (*browser);
    }

    juce::StringArray refreshed()
    {
        listed();
        return rowNames();
    }
};

/** Types the text into an editable label as the person would and commits it. */
inline void editLabel (juce::Label& label, const juce::String& text)
{
    label.showEditor();
    ASSERT_NE (label.getCurrentTextEditor(), nullptr);
    label.getCurrentTextEditor()->setText (text, false);
    label.hideEditor (false);
}
} // namespace vesk::test

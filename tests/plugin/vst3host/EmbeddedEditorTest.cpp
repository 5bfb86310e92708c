// The host's own X connection is the framework's: its headers come with Xlib's, whose macros
// (None, Bool...) break the test framework's headers, so those come first.
#include <gtest/gtest.h>

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "HostedPlugin.h"

#include "plugin/embedding/EditorSessions.h"
#include "plugin/embedding/HostWindow.h"
#include "support/TestHelpers.h"

namespace vesk::vst3host
{
namespace
{
    /** The bundle's instance in the editor sessions, as a VST3 host on Linux has it: the
        framework's host view (which attaches the plug-in's view through IPlugView and follows
        its resizeView) is a child of the host's top-level window, and that window follows the
        view's size. */
    class Vst3EmbeddedEditor : public embedding::EditorHost,
                               private juce::ComponentListener
    {
    public:
        explicit Vst3EmbeddedEditor (juce::AudioPluginInstance& i) : instance (i) {}

        ~Vst3EmbeddedEditor() override
        {
            if (editor != nullptr)
                closeEditor();
        }

        void idle() override
        {
            pumpMessages (2);
        }

        bool openEditor (embedding::HostWindow& hostWindow) override
        {
            editor.reset (instance.createEditorIfNeeded());

            if (editor == nullptr)
                return false;

            window = &hostWindow;
            hostWindow.resize (editor->getWidth(), editor->getHeight());
            editor->addComponentListener (this);
            editor->addToDesktop (0, reinterpret_cast<void*> (static_cast<juce::pointer_sized_uint> (hostWindow.getWindowId())));
            editor->setVisible (true);

            // The framework's embedding component would take the X focus to a key window of
            // its own whenever the host's side gets the keyboard; hosts leave the X focus on
            // the plug-in's window.
            for (auto* child : editor->getChildren())
                child->setWantsKeyboardFocus (false);

            return editor->isOnDesktop();
        }

        void closeEditor() override
        {
            // The framework's embedding answers a configure event of the plug-in's window with
            // a call it posts to itself; it must run while the view still exists.
            editor->setVisible (false);
            pumpMessages (50);
            editor->removeComponentListener (this);
            editor.reset();
            window = nullptr;
            pumpMessages (50);
        }

        bool getEditorSize (int& width, int& height) override
        {
            if (editor == nullptr)
                return false;

            width = editor->getWidth();
            height = editor->getHeight();
            return true;
        }

        bool setEditorSize (int width, int height) override
        {
            if (editor == nullptr)
                return false;

            editor->setSize (width, height);
            return true;
        }

        double getValue (const std::string& parameterName) override
        {
            auto* parameter = find (parameterName);
            return parameter != nullptr ? parameter->getValue() : -1.0;
        }

        void setValue (const std::string& parameterName, double normalisedValue) override
        {
            if (auto* parameter = find (parameterName))
                parameter->setValueNotifyingHost ((float) normalisedValue);
        }

        double valueForText (const std::string& parameterName, const std::string& text) override
        {
            auto* parameter = find (parameterName);
            return parameter != nullptr ? parameter->getValueForText (text) : -1.0;
        }

        const void* getOwnXConnection() const override
        {
            auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
            return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
        }

        // As hosts built on a toolkit that keeps the focus on a window of its own do.
        bool keepsTheFocusOnAFocusWindow() const override { return true; }

    private:
        void componentMovedOrResized (juce::Component&, bool, bool wasResized) override
        {
            if (wasResized && window != nullptr)
                window->resize (editor->getWidth(), editor->getHeight());
        }

        juce::AudioProcessorParameter* find (const std::string& name) const
        {
            for (auto* parameter : instance.getParameters())
                if (parameter->getName (100) == juce::String (name))
                    return parameter;

            return nullptr;
        }

        juce::AudioPluginInstance& instance;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        embedding::HostWindow* window = nullptr;
    };

    /** An instance of the bundle of its own, with its editor in the sessions. */
    struct OwnedInstance
    {
        std::unique_ptr<juce::AudioPluginInstance> instance;
    };

    class Vst3InstanceWithEditor : private OwnedInstance,
                                   public Vst3EmbeddedEditor
    {
    public:
        explicit Vst3InstanceWithEditor (std::unique_ptr<juce::AudioPluginInstance> made)
            : OwnedInstance { std::move (made) }, Vst3EmbeddedEditor (*OwnedInstance::instance)
        {
        }

        static std::unique_ptr<embedding::EditorHost> make()
        {
            auto made = createInstance();
            return made != nullptr ? std::make_unique<Vst3InstanceWithEditor> (std::move (made)) : nullptr;
        }
    };

    void runSession (embedding::Problems (*session) (embedding::EditorHost&))
    {
        if (! test::hasDisplay())
            GTEST_SKIP() << "needs an X display";

        const auto instance = createInstance();
        ASSERT_NE (instance, nullptr);

        {
            Vst3EmbeddedEditor host (*instance);

            for (const auto& problem : session (host))
                ADD_FAILURE() << problem;
        }

        EXPECT_EQ (instance->getActiveEditor(), nullptr);
    }
} // namespace

// The editor in a host's window, as hosts on Linux embed it, used with a person's mouse and
// keyboard (see the sessions for what each checks).
TEST (Vst3EmbeddedEditor, opensAndClosesWithoutFailingXRequests)
{
    runSession (embedding::openAndCloseWithoutXErrors);
}

TEST (Vst3EmbeddedEditor, typedTextReachesTheClickedFields)
{
    runSession (embedding::typedTextReachesTheFields);
}

TEST (Vst3EmbeddedEditor, editorRequestsGetTheKeyboard)
{
    runSession (embedding::editorRequestsGetTheKeyboard);
}

TEST (Vst3EmbeddedEditor, windowSizesApply)
{
    runSession (embedding::windowSizesApply);
}

TEST (Vst3EmbeddedEditor, optionsMenuOpensAtTheFirstClickAfterASizeChange)
{
    runSession (embedding::optionsMenuOpensAtTheFirstClickAfterASizeChange);
}

TEST (Vst3EmbeddedEditor, hidingTheEditorEndsItsKeyboardRequest)
{
    runSession (embedding::hidingTheEditorEndsItsKeyboardRequest);
}

// Several instances in one host share its run loop (the framework's own hosting hands every view
// the same one, as some hosts do): an instance that goes leaves every other editor working.
TEST (Vst3EmbeddedEditor, anEditorKeepsWorkingWhenAnotherInstanceGoes)
{
    if (! test::hasDisplay())
        GTEST_SKIP() << "needs an X display";

    for (const auto& problem : embedding::anEditorKeepsWorkingWhenAnotherInstanceGoes (Vst3InstanceWithEditor::make))
        ADD_FAILURE() << problem;
}
} // namespace vesk::vst3host

// The framework's own X connection and its Xlib entry points, so that asking about the window
// manager goes through the display the box would use.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "processor/UserInteraction.h"

#include "toolkit/AlertOverlay.h"
#include "toolkit/ShownText.h"

#include <algorithm>

namespace
{
/** Whether the window is one of the root window's children. Asked of the root, which always
    exists: a request about a window that has gone would raise an X error. */
bool isChildOfRoot (::Display* display, ::Window root, ::Window window)
{
    auto* x = juce::X11Symbols::getInstance();
    ::Window rootReturned = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;

    if (x->xQueryTree (display, root, &rootReturned, &parent, &children, &count) == 0)
        return false;

    const auto found = children != nullptr && std::find (children, children + count, window) != children + count;

    if (children != nullptr)
        x->xFree (children);

    return found;
}
} // namespace

bool SystemUserInteraction::canShowNativeBox()
{
    auto* windowSystem = juce::XWindowSystem::getInstance();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

    if (display == nullptr)
        return false;

    auto* x = juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock lock;

    // Only looked up, never made: without a window manager the name may not exist at all.
    const auto check = x->xInternAtom (display, "_NET_SUPPORTING_WM_CHECK", True);

    if (check == None)
        return false;

    const auto root = x->xDefaultRootWindow (display);
    const juce::XWindowSystemUtilities::GetXProperty property (display, root, check, 0, 1, false, XA_WINDOW);

    if (! property.success || property.actualType != XA_WINDOW || property.actualFormat != 32 || property.numItems != 1)
        return false;

    // A window manager that has gone leaves the property behind, naming a window that is gone too.
    const auto checkWindow = (::Window) *reinterpret_cast<const unsigned long*> (property.data);
    return checkWindow != 0 && isChildOfRoot (display, root, checkWindow);
}

SystemUserInteraction::SystemUserInteraction (juce::AudioProcessor* owner)
    : processor (owner)
{
}

juce::Component* SystemUserInteraction::findEditorAlertLayer() const
{
    auto* editor = processor != nullptr ? processor->getActiveEditor() : nullptr;
    return editor != nullptr ? kestra::AlertOverlay::findLayer (*editor) : nullptr;
}

void SystemUserInteraction::showMissingIrPrompt (int, const juce::String& title, const juce::String& message,
                                                 std::function<void (bool ok)> answer)
{
    if (auto* layer = findEditorAlertLayer())
    {
        kestra::AlertOverlay::show (*layer, juce::MessageBoxIconType::WarningIcon, title, message, TRANS ("OK"),
                                    TRANS ("Cancel"), std::move (answer));
        return;
    }

    // Nobody to ask, or no safe way to ask: the slot stays marked missing.
    if (! canShowNativeBox())
    {
        answer (false);
        return;
    }

    juce::NativeMessageBox::showOkCancelBox (juce::MessageBoxIconType::WarningIcon, kestra::ShownText::alertMessage (title),
                                             kestra::ShownText::alertMessage (message), nullptr,
                                             juce::ModalCallbackFunction::create ([answer = std::move (answer)] (int result)
                                                                                  { answer (result != 0); }));
}

void SystemUserInteraction::chooseIrFile (std::unique_ptr<juce::FileChooser>& chooser, const juce::String& title,
                                          const juce::File& startFolder, const juce::String& patterns,
                                          std::function<void (const juce::File&)> chosen)
{
    chooser = std::make_unique<juce::FileChooser> (kestra::ShownText::oneLine (title), startFolder, patterns, true);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [chosen = std::move (chosen)] (const juce::FileChooser& finished)
                          { chosen (finished.getResult()); });
}

void SystemUserInteraction::showNotice (const juce::String& title, const juce::String& message)
{
    if (auto* layer = findEditorAlertLayer())
        kestra::AlertOverlay::show (*layer, juce::MessageBoxIconType::WarningIcon, title, message, TRANS ("OK"), {}, {});
    else if (canShowNativeBox())
        juce::NativeMessageBox::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, kestra::ShownText::alertMessage (title),
                                                     kestra::ShownText::alertMessage (message));
}

void SystemUserInteraction::copyText (const juce::String& text)
{
    juce::SystemClipboard::copyTextToClipboard (text);
}

juce::String SystemUserInteraction::getText()
{
    return juce::SystemClipboard::getTextFromClipboard();
}

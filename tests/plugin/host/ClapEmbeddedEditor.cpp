/*
 * Drives a CLAP plug-in's gui and params extensions as a host would. openEditor creates the X11
 * gui, sizes the host window to the plug-in's size, then parents and shows it. window stays set
 * while the editor is open, so requestResize and setEditorSize resize the host window along with
 * it. Parameters are found by name, and values cross this interface normalised to each parameter's
 * range.
 */
#include "ClapEmbeddedEditor.h"

#include "tests/plugin/clap/ClapEventQueue.h"
#include "tests/plugin/embedding/HostWindow.h"

namespace vesk::embedding
{
namespace
{
    double normalised (const clap_param_info_t& info, double value)
    {
        // Maps a plain value into 0..1 of its range: with min -1 and max 1, a value of 0 gives
        // 0.5.
        return (value - info.min_value) / (info.max_value - info.min_value);
    }
} // namespace

ClapEmbeddedEditor::ClapEmbeddedEditor (const clap_plugin_t& p, std::function<void()> idle)
    : plugin (p), idleWork (std::move (idle)),
      gui (static_cast<const clap_plugin_gui_t*> (p.get_extension (&p, CLAP_EXT_GUI))),
      params (static_cast<const clap_plugin_params_t*> (p.get_extension (&p, CLAP_EXT_PARAMS)))
{
}

bool ClapEmbeddedEditor::requestResize (uint32_t width, uint32_t height)
{
    if (window == nullptr)
        return false;

    window->resize ((int) width, (int) height);
    gui->set_size (&plugin, width, height);
    return true;
}

void ClapEmbeddedEditor::idle()
{
    idleWork();
}

bool ClapEmbeddedEditor::openEditor (HostWindow& hostWindow)
{
    // Returns before window is set and without closeEditor, so nothing is destroyed that was not
    // created.
    if (gui == nullptr || ! gui->create (&plugin, CLAP_WINDOW_API_X11, false))
        return false;

    window = &hostWindow;
    gui->set_scale (&plugin, 1.0);

    uint32_t width = 0, height = 0;
    clap_window_t parent {};
    parent.api = CLAP_WINDOW_API_X11;
    parent.x11 = hostWindow.getWindowId();

    if (gui->get_size (&plugin, &width, &height))
    {
        hostWindow.resize ((int) width, (int) height);

        if (gui->set_parent (&plugin, &parent) && gui->show (&plugin))
            return true;
    }

    // A failed get_size, set_parent or show tears down the created gui and clears window.
    closeEditor();
    return false;
}

void ClapEmbeddedEditor::closeEditor()
{
    gui->hide (&plugin);
    gui->destroy (&plugin);
    window = nullptr;
}

bool ClapEmbeddedEditor::getEditorSize (int& width, int& height)
{
    uint32_t w = 0, h = 0;

    if (! gui->get_size (&plugin, &w, &h))
        return false;

    width = (int) w;
    height = (int) h;
    return true;
}

bool ClapEmbeddedEditor::setEditorSize (int width, int height)
{
    // adjust_size may change w and h; the host window takes the adjusted size, not the one asked
    // for.
    auto w = (uint32_t) width, h = (uint32_t) height;

    if (! gui->can_resize (&plugin) || ! gui->adjust_size (&plugin, &w, &h) || ! gui->set_size (&plugin, w, h))
        return false;

    if (window != nullptr)
        window->resize ((int) w, (int) h);

    return true;
}

double ClapEmbeddedEditor::getValue (const std::string& parameterName)
{
    clap_param_info_t info {};
    double value = 0.0;

    if (! findParameter (parameterName, info) || ! params->get_value (&plugin, info.id, &value))
        return -1.0;

    return normalised (info, value);
}

void ClapEmbeddedEditor::setValue (const std::string& parameterName, double normalisedValue)
{
    clap_param_info_t info {};

    if (! findParameter (parameterName, info))
        return;

    vesk::test::ClapEventQueue change, output;
    // The inverse of normalised: on a range of 0..10, 0.25 becomes 2.5. The output queue takes
    // whatever the plug-in sends back and is dropped.
    change.addParamValue (info.id, 0, info.min_value + normalisedValue * (info.max_value - info.min_value));
    params->flush (&plugin, change.input(), output.output());
}

double ClapEmbeddedEditor::valueForText (const std::string& parameterName, const std::string& text)
{
    clap_param_info_t info {};
    double value = 0.0;

    if (! findParameter (parameterName, info) || ! params->text_to_value (&plugin, info.id, text.c_str(), &value))
        return -1.0;

    return normalised (info, value);
}

bool ClapEmbeddedEditor::findParameter (const std::string& name, clap_param_info_t& info) const
{
    // params is tested on each pass, so without the extension nothing is found; the first matching
    // name wins.
    for (uint32_t i = 0; params != nullptr && i < params->count (&plugin); ++i)
        if (params->get_info (&plugin, i, &info) && name == info.name)
            return true;

    return false;
}
} // namespace vesk::embedding

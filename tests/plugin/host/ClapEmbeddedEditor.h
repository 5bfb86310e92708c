#pragma once

#include "tests/plugin/embedding/EditorSessions.h"

#include "plugin/clap/ClapExtensions.h"

#include <functional>

namespace vesk::embedding
{
/** A CLAP instance in the editor sessions, as a CLAP host drives its gui: the editor goes into
    the host's window through set_parent, the host follows the plug-in's request_resize (which
    the host forwards to requestResize), and parameters are read with get_value and changed
    through flush. idle is the host's idle work for the instance (its timers).

    As hosts do, the host answers a request_resize by resizing its window at once and then
    telling the plug-in the size through set_size, inside the request: the plug-in's own window
    has grown by then (the server got the plug-in's resize before the request), and the host's
    window grows after it. [main thread]
*/
class ClapEmbeddedEditor : public EditorHost
{
public:
    ClapEmbeddedEditor (const clap_plugin_t&, std::function<void()> idle);

    /** The host's answer to the plug-in's request_resize: its window takes that size. */
    bool requestResize (uint32_t width, uint32_t height);

    void idle() override;
    bool openEditor (HostWindow&) override;
    void closeEditor() override;
    bool getEditorSize (int& width, int& height) override;
    bool setEditorSize (int width, int height) override;
    double getValue (const std::string& parameterName) override;
    void setValue (const std::string& parameterName, double normalisedValue) override;
    double valueForText (const std::string& parameterName, const std::string& text) override;

private:
    bool findParameter (const std::string& name, clap_param_info_t& info) const;

    const clap_plugin_t& plugin;
    std::function<void()> idleWork;
    const clap_plugin_gui_t* gui;
    const clap_plugin_params_t* params;
    HostWindow* window = nullptr;   // while the editor is open
};
} // namespace vesk::embedding

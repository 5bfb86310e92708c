#include "DesktopSettings.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vesk::embedding
{
namespace
{
    /** The XSETTINGS property: a header (byte order, serial, count), then per setting its type,
        its name and the serial of its last change, then the value; names and strings padded
        to four bytes, numbers in this machine's byte order, as the header says. */
    class SettingsBlock
    {
    public:
        SettingsBlock (std::uint32_t count)
        {
            const std::uint16_t probe = 1;
            bytes.push_back (*reinterpret_cast<const unsigned char*> (&probe) == 1 ? LSBFirst : MSBFirst);
            bytes.resize (4, 0);
            add32 (0);      // the serial of this version of the settings
            add32 (count);
        }

        void addInteger (const std::string& name, std::int32_t value)
        {
            addHeader (integerType, name);
            add32 ((std::uint32_t) value);
        }

        void addString (const std::string& name, const std::string& value)
        {
            addHeader (stringType, name);
            add32 ((std::uint32_t) value.size());
            addPadded (value);
        }

        const std::vector<unsigned char>& data() const noexcept { return bytes; }

    private:
        enum : unsigned char { integerType = 0, stringType = 1 };

        void addHeader (unsigned char type, const std::string& name)
        {
            bytes.push_back (type);
            bytes.push_back (0);
            add16 ((std::uint16_t) name.size());
            addPadded (name);
            add32 (0);      // the serial of its last change
        }

        void add16 (std::uint16_t value) { addRaw (&value, sizeof (value)); }
        void add32 (std::uint32_t value) { addRaw (&value, sizeof (value)); }

        void addPadded (const std::string& text)
        {
            addRaw (text.data(), text.size());
            bytes.resize ((bytes.size() + 3) & ~(std::size_t) 3, 0);
        }

        void addRaw (const void* data, std::size_t size)
        {
            const auto* first = static_cast<const unsigned char*> (data);
            bytes.insert (bytes.end(), first, first + size);
        }

        std::vector<unsigned char> bytes;
    };
} // namespace

DesktopSettings::DesktopSettings()
{
    display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return;

    const auto selection = XInternAtom (display, "_XSETTINGS_S0", False);

    // A session's own manager runs already: its settings stand.
    if (XGetSelectionOwner (display, selection) != None)
    {
        published = true;
        return;
    }

    const auto root = RootWindow (display, 0);
    const auto owner = XCreateSimpleWindow (display, root, -1, -1, 1, 1, 0, 0, 0);
    const auto settingsAtom = XInternAtom (display, "_XSETTINGS_SETTINGS", False);

    // What a stock desktop answers here: its default theme, no scaling.
    SettingsBlock settings (2);
    settings.addString ("Net/ThemeName", "Adwaita");
    settings.addInteger ("Gdk/WindowScalingFactor", 1);

    XChangeProperty (display, owner, settingsAtom, settingsAtom, 8, PropModeReplace, settings.data().data(),
                     (int) settings.data().size());
    XSetSelectionOwner (display, selection, owner, CurrentTime);

    if (XGetSelectionOwner (display, selection) != owner)
        return;

    // Clients that watch for a manager learn of it as from any other.
    XEvent announcement {};
    announcement.xclient.type = ClientMessage;
    announcement.xclient.window = root;
    announcement.xclient.message_type = XInternAtom (display, "MANAGER", False);
    announcement.xclient.format = 32;
    announcement.xclient.data.l[0] = CurrentTime;
    announcement.xclient.data.l[1] = (long) selection;
    announcement.xclient.data.l[2] = (long) owner;
    XSendEvent (display, root, False, StructureNotifyMask, &announcement);
    XSync (display, False);
    published = true;
}

DesktopSettings::~DesktopSettings()
{
    // Closing the connection destroys the window and gives up the selection.
    if (display != nullptr)
        XCloseDisplay (display);
}
} // namespace vesk::embedding

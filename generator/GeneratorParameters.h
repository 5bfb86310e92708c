#pragma once

#include "generator/GeneratorSettings.h"
#include "processor/KestraParameterBool.h"
#include "processor/KestraParameterChoice.h"
#include "processor/KestraParameterFloat.h"

#include <array>
#include <memory>

/** The 21 parameter objects of the GENERATOR page, in the order of the value array, with the
    names, defaults and choices of GeneratorSettings. They are the page's own: no host sees them.

    Their real values follow the mappings of GeneratorSettings: "ER Gain" and "Tail Gain" are
    gains (v squared), the four frequencies are logarithmic between their limits, the fades,
    curves, densities and "Tail Resonance" are percentages; "ER Length" (0 to 500 ms), "ER Gap"
    (0 to 200 % of the early length) and "Tail Length" (30 v^3 seconds) keep the position as their
    value and show their own texts.

    [message thread]
*/
class GeneratorParameters
{
public:
    using Parameter = GeneratorSettings::Parameter;

    /** Every parameter reports its changes to onChange (name, normalised value), also once
        while it is being made. */
    explicit GeneratorParameters (const kestra::KestraParameter::ChangeCallback& onChange);

    kestra::KestraParameter& operator[] (Parameter p) const { return *parameters[(size_t) p]; }

    /** The parameter as its kind, or null when it is of another kind. */
    kestra::KestraParameterFloat* getFloat (Parameter) const;
    kestra::KestraParameterChoice* getChoice (Parameter) const;
    kestra::KestraParameterBool* getBool (Parameter) const;

    /** Writes every parameter's normalised value into the settings. */
    void copyTo (GeneratorSettings&) const;

    /** Sets every parameter to the settings' normalised value (each reports its change). */
    void setFrom (const GeneratorSettings&);

private:
    std::array<std::unique_ptr<kestra::KestraParameter>, GeneratorSettings::numParameters> parameters;

    JUCE_DECLARE_NON_COPYABLE (GeneratorParameters)
};

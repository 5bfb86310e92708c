#pragma once

/** Designs the coefficients of a second-order filter by the bilinear transform with the
    corner frequency pre-warped, for drawing filter curves (it processes no audio).

    The transfer function is H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2).
    Callers write frequency, q and gainDb, call computeCoefficients() (or setType()), then
    read the five coefficients and evaluate the response themselves.

    Thread contract: a plain value; one thread at a time.
*/
class FilterDesign
{
public:
    /** Values of the type field. Any other value leaves the coefficients as they are. */
    enum Type
    {
        lowPass = 0,
        highPass = 1,
        bandPass = 2,
        notch = 3,
        peak = 4,
        lowShelf = 5,
        highShelf = 6
    };

    /** Low-pass at normalised frequency 0.4999, q 0.707, 0 dB, with pass-through coefficients. */
    FilterDesign() = default;

    /** Limits frequency to [4e-8, 0.49999999] and q to [0.1, 10] in place, then recomputes
        the coefficients from type, frequency, q and gainDb. Returns a2.
    */
    double computeCoefficients() noexcept;

    /** Stores the type and recomputes the coefficients. */
    void setType (int newType) noexcept;

    int type = lowPass;

    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;

    double frequency = 0.4999; // corner or centre frequency in Hz divided by the sample rate
    double q = 0.707;          // quality factor; the shelves ignore it
    double gainDb = 0.0;       // gain of the peak and shelf types; its sign picks boost or cut
};

#pragma once

#include "engine/Buffer.h"

namespace kestra
{
/** One spectrum in split form: bin k is (re[k], im[k]).

    Both arrays carry the zero padding of kestra::Buffer, so spectrum loops may run over
    getPaddedSize() bins. Not thread safe; resize() allocates.
*/
class ComplexSpectrum
{
public:
    ComplexSpectrum() = default;
    virtual ~ComplexSpectrum() = default;

    /** Makes room for numBins bins, all zero. */
    void resize (size_t numBins)
    {
        re.resize (numBins);
        im.resize (numBins);
        size = numBins;
    }

    /** Zeroes every bin. */
    void clear() noexcept
    {
        if (size != 0)
        {
            re.clear();
            im.clear();
        }
    }

    size_t getSize() const noexcept { return size; }
    size_t getPaddedSize() const noexcept { return Buffer<float>::paddedSize (size); }

    size_t size = 0;  // number of complex bins
    Buffer<float> re; // real parts
    Buffer<float> im; // imaginary parts
};
} // namespace kestra

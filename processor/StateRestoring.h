#pragma once

/** A processor that tells whether a host's state block was one of its own. The framework's
    setStateInformation answers nothing, yet some plug-in formats let the host know that a
    state was refused; their clients ask a processor through this.
*/
class StateRestoring
{
public:
    virtual ~StateRestoring() = default;

    /** Applies the block and returns true when it holds a state of this processor; otherwise
        returns false and leaves the whole state as it was. [the host's state thread] */
    virtual bool restoreState (const void* data, int sizeInBytes) = 0;
};

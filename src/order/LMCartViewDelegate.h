#pragma once

// Receives the count changes of the cart list's rows. Main thread only.
class LMCartViewDelegate
{
public:
    virtual ~LMCartViewDelegate() = default;
    // The row at index asks for count; answers the count in force afterwards.
    virtual int productAtIndexChangedCountTo(int index, int count) = 0;
};

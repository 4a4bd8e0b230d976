#pragma once

namespace tavro {

// Shows the hourglass pointer for the life of the object; with `yield`, lets pending
// events run first (long commands do this so the pointer is painted).
class Hourglass
{
public:
    explicit Hourglass(bool yield = false);
    ~Hourglass();
    Hourglass(const Hourglass &) = delete;
    Hourglass &operator=(const Hourglass &) = delete;
};

void yieldToEvents();

} // namespace tavro

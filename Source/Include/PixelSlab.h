// Services of the host's bitmap library that the plug-in uses: the host's bitmap
// class and the lock around every call into the host's Lua state. The host provides
// their definitions; the plug-in only declares them.
#pragma once

class PixelSlab {
public:
    PixelSlab(unsigned width, unsigned height) : width_(width), height_(height) {}
    virtual ~PixelSlab() {}
    unsigned Width() const { return width_; }
    unsigned Height() const { return height_; }

private:
    unsigned width_;
    unsigned height_;
};

// Held from the first call to the matching release while the plug-in runs Lua code.
void lock_for_Lua();
void lock_for_Lua_release();

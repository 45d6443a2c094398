// The host's bitmap objects as Lua values: a full userdata holding an LBitmap whose
// metatable is the table the host keeps in the Lua registry under "LBitmap".
#pragma once

#include "PixelSlab.h"

#include <cstdint>

extern "C" {
#include <lua.h>
}

struct LBitmap {
    explicit LBitmap(PixelSlab* bitmap) : image(bitmap), self(0) {}
    PixelSlab* image;
    // The record's own address once pushed; only ever written to the debug log.
    intptr_t self;
};

// Pushes a new userdata wrapping bitmap (nothing for a null bitmap) and returns it.
LBitmap* pushBitmap(lua_State* L, PixelSlab* bitmap);
// The LBitmap at index; raises Lua's argument error when it is not one.
LBitmap* checkBitmap(lua_State* L, int index);
// The userdata at index, unchecked.
LBitmap* toBitmap(lua_State* L, int index);

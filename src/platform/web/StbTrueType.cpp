// The host's libstb is a native library: the browser build compiles the one
// stb part the renderer uses, the TrueType reader, from the same header.
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>

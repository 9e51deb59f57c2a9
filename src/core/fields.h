#pragma once
// Fixed-width numeric fields appended to a text, with printf's text ("%*d", "%*.*f") made by
// std::to_chars: the writers of simulator input and archives make millions of them.
#include <string>

namespace valto {

// "%*d" with the given width.
void appendIntField(std::string& text, int v, int width);
// "%*.*f" with the given width and precision.
void appendFixedField(std::string& text, double v, int width, int precision);

}  // namespace valto

// Compiled with the toolkit-free library's flags only, by the layering test:
// wxWidgets must not be found there, so this file must not compile.
#include <wx/string.h>

// The app's shared headers in one, for the screens: the app as a whole (myapp.h), the frame and
// the controls every screen is drawn with (frame.h), the saved cards (cards.h), the user's
// settings (prefs.h), the outside addresses (settings.h) and the screen registry (screen.h).
// A file of app/ includes only the ones it uses. Screens include this header (and platform
// headers), never SDL.
#pragma once
#include "cards.h"
#include "frame.h"
#include "myapp.h"
#include "prefs.h"
#include "screen.h"
#include "settings.h"

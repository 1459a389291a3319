#pragma once
// Moved to root/; kept so code written against the old place still builds.
#include "root/kestrava_app.h"

#pragma once
// Moved to root/; kept so code written against the old place still builds.
#include "root/book_generation.h"

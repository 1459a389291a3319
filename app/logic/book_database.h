#pragma once
// The open book's object for the root, which makes one per book generation, owns it and hands it
// to the holders. Screens never include this: they get the object by reference only.
#include "data/app_database.h"

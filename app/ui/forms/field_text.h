#pragma once
// What the book forms read from a field: its text without the blanks around it.
#include <QString>

#include "ui/forms/form_field.h"

namespace kestrava::forms {

inline QString trimmed(const FormField* f) { return f->text().trimmed(); }

}  // namespace kestrava::forms

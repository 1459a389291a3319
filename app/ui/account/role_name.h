#pragma once
// A member's role as the account sheets name it.
#include <QString>

namespace kestrava {

class AppLocalizations;

// "owner" is the owner label, every other role the staff label.
QString roleName(const AppLocalizations& t, const QString& role);

}  // namespace kestrava

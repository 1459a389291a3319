#pragma once
// Material Design icons, drawn from the bundled icon font.
#include <QColor>
#include <QIcon>
#include <QPixmap>

#include "domain/rows.h"

namespace kestrava::icons {

// Code points of the icon font.
enum Glyph : char16_t {
  add = 0xe145,
  book = 0xe865,
  menuBook = 0xea19,
  calendar = 0xe935,
  dateRange = 0xe916,
  checkCircle = 0xe86c,
  close = 0xe5cd,
  dashboard = 0xe871,
  edit = 0xe3c9,
  remove = 0xe872,
  home = 0xe88a,
  inventory = 0xe1a1,
  doubleLeft = 0xeac3,
  northEast = 0xf1e1,
  people = 0xe7fb,
  peopleOutline = 0xe7fc,
  receiptLong = 0xef6e,
  settings = 0xe8b8,
  translate = 0xe8e2,
  trendingUp = 0xe8e5,
  storefront = 0xea12,
  swapHoriz = 0xe8d4,
  group = 0xe7ef,
  shield = 0xe9e0,
  person = 0xe7fd,
  login = 0xea77,
  logout = 0xe9ba,
  addBusiness = 0xe729,
  personRemove = 0xef66,
  bank = 0xe84f,  // account_balance
  cash = 0xef63,  // payments
  warning = 0xe002,
  chevronLeft = 0xe5cb,
  chevronRight = 0xe5cc,
  arrowUpward = 0xe5d8,
  arrowDownward = 0xe5db,
  visibilityOff = 0xe8f5,
  visibility = 0xe8f4,
  share = 0xe80d,
  restore = 0xe8b3,
  refresh = 0xe5d5,
  sync = 0xe627,
  backspace = 0xe14a,
  editCalendar = 0xe742,
  scale = 0xeb5f,
  history = 0xe889,
  attachMoney = 0xe227,
  receipt = 0xe8b0,
  southWest = 0xf1e3,
  arrowBack = 0xe5c4,
  callReceived = 0xe0b5,
  callMade = 0xe0b2,
  backup = 0xe864,
  eco = 0xea35,
  localOffer = 0xe54e,
  wallet = 0xe850,
  doneAll = 0xe877,
};

QString fontFamily();
// The glyph at `px` logical pixels in `colour`, drawn at twice the resolution for sharp scaling.
QPixmap pixmap(char16_t glyph, const QColor& colour, int px = 24);
QIcon icon(char16_t glyph, const QColor& colour, int px = 24);
// The icon of an account wherever accounts are listed: notes for the cash account, a bank for the rest.
char16_t accountGlyph(const Account& a);

}  // namespace kestrava::icons

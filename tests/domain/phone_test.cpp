// Indian mobile numbers: what is accepted into the "+91" form and how it is shown.
#include <gtest/gtest.h>

#include "domain/phone.h"

using kestrava::showPhone;
using kestrava::toE164;

TEST(Phone, AcceptsTheUsualWritingsOfAMobileNumber) {
  const char* accepted[] = {
      "9876543210",
      "98765 43210",
      "98765-43210",
      "(98765) 43210",
      "+919876543210",
      "+91 98765 43210",
      "+91-98765-43210",
      "919876543210",
      "09876543210",
      " 9876543210\t",
      "6000000000",
      "7000000000",
      // U+00A0 and U+202F are blanks too.
      "98765\xC2\xA0"
      "43210",
      "98765\xE2\x80\xAF"
      "43210",
  };
  for (const char* text : accepted) {
    const auto e164 = toE164(text);
    ASSERT_TRUE(e164) << text;
    EXPECT_EQ(e164->substr(0, 3), "+91") << text;
  }
  EXPECT_EQ(toE164("98765 43210"), "+919876543210");
  EXPECT_EQ(toE164("09876543210"), "+919876543210");
  EXPECT_EQ(toE164("919876543210"), "+919876543210");
}

TEST(Phone, RefusesWhatIsNoIndianMobileNumber) {
  const char* refused[] = {
      "5876543210",   // starts with 5
      "987654321",    // nine digits
      "19876543210",  // eleven digits, not starting with 0
      "98765abcde",   // letters
      "",
      "+91",
      "+9198765432101",  // eleven digits after +91
      "+1 9876543210",   // another country
      "९८७६५४३२१०",      // Devanagari digits
      "9876543210x",
  };
  for (const char* text : refused) {
    EXPECT_FALSE(toE164(text)) << text;
  }
  // Ten digits that happen to begin with 91 are a number of their own.
  EXPECT_EQ(toE164("9198765432"), "+919198765432");
}

TEST(Phone, ShowsTheE164FormInTwoGroups) {
  EXPECT_EQ(showPhone("+919876543210"), "+91 98765 43210");
  EXPECT_EQ(showPhone("+91987654321"), "+91987654321");
  EXPECT_EQ(showPhone("9876543210123"), "9876543210123");
  EXPECT_EQ(showPhone(""), "");
}

// The state holder base: publishing, equal states, closing.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "logic/state_holder.h"

using namespace kestrava;

namespace {
// Has no operator==, so publish cannot compare an old state with a new one; StateHolder must still
// compile for such a type.
struct NoEquality {
  int v = 0;
};
}  // namespace

TEST(StateHolder, EqualStatesNotifyOnlyOnTheFirstPublication) {
  StateHolder<int> h(1);
  int notified = 0;
  QObject::connect(&h, &StateHolderBase::changed, [&] { ++notified; });
  h.publish(1);  // the first publication always notifies, even when equal to the start value
  EXPECT_EQ(notified, 1);
  // Equal to the held 1 and no longer the first publication, so the count stays at 1.
  h.publish(1);
  EXPECT_EQ(notified, 1);
  h.publish(2);
  EXPECT_EQ(notified, 2);
  EXPECT_EQ(h.state(), 2);
}

TEST(StateHolder, StatesWithoutEqualityAlwaysNotify) {
  StateHolder<NoEquality> h(NoEquality{});
  int notified = 0;
  QObject::connect(&h, &StateHolderBase::changed, [&] { ++notified; });
  h.publish(NoEquality{});
  // Both values hold v = 0, yet each publication counts.
  h.publish(NoEquality{});
  EXPECT_EQ(notified, 2);
}

TEST(StateHolder, PublishingAfterCloseIsAnError) {
  StateHolder<int> h(0);
  int notified = 0;
  QObject::connect(&h, &StateHolderBase::changed, [&] { ++notified; });
  h.close();
  EXPECT_TRUE(h.isClosed());
  // The refused 5 must leave no trace, neither in the state nor as a notification.
  EXPECT_THROW(h.publish(5), StateHolderClosed);
  EXPECT_EQ(h.state(), 0);
  EXPECT_EQ(notified, 0);
}
